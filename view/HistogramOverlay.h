#pragma once

#include "frames/FrameStats.h"
#include "view/ViewOverlay.h"

#include <QStringList>

#include <functional>

// The box over the view with the current frame's histogram and statistics: 256 bars, one per
// value 0..255, scaled to the tallest (or, in the logarithmic scale, by log(1 + count)), the
// scale named above them, and beneath them the pixels, min, max, mean, standard deviation and
// the pixels at the top value 254 as a count and a percentage.
//
// It works the figures out only when it paints: refresh() marks them stale and asks for a
// painting, which Qt does with the rest of the window, at most once per screen refresh
// however many frames arrive meanwhile. Its size is fixed by the font, so the figures changing
// never moves it.
class HistogramOverlay : public ViewOverlay
{
    Q_OBJECT

public:
    HistogramOverlay(QWidget *panel, Placement placement);

    // Where the figures come from: the current frame's statistics, asked at each painting
    // after refresh().
    void setSource(std::function<FrameStats()> source) { m_source = std::move(source); }
    // The frame may have changed.
    void refresh();

    void setLogScale(bool logarithmic);
    bool logScale() const { return m_logScale; }

    // Shows the box in its place.
    void showBox();

    // What the box showed at its last painting: the figures and their lines of text
    // ("pixels", "15744", "mean", "123.45", ...; the title first).
    const FrameStats &shownStats() const { return m_stats; }
    QStringList shownLines() const;
    // Paintings so far (the benchmark).
    int paintings() const { return m_paintings; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return false; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // The chart's size: fixed by the font, so changing figures never move the box.
    QSize fixedSize() const override { return sizeHint(); }

private:
    QString title() const;
    // The figures as (label, value) pairs, in reading order.
    QList<QPair<QString, QString>> figures() const;

    std::function<FrameStats()> m_source;
    FrameStats m_stats;
    bool m_stale = true;
    bool m_logScale = false;
    int m_paintings = 0;
};
