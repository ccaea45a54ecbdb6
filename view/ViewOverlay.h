#pragma once

#include "view/OverlayLayout.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <vector>

class ViewOverlays;

// A text box drawn over the view panel: a help card, or a notice about the camera line or a
// saved picture. It lets the mouse through, so the view's own mouse handling is untouched,
// and it is not part of the panel's GL framebuffer, so pictures read back from the panel
// never show it. It has a window of its own above the view's GL window, so it is opaque:
// nothing beneath it shows through.
//
// Where it goes is not its own choice: every box of a panel is placed by one rule
// (ViewOverlays, OverlayLayout), apart from the others and clear of the view's centre, as
// near its placement's corner or edge as there is room for. A box with plain text is as wide
// as its text, up to a limit, and may wrap narrower; one with rich text (a table) may also
// take a smaller type, and when even that has no room it is cut to the height there is. A box
// without room waits, hidden, until there is: isShown() says it is to be shown, isVisible()
// whether it is on the screen now. A new kind of box joins by being made with its placement
// (and its priority, when it should not be placed after the boxes made before it).
//
// Screen readers are told of a note (the help card, a notice) as of a status message, when it
// appears and when its text changes; a line that follows the view (the movie's) is read only
// when asked for.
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
    // The order in which the boxes are placed when there is not room for every one at its
    // place: notices first, then lines of status, then cards to read.
    enum class Priority {
        High,
        Normal,
        Low,
    };

    enum class Kind {
        Note, // announced when it appears or changes; Escape over the view hides it
        Line, // follows the view as it changes: not announced, and it stays
    };

    ViewOverlay(QWidget *panel, Placement placement, Priority priority = Priority::Normal);
    ~ViewOverlay() override;

    Kind kind() const { return m_kind; }
    void setKind(Kind kind) { m_kind = kind; } // Note unless set
    // The text as a screen reader reads it: plain text, a table's cells on lines of their own.
    QString spokenText() const;

    // Shows the text (plain text, or rich text such as a table) in the box, placed anew.
    void showText(const QString &text);
    // The same, and hides the box again after ms milliseconds (counted afresh at each call).
    void showTextFor(const QString &text, int ms);
    // Shown (showText) and not hidden since, whether or not there is room for it now.
    bool isShown() const { return m_shown; }
    // show() and hide() say whether the box is to be shown; the panel's boxes are placed anew.
    void setVisible(bool visible) override;

    Placement placement() const { return m_placement; }
    Priority priority() const { return m_priority; }

protected:
    // A box that draws something other than its text (a chart) gives its size here, border
    // and padding included; that is then its only form. Invalid, the default: the text is
    // measured. Call showText (or show) again when it changes.
    virtual QSize fixedSize() const { return {}; }

private:
    friend class ViewOverlays;
    // The shapes the box can take for its text, in the order it prefers them (measured once
    // per text), and what the layout may do when none fits.
    const OverlayLayout::Box &layoutBox();
    // Takes the form and the place the layout gave it, and shows it; or hides it for now.
    void applyPlacement(const OverlayLayout::Placement &placement);
    QFont fontAt(int percent) const;

    Placement m_placement;
    Priority m_priority;
    QPointer<ViewOverlays> m_overlays;
    Kind m_kind = Kind::Note;
    QTimer m_hideTimer;
    bool m_shown = false;
    int m_fontPercent = 100; // the type the box has, in percent of the panel's
    QString m_measuredText; // the text m_box was measured for
    OverlayLayout::Box m_box;
    std::vector<int> m_formFonts; // each form's type, in percent of the base font
};
