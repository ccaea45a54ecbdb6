#pragma once

#include <QObject>

class FrameFileActions;
class OpenGLAPPanel;
class ViewOverlay;
struct ViewState;

// The work of Ctrl+S: the view's picture, as drawn with the current rotation, zoom, sliders
// and size, saved as the next view_n.png in the working folder (ViewState::viewPictureCount).
// The user asked for it, so its confirmation needs no click: a note in a corner of the view
// for a few seconds. A failure is an error, for the standard error display. Like the frame
// files, the first save moves an earlier run's pictures aside, and a picture never replaces
// anything: it is written whole under a new name or not at all.
class ViewPictureSaver : public QObject
{
    Q_OBJECT

public:
    static constexpr int kNoticeMs = 4000;

    ViewPictureSaver(ViewState &state, FrameFileActions &files, OpenGLAPPanel *view,
                     QObject *parent);

    // Saves the picture, opaque as the window shows it, and shows "View saved as view_n.png"
    // over the view for kNoticeMs.
    // The count advances whether or not the save worked, as frozen saves do. A failure leaves
    // no file and throws, naming the file and the reason (a full disk, a name already taken).
    void save();

private:
    ViewState &m_state;
    FrameFileActions &m_files;
    OpenGLAPPanel *m_view;
    ViewOverlay *m_notice; // a child of the view
};
