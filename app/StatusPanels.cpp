/*
 * Creates the four status bar panels in index order, each with its initial text, and keeps
 * pointers to them so every later read or write goes through the index checked by std::array::at.
 * showReadout remembers the last values it showed, so unchanged values are not formatted again.
 */
#include "app/StatusPanels.h"

#include "app/StatusPanel.h"
#include "app/TextFormat.h"

#include <QStatusBar>

namespace {

constexpr int kPanelWidth = 150;

} // namespace

StatusPanels::StatusPanels(QStatusBar *bar)
{
    // Panel order matters; frameText(-1) starts panel 3 as "No frames loaded".
    const QString initial[kCount] = {
        QStringLiteral("Kelvra Imaging 2026"),
        QStringLiteral("Port Closed"),
        QStringLiteral("READY..."),
        frameText(-1),
    };
    for (int i = 0; i < kCount; ++i) {
        // The last panel takes what is left; only it may have to elide its text.
        const bool last = i == kCount - 1;
        auto *panel = new StatusPanel(
            initial[i], kPanelWidth,
            last ? StatusPanel::Shrink::ToEllipsis : StatusPanel::Shrink::ToText, bar);
        panel->setObjectName(QStringLiteral("statusPanel%1").arg(i));
        // Stretch 1 gives the last panel all leftover width; the others keep their own width.
        bar->addWidget(panel, last ? 1 : 0);
        m_panels[std::size_t(i)] = panel;
    }
}

QString StatusPanels::frameText(int n)
{
    return n < 0 ? QStringLiteral("No frames loaded") : QStringLiteral("Frame: %1").arg(n);
}

QString StatusPanels::text(int panel) const
{
    return m_panels.at(std::size_t(panel))->text();
}

void StatusPanels::setText(int panel, const QString &text)
{
    m_panels.at(std::size_t(panel))->setText(text);
}

void StatusPanels::showReadout(float rotX, float rotY, float zoom)
{
    const std::array<float, 3> values {rotX, rotY, zoom};
    // The values are compared element-wise with float ==, so a NaN never matches and is always
    // formatted again.
    if (m_readoutShown && values == m_readoutValues)
        return;
    m_readoutShown = true;
    m_readoutValues = values;
    setText(2, QString::fromStdString(TextFormat::readout(rotX, rotY, zoom)));
}
