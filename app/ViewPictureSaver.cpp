#include "app/ViewPictureSaver.h"

#include "app/FileNames.h"
#include "app/ViewState.h"
#include "view/OpenGLAPPanel.h"
#include "view/ViewOverlay.h"
#include "view/ViewPicture.h"

#include <QImage>
#include <QImageWriter>
#include <QSaveFile>

#include <stdexcept>

ViewPictureSaver::ViewPictureSaver(ViewState &state, OpenGLAPPanel *view, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_view(view)
    , m_notice(new ViewOverlay(view, ViewOverlay::Placement::BottomRight))
{
    m_notice->setObjectName(QStringLiteral("viewSavedNotice"));
}

void ViewPictureSaver::save()
{
    const std::string name = ViewPicture::fileName(m_state.viewPictureCount);
    ++m_state.viewPictureCount;
    // The panel's own framebuffer: the overlays over it are not part of the picture.
    const QImage picture = m_view->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    QSaveFile file(FileNames::fromFileName(name));
    QImageWriter writer(&file, "png");
    QString reason;
    if (picture.isNull())
        reason = QStringLiteral("the view has no picture");
    else if (!file.open(QIODevice::WriteOnly))
        reason = file.errorString();
    else if (!writer.write(picture))
        reason = file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString();
    else if (!file.commit())
        reason = file.errorString();
    if (!reason.isEmpty()) {
        file.cancelWriting();
        m_notice->hide(); // an earlier confirmation would read as this one's
        throw std::runtime_error(QStringLiteral("Can't save %1")
                                     .arg(FileNames::fileFailure(name, reason.toStdString()))
                                     .toStdString());
    }
    m_notice->showTextFor(QString::fromStdString(ViewPicture::savedNotice(name)), kNoticeMs);
}
