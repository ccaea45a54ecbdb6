#include "tools/camsim/PortLink.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kPortCount = 4; // COM1..COM4, the names the viewer offers
// Line 1 of the lock file: the pid; line 2: the link target.
std::string lockLine(const std::string &text, int line)
{
    std::size_t start = 0;
    for (int i = 0; i < line && start != std::string::npos; ++i) {
        start = text.find('\n', start);
        if (start != std::string::npos)
            ++start;
    }
    if (start == std::string::npos || start >= text.size())
        return {};
    return text.substr(start, text.find('\n', start) - start);
}

fs::path lockPath(const fs::path &folder, const std::string &comName)
{
    return folder / ("." + comName + ".kelvra-camsim.lock");
}

} // namespace

fs::path PortLink::savedPath(const fs::path &folder, const std::string &comName)
{
    return folder / ("." + comName + ".kelvra-camsim.saved");
}

std::string PortLink::freePortHint(const std::string &comName) const
{
    for (int n = 1; n <= kPortCount; ++n) {
        const std::string name = "COM" + std::to_string(n);
        std::error_code ec;
        if (name != comName && !fs::exists(fs::symlink_status(m_folder / name, ec)))
            return "pick another port with --port " + name;
    }
    return "pick another port with --port";
}

void PortLink::takeLock(const std::string &comName)
{
    const fs::path lock = lockPath(m_folder, comName);
    std::string last;
    const LockFile::Result taken = m_lock.acquire(lock.string(), &last);
    if (taken.heldByOther)
        throw Refused(comName + " is in use by another kelvra-camsim (pid "
                      + lockLine(taken.holder, 0) + ", " + m_link.string() + " -> "
                      + lockLine(taken.holder, 1) + "); " + freePortHint(comName));
    if (!taken.ok())
        throw fs::filesystem_error("cannot lock (" + taken.reason + ")", lock,
                                   std::error_code(taken.error, std::generic_category()));
    m_lastTarget = lockLine(last, 1);
}

PortLink::PortLink(const fs::path &folder, const std::string &comName, const fs::path &device,
                   bool replace)
    : m_folder(folder)
    , m_link(folder / comName)
    , m_device(device)
{
    fs::create_directories(folder);
    takeLock(comName);
    try {
        // What is there now: nothing, a link a killed simulator left, or the user's own.
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(m_link, ec);
        const bool present = fs::exists(status);
        const bool isLink = fs::is_symlink(status);
        const std::string target = isLink ? fs::read_symlink(m_link, ec).string() : std::string();
        const bool leftBySimulator = isLink && !m_lastTarget.empty() && target == m_lastTarget;
        const fs::path saved = savedPath(folder, comName);
        if (present && !leftBySimulator) {
            const std::string what
                = isLink ? m_link.string() + " -> " + target : m_link.string() + " (not a link)";
            if (!replace)
                throw Refused(what + " was not made by kelvra-camsim and is left alone; "
                              + freePortHint(comName) + ", or give --replace to use " + comName
                              + " and put the link back at exit");
            if (fs::exists(fs::symlink_status(saved, ec)))
                throw Refused(what + " cannot be set aside: " + saved.string()
                              + " already holds a link set aside earlier; put that one back "
                                "first");
            fs::rename(m_link, saved);
            m_saved = saved;
        } else if (fs::exists(fs::symlink_status(saved, ec))) {
            // A simulator with --replace was killed before it could put the user's link back:
            // this one does it when it ends.
            m_saved = saved;
        }

        // The lock file tells the next simulator which link is ours.
        const std::string record = std::to_string(::getpid()) + "\n" + device.string() + "\n";
        const LockFile::Result recorded = m_lock.record(record);
        if (!recorded.ok())
            throw fs::filesystem_error("cannot write the lock", lockPath(folder, comName),
                                       std::error_code(recorded.error, std::generic_category()));

        // Made under a private name, then renamed over a stale link: the name never dangles.
        const fs::path temporary = folder / (comName + ".new." + std::to_string(::getpid()));
        fs::remove(temporary, ec);
        fs::create_symlink(device, temporary);
        try {
            fs::rename(temporary, m_link);
        } catch (...) {
            fs::remove(temporary, ec);
            throw;
        }
    } catch (...) {
        remove();
        throw;
    }
}

PortLink::~PortLink()
{
    remove();
}

void PortLink::remove() noexcept
{
    if (!m_lock.held())
        return;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(m_link, ec);
    const bool ours = fs::is_symlink(status) && fs::read_symlink(m_link, ec) == m_device;
    if (!m_saved.empty() && (ours || !fs::exists(status))) {
        fs::rename(m_saved, m_link, ec); // the user's link back, in one step
        if (!ec)
            m_saved.clear();
    } else if (ours) {
        fs::remove(m_link, ec);
    }
    // Nothing of ours is left to recognise: the lock file goes too.
    m_lock.release();
}
