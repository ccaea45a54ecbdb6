#pragma once

#include <QObject>

class OpenGLAPPanel;
class ViewOverlay;
struct ViewState;

// The work of Ctrl+S: the view's picture, as drawn with the current rotation, zoom, sliders
// and size, saved as the next view_n.png in the working folder (ViewState::viewPictureCount).
// The user asked for it, so its confirmation needs no click: a note in a corner of the view
// for a few seconds. A failure is an error, for the standard error display.
class ViewPictureSaver : public QObject
{
    Q_OBJECT

public:
    static constexpr int kNoticeMs = 4000;

    ViewPictureSaver(ViewState &state, OpenGLAPPanel *view, QObject *parent);

    // Saves the picture, opaque as the window shows it, and shows "View saved as view_n.png"
    // over the view for kNoticeMs.
    // The count advances whether or not the save worked, as frozen saves do. A failure leaves
    // no partial file and throws, naming the file and the reason.
    void save();

private:
    ViewState &m_state;
    OpenGLAPPanel *m_view;
    ViewOverlay *m_notice; // a child of the view
};
