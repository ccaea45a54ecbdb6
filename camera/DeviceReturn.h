#pragma once

#include "camera/PortTarget.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <string>

class PortWatcher;
class SerialLink;

// Waiting for a picked device that went away, and opening it again through the link when it
// returns. It never opens another device: the target decides which device counts as the same
// one (PortTarget), and only a device that returned counts (returnedSince: a link on the way
// made again after the loss, or a new device node; never a pseudo-terminal behind an
// unchanged link). Attempts follow the watcher only (a returning device changes /dev or a
// link folder; while waiting, the watcher also watches the folder of every link on the way to
// the lost device), at most one every kRetryIntervalMs; an attempt that fails (permissions
// still being set) waits for the next change. No window code. UI thread only.
class DeviceReturn : public QObject
{
    Q_OBJECT

public:
    static constexpr int kRetryIntervalMs = 1000;

    DeviceReturn(SerialLink &link, PortWatcher &watcher, QObject *parent = nullptr);

    // Starts waiting for target's device; opened is what its name led to when it was opened
    // (PortTarget::trace). The link is closed (it released the lost device).
    void wait(const PortTarget &target, const DeviceTrace &opened);
    // Stops waiting; nothing is opened after this.
    void cancel();
    bool isWaiting() const { return m_waiting; }

signals:
    // The link is open again on devicePath; waiting has ended. Nothing was sent yet.
    // trace is what the name leads to now, the trace of the next loss.
    void reopened(const QString &devicePath, const DeviceTrace &trace);

private:
    void onDevicesChanged();
    void attempt();

    SerialLink &m_link;
    PortWatcher &m_watcher;
    PortTarget m_target;
    DeviceTrace m_opened;
    QTimer m_retryTimer;
    QElapsedTimer m_lastAttempt;
    bool m_waiting = false;
};
