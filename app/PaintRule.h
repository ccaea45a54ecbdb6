#pragma once

#include "app/PictureKey.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

class OpenGLAPPanel;
class QWidget;

// The one rule for when things are drawn, for the view and for every other control alike:
//  - a changed picture (a live frame, a turn, a slider, a movie step) is drawn and put on the
//    screen at once, before refresh() returns, unless it went to the screen less than one
//    refresh interval ago;
//  - each surface goes to the screen at most once per refresh interval of the screen, counted
//    from the end of its last drawing: a change that comes sooner is held to the end of the
//    interval and drawn then, the latest state only, so a flood of frames or status texts costs
//    one drawing per refresh, not one per change, and the event loop keeps time for the line;
//  - an unchanged picture is not drawn again.
// The two surfaces are the view, whose GL window draws straight to the screen, and the rest
// of the window, which Qt composes in answer to the window's UpdateRequest event; this rule
// lets one of those through per interval and sends a held one at the interval's end. Exposure
// and resizing are not held.
class PaintRule : public QObject
{
    Q_OBJECT

public:
    static constexpr double kFallbackRefreshHz = 60.0; // when the screen does not say
    static constexpr double kMaxRefreshHz = 240.0;

    // window: the top-level window whose composes are paced; view: the relief view in it;
    // currentKey: what the picture would depend on if drawn now.
    PaintRule(QWidget &window, OpenGLAPPanel &view, std::function<PictureKey()> currentKey,
              QObject *parent = nullptr);

    // The picture may have changed: has the view drawn again unless the last picture on the
    // screen had the same key.
    void refresh();

    // The shortest time between two drawings of a surface, in milliseconds.
    int intervalMs() const { return m_intervalMs; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void viewPainted();
    void viewSwapped();
    void releaseView();
    void releaseWindow();

    QWidget &m_window;
    OpenGLAPPanel &m_view;
    std::function<PictureKey()> m_currentKey;
    PictureKey m_paintedKey; // of the view's last drawing
    PictureKey m_drawnKey; // of the last picture on the screen
    bool m_composing = false; // the filter is passing an UpdateRequest on
    int m_intervalMs = 16;
    QElapsedTimer m_sinceSwap; // of the view
    QElapsedTimer m_sinceCompose; // of the rest of the window
    QTimer m_viewHeld; // runs while a changed picture waits for the interval's end
    QTimer m_windowHeld; // runs while a compose waits for the interval's end
};
