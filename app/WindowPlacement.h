#pragma once

#include <QRect>

class QWidget;

// Where the main window goes on its screen, given the screen's free area (without panels and
// docks): its starting size (WindowFit) and its place.
namespace WindowPlacement {

// Sets the window's size and minimum size for the screen: the design size, or a shorter view
// on a low screen so that the window with its title bar fits. The frame is the window
// manager's once it has framed the window; before that, and without one, a common title bar
// is assumed. An invalid area gives the design size.
//
// On Wayland the area is the whole output, panels included, and the compositor alone decides
// a maximised window's size: room is left for panels, and the minimum is the smallest size
// the layout allows, since a minimum above the size the compositor gives is a protocol
// error that ends the program.
void fitToScreen(QWidget &window, const QRect &available);

// Centres the window on the area, with its title bar kept on the screen, where the user can
// take hold of it.
void centre(QWidget &window, const QRect &available);

} // namespace WindowPlacement
