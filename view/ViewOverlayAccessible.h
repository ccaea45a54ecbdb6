#pragma once

#include <QAccessibleWidget>

class ViewOverlay;

// What screen readers see of a text box over the view: a note is a notification, which they
// speak when it shows, as a status message; a line is static text, read when asked for. Its
// name is the box's text as plain text.
class ViewOverlayAccessible : public QAccessibleWidget
{
public:
    explicit ViewOverlayAccessible(ViewOverlay *overlay);

    QAccessible::Role role() const override;
    QString text(QAccessible::Text t) const override;

private:
    ViewOverlay *overlay() const;
};
