/*
 * Builds the window's dark theme. palette() starts from the palette it is given and overwrites its
 * colour roles with fixed slate colours, so any role not set here keeps the value that was passed
 * in. windowFont() returns the window's small condensed font. Neither keeps state between calls.
 */
#include "app/AppSkin.h"

namespace {

constexpr QRgb kSkinWindow = qRgb(43, 54, 66);
constexpr QRgb kSkinButton = qRgb(64, 80, 97);
constexpr QRgb kSkinText = qRgb(205, 213, 222); // the slider labels' colour
constexpr QRgb kSkinBase = qRgb(29, 36, 44); // lists, text fields, check boxes
constexpr QRgb kSkinAlternateBase = qRgb(36, 45, 55);
constexpr QRgb kSkinBaseText = qRgb(228, 233, 239);
constexpr QRgb kSkinHighlight = qRgb(61, 112, 164);
constexpr QRgb kSkinTip = qRgb(24, 30, 38); // as the text boxes over the view
constexpr QRgb kSkinTipText = qRgb(237, 243, 249);
constexpr QRgb kSkinDisabledText = qRgb(118, 130, 143);
constexpr QRgb kSkinLink = qRgb(125, 176, 230);
constexpr int kWindowFontPixels = 11;

} // namespace

// Each colour is first set for every colour group at once. The Disabled overrides come last,
// because a later all-group setColor on the same role would wipe them out.
QPalette AppSkin::palette(QPalette skin)
{
    skin.setColor(QPalette::Window, kSkinWindow);
    skin.setColor(QPalette::WindowText, kSkinText);
    skin.setColor(QPalette::Button, kSkinButton);
    skin.setColor(QPalette::ButtonText, Qt::white);
    skin.setColor(QPalette::Base, kSkinBase);
    skin.setColor(QPalette::AlternateBase, kSkinAlternateBase);
    skin.setColor(QPalette::Text, kSkinBaseText);
    skin.setColor(QPalette::BrightText, Qt::white);
    skin.setColor(QPalette::PlaceholderText, kSkinDisabledText);
    skin.setColor(QPalette::Highlight, kSkinHighlight);
    skin.setColor(QPalette::HighlightedText, Qt::white);
    skin.setColor(QPalette::ToolTipBase, kSkinTip);
    skin.setColor(QPalette::ToolTipText, kSkinTipText);
    skin.setColor(QPalette::Link, kSkinLink);
    skin.setColor(QPalette::LinkVisited, kSkinLink);
    // The shades the styles draw frames, bevels and grooves with, around the button colour.
    const QColor button(kSkinButton);
    // The bevel shades are derived from the button colour, so frames stay in step if kSkinButton
    // changes: lighter(150) is 50% brighter and darker(170) is 70% darker.
    skin.setColor(QPalette::Light, button.lighter(150));
    skin.setColor(QPalette::Midlight, button.lighter(125));
    skin.setColor(QPalette::Mid, button.darker(130));
    skin.setColor(QPalette::Dark, button.darker(170));
    skin.setColor(QPalette::Shadow, QColor(12, 15, 19));
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        skin.setColor(QPalette::Disabled, role, kSkinDisabledText);
    }
    // A disabled selection takes the plain button colour, so it no longer stands out as the active
    // highlight.
    skin.setColor(QPalette::Disabled, QPalette::Highlight, kSkinButton);
    return skin;
}

QFont AppSkin::windowFont()
{
    QFont font;
    // The families are tried in order, and the first one installed is used.
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"),
                      QStringLiteral("Nimbus Sans Narrow")});
    // A pixel size rather than a point size: 8 pt at 96 dpi is 8 × 96 / 72 ≈ 10.7, rounded to 11
    // px.
    font.setPixelSize(kWindowFontPixels);
    return font;
}
