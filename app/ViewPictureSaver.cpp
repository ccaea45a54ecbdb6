/*
 * Grabs the view's rendered frame, encodes it as PNG in memory and writes it under the next
 * numbered name. It shows a timed notice when the save works and throws when it fails. The steps
 * run in order, and the first one that gives a reason stops the rest.
 */
#include "app/ViewPictureSaver.h"

#include "app/FileNames.h"
#include "app/FrameFileActions.h"
#include "app/ViewState.h"
#include "frames/WholeFile.h"
#include "view/OpenGLAPPanel.h"
#include "view/ViewOverlay.h"
#include "view/ViewPicture.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <stdexcept>

ViewPictureSaver::ViewPictureSaver(ViewState &state, FrameFileActions &files, OpenGLAPPanel *view,
                                   QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_files(files)
    , m_view(view)
    , m_notice(
          new ViewOverlay(view, ViewOverlay::Placement::BottomRight, ViewOverlay::Priority::High))
{
    m_notice->setObjectName(QStringLiteral("viewSavedNotice"));
}

void ViewPictureSaver::save()
{
    const std::string name = ViewPicture::fileName(m_state.viewPictureCount);
    // The count advances before anything can fail, so a failed save still uses up its number. With
    // count 3, the name is made from 3 and the next save uses 4.
    ++m_state.viewPictureCount;
    // The panel's own framebuffer: the overlays over it are not part of the picture.
    const QImage picture = m_view->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    std::string reason;
    QByteArray png;
    QBuffer buffer(&png);
    QImageWriter writer(&buffer, "png");
    if (picture.isNull()) {
        reason = "the view has no picture";
    } else if (!buffer.open(QIODevice::WriteOnly) || !writer.write(picture)) {
        reason = writer.errorString().toStdString();
    } else if (const std::optional<std::string> refused = m_files.prepareWrite("view_", ".png")) {
        reason = *refused;
    } else {
        const WholeFile::Result written
            = WholeFile::write(name, std::string_view(png.constData(), std::size_t(png.size())),
                               WholeFile::Existing::Keep, true);
        // An empty reason from the write means success, the same as the empty reason left by the
        // branches above.
        reason = written.reason;
    }
    if (!reason.empty()) {
        m_notice->hide(); // an earlier confirmation would read as this one's
        throw std::runtime_error(QStringLiteral("Can't save %1")
                                     .arg(FileNames::fileFailure(name, reason))
                                     .toStdString());
    }
    m_notice->showTextFor(QString::fromStdString(ViewPicture::savedNotice(name)), kNoticeMs);
}
