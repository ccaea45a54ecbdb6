#pragma once

#include "camera/PortList.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <filesystem>
#include <vector>

// The serial devices present on the system, kept current by watching /dev, the by-id folder
// (KELVRA_SERIAL_BY_ID or /dev/serial/by-id), the port folder and any folders asked for
// (watchAlso): no timer polls. A burst of
// changes (a device node, then its permissions, then its links) is read once, kSettleMs after
// the first. A by-id or port folder that does not exist yet is waited for through its nearest
// existing parent; a change there costs a look for the folder only, so a busy parent (such as
// /tmp) does not make the idle viewer read the devices again and again. UI thread only.
class PortWatcher : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSettleMs = 50;

    explicit PortWatcher(QObject *parent = nullptr);

    // The devices as last read: QSerialPortInfo's records merged with the by-id links.
    const std::vector<PortEntry> &entries() const { return m_entries; }
    const std::filesystem::path &byIdFolder() const { return m_byIdFolder; }
    const std::filesystem::path &portFolder() const { return m_portFolder; }

    // Reads the devices now (emits nothing).
    void rescan();

    // Watches these folders too, in place of those given before (none: only the usual ones),
    // and a missing one through its nearest existing parent: the folders of the links on the
    // way to a device that is waited for (a link that socat or a user made beside their work,
    // say), where the link made again for the returning device appears.
    void watchAlso(const std::vector<std::filesystem::path> &folders);

signals:
    // A watched place changed and the devices were read again; emitted whether or not the
    // list itself changed, since a link in the port folder may now point elsewhere.
    void changed();

private:
    void onWatchEvent();
    void onParentEvent();
    void settle();
    // Watches what exists of the wanted folders; true when a folder is watched that was not.
    bool rewatch();

    std::filesystem::path m_byIdFolder;
    std::filesystem::path m_portFolder;
    std::vector<std::filesystem::path> m_extraFolders; // watchAlso()
    QFileSystemWatcher m_watcher; // the folders that hold devices or their links
    QFileSystemWatcher m_parents; // the nearest existing parents of folders still missing
    QTimer m_settleTimer;
    std::vector<PortEntry> m_entries;
};
