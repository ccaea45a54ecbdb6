#include "camera/DeviceReturn.h"

#include "camera/CameraLine.h"
#include "camera/PortWatcher.h"

#include <algorithm>
#include <exception>

DeviceReturn::DeviceReturn(CameraLine &link, PortWatcher &watcher, QObject *parent)
    : QObject(parent)
    , m_link(link)
    , m_watcher(watcher)
{
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &DeviceReturn::attempt);
    connect(&m_watcher, &PortWatcher::changed, this, &DeviceReturn::onDevicesChanged);
    connect(&m_link, &CameraLine::opened, this, &DeviceReturn::onLinkOpened);
    connect(&m_link, &CameraLine::openFailed, this, &DeviceReturn::onLinkOpenFailed);
}

void DeviceReturn::wait(const PortTarget &target, const DeviceTrace &opened)
{
    m_target = target;
    m_opened = opened;
    m_waiting = true;
    // A link on the way may live in a folder nobody else watches (./mylink from socat): its
    // return shows there.
    m_watcher.watchAlso(opened.linkFolders);
    if (m_target.isNetwork())
        schedule(); // nothing will show its return: try
}

void DeviceReturn::cancel()
{
    m_waiting = false;
    m_retryTimer.stop();
    m_watcher.watchAlso({});
    if (m_connecting) {
        m_connecting = false;
        m_link.close(); // abandons the connection under way
    }
}

void DeviceReturn::onDevicesChanged()
{
    if (!m_target.isNetwork())
        schedule();
}

void DeviceReturn::schedule()
{
    if (!m_waiting || m_connecting || m_retryTimer.isActive())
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
    if (!m_target.isNetwork() && !returnedSince(m_opened, now))
        return; // nothing returned: a stale link's device may be someone else's now
    m_link.setPortName(QString::fromStdString(m_target.picked),
                       m_target.isNetwork() ? QString() : QString::fromStdString(now.devicePath));
    try {
        m_link.open();
    } catch (const std::exception &) {
        return; // not ready yet: the next change tries again
    }
    if (m_link.isOpen()) {
        succeed(now);
        return;
    }
    m_connecting = true; // opened() or openFailed() follows
    m_now = now;
}

void DeviceReturn::onLinkOpened()
{
    if (!m_connecting)
        return; // an open of the link's owner, not ours
    m_connecting = false;
    succeed(m_now);
}

void DeviceReturn::onLinkOpenFailed()
{
    if (!m_connecting)
        return;
    m_connecting = false;
    if (m_target.isNetwork())
        schedule(); // the server is not back yet: the next try, a second after this one began
}

void DeviceReturn::succeed(const DeviceTrace &now)
{
    m_waiting = false;
    m_watcher.watchAlso({});
    emit reopened(QString::fromStdString(now.devicePath), now);
}
