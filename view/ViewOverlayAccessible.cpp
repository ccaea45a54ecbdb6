/*
 * Maps a box to what screen readers see: its kind picks the role, and its name is read from
 * spokenText each time it is asked for.
 */
#include "view/ViewOverlayAccessible.h"

#include "view/ViewOverlay.h"

ViewOverlayAccessible::ViewOverlayAccessible(ViewOverlay *overlay)
    : QAccessibleWidget(overlay)
{
}

ViewOverlay *ViewOverlayAccessible::overlay() const
{
    // Sound because the only constructor takes a ViewOverlay.
    return static_cast<ViewOverlay *>(widget());
}

QAccessible::Role ViewOverlayAccessible::role() const
{
    return overlay()->kind() == ViewOverlay::Kind::Note ? QAccessible::Notification
                                                        : QAccessible::StaticText;
}

QString ViewOverlayAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name)
        return overlay()->spokenText();
    return QAccessibleWidget::text(t);
}
