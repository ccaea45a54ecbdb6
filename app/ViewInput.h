#pragma once

#include "view/ViewKeys.h"

#include <QObject>

class FrameInspector;
class MoviePlayer;
class OpenGLAPPanel;
class QWidget;
class ViewOverlay;
struct ViewState;

// What the mouse, the wheel and the keys do to the view, on the shared ViewState:
//  - the pointer's place turns the relief, 1 degree a pixel, both angles 0 at (256, 256);
//  - a left click zooms in by 10 units, a right click out; each wheel notch is one such
//    click, forward the left button's, back the right button's;
//  - R puts rotation and zoom back to the start view (auto-rotation keeps running, from
//    there), C turns the colour map on and off, H and F1 show and hide the help card, Escape
//    hides the notes over the view (the help card, the notices; not the movie's line);
//  - V, I and L go to the frame inspector: the flat image, the histogram box and its scale.
//    The flat image neither turns nor zooms, so there the pointer, the clicks and the wheel
//    leave the angles and the zoom as they are;
//  - the arrows turn the relief as the pointer would, moving that many pixels (Down adds to
//    rotX, Right to rotY), and + and - zoom as one wheel notch does. Angles set by keys stay
//    until the pointer moves over the view again, which sets them from where it is;
//  - the movie's keys go to the movie, which ignores them unless one is loaded; while one is,
//    a line at the bottom of the view tells where it stands, and with the pointer over the
//    view its keys are taken before the control that has the keyboard gets them
//    (movieKeyTaken): Space would press a button, P, Home and End move the port list.
// The window decides which other events reach the view.
class ViewInput : public QObject
{
    Q_OBJECT

public:
    ViewInput(ViewState &state, QWidget *view, MoviePlayer &movie, FrameInspector &inspector,
              QObject *parent);

    void pointerAt(int x, int y); // in the view's pixels
    void click(Qt::MouseButton button);
    void wheel(int notches); // > 0 forward
    // Throws what the movie throws when a frame it was sent to cannot be read.
    void key(ViewKeys::Command command);

signals:
    // A key of the movie's, taken from the control that has the keyboard: the window acts on
    // it as on a key of the view. A held key's repeats are taken too, and give no command.
    void movieKeyTaken(ViewKeys::Command command);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showMoviePosition(const QString &line);
    void turn(int down, int right);

    ViewState &m_state;
    OpenGLAPPanel *m_view;
    MoviePlayer &m_movie;
    FrameInspector &m_inspector;
    ViewOverlay *m_help; // the help card, a child of the view
    ViewOverlay *m_moviePosition; // the movie's line, a child of the view
};
