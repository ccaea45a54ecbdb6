#include "app/WindowPlacement.h"

#include "app/WindowFit.h"

#include <QWidget>

#include <algorithm>

namespace WindowPlacement {

void fitToScreen(QWidget &window, const QRect &available)
{
    WindowFit::Margins frame = WindowFit::kAssumedFrame;
    const QRect inner = window.geometry();
    const QRect outer = window.frameGeometry();
    if (outer != inner)
        frame = {inner.left() - outer.left(), inner.top() - outer.top(),
                 outer.right() - inner.right(), outer.bottom() - inner.bottom()};
    WindowFit::Size size = WindowFit::kDesignClient;
    if (available.isValid())
        size = WindowFit::clientSize({available.width(), available.height()}, frame);
    window.setMinimumSize(size.width, size.height);
    window.resize(size.width, size.height);
}

void centre(QWidget &window, const QRect &available)
{
    QRect frame = window.frameGeometry();
    frame.moveCenter(available.center());
    frame.moveTop(std::max(frame.top(), available.top()));
    window.move(frame.topLeft());
}

} // namespace WindowPlacement
