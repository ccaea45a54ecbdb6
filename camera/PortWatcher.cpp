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

bool isFolder(const QString &path)
{
    return QFileInfo(path).isDir();
}

// The nearest parent of a missing folder that exists: where the folder will appear first.
QString nearestExisting(const std::filesystem::path &folder)
{
    for (std::filesystem::path p = folder.parent_path(); !p.empty(); p = p.parent_path()) {
        if (isFolder(toQString(p)))
            return toQString(p);
        if (p == p.root_path())
            break;
    }
    return QString();
}

// Makes watcher watch exactly wanted, of which every path exists; true when a path was added.
bool watchExactly(QFileSystemWatcher &watcher, const QStringList &wanted)
{
    QStringList stale;
    for (const QString &path : watcher.directories()) {
        if (!wanted.contains(path))
            stale << path;
    }
    if (!stale.isEmpty())
        watcher.removePaths(stale);
    const QStringList watched = watcher.directories();
    QStringList missing;
    for (const QString &path : wanted) {
        if (!watched.contains(path))
            missing << path;
    }
    if (missing.isEmpty())
        return false;
    watcher.addPaths(missing);
    return true;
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
    connect(&m_parents, &QFileSystemWatcher::directoryChanged, this, &PortWatcher::onParentEvent);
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

void PortWatcher::watchAlso(const std::vector<std::filesystem::path> &folders)
{
    m_extraFolders = folders;
    rewatch();
}

void PortWatcher::onWatchEvent()
{
    if (!m_settleTimer.isActive())
        m_settleTimer.start();
}

void PortWatcher::onParentEvent()
{
    // Something changed beside a missing folder: read the devices only when it appeared.
    if (rewatch())
        onWatchEvent();
}

void PortWatcher::settle()
{
    // A folder made since the last change (the by-id folder appears with the first USB
    // adapter) is watched from now on; the read below sees what it already holds.
    rewatch();
    rescan();
    emit changed();
}

bool PortWatcher::rewatch()
{
    // /dev shows /dev/serial appearing, and /dev/serial its by-id folder. A by-id folder of
    // one's own (KELVRA_SERIAL_BY_ID), the port folder and the folders asked for are watched
    // once they exist, and until then their nearest existing parent, for them to appear.
    QStringList folders {QStringLiteral("/dev"), QStringLiteral("/dev/serial")};
    QStringList parents;
    std::vector<std::filesystem::path> wanted {m_byIdFolder, m_portFolder};
    wanted.insert(wanted.end(), m_extraFolders.begin(), m_extraFolders.end());
    for (const std::filesystem::path &folder : wanted) {
        const QString path = toQString(folder);
        if (isFolder(path))
            folders << path;
        else if (const QString parent = nearestExisting(folder); !parent.isEmpty())
            parents << parent;
    }
    folders.removeDuplicates();
    folders.removeIf([](const QString &path) { return !isFolder(path); });
    parents.removeDuplicates();
    parents.removeIf([&](const QString &path) { return folders.contains(path); });
    const bool added = watchExactly(m_watcher, folders);
    watchExactly(m_parents, parents);
    return added;
}
