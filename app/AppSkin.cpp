#include "app/AppSkin.h"

namespace {

constexpr QRgb kSkinWindow = qRgb(43, 54, 66);
constexpr QRgb kSkinButton = qRgb(64, 80, 97);
constexpr QRgb kSkinText = qRgb(205, 213, 222); // the slider labels' colour
constexpr QRgb kPortBackground = qRgb(237, 243, 249);
constexpr int kWindowFontPixels = 11;

} // namespace

QPalette AppSkin::palette(QPalette skin)
{
    skin.setColor(QPalette::Window, kSkinWindow);
    skin.setColor(QPalette::WindowText, kSkinText);
    skin.setColor(QPalette::Button, kSkinButton);
    skin.setColor(QPalette::ButtonText, Qt::white);
    skin.setColor(QPalette::Base, kPortBackground);
    skin.setColor(QPalette::Text, Qt::black);
    return skin;
}

QFont AppSkin::windowFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"),
                      QStringLiteral("Nimbus Sans Narrow")});
    font.setPixelSize(kWindowFontPixels);
    return font;
}
