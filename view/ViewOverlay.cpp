#include "view/ViewOverlay.h"

#include "view/OpenGLAPPanel.h"

#include <QAccessible>
#include <QEvent>
#include <QTextDocumentFragment>

#include <algorithm>

namespace {

constexpr int kMargin = 12; // gap between the box and the panel's edges
constexpr int kMaxWidth = 460;
constexpr int kBorder = 2; // the frame's width and a pixel to spare

} // namespace

ViewOverlay::ViewOverlay(QWidget *panel, Placement placement)
    : QLabel(panel)
    , m_placement(placement)
{
    // Only a window of its own can sit over the GL window, which draws straight to the screen.
    // That window gets the pointer over the box first; the box uses none of it, so every move,
    // click and wheel turn goes on to the view beneath (moves only when tracked). Over an
    // offscreen view (Wayland) the box is an ordinary widget, painted over the view's picture.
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
    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
    hide();
    panel->installEventFilter(this);
}

void ViewOverlay::showText(const QString &text)
{
    m_hideTimer.stop();
    const bool changed = isVisible() && text != this->text();
    setText(text);
    place();
    show(); // a note that appears is announced as it shows
    raise();
    if (changed && m_kind == Kind::Note && QAccessible::isActive()) {
        // Shown already: told again, as a status message with a new text is.
        QAccessibleEvent event(this, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&event);
    }
}

QString ViewOverlay::spokenText() const
{
    return (textFormat() == Qt::PlainText || !Qt::mightBeRichText(text())
                ? text()
                : QTextDocumentFragment::fromHtml(text()).toPlainText())
        .trimmed();
}

void ViewOverlay::showTextFor(const QString &text, int ms)
{
    showText(text);
    m_hideTimer.start(ms);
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
    // The text's width on one line (rich text: its widest line), with the box's margins; the
    // border the style sheet draws is not in that hint.
    setWordWrap(false);
    const int natural = sizeHint().width() + 2 * kBorder;
    setWordWrap(true);
    const int width = std::min({natural, kMaxWidth, panel->width() - 2 * kMargin});
    if (width <= 0)
        return;
    setFixedWidth(width);
    const int height = std::min(heightForWidth(width), panel->height() - 2 * kMargin);
    setFixedHeight(std::max(height, 1));
    const int right = panel->width() - kMargin - width;
    const int bottom = panel->height() - kMargin - this->height();
    switch (m_placement) {
    case Placement::Top:
        move((panel->width() - width) / 2, kMargin);
        break;
    case Placement::TopRight:
        move(right, kMargin);
        break;
    case Placement::BottomLeft:
        move(kMargin, bottom);
        break;
    case Placement::BottomRight:
        move(right, bottom);
        break;
    }
}
