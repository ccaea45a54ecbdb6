#pragma once

#include <QComboBox>

class QPushButton;

// The port list's closed box. A name wider than the box ends in "…" rather than being cut
// off, and the box's tooltip holds the whole name with what is known of the device; its
// accessible description says "Port", then the same details. The open
// list is drawn by PortListDelegate, in the window's colours rather than the closed box's
// light ones. Only an entry picked in the open list is a pick (picked).
class PortComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit PortComboBox(QWidget *parent = nullptr);

    // The name as the closed box shows it at its present width: whole, or elided with "…".
    QString shownText() const;

    // Gives the box the room its right-hand neighbour does not need: the neighbour's left edge
    // moves right, its right edge stays, so that its widest caption still fits whole, and the
    // box grows by as much. Nothing moves when the neighbour needs all its width.
    void widenInto(QPushButton *neighbour, const QStringList &captions);

    void showPopup() override;
    void hidePopup() override;

signals:
    // The user picked the entry at index in the open list (a click or Enter there). A change
    // made with the keys in the closed box, or by the program, is not a pick.
    void picked(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateToolTip();
    QRect textRect() const;

    bool m_listClosing = false; // the open list is closing, and says next what was picked
};
