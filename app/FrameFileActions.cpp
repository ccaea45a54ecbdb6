#include "app/FrameFileActions.h"

#include "app/CurrentFrame.h"
#include "app/FileNames.h"
#include "app/UiPrompts.h"
#include "app/ViewState.h"
#include "frames/FrameFile.h"

#include <QDir>

#include <stdexcept>

FrameFileActions::FrameFileActions(ViewState &state, UiPrompts &prompts, CurrentFrame &frame,
                                   QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_prompts(prompts)
    , m_frame(frame)
{
}

void FrameFileActions::captureFrozen()
{
    m_state.frozenFileName = frozenFileName(m_state.frozenFrameCount);
    const FrameWriteResult written = writeFrameFile(m_state.frozenFileName, m_frame.frameData());
    const std::string name = m_state.frozenFileName;
    ++m_state.frozenFrameCount; // advances whether or not the save worked
    if (written.saved())
        m_prompts.showNotice(QStringLiteral("Image saved successfully!"));
    else if (written.error != 0)
        throw std::runtime_error(QStringLiteral("Can't save %1")
                                     .arg(FileNames::fileFailure(name, written.reason))
                                     .toStdString());
}

void FrameFileActions::load()
{
    m_frame.loadBegun();
    const std::optional<QString> path = m_prompts.openFile(
        UiPrompts::openDialogTitle(), QDir::currentPath(),
        {QStringLiteral("Text Files (*.txt)"), QStringLiteral("Kelvra Data Files (*.kvr)"),
         QStringLiteral("All Files (*)")},
        1);
    if (!path) {
        emit fileShown(QString());
        m_frame.loadCancelled();
        return;
    }
    m_state.loadedFileName = FileNames::toFileName(*path);
    FrameBuffer bytes;
    const FrameReadResult read = readFrameFile(m_state.loadedFileName, bytes.data());
    if (!read.ok()) {
        emit fileShown(QString());
        m_frame.loadFailed();
        throw std::runtime_error(
            QStringLiteral("Can't load %1")
                .arg(FileNames::fileFailure(m_state.loadedFileName, read.reason))
                .toStdString());
    }
    // Live frames that came while the dialog was open give way to the loaded one.
    m_frame.loadRead(bytes);
    emit fileShown(*path);
}
