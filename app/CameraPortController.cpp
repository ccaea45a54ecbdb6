#include "app/CameraPortController.h"

#include "app/PanelTip.h"
#include "app/PortListDelegate.h"
#include "camera/DeviceReturn.h"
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
    , m_notice(new ViewOverlay(view, ViewOverlay::Placement::Top, ViewOverlay::Priority::High))
    , m_return(new DeviceReturn(link, *m_watcher, this))
{
    m_notice->setObjectName(QStringLiteral("portNotice"));
    new PanelTip(m_portPanel); // the line's health, above the panel and on the screen
    m_portList->setItemDelegate(new PortListDelegate(m_portList));

    m_silentTimer.setSingleShot(true);
    m_silentTimer.setInterval(kSilentMs);
    connect(&m_silentTimer, &QTimer::timeout, this, &CameraPortController::showSilentNotice);
    m_statsTimer.setInterval(kStatsIntervalMs);
    connect(&m_statsTimer, &QTimer::timeout, this, &CameraPortController::updateTooltip);

    connect(m_watcher, &PortWatcher::changed, this, &CameraPortController::onDevicesChanged);
    connect(&m_link, &SerialLink::bytesArrived, this, &CameraPortController::onBytesArrived);
    connect(m_return, &DeviceReturn::reopened, this, &CameraPortController::onReopened);
    m_clock.start();
    updateList();
}

CameraPortController::~CameraPortController() = default;

QString CameraPortController::unpluggedText(const QString &name)
{
    return name + QStringLiteral(" (unplugged)");
}

std::vector<CameraPortController::Row> CameraPortController::wantedRows() const
{
    std::vector<Row> rows;
    bool back = false; // the unplugged device is listed again
    for (const PortEntry &entry : m_watcher->entries()) {
        rows.push_back({qs(entry.name), qs(entry.devicePath), qs(portEntryDetails(entry)), false});
        if (m_unplugged
            && (entry.name == m_unplugged->picked
                || (m_unplugged->kind == PortTarget::Kind::ById
                    && entry.byIdName == m_unplugged->key)))
            back = true;
    }
    if (m_unplugged && !back)
        rows.push_back({unpluggedText(qs(m_unplugged->picked)),
                        qs(m_unplugged->start(m_watcher->portFolder(), m_watcher->byIdFolder())),
                        QString(), true});
    return rows;
}

void CameraPortController::updateList()
{
    const QString selected = m_portList->currentText();
    if (m_unplugged && !m_waiting && selected != unpluggedText(qs(m_unplugged->picked))
        && selected != qs(m_unplugged->picked))
        m_unplugged.reset(); // the user chose another entry after giving up

    // COM1 ... COM4 stay, with where each leads now in its tooltip (a link made, changed or
    // broken since); the devices after them are replaced when they changed.
    for (int row = 0; row < kComPorts && row < m_portList->count(); ++row)
        m_portList->setItemData(row,
                                qs(comPortDetails(m_portList->itemText(row).toStdString(),
                                                  m_watcher->portFolder(), m_watcher->entries())),
                                Qt::ToolTipRole);
    const std::vector<Row> rows = wantedRows();
    std::vector<Row> current;
    for (int row = kComPorts; row < m_portList->count(); ++row)
        current.push_back({m_portList->itemText(row), m_portList->itemData(row).toString(),
                           m_portList->itemData(row, PortListDelegate::kDetailsRole).toString(),
                           m_portList->itemData(row, Qt::ForegroundRole).isValid()});

    // The device picked stays chosen while the viewer waits for it, first under its own name,
    // then, once it is gone from the list, as its unplugged entry; otherwise the chosen entry
    // stays chosen while its device exists, or COM1.
    QString wanted = selected;
    if (m_unplugged
        && (selected == qs(m_unplugged->picked)
            || selected == unpluggedText(qs(m_unplugged->picked)))) {
        wanted = unpluggedText(qs(m_unplugged->picked));
        for (const PortEntry &entry : m_watcher->entries()) {
            if (entry.name == m_unplugged->picked
                || (m_unplugged->kind == PortTarget::Kind::ById
                    && entry.byIdName == m_unplugged->key))
                wanted = qs(entry.name);
        }
    }
    if (rows == current) {
        if (wanted != selected)
            m_portList->setCurrentIndex(std::max(0, m_portList->findText(wanted)));
        return;
    }

    while (m_portList->count() > kComPorts)
        m_portList->removeItem(kComPorts);
    std::vector<std::string> items;
    for (int row = 0; row < kComPorts; ++row)
        items.push_back(m_portList->itemText(row).toStdString());
    int popupWidth = m_portList->width();
    const QFontMetrics metrics(m_portList->font());
    for (const Row &entry : rows) {
        const int row = m_portList->count();
        m_portList->addItem(entry.text, entry.devicePath);
        m_portList->setItemData(row, entry.details, PortListDelegate::kDetailsRole);
        m_portList->setItemData(row,
                                entry.unplugged ? entry.devicePath + QStringLiteral(" is unplugged")
                                                : entry.devicePath
                                        + (entry.details.isEmpty() ? "" : "\n" + entry.details),
                                Qt::ToolTipRole);
        if (entry.unplugged)
            m_portList->setItemData(row,
                                    m_portList->palette().color(QPalette::Disabled, QPalette::Text),
                                    Qt::ForegroundRole);
        items.push_back(entry.text.toStdString());
        popupWidth = std::max(
            popupWidth,
            metrics.horizontalAdvance(PortListDelegate::rowText(m_portList->model()->index(row, 0)))
                + kPopupMargin);
    }
    m_portList->view()->setMinimumWidth(std::min(popupWidth, kMaxPopupWidth));
    m_portList->setMaxVisibleItems(std::clamp(m_portList->count(), kComPorts, kMaxVisibleRows));
    m_portList->setCurrentIndex(keptSelection(wanted.toStdString(), items));
}

