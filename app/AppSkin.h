#pragma once

#include <QFont>
#include <QPalette>

// The application's look: one dark theme, slate panels with light captions and dark lists and
// text fields. Set on the application, so that message boxes, file dialogs, tooltips and the
// port list's pop-up share it with the window. Only the closed port box keeps its own light
// colour, which the form sets.
class AppSkin
{
public:
    static QPalette palette(QPalette base);
    // Tahoma 8 pt, or a condensed sans where it is missing, so the captions fit the fixed
    // control widths. The window uses it; dialogs keep the desktop's font, which reads better
    // in their free layouts.
    static QFont windowFont();
};
