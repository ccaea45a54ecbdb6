#include "app/CameraPortController.h"

#include "app/PortListDelegate.h"
#include "camera/PortAdvice.h"
#include "camera/PortWatcher.h"
#include "camera/SerialLink.h"
#include "view/ViewOverlay.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>

#include <algorithm>
#include <stdexcept>

namespace {

const QString kLineSettings = QStringLiteral(", 115200, 8, None,1");
const QString kWaiting = QStringLiteral(": waiting for the camera");
const QString kPortClosed = QStringLiteral("Port Closed");
constexpr char kCameraStart = 'a';
constexpr char kCameraStop = 'b';
constexpr int kPopupMargin = 40; // room for the scroll bar and the row's padding
constexpr int kMaxPopupWidth = 560;

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

} // namespace

CameraPortController::CameraPortController(QComboBox *portList, QLabel *portPanel, QWidget *view,
                                           SerialLink &link, QObject *parent)
    : QObject(parent)
    , m_portList(portList)
    , m_portPanel(portPanel)
    , m_link(link)
    , m_watcher(new PortWatcher(this))
    , m_notice(new ViewOverlay(view, ViewOverlay::Placement::Top))
{
    m_notice->setObjectName(QStringLiteral("portNotice"));
    m_portList->setItemDelegate(new PortListDelegate(m_portList));

    m_silentTimer.setSingleShot(true);
    m_silentTimer.setInterval(kSilentMs);
    connect(&m_silentTimer, &QTimer::timeout, this, &CameraPortController::showSilentNotice);
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &CameraPortController::tryReopen);
    m_statsTimer.setInterval(kStatsIntervalMs);
    connect(&m_statsTimer, &QTimer::timeout, this, &CameraPortController::updateTooltip);

    connect(m_watcher, &PortWatcher::changed, this, &CameraPortController::onDevicesChanged);
    connect(&m_link, &SerialLink::bytesArrived, this, &CameraPortController::onBytesArrived);
    m_clock.start();
    updateList();
}

CameraPortController::~CameraPortController() = default;

void CameraPortController::updateList()
{
    // COM1 ... COM4 stay as they are; the devices after them are replaced when they changed.
    const std::vector<PortEntry> &entries = m_watcher->entries();
    bool same = m_portList->count() == kComPorts + int(entries.size());
    for (std::size_t i = 0; same && i < entries.size(); ++i) {
        const int row = kComPorts + int(i);
        same = m_portList->itemText(row) == qs(entries[i].name)
            && m_portList->itemData(row, PortListDelegate::kDetailsRole).toString()
                == qs(portEntryDetails(entries[i]));
    }
    if (same)
        return;

    const QString selected = m_portList->currentText();
    while (m_portList->count() > kComPorts)
        m_portList->removeItem(kComPorts);
    std::vector<std::string> items;
    for (int row = 0; row < kComPorts; ++row)
        items.push_back(m_portList->itemText(row).toStdString());
    int popupWidth = m_portList->width();
    const QFontMetrics metrics(m_portList->font());
    for (const PortEntry &entry : entries) {
        const int row = m_portList->count();
        m_portList->addItem(qs(entry.name), qs(entry.devicePath));
        const QString details = qs(portEntryDetails(entry));
        m_portList->setItemData(row, details, PortListDelegate::kDetailsRole);
        m_portList->setItemData(
            row, qs(entry.devicePath) + (details.isEmpty() ? "" : "\n" + details), Qt::ToolTipRole);
        items.push_back(entry.name);
        popupWidth = std::max(
            popupWidth,
            metrics.horizontalAdvance(PortListDelegate::rowText(m_portList->model()->index(row, 0)))
                + kPopupMargin);
    }
    m_portList->view()->setMinimumWidth(std::min(popupWidth, kMaxPopupWidth));
    m_portList->setMaxVisibleItems(std::clamp(m_portList->count(), kComPorts, kMaxVisibleRows));
    // The chosen entry stays chosen while its device exists; otherwise COM1.
    m_portList->setCurrentIndex(keptSelection(selected.toStdString(), items));
}

