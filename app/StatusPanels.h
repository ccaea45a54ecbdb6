#pragma once

#include <QString>

#include <array>

class QLabel;
class QStatusBar;

// The four panels of the window's status bar, numbered 0 to 3 from the left, each 150 pixels
// wide with centred text: a credit, the port state, the readout and the frame number. They are
// made when the window is created, with their initial texts.
class StatusPanels
{
public:
    static constexpr int kCount = 4;

    explicit StatusPanels(QStatusBar *bar);

    QString text(int panel) const; // panel 0..3
    void setText(int panel, const QString &text);
    QLabel *panel(int panel) const { return m_panels.at(std::size_t(panel)); } // panel 0..3
    // Panel 2: "X=<rotX> Y=<rotY> Z=<zoom>"; not formatted again while the values stay.
    void showReadout(float rotX, float rotY, float zoom);

private:
    std::array<QLabel *, kCount> m_panels {};
    bool m_readoutShown = false;
    std::array<float, 3> m_readoutValues {};
};
