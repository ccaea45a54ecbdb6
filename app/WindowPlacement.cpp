/*
 * Sizes the main window to the screen's free area and places it there. fitToScreen measures the
 * window manager's frame from the gap between frame and client geometry, and asks WindowFit for a
 * client size that fits that area with that frame, using the output variant on Wayland. centre
 * works on the current frame geometry, so it centres whatever size the window has at that moment.
 */
#include "app/WindowPlacement.h"

#include "app/WindowFit.h"

#include <QGuiApplication>
#include <QWidget>

#include <algorithm>

namespace WindowPlacement {

void fitToScreen(QWidget &window, const QRect &available)
{
    WindowFit::Margins frame = WindowFit::kAssumedFrame;
    const QRect inner = window.geometry();
    const QRect outer = window.frameGeometry();
    // Equal rectangles mean no frame yet, so the assumed one stays; with a 30-pixel title bar,
    // inner.top() - outer.top() gives 30.
    if (outer != inner)
        frame = {inner.left() - outer.left(), inner.top() - outer.top(),
                 outer.right() - inner.right(), outer.bottom() - inner.bottom()};
    const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    WindowFit::Size size = WindowFit::kDesignClient;
    if (available.isValid()) {
        const WindowFit::Size area {available.width(), available.height()};
        size = wayland ? WindowFit::clientSizeOnOutput(area, frame)
                       : WindowFit::clientSize(area, frame);
    }
    // Off Wayland the minimum equals the fitted size, so the window cannot be shrunk below it.
    const WindowFit::Size minimum = wayland ? WindowFit::kSmallestClient : size;
    window.setMinimumSize(minimum.width, minimum.height);
    window.resize(size.width, size.height);
}

void centre(QWidget &window, const QRect &available)
{
    QRect frame = window.frameGeometry();
    frame.moveCenter(available.center());
    // A window taller than the area would centre with its top above the area; this pulls the title
    // bar back onto the screen.
    frame.moveTop(std::max(frame.top(), available.top()));
    window.move(frame.topLeft());
}

} // namespace WindowPlacement
