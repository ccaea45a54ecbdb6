/*
 * Presents the view panel to screen readers as a canvas whose name and description come from the
 * panel at every query, with the widget's own description moved to the help text.
 */
#include "view/ViewPanelAccessible.h"

#include "view/OpenGLAPPanel.h"

ViewPanelAccessible::ViewPanelAccessible(OpenGLAPPanel *panel)
    : QAccessibleWidget(panel, QAccessible::Canvas)
{
}

OpenGLAPPanel *ViewPanelAccessible::panel() const
{
    return static_cast<OpenGLAPPanel *>(widget());
}

QString ViewPanelAccessible::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name:
        return panel()->spokenName();
    case QAccessible::Description:
        return panel()->spokenDescription();
    case QAccessible::Help:
        return QAccessibleWidget::text(QAccessible::Description);
    default:
        return QAccessibleWidget::text(t);
    }
}
