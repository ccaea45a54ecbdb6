#include "view/ViewOverlay.h"

#include "view/OpenGLAPPanel.h"

#include <QEvent>

#include <algorithm>

namespace {

constexpr int kMargin = 12; // gap between the box and the panel's edges
constexpr int kMaxWidth = 460;

} // namespace

ViewOverlay::ViewOverlay(QWidget *panel, Placement placement)
    : QLabel(panel)
    , m_placement(placement)
{
    // Only a window of its own can sit over the GL window, which draws straight to the screen.
    // That window gets the pointer over the box first; the box uses none of it, so every move,
    // click and wheel turn goes on to the view beneath (moves only when tracked). Over a
    // composed view (Wayland) the box is an ordinary widget, drawn in the same compose.
    if (OpenGLAPPanel::drawsDirect())
        setAttribute(Qt::WA_NativeWindow);
    else
        setAttribute(Qt::WA_TransparentForMouseEvents);
    setMouseTracking(true);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setFocusPolicy(Qt::NoFocus);
    setWordWrap(true);
    setMargin(10);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("ViewOverlay { background-color: rgb(24, 30, 38);"
                                 " color: rgb(237, 243, 249); border: 1px solid rgb(96, 112, 128);"
                                 " }"));
    hide();
    panel->installEventFilter(this);
}

void ViewOverlay::showText(const QString &text)
{
    setText(text);
    place();
    show();
    raise();
}

bool ViewOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    return QLabel::eventFilter(watched, event);
}

void ViewOverlay::place()
{
    const QWidget *panel = parentWidget();
    const int width = std::min(kMaxWidth, panel->width() - 2 * kMargin);
    if (width <= 0)
        return;
    setFixedWidth(width);
    const int height = std::min(heightForWidth(width), panel->height() - 2 * kMargin);
    setFixedHeight(std::max(height, 1));
    const int left = (panel->width() - width) / 2;
    const int top
        = m_placement == Placement::Top ? kMargin : (panel->height() - this->height()) / 2;
    move(left, top);
}
