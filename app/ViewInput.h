#pragma once

#include "view/ViewKeys.h"

#include <QObject>

class QWidget;
class ViewOverlay;
struct ViewState;

// What the mouse, the wheel and the keys do to the view, on the shared ViewState:
//  - the pointer's place turns the relief, 1 degree a pixel, both angles 0 at (256, 256);
//  - a left click zooms in by 10 units, a right click out; each wheel notch is one such
//    click, forward the left button's, back the right button's;
//  - R puts rotation and zoom back to the start view (auto-rotation keeps running, from
//    there), C turns the colour map on and off, H and F1 show and hide the help card.
// The window decides which events reach the view.
class ViewInput : public QObject
{
    Q_OBJECT

public:
    ViewInput(ViewState &state, QWidget *view, QObject *parent);

    void pointerAt(int x, int y); // in the view's pixels
    void click(Qt::MouseButton button);
    void wheel(int notches); // > 0 forward
    void key(ViewKeys::Command command);

private:
    ViewState &m_state;
    ViewOverlay *m_help; // the help card, a child of the view
};
