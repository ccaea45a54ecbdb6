#pragma once

#include <QObject>

class QTimer;
struct ViewState;

// Auto rotation, the work of btnTmr and of each step: while it is on, a timer ("Timer2") asks
// for a step every interval, and each step turns the relief one degree about both axes. Its
// toggle is the shared ViewState::autoRotate. What the window shows follows the stepDue signal.
class AutoRotation : public QObject
{
    Q_OBJECT

public:
    AutoRotation(ViewState &state, int intervalMs, QObject *parent);

    // Flips autoRotate and starts or stops the steps; returns the new autoRotate.
    bool toggle();
    // Both angles one degree on. Only exactly 360 wraps to 0; larger angles (the mouse can set
    // them) keep growing.
    void step();
    // The steps stop (the window closes); autoRotate keeps its value.
    void stop();

signals:
    void stepDue();

private:
    ViewState &m_state;
    QTimer *m_timer;
};
