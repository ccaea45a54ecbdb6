#include "camera/DeviceReturn.h"

#include "camera/PortWatcher.h"
#include "camera/SerialLink.h"

#include <algorithm>
#include <exception>

DeviceReturn::DeviceReturn(SerialLink &link, PortWatcher &watcher, QObject *parent)
    : QObject(parent)
    , m_link(link)
    , m_watcher(watcher)
{
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &DeviceReturn::attempt);
    connect(&m_watcher, &PortWatcher::changed, this, &DeviceReturn::onDevicesChanged);
}

void DeviceReturn::wait(const PortTarget &target, const DeviceTrace &opened)
{
    m_target = target;
    m_opened = opened;
    m_waiting = true;
    // A link on the way may live in a folder nobody else watches (./mylink from socat): its
    // return shows there.
    m_watcher.watchAlso(opened.linkFolders);
}

void DeviceReturn::cancel()
{
    m_waiting = false;
    m_retryTimer.stop();
    m_watcher.watchAlso({});
}

void DeviceReturn::onDevicesChanged()
{
    if (!m_waiting)
        return;
    if (m_retryTimer.isActive())
        return;
    const qint64 since = m_lastAttempt.isValid() ? m_lastAttempt.elapsed() : kRetryIntervalMs;
    m_retryTimer.start(int(std::max<qint64>(0, kRetryIntervalMs - since)));
}

void DeviceReturn::attempt()
{
    if (!m_waiting)
        return;
    m_lastAttempt.start();
    const DeviceTrace now = m_target.trace(m_watcher.portFolder(), m_watcher.byIdFolder());
    if (!returnedSince(m_opened, now))
        return; // nothing returned: a stale link's device may be someone else's now
    m_link.setPortName(QString::fromStdString(m_target.picked),
                       QString::fromStdString(now.devicePath));
    try {
        m_link.open();
    } catch (const std::exception &) {
        return; // not ready yet: the next change tries again
    }
    m_waiting = false;
    m_watcher.watchAlso({});
    emit reopened(QString::fromStdString(now.devicePath), now);
}
