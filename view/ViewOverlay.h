#pragma once

#include <QLabel>
#include <QTimer>

// A text box drawn over the view panel: a help card, or a notice about the camera line or a
// saved picture. It lets the mouse through, so the view's own mouse handling is untouched,
// and it is not part of the panel's GL framebuffer, so pictures read back from the panel
// never show it. It has a window of its own above the view's GL window, so it is opaque:
// nothing beneath it shows through, which is why it keeps to an edge or a corner.
// Several overlays may share one panel; each keeps its place when the panel is resized.
// Screen readers are told of a note (the help card, a notice) as of a status message, when it
// appears and when its text changes; a line that follows the view (the movie's) is read only
// when asked for.
class ViewOverlay : public QLabel
{
    Q_OBJECT

public:
    enum class Placement {
        Top, // centred along the top edge
        TopRight,
        BottomLeft,
        BottomRight,
    };

    enum class Kind {
        Note, // announced when it appears or changes; Escape over the view hides it
        Line, // follows the view as it changes: not announced, and it stays
    };

    ViewOverlay(QWidget *panel, Placement placement);

    Kind kind() const { return m_kind; }
    void setKind(Kind kind) { m_kind = kind; } // Note unless set
    // The text as a screen reader reads it: plain text, a table's cells on lines of their own.
    QString spokenText() const;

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
    Kind m_kind = Kind::Note;
    QTimer m_hideTimer;
};
