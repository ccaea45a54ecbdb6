/*
 * Runs the camera port behind the window's port list and port panel. The constructor wires these
 * signals to handlers: device changes go to updateList(), and the line's arrivals, opens and
 * failures go to the silent-notice and connect handlers. DeviceReturn's reopening goes to
 * onReopened(). open() turns a pick into a PortTarget and then either finishes at once through
 * lineOpened(), or sets m_connecting and waits for onLinkOpened() or onLinkOpenFailed().
 * lineOpened() and onReopened() both end in armLine(), while close() and waitForDevice() both go
 * through stopLine().
 */
#include "app/CameraPortController.h"

#include "app/HandlerGuard.h"
#include "app/PanelTip.h"
#include "app/PortComboBox.h"
#include "app/PortListDelegate.h"
#include "app/UiPrompts.h"
#include "camera/CameraLine.h"
#include "camera/DeviceReturn.h"
#include "camera/NetworkAdvice.h"
#include "camera/NetworkPort.h"
#include "camera/PortAdvice.h"
#include "camera/PortWatcher.h"
#include "view/ViewOverlay.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>

#include <algorithm>
#include <stdexcept>

namespace {

const QString kWaiting = QStringLiteral(": waiting for the camera");
const QString kConnecting = QStringLiteral(": connecting");
const QString kNetworkDetails = QStringLiteral("over the network");
const QString kNetworkToolTip
    = QStringLiteral("Raw TCP: the camera's line served over the network by ser2net");
const QString kNetworkRowDetails = QStringLiteral("a camera on another machine");
const QString kNetworkRowToolTip
    = QStringLiteral("Asks for the HOST:PORT where ser2net serves the camera's line on another "
                     "machine, and adds it to this list");
const QString kAskNetworkPort = QStringLiteral(
    "The camera's network port, as HOST:PORT\n(for example camera-pi.local:3001):");
const QString kPortClosed = QStringLiteral("Port Closed");
// armLine writes the start byte after every open or reopen; close writes the stop byte.
constexpr char kCameraStart = 'a';
constexpr char kCameraStop = 'b';
constexpr int kPopupMargin = 40; // room for the scroll bar and the row's padding
// Caps the pop-up width, however long a row's drawn text is.
constexpr int kMaxPopupWidth = 560;

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

} // namespace

CameraPortController::CameraPortController(PortComboBox *portList, QLabel *portPanel, QWidget *view,
                                           CameraLine &link, UiPrompts &prompts, QObject *parent)
    : QObject(parent)
    , m_portList(portList)
    , m_portPanel(portPanel)
    , m_link(link)
    , m_prompts(prompts)
    , m_watcher(new PortWatcher(this))
    , m_notice(new ViewOverlay(view, ViewOverlay::Placement::Top, ViewOverlay::Priority::High))
    , m_return(new DeviceReturn(link, *m_watcher, this))
{
    m_notice->setObjectName(QStringLiteral("portNotice"));
    new PanelTip(m_portPanel); // the line's health, above the panel and on the screen
    m_portList->setItemDelegate(new PortListDelegate(m_portList));

    // Single shot, so the notice comes at most once per arm; armLine restarts the timer after each
    // open or reopen.
    m_silentTimer.setSingleShot(true);
    m_silentTimer.setInterval(kSilentMs);
    connect(&m_silentTimer, &QTimer::timeout, this, &CameraPortController::showSilentNotice);
    m_statsTimer.setInterval(kStatsIntervalMs);
    connect(&m_statsTimer, &QTimer::timeout, this, &CameraPortController::updateTooltip);

    connect(m_watcher, &PortWatcher::changed, this, &CameraPortController::onDevicesChanged);
    connect(&m_link, &CameraLine::bytesArrived, this, &CameraPortController::onBytesArrived);
    connect(&m_link, &CameraLine::opened, this, &CameraPortController::onLinkOpened);
    connect(&m_link, &CameraLine::openFailed, this, &CameraPortController::onLinkOpenFailed);
    connect(m_return, &DeviceReturn::reopened, this, &CameraPortController::onReopened);
    // Only a pick in the open list asks: keys that move through the closed box pass the last
    // row without a dialog.
    connect(m_portList, &PortComboBox::picked, this, &CameraPortController::onActivated);
    // Keeps m_lastPick on the last real row, so askNetworkPort can go back to it on a cancel. The
    // question row never becomes m_lastPick.
    connect(m_portList, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        if (text != networkRowText())
            m_lastPick = text;
    });
    // The clock must run before any open(), because lineOpened() and updateTooltip() read its
    // elapsed time.
    m_clock.start();
    updateList();
    // Read after the first fill, which may have changed the current row.
    m_lastPick = m_portList->currentText();
}

