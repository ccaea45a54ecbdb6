#pragma once

#include <QObject>

class OpenGLAPPanel;
class UiPrompts;
struct ViewState;

// The work of Ctrl+S: the view's picture, as drawn with the current rotation, zoom, sliders
// and size, saved as the next view_n.png in the working folder (ViewState::viewPictureCount).
class ViewPictureSaver : public QObject
{
    Q_OBJECT

public:
    ViewPictureSaver(ViewState &state, UiPrompts &prompts, OpenGLAPPanel *view, QObject *parent);

    // Saves the picture, opaque as the window shows it, and shows "View saved as view_n.png".
    // The count advances whether or not the save worked, as frozen saves do. A failure leaves
    // no partial file and throws, naming the file and the reason.
    void save();

private:
    ViewState &m_state;
    UiPrompts &m_prompts;
    OpenGLAPPanel *m_view;
};
