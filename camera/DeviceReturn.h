#pragma once

#include "camera/PortTarget.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <string>

class PortWatcher;
class SerialLink;

// Waiting for a picked device that went away, and opening it again through the link when it
// returns. It never opens another device: the target decides which device counts as the same
// one (PortTarget), and only a device that returned counts: a link (COMn, by-id) made again
// after the loss, or a device that was seen gone and is back. A COMn without its link never
// falls back to the standard device unless that was the device lost. Attempts follow the
// watcher only (a returning device changes /dev or a
// link folder), at most one every kRetryIntervalMs; an attempt that fails (permissions still
// being set) waits for the next change. No window code: the viewer and the recorder share it.
// UI thread only.
class DeviceReturn : public QObject
{
    Q_OBJECT

public:
    static constexpr int kRetryIntervalMs = 1000;

    DeviceReturn(SerialLink &link, PortWatcher &watcher, QObject *parent = nullptr);

    // Starts waiting for target's device, lost at lostDevicePath; the link is closed (it
    // released the lost device).
    void wait(const PortTarget &target, const std::string &lostDevicePath);
    // Stops waiting; nothing is opened after this.
    void cancel();
    bool isWaiting() const { return m_waiting; }

signals:
    // The link is open again on devicePath; waiting has ended. Nothing was sent yet.
    void reopened(const QString &devicePath);

private:
    void onDevicesChanged();
    void attempt();
    // The identity of the target's link now (0: none); a link made again has a new one.
    std::uint64_t linkIdentity() const;
    bool deviceGone() const;

    SerialLink &m_link;
    PortWatcher &m_watcher;
    PortTarget m_target;
    std::string m_lostDevice;
    std::uint64_t m_lostLink = 0; // linkIdentity() at the loss
    bool m_sawGone = false; // the lost device was absent at some point since the loss
    QTimer m_retryTimer;
    QElapsedTimer m_lastAttempt;
    bool m_waiting = false;
};