void CameraPortController::onDevicesChanged()
{
    updateList();
    if (m_notice->isVisible())
        showSilentNotice(); // the devices it names changed
    if (m_waiting)
        scheduleReopen();
}

void CameraPortController::open(const QString &picked)
{
    m_link.setPortName(picked);
    m_link.open();
    m_target = PortTarget::forPick(picked.toStdString(), m_watcher->entries());
    m_devicePath = m_link.devicePath().toStdString();
    m_open = true;
    m_waiting = false;
    m_stats.reset(m_clock.elapsed());
    m_statsTimer.start();
    armLine(picked);
    updateTooltip();
}

void CameraPortController::close()
{
    m_link.writeByte(kCameraStop);
    m_link.close();
    m_portPanel->setText(kPortClosed);
    m_open = false;
    m_waiting = false;
    m_retryTimer.stop();
    stopLine();
    m_statsTimer.stop();
    m_portPanel->setToolTip(QString());
}

void CameraPortController::waitForDevice()
{
    stopLine();
    if (!m_open)
        return;
    m_waiting = true;
    m_portPanel->setText(qs(m_target.picked) + kWaiting);
    // Attempts follow the watches only: a returning device changes /dev or a link folder,
    // and the watch runs all the time, so no return goes unnoticed.
}

void CameraPortController::stopLine()
{
    m_silentTimer.stop();
    hideNotice();
}

void CameraPortController::onBytesArrived(qint64 count)
{
    m_stats.addBytes(std::uint64_t(count));
    if (m_heard)
        return;
    m_heard = true;
    m_silentTimer.stop();
    hideNotice();
}

void CameraPortController::showSilentNotice()
{
    if (!m_open || m_waiting || m_heard)
        return;
    std::vector<PortEntry> others;
    for (const PortEntry &entry : m_watcher->entries()) {
        if (entry.devicePath != m_devicePath)
            others.push_back(entry);
    }
    const QString name = m_target.kind == PortTarget::Kind::ComName
        ? qs(m_target.picked)
        : qs(portEntryName(m_devicePath));
    m_notice->showText(qs(PortAdvice::silentPortNotice(name.toStdString(), m_devicePath, others)));
}

void CameraPortController::hideNotice()
{
    m_notice->hide();
}

void CameraPortController::scheduleReopen()
{
    if (m_retryTimer.isActive())
        return;
    const qint64 since = m_lastAttempt.isValid() ? m_lastAttempt.elapsed() : kRetryIntervalMs;
    m_retryTimer.start(int(std::max<qint64>(0, kRetryIntervalMs - since)));
}

void CameraPortController::tryReopen()
{
    if (!m_waiting)
        return;
    m_lastAttempt.start();
    const std::optional<std::string> device
        = m_target.locate(m_watcher->portFolder(), m_watcher->byIdFolder());
    if (!device)
        return;
    m_link.setPortName(qs(m_target.picked), qs(*device));
    try {
        m_link.open();
    } catch (const std::exception &) {
        return; // not ready yet (permissions still being set): the next change tries again
    }
    m_waiting = false;
    m_devicePath = *device;
    const QString shown = m_target.kind == PortTarget::Kind::ComName ? qs(m_target.picked)
                                                                     : qs(portEntryName(*device));
    updateList();
    if (const int row = m_portList->findText(shown); row >= 0)
        m_portList->setCurrentIndex(row);
    armLine(shown);
}

void CameraPortController::armLine(const QString &shownName)
{
    m_portPanel->setText(shownName + kLineSettings);
    m_heard = false;
    m_silentTimer.start();
    m_link.writeByte(kCameraStart);
}

void CameraPortController::updateTooltip()
{
    m_stats.sample(m_clock.elapsed());
    std::string description;
    for (const PortEntry &entry : m_watcher->entries()) {
        if (entry.devicePath == m_devicePath)
            description = entry.description;
    }
    m_portPanel->setToolTip(qs(m_stats.tooltip(m_devicePath, description)));
}
