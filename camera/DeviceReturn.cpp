#include "camera/DeviceReturn.h"

#include "camera/PortWatcher.h"
#include "camera/SerialLink.h"

#include "camera/PortPaths.h"

#include <algorithm>
#include <exception>

#include <sys/stat.h>

DeviceReturn::DeviceReturn(SerialLink &link, PortWatcher &watcher, QObject *parent)
    : QObject(parent)
    , m_link(link)
    , m_watcher(watcher)
{
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &DeviceReturn::attempt);
    connect(&m_watcher, &PortWatcher::changed, this, &DeviceReturn::onDevicesChanged);
}

void DeviceReturn::wait(const PortTarget &target, const std::string &lostDevicePath)
{
    m_target = target;
    m_lostDevice = lostDevicePath;
    m_lostLink = linkIdentity();
    m_sawGone = deviceGone();
    m_waiting = true;
}

std::uint64_t DeviceReturn::linkIdentity() const
{
    std::filesystem::path link;
    if (m_target.kind == PortTarget::Kind::ComName)
        link = m_watcher.portFolder() / m_target.key;
    else if (m_target.kind == PortTarget::Kind::ById)
        link = m_watcher.byIdFolder() / m_target.key;
    else
        return 0;
    struct stat st
    {
    };
    if (::lstat(link.c_str(), &st) != 0)
        return 0;
    // The inode and its change time: a link removed and made again differs in one of them.
    return std::uint64_t(st.st_ino) * 1000003u + std::uint64_t(st.st_ctim.tv_sec) * 1000u
        + std::uint64_t(st.st_ctim.tv_nsec / 1000000);
}

bool DeviceReturn::deviceGone() const
{
    struct stat st
    {
    };
    return ::stat(m_lostDevice.c_str(), &st) != 0;
}

void DeviceReturn::cancel()
{
    m_waiting = false;
    m_retryTimer.stop();
}

void DeviceReturn::onDevicesChanged()
{
    if (!m_waiting)
        return;
    if (deviceGone())
        m_sawGone = true;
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
    const std::optional<std::string> device
        = m_target.locate(m_watcher.portFolder(), m_watcher.byIdFolder());
    if (!device)
        return;
    const std::uint64_t link = linkIdentity();
    if (m_target.kind == PortTarget::Kind::ComName && link == 0 && *device != m_lostDevice)
        return; // COMn without its link: the standard device is another device
    const bool linkMadeAgain = link != 0 && link != m_lostLink;
    const bool sameDeviceBack = *device == m_lostDevice && m_sawGone;
    if (!linkMadeAgain && !sameDeviceBack)
        return; // nothing returned: a stale link's device may be someone else's now
    m_link.setPortName(QString::fromStdString(m_target.picked), QString::fromStdString(*device));
    try {
        m_link.open();
    } catch (const std::exception &) {
        return; // not ready yet: the next change tries again
    }
    m_waiting = false;
    emit reopened(QString::fromStdString(*device));
}
