#pragma once

#include "frames/FrameFile.h"
#include "frames/RunFolder.h"

#include <QObject>
#include <QString>

#include <optional>
#include <string>

class CurrentFrame;
class UiPrompts;
struct ViewState;

// The work of Capture Frozen Image, Capture Live Stream and Load Image: one frame saved to, or
// read from, a frame file. Before this run first writes live_n.kvr, frozen_n.kvr or
// view_n.png files, the working folder is taken for this run and an earlier run's files of
// that kind are moved aside, whole (RunFolder), and the user is told where, once. Files are
// written whole or not at all, never over anything (WholeFile). What the window says of a
// load follows CurrentFrame (shownChanged).
class FrameFileActions : public QObject
{
    Q_OBJECT

public:
    FrameFileActions(ViewState &state, UiPrompts &prompts, CurrentFrame &frame, QObject *parent);

    // Writes the current frame to the next frozen_n.kvr and shows "Image saved successfully!"
    // when at least one byte was stored. The count advances either way. An empty frame gives
    // an empty file and no notice; a failed write throws, naming the file and the reason.
    void captureFrozen();
    // Call before writing a file named <stem>n<extension> in the working folder. Returns
    // nothing when the write may go ahead, or why not (another program holds the folder, the
    // earlier files could not be moved aside); then nothing may be written.
    std::optional<std::string> prepareWrite(const std::string &stem, const std::string &extension);

    // Writes the current (live) frame to the next live_n.kvr; the count advances only when
    // the file was written. Returns nothing on success, or the text for the user when the
    // frame could not be recorded (naming the file and the reason); it never throws for that.
    std::optional<QString> recordLive();
    // Asks for a file and shows it as the current frame. A cancel clears the view; a file
    // that cannot be read clears it too and throws, naming the file and the reason.
    void load();
    // Shows the file fileName (the bytes of its name) as load() shows a chosen one (a file
    // named on the command line).
    void loadPath(const std::string &fileName);

signals:
    // The frame on screen changed (CurrentFrame::source): a file shown, or nothing.
    void shownChanged();
    // The working folder's <stem>n<extension> files were moved into folder (an absolute path).
    void seriesMoved(const QString &stem, const QString &folder);

private:
    // Prepares the folder for <stem>n.kvr files, then writes frameData to name.
    FrameWriteResult writeKeepingEarlier(const std::string &stem, const std::string &name,
                                         bool durable);
    // Reads the chosen file into the buffers load() made and shows it; throws when unreadable.
    void readChosen(const std::string &fileName);

    ViewState &m_state;
    UiPrompts &m_prompts;
    CurrentFrame &m_frame;
    RunFolder m_runFolder;
};
