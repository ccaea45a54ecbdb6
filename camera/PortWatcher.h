#pragma once

#include "camera/PortList.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <filesystem>
#include <vector>

// The serial devices present on the system, kept current by watching /dev, the by-id folder
// (KELVRA_SERIAL_BY_ID or /dev/serial/by-id) and the port folder: no timer polls. A burst of
// changes (a device node, then its permissions, then its links) is read once, kSettleMs after
// the first. UI thread only.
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

signals:
    // A watched place changed and the devices were read again; emitted whether or not the
    // list itself changed, since a link in the port folder may now point elsewhere.
    void changed();

private:
    void onWatchEvent();
    void settle();
    void rewatch();

    std::filesystem::path m_byIdFolder;
    std::filesystem::path m_portFolder;
    QFileSystemWatcher m_watcher;
    QTimer m_settleTimer;
    std::vector<PortEntry> m_entries;
};
