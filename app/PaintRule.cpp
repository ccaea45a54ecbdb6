#include "app/PaintRule.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

PaintRule::PaintRule(QWidget &window, QWidget &view, std::function<PictureKey()> currentKey,
                     QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_view(view)
    , m_currentKey(std::move(currentKey))
{
    double hz = window.screen() ? window.screen()->refreshRate() : kFallbackRefreshHz;
    if (!(hz >= 1.0))
        hz = kFallbackRefreshHz;
    // Rounded down, so the window never composes more often than the screen refreshes.
    m_intervalMs = std::max(1, int(std::ceil(1000.0 / std::min(hz, kMaxRefreshHz))));
    m_held.setSingleShot(true);
    m_held.setTimerType(Qt::PreciseTimer);
    connect(&m_held, &QTimer::timeout, this, &PaintRule::release);
    m_window.installEventFilter(this);
}

void PaintRule::refresh()
{
    // Cheap while held: a flood of one-byte frames asks millions of times a second.
    if (m_viewAsked && m_held.isActive())
        return; // the held compose draws the view with the latest state
    if (m_currentKey() == m_drawnKey)
        return;
    m_viewAsked = true;
    // Synchronous when the interval allows (the filter below decides), held otherwise.
    m_view.repaint();
}

bool PaintRule::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != &m_window || event->type() != QEvent::UpdateRequest || m_composing)
        return false;
    if (m_held.isActive())
        return true; // the held update carries this one too
    const qint64 since = m_sinceCompose.isValid() ? m_sinceCompose.elapsed() : m_intervalMs;
    if (since < m_intervalMs) {
        m_held.start(int(m_intervalMs - since));
        return true;
    }
    // Qt draws and composes now; the interval counts from the end of it.
    m_composing = true;
    QCoreApplication::sendEvent(&m_window, event);
    m_composing = false;
    m_sinceCompose.start();
    return true;
}

void PaintRule::release()
{
    // Posted like Qt's own, so it runs after the events already waiting; the filter lets it
    // through since the interval is over.
    QCoreApplication::postEvent(&m_window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}
