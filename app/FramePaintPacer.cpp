/*
 * Coalesces paint requests onto one single-shot timer, started for whatever remains of
 * kMinIntervalMs since paintNow last ran.
 */
#include "app/FramePaintPacer.h"

#include <algorithm>

FramePaintPacer::FramePaintPacer(std::function<void()> paint, QObject *parent)
    : QObject(parent)
    , m_paint(std::move(paint))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &FramePaintPacer::paintNow);
}

void FramePaintPacer::request()
{
    if (m_timer.isActive())
        return;
    // Painted 5 ms ago: waits 10 ms; never painted, or 20 ms ago: waits 0.
    const qint64 sinceLast = m_lastPaint.isValid() ? m_lastPaint.elapsed() : kMinIntervalMs;
    m_timer.start(int(std::max<qint64>(0, kMinIntervalMs - sinceLast)));
}

void FramePaintPacer::paintNow()
{
    m_lastPaint.start();
    m_paint();
}
