#pragma once

#include <QFont>
#include <QPalette>

// The application's look: dark slate panels with light captions. Set on the application, so
// that message boxes and file dialogs share it with the window.
class AppSkin
{
public:
    static QPalette palette(QPalette base);
    // Tahoma 8 pt, or a condensed sans where it is missing, so the captions fit the fixed
    // control widths. The window uses it; dialogs keep the desktop's font, which reads better
    // in their free layouts.
    static QFont windowFont();
};