CameraPortController::~CameraPortController() = default;

QString CameraPortController::unpluggedText(const QString &name)
{
    return name + QStringLiteral(" (unplugged)");
}

QString CameraPortController::networkRowText()
{
    return QStringLiteral("Network port…");
}

// Builds the rows after COM1…COM4 in list order: each watched device, then the kept unplugged
// device unless it is listed again, then the network ports, and last the question row, whose
// device path is empty.
std::vector<CameraPortController::Row> CameraPortController::wantedRows() const
{
    std::vector<Row> rows;
    bool back = false; // the unplugged device is listed again
    for (const PortEntry &entry : m_watcher->entries()) {
        const QString details = qs(portEntryDetails(entry));
        // The tooltip is the path, plus a newline and the details when there are any:
        // "/dev/ttyUSB0" with details "USB serial" reads "/dev/ttyUSB0\nUSB serial".
        rows.push_back({qs(entry.name), qs(entry.devicePath), details,
                        qs(entry.devicePath) + (details.isEmpty() ? "" : "\n" + details), false});
        // A by-id target also counts as back when its by-id link name matches, even if the device
        // returned under another name.
        if (m_unplugged
            && (entry.name == m_unplugged->picked
                || (m_unplugged->kind == PortTarget::Kind::ById
                    && entry.byIdName == m_unplugged->key)))
            back = true;
    }
    if (m_unplugged && !back) {
        // start() gives what the target opens through; that becomes both the row's data and the
        // start of its tooltip.
        const QString device
            = qs(m_unplugged->start(m_watcher->portFolder(), m_watcher->byIdFolder()).string());
        rows.push_back({unpluggedText(qs(m_unplugged->picked)), device, QString(),
                        device + QStringLiteral(" is unplugged"), true});
    }
    for (const QString &name : m_networkPorts)
        rows.push_back({name, name, kNetworkDetails, kNetworkToolTip, false});
    rows.push_back({networkRowText(), QString(), kNetworkRowDetails, kNetworkRowToolTip, false});
    return rows;
}

