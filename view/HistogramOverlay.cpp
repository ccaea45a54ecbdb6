#include "view/HistogramOverlay.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kInset = 11; // the box's margin and its 1-pixel border
constexpr int kGraphWidth = FrameStats::kValues; // one logical pixel per value
constexpr int kGraphHeight = 64;
constexpr int kGap = 4;
constexpr int kColumnWidth = kGraphWidth / 2; // the figures in two columns

const QColor kGraphBackground(38, 46, 56);
const QColor kBar(176, 190, 204);
const QColor kTopBar(255, 150, 40); // the top value: what exposure is adjusted for
const QColor kLabel(150, 162, 176);

QString number(double value)
{
    return QString::number(value, 'f', 2); // always a ".", whatever the locale
}

} // namespace

HistogramOverlay::HistogramOverlay(QWidget *panel, Placement placement)
    : ViewOverlay(panel, placement)
{
    setAccessibleName(QStringLiteral("Histogram and statistics"));
}

void HistogramOverlay::refresh()
{
    m_stale = true;
    if (isVisible())
        update();
}

void HistogramOverlay::setLogScale(bool logarithmic)
{
    m_logScale = logarithmic;
    update();
}

void HistogramOverlay::showBox()
{
    m_stale = true;
    showText(QString()); // places the box by its size hint; the box paints its own content
}

QSize HistogramOverlay::sizeHint() const
{
    const int line = fontMetrics().height();
    // Title, graph, the values under it, then four lines of figures.
    const int height = line + kGap + kGraphHeight + line + kGap + 4 * line;
    return {kGraphWidth + 2 * kInset, height + 2 * kInset};
}

int HistogramOverlay::heightForWidth(int width) const
{
    Q_UNUSED(width);
    return sizeHint().height();
}

QString HistogramOverlay::title() const
{
    return m_logScale ? QStringLiteral("Histogram, logarithmic scale (L)")
                      : QStringLiteral("Histogram, linear scale (L)");
}

QList<QPair<QString, QString>> HistogramOverlay::figures() const
{
    const FrameStats &s = m_stats;
    const QString none = QStringLiteral("\u2013");
    const QString atTop = s.empty()
        ? QStringLiteral("0")
        : QStringLiteral("%1 \u00b7 %2 %").arg(s.atTop()).arg(number(s.atTopPercent()));
    return {
        {QStringLiteral("pixels"), QString::number(s.pixels())},
        {QStringLiteral("mean"), s.empty() ? none : number(s.mean())},
        {QStringLiteral("min"), s.empty() ? none : QString::number(s.min())},
        {QStringLiteral("std dev"), s.empty() ? none : number(s.stddev())},
        {QStringLiteral("max"), s.empty() ? none : QString::number(s.max())},
        {QStringLiteral("at 254 (top)"), atTop},
    };
}

QStringList HistogramOverlay::shownLines() const
{
    QStringList lines {title()};
    for (const auto &[label, value] : figures())
        lines << label << value;
    return lines;
}

void HistogramOverlay::paintEvent(QPaintEvent *event)
{
    if (m_stale) {
        m_stats = m_source ? m_source() : FrameStats();
        m_stale = false;
    }
    ++m_paintings;
    ViewOverlay::paintEvent(event); // the box's background and border; it has no text

    QPainter painter(this);
    painter.setFont(font());
    const QColor text = palette().color(foregroundRole());
    const int line = fontMetrics().height();
    const int ascent = fontMetrics().ascent();
    const int left = (width() - kGraphWidth) / 2; // the placement may give a pixel or two more
    int y = kInset;

    painter.setPen(text);
    painter.drawText(left, y + ascent, title());
    y += line + kGap;

    // The bars, each scaled to the tallest; a value that occurs at all is at least 1 high.
    const QRect graph(left, y, kGraphWidth, kGraphHeight);
    painter.fillRect(graph, kGraphBackground);
    const double tallest = m_stats.tallestBin();
    const double logTallest = std::log1p(tallest);
    for (int v = 0; v < FrameStats::kValues; ++v) {
        const double count = m_stats.histogram()[std::size_t(v)];
        if (count == 0)
            continue;
        const double share = m_logScale ? std::log1p(count) / logTallest : count / tallest;
        const int height = std::clamp(int(std::lround(share * kGraphHeight)), 1, kGraphHeight);
        painter.fillRect(graph.left() + v, graph.bottom() + 1 - height, 1, height,
                         v == FrameStats::kTopValue ? kTopBar : kBar);
    }
    y += kGraphHeight;

    // The values under the graph's ends and middle.
    painter.setPen(kLabel);
    const QRect scale(left, y, kGraphWidth, line);
    painter.drawText(scale, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("0"));
    painter.drawText(QRect(left + 128 - 20, y, 40, line), Qt::AlignHCenter | Qt::AlignTop,
                     QStringLiteral("128"));
    painter.drawText(scale, Qt::AlignRight | Qt::AlignTop, QStringLiteral("255"));
    y += line + kGap;

    // The figures: two columns of label and value, the pixels at the top value on a line of
    // their own.
    const auto pairs = figures();
    for (int i = 0; i < int(pairs.size()); ++i) {
        const bool last = i == int(pairs.size()) - 1;
        const int x = left + (last ? 0 : (i % 2) * kColumnWidth);
        const int top = y + (last ? 3 : i / 2) * line;
        const auto &[label, value] = pairs[i];
        painter.setPen(kLabel);
        painter.drawText(x, top + ascent, label);
        painter.setPen(text);
        painter.drawText(x + fontMetrics().horizontalAdvance(label + QLatin1Char(' ')),
                         top + ascent, value);
    }
}
