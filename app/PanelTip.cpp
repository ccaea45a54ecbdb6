#include "app/PanelTip.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyleOptionFrame>
#include <QStylePainter>
#include <QToolTip>

#include <algorithm>

PanelTip::PanelTip(QWidget *owner)
    : QLabel(owner->window(), Qt::ToolTip | Qt::BypassGraphicsProxyWidget)
    , m_owner(owner)
{
    setObjectName(owner->objectName() + QStringLiteral("Tip"));
    // The toolkit's own tooltip look: its palette, font, frame and margin.
    setPalette(QToolTip::palette());
    setFont(QToolTip::font());
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setMargin(1 + style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth, nullptr, this));
    setIndent(1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(kShownMs);
    connect(&m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
    owner->installEventFilter(this);
}

bool PanelTip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_owner)
        return QLabel::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ToolTip:
        showTip();
        return true; // not the toolkit's tooltip as well
    case QEvent::ToolTipChange:
        if (isVisible())
            showTip();
        break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Hide:
        hide();
        break;
    default:
        break;
    }
    return QLabel::eventFilter(watched, event);
}

void PanelTip::showTip()
{
    const QString text = m_owner->toolTip();
    if (text.isEmpty()) {
        hide();
        return;
    }
    setText(text);
    const QSize size = sizeHint();
    const QRect wanted(placeFor(size), size);
    if (isVisible() && geometry() != wanted)
        hide(); // a shown popup is not moved everywhere (Wayland): shown again in its place
    setGeometry(wanted);
    show();
    raise();
    m_hideTimer.start();
}

QPoint PanelTip::placeFor(QSize size) const
{
    const QWidget *window = m_owner->window();
    const QRect inWindow(window->mapToGlobal(QPoint(0, 0)), window->size());
    // Above the widget, from its left edge, within the window; on a platform that knows where
    // the window is, within the screen's free area too.
    QRect bounds = inWindow;
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && window->screen())
        bounds &= window->screen()->availableGeometry();
    const QPoint top = m_owner->mapToGlobal(QPoint(0, 0));
    const int x = std::clamp(top.x(), bounds.left(),
                             std::max(bounds.left(), bounds.right() + 1 - size.width()));
    const int y = std::max(bounds.top(), top.y() - kGap - size.height());
    return {x, y};
}

void PanelTip::paintEvent(QPaintEvent *event)
{
    // The frame and background the toolkit draws under its tooltips.
    QStylePainter painter(this);
    QStyleOptionFrame option;
    option.initFrom(this);
    painter.drawPrimitive(QStyle::PE_PanelTipLabel, option);
    painter.end();
    QLabel::paintEvent(event);
}
