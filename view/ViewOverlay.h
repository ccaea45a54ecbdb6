#pragma once

#include <QLabel>
#include <QTimer>

// A text box drawn over the view panel: a help card, or a notice about the camera line or a
// saved picture. It lets the mouse through, so the view's own mouse handling is untouched,
// and it is not part of the panel's GL framebuffer, so pictures read back from the panel
// never show it. It has a window of its own above the view's GL window, so it is opaque:
// nothing beneath it shows through, which is why it keeps to an edge or a corner.
// Several overlays may share one panel; each keeps its place when the panel is resized.
class ViewOverlay : public QLabel
{
    Q_OBJECT

public:
    enum class Placement {
        Top, // centred along the top edge
        TopLeft,
        TopRight,
        BottomLeft,
        BottomRight,
    };

    ViewOverlay(QWidget *panel, Placement placement);

    // Shows the text (plain text, or rich text such as a table) and places the box: as wide
    // as its text needs, up to a limit, and wrapped beyond it.
    void showText(const QString &text);
    // The same, and hides the box again after ms milliseconds (counted afresh at each call).
    void showTextFor(const QString &text, int ms);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    Placement m_placement;
    QTimer m_hideTimer;
};
