#pragma once

#include "camera/PortList.h"

#include <string>
#include <vector>

// Texts that tell the user what to do about a port: the remedy appended to an open error, and
// the notice about a port that stays silent. The text builders are pure; the fact gatherers
// read the system (stat, the group database, /proc) and never throw.
namespace PortAdvice {

// Who may open a device, as far as its group goes.
struct GroupAccess
{
    std::string devicePath;
    std::string group; // the group owning the device ("dialout"), or its number
    bool groupMayOpen = false; // the group has read and write permission
    bool inGroupFile = false; // the user is listed in the group (/etc/group)
    bool inThisLogin = false; // the process has the group (getgroups or its own gid)
};

// A process that has the device open.
struct Holder
{
    int pid = 0;
    std::string command; // /proc/<pid>/comm
};

// The remedy for "Permission denied": names the group and the command that joins it, or says
// to log out and in when the user joined the group after this login began.
std::string permissionRemedy(const GroupAccess &access);

// The remedy for a busy or locked device: names the holders (kelvra-camsim, which always holds
// its own pseudo-terminal, only when no other process does); without any, names brltty or
// ModemManager when they run (suspects, their process names) and how to stop them.
std::string busyRemedy(const std::string &devicePath, const std::vector<Holder> &holders,
                       const std::vector<std::string> &suspects);

// The notice over the view when the port named name (device devicePath) has sent nothing:
// names the other devices in others, with their descriptions, as places the camera may be.
std::string silentPortNotice(const std::string &name, const std::string &devicePath,
                             const std::vector<PortEntry> &others);

// The remedy for an open that failed with errorNumber (an errno) on devicePath: the
// permission or busy remedy built from the system's facts, or empty for other errors.
std::string openRemedy(int errorNumber, const std::string &devicePath);

// System facts. groupAccessOf reads the device's group (stat, getgrgid), the group's members
// and this process's groups; holdersOf scans /proc/*/fd for descriptors of the device (other
// processes than this one, those /proc lets us see); runningSuspects scans /proc/*/comm for
// brltty and ModemManager.
GroupAccess groupAccessOf(const std::string &devicePath);
std::vector<Holder> holdersOf(const std::string &devicePath);
std::vector<std::string> runningSuspects();

} // namespace PortAdvice
