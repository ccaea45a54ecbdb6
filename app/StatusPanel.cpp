#include "app/StatusPanel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kTextPadding = 4; // on each side, so a text never touches the frame

} // namespace

StatusPanel::StatusPanel(const QString &text, int usualWidth, Shrink shrink, QWidget *parent)
    : QLabel(text, parent)
    , m_usualWidth(usualWidth)
    , m_shrink(shrink)
{
    setAlignment(Qt::AlignCenter);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QRect StatusPanel::textRect() const
{
    return contentsRect().adjusted(kTextPadding, 0, -kTextPadding, 0);
}

int StatusPanel::neededWidth() const
{
    // Rounded up, and a pixel more: elision measures the text to fractions of a pixel.
    const qreal text = QFontMetricsF(font()).horizontalAdvance(this->text());
    return int(std::ceil(text)) + 1 + 2 * (frameWidth() + kTextPadding);
}

QString StatusPanel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(textRect().width(), 0));
}

QSize StatusPanel::sizeHint() const
{
    return {std::max(m_usualWidth, neededWidth()), QLabel::sizeHint().height()};
}

QSize StatusPanel::minimumSizeHint() const
{
    // The whole text, or room for the ellipsis alone: the bar decides how much more it gets.
    const int width = m_shrink == Shrink::ToText
        ? neededWidth()
        : fontMetrics().horizontalAdvance(QStringLiteral("…")) + 2 * (frameWidth() + kTextPadding);
    return {width, QLabel::minimumSizeHint().height()};
}

void StatusPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, textRect(), int(alignment()), palette(), isEnabled(),
                          shownText(), foregroundRole());
}
