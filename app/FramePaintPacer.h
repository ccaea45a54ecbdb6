#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

// Paints live frames as soon as the batch they came in has been handled, but at most once per
// kMinIntervalMs, the latest frame each time: the pictures in between would never reach the
// screen, and a flood of tiny frames must not stall the window.
class FramePaintPacer : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kMinIntervalMs = 15; // at most ~66 paints a second

    // paint runs on the UI thread, from the event loop, after a request.
    FramePaintPacer(std::function<void()> paint, QObject *parent);

    // A new frame is waiting: paints it at the next turn of the event loop, or when
    // kMinIntervalMs have passed since the last paint. Requests until then paint once.
    void request();

private:
    void paintNow();

    std::function<void()> m_paint;
    QTimer m_timer;
    QElapsedTimer m_lastPaint;
};
