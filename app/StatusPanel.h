#pragma once

#include <QLabel>

// One panel of the status bar: a sunken box with its text centred. It asks for its usual
// width, or more when its text needs it. Squeezed, it gives way down to its text's width, or
// further when it may elide: a text wider than the panel then ends in "…" instead of being
// cut off. text() always holds the whole text.
class StatusPanel : public QLabel
{
    Q_OBJECT

public:
    enum class Shrink { ToText, ToEllipsis };

    StatusPanel(const QString &text, int usualWidth, Shrink shrink, QWidget *parent);

    // The text as the panel shows it at its present width: whole, or elided with "…".
    QString shownText() const;
    // The width the whole text needs, its frame and margins included.
    int neededWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect textRect() const;

    int m_usualWidth;
    Shrink m_shrink;
};
