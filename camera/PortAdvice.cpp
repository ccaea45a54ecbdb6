/*
 * Builds the remedies that follow a serial port's open error, and the notice about a port that
 * sends nothing. openRemedy maps an errno to the permission remedy or the busy remedy, gathering
 * that remedy's facts just then: groupAccessOf from stat and the group and user databases,
 * holdersOf and runningSuspects from a scan of /proc. The gatherers report failures through error
 * codes or return values and fall back to empty or default results. The text builders take those
 * facts as arguments and read nothing themselves.
 */
#include "camera/PortAdvice.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace PortAdvice {

namespace {

constexpr const char *kBrltty = "brltty";
constexpr const char *kModemManager = "ModemManager";
constexpr const char *kCamsim = "kelvra-camsim";
// At most this many holders are named; the rest are only counted.
constexpr std::size_t kMaxHoldersNamed = 4;
constexpr std::size_t kMaxOthersNamed = 4;

// With six holders, four are named as "cmd (process N)" joined by commas, then " and 2 more"
// follows.
std::string joinHolders(const std::vector<Holder> &holders)
{
    std::string text;
    const std::size_t n = std::min(holders.size(), kMaxHoldersNamed);
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0)
            text += ", ";
        text += holders[i].command + " (process " + std::to_string(holders[i].pid) + ")";
    }
    if (holders.size() > n)
        text += " and " + std::to_string(holders.size() - n) + " more";
    return text;
}

// The numeric entries of /proc, other than this process.
template<typename Visit> void forEachProcess(Visit &&visit)
{
    std::error_code ec;
    // The error-code overloads keep the scan from throwing: without a readable /proc, nothing is
    // visited, and an error during iteration ends the scan.
    fs::directory_iterator it("/proc", ec);
    if (ec)
        return;
    const int self = int(::getpid());
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            return;
        const std::string name = it->path().filename().string();
        int pid = 0;
        const auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), pid);
        // Only names that are wholly a number count, so entries such as "self" or "sys" are
        // skipped, and so is this process's own pid.
        if (err != std::errc() || end != name.data() + name.size() || pid == self)
            continue;
        visit(pid, it->path());
    }
}

std::string commandOf(const fs::path &process)
{
    // The first line of comm is the command; a process that has gone or cannot be read gives an
    // empty string.
    std::ifstream in(process / "comm");
    std::string command;
    std::getline(in, command);
    return command;
}

} // namespace

// The checks run in this order: a group without access comes first, whatever the membership; then
// a user who is in /etc/group but lacks the group in this login; then a login that has the group;
// otherwise the user is told to join it.
std::string permissionRemedy(const GroupAccess &access)
{
    if (!access.groupMayOpen)
        return "Only the owner of " + access.devicePath + " may open it; its group " + access.group
            + " has no access. Run as its owner, or give a group access with a udev rule.";
    if (access.inGroupFile && !access.inThisLogin)
        return "You were added to the group " + access.group
            + " after this login began: log out and in again.";
    if (access.inThisLogin)
        return "The device belongs to the group " + access.group
            + ", which this login has; check its permissions with ls -l " + access.devicePath + ".";
    return "The device belongs to the group " + access.group + ": join it with sudo usermod -aG "
        + access.group + " $USER, then log out and in again.";
}

std::string busyRemedy(const std::string &devicePath, const std::vector<Holder> &holders,
                       const std::vector<std::string> &suspects)
{
    // The simulator keeps its own pseudo-terminal open all the time; it is in the way only
    // when nothing else holds the line.
    std::vector<Holder> inTheWay;
    // The simulator is left out of the holders. If it was the only one, all holders are named
    // again: {kelvra-camsim, minicom} names minicom alone, while {kelvra-camsim} names
    // kelvra-camsim.
    std::copy_if(holders.begin(), holders.end(), std::back_inserter(inTheWay),
                 [](const Holder &h) { return h.command != kCamsim; });
    if (inTheWay.empty())
        inTheWay = holders;
    if (!inTheWay.empty())
        return "It is held by " + joinHolders(inTheWay) + "; close that and try again.";
    // Suspects match by exact process name.
    const auto runs = [&](const char *name) {
        return std::find(suspects.begin(), suspects.end(), name) != suspects.end();
    };
    std::string text;
    if (runs(kBrltty))
        text += "brltty (the braille display service) is running and may have taken the port:"
                " stop it with sudo systemctl stop brltty, or remove the brltty package.";
    // When both suspects run, their two sentences are joined by a space; when neither does, the
    // fuser hint stands alone.
    if (runs(kModemManager)) {
        if (!text.empty())
            text += " ";
        text += "ModemManager is running and may be probing the port: stop it with sudo "
                "systemctl stop ModemManager.";
    }
    if (text.empty())
        text = "Another program holds it; fuser -v " + devicePath + " shows which.";
    return text;
}

