#pragma once

#include <QLabel>

// A text box drawn over the view panel: a help card, or a notice about the camera line.
// It lets the mouse through, so the view's own mouse handling is untouched, and it is not
// part of the panel's GL framebuffer, so pictures read back from the panel never show it.
// It has a window of its own above the view's GL window, so it is opaque: nothing beneath
// it shows through.
// Several overlays may share one panel; each keeps its place when the panel is resized.
class ViewOverlay : public QLabel
{
    Q_OBJECT

public:
    // Top and Centre: a box up to a card's width, wrapping its text; Bottom: one line, as wide
    // as its text.
    enum class Placement { Top, Centre, Bottom };

    ViewOverlay(QWidget *panel, Placement placement);

    // Shows the text (plain text, or rich text such as a table) and places the box.
    void showText(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    Placement m_placement;
};