void CameraPortController::onDevicesChanged()
{
    updateList();
    if (m_notice->isShown())
        showSilentNotice(); // the devices it names changed
}

void CameraPortController::open(const QString &picked)
{
    const auto &folder = m_watcher->portFolder();
    const auto &byId = m_watcher->byIdFolder();
    const bool again = m_unplugged && picked == unpluggedText(qs(m_unplugged->picked));
    // An unplugged entry opens the device it stands for: its by-id link or its path, so a
    // device that is still missing is named as such.
    const PortTarget target = again
        ? *m_unplugged
        : PortTarget::forPick(picked.toStdString(), m_watcher->entries(), folder);
    m_link.setPortName(qs(target.picked),
                       again ? qs(target.start(folder, byId).string()) : QString());
    m_link.open();
    m_target = target;
    m_openTrace = m_target.trace(folder, byId);
    // Through a by-id link, the device it leads to.
    m_devicePath = again && m_openTrace.present() ? m_openTrace.devicePath
                                                  : m_link.devicePath().toStdString();
    m_open = true;
    m_waiting = false;
    m_stats.reset(m_clock.elapsed());
    m_statsTimer.start();
    const QString shown = again ? qs(portEntryName(m_devicePath)) : picked;
    if (m_unplugged) {
        m_unplugged.reset(); // open: what the list kept for it has served
        if (again)
            m_watcher->rescan(); // list it under its name now, ahead of the watch
        updateList();
        if (const int row = m_portList->findText(shown); row >= 0)
            m_portList->setCurrentIndex(row);
    }
    armLine(shown);
    updateTooltip();
}

void CameraPortController::close()
{
    m_link.writeByte(kCameraStop);
    m_link.close();
    m_portPanel->setText(kPortClosed);
    m_open = false;
    m_waiting = false;
    m_return->cancel();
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
    if (m_target.kind != PortTarget::Kind::ComName) {
        // COM1 ... COM4 are always listed; any other device is kept, so that the list does
        // not fall back to COM1 and the next click does not open another port.
        m_unplugged = m_target;
        updateList();
    }
    m_portPanel->setText(qs(m_target.picked) + kWaiting);
    m_return->wait(m_target, m_openTrace);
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

void CameraPortController::onReopened(const QString &devicePath, const DeviceTrace &now)
{
    m_devicePath = devicePath.toStdString();
    m_openTrace = now;
    m_waiting = false;
    m_unplugged.reset();
    const QString shown = m_target.kind == PortTarget::Kind::ComName
        ? qs(m_target.picked)
        : qs(portEntryName(now.devicePath));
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