std::string silentPortNotice(const std::string &name, const std::string &devicePath,
                             const std::vector<PortEntry> &others)
{
    std::string text = "No data from " + name;
    // The device path is added in parentheses only when it differs from the name shown.
    if (name != devicePath)
        text += " (" + devicePath + ")";
    text += ". ";
    if (others.empty())
        return text + "Is the camera switched on and connected to this port?";
    text += "Is the camera on another port? Found: ";
    // At most four other ports are named, each with its description when it has one, and the rest
    // are counted.
    const std::size_t n = std::min(others.size(), kMaxOthersNamed);
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0)
            text += ", ";
        text += others[i].name;
        if (!others[i].description.empty())
            text += " (" + others[i].description + ")";
    }
    if (others.size() > n)
        text += " and " + std::to_string(others.size() - n) + " more";
    return text;
}

std::string openRemedy(int errorNumber, const std::string &devicePath)
{
    if (errorNumber == EACCES || errorNumber == EPERM)
        return permissionRemedy(groupAccessOf(devicePath));
    // An open that failed because the device was busy or locked gets the busy remedy, with the
    // holders and suspects read at this moment.
    if (errorNumber == EBUSY || errorNumber == EAGAIN || errorNumber == EWOULDBLOCK)
        return busyRemedy(devicePath, holdersOf(devicePath), runningSuspects());
    return {};
}

GroupAccess groupAccessOf(const std::string &devicePath)
{
    GroupAccess access;
    access.devicePath = devicePath;
    struct stat st
    {
    };
    // When stat fails, only devicePath is set: the group stays empty and every flag stays false.
    if (::stat(devicePath.c_str(), &st) != 0)
        return access;
    // The group must have both read and write permission, since the line is opened for both.
    access.groupMayOpen = (st.st_mode & S_IRGRP) && (st.st_mode & S_IWGRP);
    const group *gr = ::getgrgid(st.st_gid);
    // A group with no database entry is named by its number.
    access.group = gr && gr->gr_name ? gr->gr_name : std::to_string(st.st_gid);

    // Membership as /etc/group has it now: the user's primary group or a member list entry.
    const passwd *pw = ::getpwuid(::geteuid());
    if (pw && pw->pw_name) {
        const std::string user = pw->pw_name;
        // The user's primary group counts as membership even when the member list does not name
        // the user.
        access.inGroupFile = pw->pw_gid == st.st_gid;
        gr = ::getgrgid(st.st_gid); // getpwuid may have reused the static buffer
        for (char **member = gr ? gr->gr_mem : nullptr; member && *member; ++member)
            access.inGroupFile = access.inGroupFile || user == *member;
    }

    // Membership as this process has it: fixed when the login began.
    access.inThisLogin = ::getegid() == st.st_gid;
    // The first call only counts the groups; the loop uses the second call's result, which may be
    // smaller if the groups changed in between.
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> groups(static_cast<std::size_t>(count));
        const int got = ::getgroups(count, groups.data());
        for (int i = 0; i < got; ++i)
            access.inThisLogin = access.inThisLogin || groups[std::size_t(i)] == st.st_gid;
    }
    return access;
}

std::vector<Holder> holdersOf(const std::string &devicePath)
{
    std::vector<Holder> holders;
    struct stat device
    {
    };
    // A path that is missing or is not a character device has no holders.
    if (::stat(devicePath.c_str(), &device) != 0 || !S_ISCHR(device.st_mode))
        return holders;
    forEachProcess([&](int pid, const fs::path &process) {
        std::error_code ec;
        fs::directory_iterator fds(process / "fd", ec);
        // The fd folders of other users' processes cannot be listed, so those processes are
        // skipped.
        if (ec)
            return; // not ours to see
        for (; fds != fs::directory_iterator(); fds.increment(ec)) {
            if (ec)
                return;
            struct stat st
            {
            };
            // stat follows each descriptor's link to the file it names, and matching on st_rdev
            // finds the device under any of its paths. Returning after the first match lists each
            // process once, however many descriptors it has on the device.
            if (::stat(fds->path().c_str(), &st) == 0 && S_ISCHR(st.st_mode)
                && st.st_rdev == device.st_rdev) {
                holders.push_back({pid, commandOf(process)});
                return;
            }
        }
    });
    // Sorting by pid gives the same order on every scan.
    std::sort(holders.begin(), holders.end(),
              [](const Holder &a, const Holder &b) { return a.pid < b.pid; });
    return holders;
}

std::vector<std::string> runningSuspects()
{
    std::vector<std::string> found;
    forEachProcess([&](int, const fs::path &process) {
        const std::string command = commandOf(process);
        // Each suspect name is kept once, even when several processes share it.
        if ((command == kBrltty || command == kModemManager)
            && std::find(found.begin(), found.end(), command) == found.end())
            found.push_back(command);
    });
    // The list is sorted by name so the result does not depend on the order of /proc.
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace PortAdvice
