#pragma once

#include <QAccessibleWidget>

class OpenGLAPPanel;

// What screen readers see of the view panel: a canvas, named and described by the window
// (OpenGLAPPanel::setAccessibleTexts), the texts asked for afresh at every reading so they
// always tell the present picture. The panel's own description (its hint on the mouse) is
// its help text.
class ViewPanelAccessible : public QAccessibleWidget
{
public:
    explicit ViewPanelAccessible(OpenGLAPPanel *panel);

    QString text(QAccessible::Text t) const override;

private:
    OpenGLAPPanel *panel() const;
};
