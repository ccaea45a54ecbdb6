#pragma once

#include <QLabel>
#include <QPointer>
#include <QTimer>

// The tooltip of one widget near the bottom of the window (the port panel), shown above the
// widget and inside the window rather than where the toolkit would put it. The toolkit places a
// tooltip by the screen's edges, at the pointer; on Wayland no window knows where it is on the
// screen, so a tooltip below a panel at the window's bottom can end up off the screen. Inside
// the window it is on the screen wherever the window is, on every platform. It shows the
// widget's toolTip() when the pointer rests on the widget, follows changes of it while shown,
// and goes when the pointer leaves, a button is pressed, the text is emptied, or after a while.
class PanelTip : public QLabel
{
    Q_OBJECT

public:
    static constexpr int kShownMs = 10000; // as long as the toolkit's own
    static constexpr int kGap = 2; // between the tip and the widget

    explicit PanelTip(QWidget *owner);

    // Where the tip goes for its present size, in global coordinates (the owner's window's).
    QPoint placeFor(QSize size) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showTip();

    QPointer<QWidget> m_owner;
    QTimer m_hideTimer;
};
