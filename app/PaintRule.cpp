#include "app/PaintRule.h"

#include "view/OpenGLAPPanel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

PaintRule::PaintRule(QWidget &window, OpenGLAPPanel &view, std::function<PictureKey()> currentKey,
                     QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_view(view)
    , m_currentKey(std::move(currentKey))
{
    double hz = window.screen() ? window.screen()->refreshRate() : kFallbackRefreshHz;
    if (!(hz >= 1.0))
        hz = kFallbackRefreshHz;
    // Rounded up, so nothing goes to the screen more often than the screen refreshes.
    m_intervalMs = std::max(1, int(std::ceil(1000.0 / std::min(hz, kMaxRefreshHz))));
    for (QTimer *held : {&m_viewHeld, &m_windowHeld}) {
        held->setSingleShot(true);
        held->setTimerType(Qt::PreciseTimer);
    }
    connect(&m_viewHeld, &QTimer::timeout, this, &PaintRule::releaseView);
    connect(&m_windowHeld, &QTimer::timeout, this, &PaintRule::releaseWindow);
    // Every picture on the screen counts, whoever asked for it (an exposure, a resize). What
    // a swap shows is what the view last drew: an offscreen view's picture goes to the screen
    // again with every paint of the window, drawn anew or not.
    connect(&m_view, &OpenGLAPPanel::glPaint, this, &PaintRule::viewPainted);
    connect(&m_view, &OpenGLAPPanel::frameSwapped, this, &PaintRule::viewSwapped);
    m_window.installEventFilter(this);
}

void PaintRule::refresh()
{
    // Cheap while held: a flood of one-byte frames asks millions of times a second.
    if (m_viewHeld.isActive())
        return; // the held drawing takes the latest state
    if (m_currentKey() == m_drawnKey)
        return;
    const qint64 since = m_sinceSwap.isValid() ? m_sinceSwap.elapsed() : m_intervalMs;
    if (since < m_intervalMs) {
        m_viewHeld.start(int(m_intervalMs - since));
        return;
    }
    m_view.paintNow();
}

void PaintRule::viewPainted()
{
    m_paintedKey = m_currentKey();
}

void PaintRule::viewSwapped()
{
    m_drawnKey = m_paintedKey;
    m_sinceSwap.start();
}

void PaintRule::releaseView()
{
    if (m_currentKey() != m_drawnKey)
        m_view.paintNow();
}

bool PaintRule::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != &m_window || event->type() != QEvent::UpdateRequest || m_composing)
        return false;
    if (m_windowHeld.isActive())
        return true; // the held update carries this one too
    const qint64 since = m_sinceCompose.isValid() ? m_sinceCompose.elapsed() : m_intervalMs;
    if (since < m_intervalMs) {
        m_windowHeld.start(int(m_intervalMs - since));
        return true;
    }
    // Qt draws and composes now; the interval counts from the end of it.
    m_composing = true;
    QCoreApplication::sendEvent(&m_window, event);
    m_composing = false;
    m_sinceCompose.start();
    return true;
}

void PaintRule::releaseWindow()
{
    // Posted like Qt's own, so it runs after the events already waiting; the filter lets it
    // through since the interval is over.
    QCoreApplication::postEvent(&m_window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}
