#pragma once

#include "camera/PortTarget.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <string>

class CameraLine;
class PortWatcher;

// Waiting for a picked port whose line went away, and opening it again when it returns; one
// piece of code for every kind of line. It never opens another device: the target decides
// which device counts as the same one (PortTarget), and a device counts only once it returned
// (returnedSince: a link on the way made again after the loss, or a new device node; never a
// pseudo-terminal behind an unchanged link). A device's return shows in the file system, so
// its attempts follow the watcher (a returning device changes /dev or a link folder; while
// waiting, the watcher also watches the folder of every link on the way to the lost device);
// an attempt that fails (permissions still being set) waits for the next change. A network
// port's return shows nowhere but in a connection that comes about, so it is tried again and
// again until one does. Either way, at most one attempt starts every kRetryIntervalMs. No
// window code. UI thread only.
class DeviceReturn : public QObject
{
    Q_OBJECT

public:
    static constexpr int kRetryIntervalMs = 1000;

    DeviceReturn(CameraLine &link, PortWatcher &watcher, QObject *parent = nullptr);

    // Starts waiting for target's device; opened is what its name led to when it was opened
    // (PortTarget::trace). The link is closed (it released the lost line).
    void wait(const PortTarget &target, const DeviceTrace &opened);
    // Stops waiting, abandoning a connection under way; nothing is opened after this.
    void cancel();
    bool isWaiting() const { return m_waiting; }

signals:
    // The link is open again on devicePath; waiting has ended. Nothing was sent yet.
    // trace is what the name leads to now, the trace of the next loss.
    void reopened(const QString &devicePath, const DeviceTrace &trace);

private:
    void onDevicesChanged();
    void schedule();
    void attempt();
    void onLinkOpened();
    void onLinkOpenFailed();
    void succeed(const DeviceTrace &now);

    CameraLine &m_link;
    PortWatcher &m_watcher;
    PortTarget m_target;
    DeviceTrace m_opened;
    DeviceTrace m_now; // what the attempt under way opens
    QTimer m_retryTimer;
    QElapsedTimer m_lastAttempt;
    bool m_waiting = false;
    bool m_connecting = false; // an attempt's connection is under way
};
