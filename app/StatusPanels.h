#pragma once

#include <QString>

#include <array>

class QLabel;
class QStatusBar;
class StatusPanel;

// The four panels of the window's status bar, numbered 0 to 3 from the left, with centred
// text: a credit, the port state, the readout and the frame number. They are made when the
// window is created, with their initial texts. Panels 0 to 2 are 150 pixels wide, or wider
// when their text needs it, and narrower, down to their text, only when the bar is short; the
// last one takes what is left, so all four fit the window at every width. Its text ends in
// "…" when it does not fit.
class StatusPanels
{
public:
    static constexpr int kCount = 4;

    explicit StatusPanels(QStatusBar *bar);

    QString text(int panel) const; // panel 0..3
    void setText(int panel, const QString &text);
    StatusPanel *panel(int panel) const { return m_panels.at(std::size_t(panel)); } // 0..3
    // Panel 3's text for frame number n: "Frame: n", or "No frames loaded" when n < 0.
    static QString frameText(int n);
    // Panel 2: "X=<rotX> Y=<rotY> Z=<zoom>"; not formatted again while the values stay.
    void showReadout(float rotX, float rotY, float zoom);

private:
    std::array<StatusPanel *, kCount> m_panels {};
    bool m_readoutShown = false;
    std::array<float, 3> m_readoutValues {};
};
