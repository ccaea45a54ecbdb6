#pragma once

#include "app/PictureKey.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

class QWidget;

// The one rule for when the window draws, for the view and for every other control alike:
//  - a changed picture (a live frame, a turn, a slider, a movie step) is drawn and put on the
//    screen at once, before refresh() returns, unless the window was composed less than one
//    refresh interval ago;
//  - the window goes to the screen at most once per refresh interval of the screen, counted from
//    the end of the last compose: a change that comes sooner is held to the end of the interval
//    and drawn then, the latest state only, so a flood of frames or status texts costs one
//    compose per refresh, not one per change, and the event loop keeps time for the line;
//  - an unchanged picture is not drawn again.
// Qt draws a window and puts it on the screen in answer to its UpdateRequest event; this rule
// lets one through per interval and sends a held one at the interval's end. Expose and resize
// are not held.
class PaintRule : public QObject
{
    Q_OBJECT

public:
    static constexpr double kFallbackRefreshHz = 60.0; // when the screen does not say
    static constexpr double kMaxRefreshHz = 240.0;

    // window: the top-level window whose updates are paced; view: the relief view in it;
    // currentKey: what the picture would depend on if drawn now.
    PaintRule(QWidget &window, QWidget &view, std::function<PictureKey()> currentKey,
              QObject *parent = nullptr);

    // The picture may have changed: has the view drawn again unless the last drawing had the
    // same key.
    void refresh();
    // The view has just drawn a picture with this key.
    void drawn(const PictureKey &key)
    {
        m_drawnKey = key;
        m_viewAsked = false;
    }

    // The shortest time between two composes of the window, in milliseconds.
    int intervalMs() const { return m_intervalMs; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void release();

    QWidget &m_window;
    QWidget &m_view;
    std::function<PictureKey()> m_currentKey;
    PictureKey m_drawnKey;
    bool m_composing = false; // the filter is passing an UpdateRequest on
    bool m_viewAsked = false; // the view is marked for drawing and has not drawn yet
    int m_intervalMs = 16;
    QElapsedTimer m_sinceCompose;
    QTimer m_held; // runs while an update waits for the end of the interval
};
