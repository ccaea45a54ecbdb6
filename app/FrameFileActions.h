#pragma once

#include <QObject>

class CurrentFrame;
class UiPrompts;
struct ViewState;

// The work of Capture Frozen Image and Load Image: one frame saved to, or read from, a frame
// file. What the window shows of a load follows the fileShown signal.
class FrameFileActions : public QObject
{
    Q_OBJECT

public:
    FrameFileActions(ViewState &state, UiPrompts &prompts, CurrentFrame &frame, QObject *parent);

    // Writes the current frame to the next frozen_n.kvr and shows "Image saved successfully!"
    // when at least one byte was stored. The count advances either way. An empty frame gives
    // an empty file and no notice; a failed write throws, naming the file and the reason.
    void captureFrozen();
    // Asks for a file and shows it as the current frame. A cancel clears the view; a file
    // that cannot be read clears it too and throws, naming the file and the reason.
    void load();

signals:
    void fileShown(const QString &path); // the file on screen; empty: none

private:
    ViewState &m_state;
    UiPrompts &m_prompts;
    CurrentFrame &m_frame;
};
