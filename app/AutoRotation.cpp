/*
 * Drives auto rotation. A QTimer owned here fires stepDue on every timeout while
 * ViewState::autoRotate is on. step() advances the shared rotX and rotY angles.
 */
#include "app/AutoRotation.h"

#include "app/ViewState.h"

#include <QTimer>

namespace {

constexpr float kFullTurn = 360.0f;

} // namespace

AutoRotation::AutoRotation(ViewState &state, int intervalMs, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_timer(new QTimer(this))
{
    m_timer->setObjectName(QStringLiteral("Timer2"));
    m_timer->setInterval(intervalMs);
    connect(m_timer, &QTimer::timeout, this, &AutoRotation::stepDue);
}

bool AutoRotation::toggle()
{
    m_state.autoRotate = !m_state.autoRotate;
    // Only the timer decides whether stepDue fires; step() itself never looks at autoRotate.
    if (m_state.autoRotate)
        m_timer->start();
    else
        m_timer->stop();
    return m_state.autoRotate;
}

void AutoRotation::step()
{
    for (float *angle : {&m_state.rotX, &m_state.rotY}) {
        *angle += 1.0f;
        if (*angle == kFullTurn)
            *angle = 0.0f;
    }
}

void AutoRotation::stop()
{
    m_timer->stop();
}
