#include "camera/PortWatcher.h"

#include "camera/PortPaths.h"

#include <QFileInfo>
#include <QSerialPortInfo>
#include <QStringList>

namespace {

QString toQString(const std::filesystem::path &path)
{
    return QString::fromStdString(path.string());
}

} // namespace

PortWatcher::PortWatcher(QObject *parent)
    : QObject(parent)
    , m_byIdFolder(serialByIdFolder())
    , m_portFolder(::portFolder())
{
    m_settleTimer.setSingleShot(true);
    m_settleTimer.setInterval(kSettleMs);
    connect(&m_settleTimer, &QTimer::timeout, this, &PortWatcher::settle);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &PortWatcher::onWatchEvent);
    rewatch();
    rescan();
}

void PortWatcher::rescan()
{
    std::vector<SerialDeviceInfo> records;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    records.reserve(std::size_t(ports.size()));
    for (const QSerialPortInfo &port : ports)
        records.push_back({port.systemLocation().toStdString(), port.description().toStdString(),
                           port.manufacturer().toStdString(), port.serialNumber().toStdString()});
    m_entries = mergePortEntries(records, readByIdLinks(m_byIdFolder));
}

void PortWatcher::onWatchEvent()
{
    if (!m_settleTimer.isActive())
        m_settleTimer.start();
}

void PortWatcher::settle()
{
    // A folder made since the last change (the by-id folder appears with the first USB
    // adapter) is watched from now on; the read below sees what it already holds.
    rewatch();
    rescan();
    emit changed();
}

void PortWatcher::rewatch()
{
    // /dev shows /dev/serial appearing, and /dev/serial its by-id folder. A by-id folder of
    // one's own (KELVRA_SERIAL_BY_ID) is watched once it exists, but not its parent: that is
    // often /tmp, which never rests.
    QStringList wanted {QStringLiteral("/dev"), QStringLiteral("/dev/serial"),
                        toQString(m_byIdFolder), toQString(m_portFolder)};
    wanted.removeDuplicates();
    const QStringList watched = m_watcher.directories();
    QStringList missing;
    for (const QString &path : wanted) {
        if (!watched.contains(path) && QFileInfo(path).isDir())
            missing << path;
    }
    if (!missing.isEmpty())
        m_watcher.addPaths(missing);
}