void CameraPortController::updateList()
{
    const QString selected = m_portList->currentText();
    // Drops the kept device only after a wait has ended and the selection is neither its own name
    // nor its unplugged text.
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
    // The list's current rows are read back in the same shape, so an unchanged set of rows leaves
    // the combo's items alone.
    const std::vector<Row> rows = wantedRows();
    std::vector<Row> current;
    // Only unplugged rows carry a ForegroundRole, so its presence is read back as Row::unplugged.
    for (int row = kComPorts; row < m_portList->count(); ++row)
        current.push_back({m_portList->itemText(row), m_portList->itemData(row).toString(),
                           m_portList->itemData(row, PortListDelegate::kDetailsRole).toString(),
                           m_portList->itemData(row, Qt::ToolTipRole).toString(),
                           m_portList->itemData(row, Qt::ForegroundRole).isValid()});

    // The device picked stays chosen while the viewer waits for it, first under its own name,
    // then, once it is gone from the list, as its unplugged entry; otherwise the chosen entry
    // stays chosen while its device exists, or COM1.
    QString wanted = selected;
    // While the kept device is selected, the aim is its unplugged text. If a listed entry matches
    // it by name or by-id link, the aim is that entry's name instead.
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
    // For unchanged rows, only the selection may move. findText gives -1 for a text that is not
    // listed, and max(0, …) turns that into COM1.
    if (rows == current) {
        if (wanted != selected)
            m_portList->setCurrentIndex(std::max(0, m_portList->findText(wanted)));
        return;
    }

    // Every row past COM4 is removed and rebuilt. items mirrors all the list texts, COM ports
    // included, so the index keptSelection returns is a list row.
    while (m_portList->count() > kComPorts)
        m_portList->removeItem(kComPorts);
    std::vector<std::string> items;
    for (int row = 0; row < kComPorts; ++row)
        items.push_back(m_portList->itemText(row).toStdString());
    // The pop-up is at least as wide as the box, and each row's drawn text plus kPopupMargin can
    // widen it: a 120 px box with a 300 px row gives 340, and nothing goes past 560.
    int popupWidth = m_portList->width();
    const QFontMetrics metrics(m_portList->font());
    for (const Row &entry : rows) {
        const int row = m_portList->count();
        m_portList->addItem(entry.text, entry.devicePath);
        m_portList->setItemData(row, entry.details, PortListDelegate::kDetailsRole);
        m_portList->setItemData(row, entry.toolTip, Qt::ToolTipRole);
        // Greys the unplugged row with the palette's disabled text colour.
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
    // Shows between 4 and 10 rows. Three devices, one network port and the question row make 9
    // rows, all shown; 12 rows show 10 and scroll.
    m_portList->setMaxVisibleItems(std::clamp(m_portList->count(), kComPorts, kMaxVisibleRows));
    m_portList->setCurrentIndex(keptSelection(wanted.toStdString(), items));
}

void CameraPortController::onDevicesChanged()
{
    updateList();
    // A notice that is shown is rebuilt, because its advice lists the other devices present.
    if (m_notice->isShown())
        showSilentNotice(); // the devices it names changed
}

void CameraPortController::open(const QString &picked)
{
    // The question row has no device, so opening it throws before anything changes.
    if (picked == networkRowText())
        throw std::runtime_error(
            QStringLiteral("Pick a port first: \"%1\" asks for a network port's "
                           "HOST:PORT.")
                .arg(networkRowText())
                .toStdString());
    const auto &folder = m_watcher->portFolder();
    const auto &byId = m_watcher->byIdFolder();
    // again means the pick is the kept target's unplugged text; that target is then reused as it
    // is instead of being looked up by name.
    const bool again = m_unplugged && picked == unpluggedText(qs(m_unplugged->picked));
    // An unplugged entry opens the device it stands for: its by-id link or its path, so a
    // device that is still missing is named as such.
    const PortTarget target = again
        ? *m_unplugged
        : PortTarget::forPick(picked.toStdString(), m_watcher->entries(), folder);
    // The second argument is a device path only for an unplugged entry; every other pick passes an
    // empty string.
    m_link.setPortName(qs(target.picked),
                       again ? qs(target.start(folder, byId).string()) : QString());
    // open() may throw. The members below are set only after it returns, so a failure leaves
    // m_target, m_picked and m_pickedAgain as they were.
    m_link.open();
    m_target = target;
    m_picked = picked;
    m_pickedAgain = again;
    // If the port is open at once, it is finished here; otherwise a connection is pending.
    if (m_link.isOpen()) {
        lineOpened();
        return;
    }
    // A network port: opened() or openFailed() follows; the button gives up meanwhile.
    m_connecting = true;
    m_portPanel->setText(qs(m_target.shownName(m_link.devicePath().toStdString())) + kConnecting);
}

void CameraPortController::onLinkOpened()
{
    if (!m_connecting)
        return; // DeviceReturn's attempt, not the user's
    m_connecting = false;
    lineOpened();
}

void CameraPortController::onLinkOpenFailed(const QString &reason)
{
    // Failures of attempts that open() did not start are ignored.
    if (!m_connecting)
        return;
    m_connecting = false;
    m_portPanel->setText(kPortClosed);
    emit openFailed(reason);
}

void CameraPortController::lineOpened()
{
    const auto &folder = m_watcher->portFolder();
    const auto &byId = m_watcher->byIdFolder();
    // The trace is taken at open, and waitForDevice later hands it to DeviceReturn.
    m_openTrace = m_target.trace(folder, byId);
    // Through a by-id link, the device it leads to.
    m_devicePath = m_pickedAgain && m_openTrace.present() ? m_openTrace.devicePath
                                                          : m_link.devicePath().toStdString();
    m_open = true;
    m_waiting = false;
    // Line statistics count from this moment.
    m_stats.reset(m_clock.elapsed());
    m_statsTimer.start();
    // An unplugged entry is shown under the entry name derived from the device it reached, not
    // under its "(unplugged)" text.
    const QString shown = m_pickedAgain ? qs(portEntryName(m_devicePath)) : m_picked;
    // The kept row has done its job and is dropped; the list is rebuilt before the shown name is
    // selected.
    if (m_unplugged) {
        m_unplugged.reset(); // open: what the list kept for it has served
        if (m_pickedAgain)
            m_watcher->rescan(); // list it under its name now, ahead of the watch
        updateList();
        // Selects the row under the shown name if it is listed; otherwise the selection updateList
        // chose stays.
        if (const int row = m_portList->findText(shown); row >= 0)
            m_portList->setCurrentIndex(row);
    }
    armLine(shown);
    updateTooltip();
}

void CameraPortController::close()
{
    m_connecting = false;
    m_link.writeByte(kCameraStop); // nothing, unless open: a connection under way is abandoned
    m_link.close();
    m_portPanel->setText(kPortClosed);
    m_open = false;
    m_waiting = false;
    // Ends any wait for a returning device.
    m_return->cancel();
    stopLine();
    m_statsTimer.stop();
    // Clears the statistics tooltip, since its timer stops just above.
    m_portPanel->setToolTip(QString());
}

void CameraPortController::waitForDevice()
{
    stopLine();
    // With no open port there is nothing to wait for, but the notice and silent timer are stopped
    // either way.
    if (!m_open)
        return;
    m_waiting = true;
    if (m_target.kind != PortTarget::Kind::ComName && !m_target.isNetwork()) {
        // COM1 ... COM4 and the network ports are always listed; any other device is kept, so
        // that the list does not fall back to COM1 and the next click does not open another
        // port.
        m_unplugged = m_target;
        updateList();
    }
    m_portPanel->setText(qs(m_target.picked) + kWaiting);
    // DeviceReturn gets the target and how it looked when opened; onReopened follows when it is
    // back.
    m_return->wait(m_target, m_openTrace);
}

void CameraPortController::stopLine()
{
    m_silentTimer.stop();
    hideNotice();
}

void CameraPortController::onBytesArrived(qint64 count)
{
    // Every arrival counts toward the statistics; only the first one after 'a' clears the timer
    // and the notice.
    m_stats.addBytes(std::uint64_t(count));
    if (m_heard)
        return;
    m_heard = true;
    m_silentTimer.stop();
    hideNotice();
}

void CameraPortController::showSilentNotice()
{
    // onDevicesChanged also calls this, so it checks again that the line is open, not waiting and
    // still silent.
    if (!m_open || m_waiting || m_heard)
        return;
    // The advice is given the listed devices other than the one open.
    std::vector<PortEntry> others;
    for (const PortEntry &entry : m_watcher->entries()) {
        if (entry.devicePath != m_devicePath)
            others.push_back(entry);
    }
    const std::string name = m_target.shownName(m_devicePath);
    m_notice->showText(qs(m_target.isNetwork()
                              ? NetworkAdvice::silentNotice(name)
                              : PortAdvice::silentPortNotice(name, m_devicePath, others)));
}

void CameraPortController::hideNotice()
{
    m_notice->hide();
}

void CameraPortController::onReopened(const QString &devicePath, const DeviceTrace &now)
{
    m_devicePath = devicePath.toStdString();
    m_openTrace = now;
    // The device is back: the wait ends and the kept row goes. The list then names it by the new
    // trace, and that row is selected and armed as after open().
    m_waiting = false;
    m_unplugged.reset();
    const QString shown = qs(m_target.shownName(now.devicePath));
    updateList();
    if (const int row = m_portList->findText(shown); row >= 0)
        m_portList->setCurrentIndex(row);
    armLine(shown);
}

void CameraPortController::armLine(const QString &shownName)
{
    const QString settings = m_link.lineSettings();
    // An empty settings string leaves the name alone, as for a network line; otherwise the panel
    // reads, for example, "ttyUSB0, 115200, 8, None,1".
    m_portPanel->setText(settings.isEmpty() ? shownName
                                            : shownName + QStringLiteral(", ") + settings);
    // m_heard is reset before the timer starts and 'a' is written, so only a byte arriving after
    // this can clear the notice.
    m_heard = false;
    m_silentTimer.start();
    m_link.writeByte(kCameraStart);
}

void CameraPortController::updateTooltip()
{
    // Samples the statistics at the clock's elapsed time before the text is built.
    m_stats.sample(m_clock.elapsed());
    std::string description;
    // Takes the description of the listed device whose path is the open one.
    for (const PortEntry &entry : m_watcher->entries()) {
        if (entry.devicePath == m_devicePath)
            description = entry.description;
    }
    // If no listed device gave a description, the peer of the line is shown as "at " followed by
    // the peer.
    if (const QString peer = m_link.peer(); description.empty() && !peer.isEmpty())
        description = QStringLiteral("at %1").arg(peer).toStdString(); // where it led
    m_portPanel->setToolTip(qs(m_stats.tooltip(m_devicePath, description)));
}

void CameraPortController::addNetworkPort(const QString &name)
{
    // A name already listed is not added twice; the match is on exact text.
    if (std::find(m_networkPorts.begin(), m_networkPorts.end(), name) != m_networkPorts.end())
        return;
    m_networkPorts.push_back(name);
    updateList();
}

void CameraPortController::onActivated(int index)
{
    // Only the question row reacts; a real pick waits for the button.
    if (m_portList->itemText(index) == networkRowText())
        askNetworkPort();
}

void CameraPortController::askNetworkPort()
{
    // The row is a question, never a pick: an answer picks the port it names, a cancel the
    // row picked before.
    QString typed;
    // The box starts with the last network port added, as HOST:PORT, when that name parses.
    if (const auto last = m_networkPorts.empty()
            ? std::nullopt
            : NetworkPort::parse(m_networkPorts.back().toStdString()))
        typed = qs(last->hostPort());
    // Loops until a valid answer or a cancel; a bad answer is reported and then offered again for
    // editing.
    for (;;) {
        const std::optional<QString> answer = m_prompts.askText(kAskNetworkPort, typed);
        if (!answer)
            break;
        if (const std::optional<NetworkPort> port = NetworkPort::parse(answer->toStdString())) {
            const QString name = qs(port->name());
            addNetworkPort(name);
            // addNetworkPort has rebuilt the list, so the new row is found by its name.
            m_portList->setCurrentIndex(m_portList->findText(name));
            return;
        }
        HandlerGuard::report(m_prompts, NetworkAdvice::badName(answer->toStdString()));
        typed = *answer;
    }
    // A cancel returns to m_lastPick, or to COM1 when that text is no longer listed.
    m_portList->setCurrentIndex(std::max(0, m_portList->findText(m_lastPick)));
}
