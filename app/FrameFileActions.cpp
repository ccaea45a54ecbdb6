/*
 * Saves the current frame to numbered frame files and loads a chosen file into CurrentFrame. Each
 * write first asks RunFolder to prepare the folder for its series, then writes frameData. Each
 * load calls loadBegun before reading, then exactly one of loadRead, loadCancelled or loadFailed,
 * and emits shownChanged so the window follows the frame's new source.
 */
#include "app/FrameFileActions.h"

#include "app/CurrentFrame.h"
#include "app/FileNames.h"
#include "app/HandlerGuard.h"
#include "app/UiPrompts.h"
#include "app/ViewState.h"

#include <QDir>

#include <cerrno>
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
    // The name is taken from the count before the increment, so an error message names the file
    // that was attempted.
    m_state.frozenFileName = frozenFileName(m_state.frozenFrameCount);
    const FrameWriteResult written = writeKeepingEarlier("frozen_", m_state.frozenFileName, true);
    const std::string name = m_state.frozenFileName;
    ++m_state.frozenFrameCount; // advances whether or not the save worked
    // An empty frame is neither saved nor an error, so it ends with no notice and no exception.
    if (written.saved())
        m_prompts.showNotice(QStringLiteral("Image saved successfully!"));
    else if (written.error != 0)
        throw std::runtime_error(QStringLiteral("Can't save %1")
                                     .arg(FileNames::fileFailure(name, written.reason))
                                     .toStdString());
}

std::optional<QString> FrameFileActions::recordLive()
{
    m_state.liveFileName = liveFileName(m_state.liveFrameCount);
    // No disk flush per live frame: the stream must keep up with the camera.
    const FrameWriteResult written = writeKeepingEarlier("live_", m_state.liveFileName, false);
    // On failure the count stays put, so the next live frame tries the same name again.
    if (written.error == 0) {
        ++m_state.liveFrameCount;
        return std::nullopt;
    }
    return QStringLiteral("Can't record the live stream to %1; Capture Live Stream was turned off")
        .arg(FileNames::fileFailure(m_state.liveFileName, written.reason));
}

std::optional<std::string> FrameFileActions::prepareWrite(const std::string &stem,
                                                          const std::string &extension)
{
    // Preparing may move an earlier run's files of this series into another folder, reported
    // through movedTo.
    const RunFolder::Result kept = m_runFolder.prepare(stem, extension);
    if (!kept.ok())
        return kept.reason; // nothing may be written over the earlier files
    if (!kept.movedTo.empty()) {
        const QString folder
            = QDir::current().absoluteFilePath(FileNames::fromFileName(kept.movedTo));
        emit seriesMoved(QString::fromStdString(stem), folder);
        // Told once, after the current event, so live frames keep flowing meanwhile.
        const QString text
            = QStringLiteral("The %1 files of an earlier run were moved to %2, so that "
                             "this run does not overwrite them.")
                  .arg(QString::fromStdString(stem + "n" + extension), folder);
        QMetaObject::invokeMethod(
            this,
            [this, text] { HandlerGuard::run(m_prompts, [&] { m_prompts.showNotice(text); }); },
            Qt::QueuedConnection);
    }
    return std::nullopt;
}

FrameWriteResult FrameFileActions::writeKeepingEarlier(const std::string &stem,
                                                       const std::string &name, bool durable)
{
    // A refusal is reported as a failed write with EPERM and the refusal as reason, so
    // captureFrozen throws it and recordLive returns it as text.
    if (const std::optional<std::string> refused = prepareWrite(stem, ".kvr"))
        return {0, EPERM, *refused};
    return writeFrameFile(name, m_frame.frameData(), durable);
}

void FrameFileActions::load()
{
    // The buffers are replaced before the dialog opens, so while it is open the frame's source is
    // None and anything nested that runs meanwhile sees a new, empty buffer.
    m_frame.loadBegun();
    const std::optional<QString> path = m_prompts.openFile(
        UiPrompts::openDialogTitle(), QDir::currentPath(),
        {QStringLiteral("Text Files (*.txt)"), QStringLiteral("Kelvra Data Files (*.kvr)"),
         QStringLiteral("All Files (*)")},
        1);
    if (!path) {
        m_frame.loadCancelled();
        emit shownChanged();
        return;
    }
    readChosen(FileNames::toFileName(*path));
}

void FrameFileActions::loadPath(const std::string &fileName)
{
    m_frame.loadBegun();
    readChosen(fileName);
}

void FrameFileActions::readChosen(const std::string &fileName)
{
    // The name is stored before the read, so it stays even when the read fails.
    m_state.loadedFileName = fileName;
    FrameBuffer bytes;
    const FrameReadResult read = readFrameFile(m_state.loadedFileName, bytes.data());
    if (!read.ok()) {
        // The frame is cleared and the window told before throwing, so the view and title already
        // show that nothing is loaded when the error is displayed.
        m_frame.loadFailed();
        emit shownChanged();
        throw std::runtime_error(
            QStringLiteral("Can't load %1")
                .arg(FileNames::fileFailure(m_state.loadedFileName, read.reason))
                .toStdString());
    }
    // Live frames that came while the dialog was open give way to the loaded one.
    m_frame.loadRead(bytes, m_state.loadedFileName);
    emit shownChanged();
}
