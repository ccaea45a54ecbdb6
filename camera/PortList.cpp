/*
 * Lists and describes the serial ports the camera may be on. mergePortEntries joins device records
 * with the links of /dev/serial/by-id into one entry per device path. It then sorts them: USB
 * adapters first, then ACM devices, then other names, built-in ttyS ports last, each group in
 * natural order. portEntryDetails and comPortDetails turn an entry or a COM name into the detail
 * text shown beside it. isSerialTerminal decides from a device's numbers, and from sysfs where it
 * has an entry, whether a path is a serial terminal; readByIdLinks uses it to drop links to
 * anything else.
 */
#include "camera/PortList.h"

#include "camera/DeviceTrace.h"
#include "camera/PortPaths.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <system_error>
#include <tuple>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDevPrefix = "/dev/";
constexpr std::string_view kDefaultByIdFolder = "/dev/serial/by-id";
// The separator between the parts of a detail line.
constexpr std::string_view kDetailSeparator = " · ";

// Linux character device majors (Documentation/admin-guide/devices.txt).
constexpr unsigned kTtyMajor = 4; // minors 0..63 are virtual consoles, 64.. ttyS
constexpr unsigned kFirstSerialMinor = 64;
constexpr unsigned kTtyAuxMajor = 5; // /dev/tty, /dev/console, /dev/ptmx
constexpr unsigned kPtySlaveMajorFirst = 136;
constexpr unsigned kPtySlaveMajorLast = 143;
constexpr unsigned kAcmMajor = 166;
constexpr unsigned kUsbSerialMajor = 188;
constexpr unsigned kLowDensitySerialMajor = 204;

bool startsWith(std::string_view text, std::string_view prefix)
{
    // substr clamps at the end of text, so a prefix longer than the text simply compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

// Where a name sorts: USB adapters and CDC devices are what a camera comes on; a built-in
// UART is present on most PCs whether or not anything is plugged into it.
int groupOf(std::string_view name)
{
    // Ranks: ttyUSB 0, ttyACM 1, any other name 2, ttyS 3, so "ttyUSB0" sorts before "ttyACM0",
    // and "ttyS0" comes last.
    if (startsWith(name, "ttyUSB"))
        return 0;
    if (startsWith(name, "ttyACM"))
        return 1;
    if (startsWith(name, "ttyS"))
        return 3;
    return 2;
}

// Natural order: runs of digits compare by value.
bool naturalLess(std::string_view a, std::string_view b)
{
    // Runs of digits compare by value, everything else by character, so "ttyUSB2" sorts before
    // "ttyUSB10".
    std::size_t i = 0;
    std::size_t j = 0;
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t ei = i;
            std::size_t ej = j;
            while (ei < a.size() && isDigit(a[ei]))
                ++ei;
            while (ej < b.size() && isDigit(b[ej]))
                ++ej;
            std::string_view da = a.substr(i, ei - i);
            std::string_view db = b.substr(j, ej - j);
            // Leading zeros are dropped but one digit always stays, so "007" compares as "7" and
            // "0" stays "0".
            while (da.size() > 1 && da.front() == '0')
                da.remove_prefix(1);
            while (db.size() > 1 && db.front() == '0')
                db.remove_prefix(1);
            // A run with fewer significant digits is the smaller number. No integer is formed, so
            // even a very long run cannot overflow.
            if (da.size() != db.size())
                return da.size() < db.size();
            if (da != db)
                return da < db;
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j])
                return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // When one name is a prefix of the other, the shorter rest sorts first: "ttyS" before "ttyS0".
    // Names equal up to leading zeros, such as "tty07" and "tty7", sort as equivalent.
    return a.size() - i < b.size() - j;
}

} // namespace

fs::path serialByIdFolder()
{
    // The environment variable sets the folder; an empty value is ignored.
    if (const char *folder = std::getenv("KELVRA_SERIAL_BY_ID"); folder && *folder)
        return folder;
    return fs::path(kDefaultByIdFolder);
}

std::string portEntryName(std::string_view devicePath)
{
    // "/dev/ttyUSB0" becomes "ttyUSB0"; "/dev/" alone, and paths outside /dev, are returned
    // unchanged.
    if (startsWith(devicePath, kDevPrefix) && devicePath.size() > kDevPrefix.size())
        return std::string(devicePath.substr(kDevPrefix.size()));
    return std::string(devicePath);
}

std::vector<PortEntry> mergePortEntries(const std::vector<SerialDeviceInfo> &records,
                                        std::vector<ByIdLink> links)
{
    std::map<std::string, PortEntry> byPath;
    for (const SerialDeviceInfo &record : records) {
        // The first record for a device path wins, and records without a path are skipped.
        if (record.devicePath.empty() || byPath.count(record.devicePath))
            continue;
        byPath[record.devicePath] = PortEntry {portEntryName(record.devicePath),
                                               record.devicePath,
                                               record.description,
                                               record.manufacturer,
                                               record.serialNumber,
                                               {}};
    }
    // Links are sorted by name, so when several point at one device, the alphabetically first
    // becomes its byIdName.
    std::sort(links.begin(), links.end(),
              [](const ByIdLink &a, const ByIdLink &b) { return a.name < b.name; });
    for (const ByIdLink &link : links) {
        if (link.target.empty())
            continue;
        // A link to a device without a record still creates an entry, with its path and name taken
        // from the link's target.
        PortEntry &entry = byPath[link.target];
        if (entry.devicePath.empty()) {
            entry.devicePath = link.target;
            entry.name = portEntryName(link.target);
        }
        if (entry.byIdName.empty())
            entry.byIdName = link.name;
    }

    std::vector<PortEntry> entries;
    entries.reserve(byPath.size());
    // The map's order by path is dropped; the sort below sets the order shown.
    for (auto &[path, entry] : byPath)
        entries.push_back(std::move(entry));
    std::sort(entries.begin(), entries.end(), [](const PortEntry &a, const PortEntry &b) {
        const int ga = groupOf(a.name);
        const int gb = groupOf(b.name);
        if (ga != gb)
            return ga < gb;
        return naturalLess(a.name, b.name);
    });
    return entries;
}

// A description "USB Serial" and a serial number "A1" give "USB Serial · serial A1"; empty fields
// add nothing and no separator.
std::string portEntryDetails(const PortEntry &entry)
{
    std::string details;
    const auto add = [&](std::string_view prefix, const std::string &value) {
        if (value.empty())
            return;
        if (!details.empty())
            details += kDetailSeparator;
        details += prefix;
        details += value;
    };
    add("", entry.description);
    add("", entry.manufacturer);
    add("serial ", entry.serialNumber);
    add("by-id ", entry.byIdName);
    return details;
}

std::string comPortDetails(std::string_view comName, const fs::path &portFolder,
                           const std::vector<PortEntry> &entries)
{
    const std::optional<unsigned> n = comPortNumber(comName);
    // A name that comPortNumber gives no number for has no details.
    if (!n)
        return {};
    const fs::path entry = portFolder / std::string(comName);
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(entry, ec);
    // A regular file or folder in place of the link gets its own message. A missing entry, or one
    // whose status cannot be read, is described as the standard serial port, starting with what
    // resolvePortDevice gives for the name.
    if (ec || !fs::is_symlink(status)) {
        if (!ec && fs::exists(status))
            return entry.string() + ", a file in the port folder, not a link";
        return resolvePortDevice(comName, portFolder) + "\nthe standard serial port: no link named "
            + std::string(comName) + " in " + portFolder.string();
    }
    const std::string target = resolvePortDevice(comName, portFolder);
    const DeviceTrace trace = DeviceTrace::follow(entry);
    std::string text = "link to " + target;
    // A second line names where the chain of links actually ends, but only when that differs from
    // the device resolvePortDevice gave.
    if (trace.devicePath != target)
        text += "\n" + trace.devicePath;
    // A chain with more links than DeviceTrace::kMaxLinks counts as leading nowhere; a missing end
    // or a non-terminal end is reported after it.
    if (trace.links.size() > std::size_t(DeviceTrace::kMaxLinks))
        return text + "\nthe link is broken: it leads nowhere";
    if (!trace.node.exists)
        return text + "\nthe link is broken: " + trace.devicePath + " does not exist";
    if (!isSerialTerminal(trace.devicePath))
        return text + "\n" + trace.devicePath + " is not a serial device";
    // The matching entry's details form the last line; paths from mergePortEntries are unique, so
    // at most one entry matches.
    for (const PortEntry &device : entries) {
        if (device.devicePath == trace.devicePath) {
            if (const std::string details = portEntryDetails(device); !details.empty())
                text += "\n" + details;
        }
    }
    return text;
}

int keptSelection(std::string_view selected, const std::vector<std::string> &items)
{
    const auto found = std::find(items.begin(), items.end(), selected);
    // An item that is no longer in the list selects the first item, index 0.
    return found == items.end() ? 0 : int(found - items.begin());
}

bool isSerialTerminal(const fs::path &path)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    const unsigned maj = major(st.st_rdev);
    const unsigned min = minor(st.st_rdev);
    // Pseudo-terminal slaves are accepted at once, since sysfs has no entry to ask.
    if (maj >= kPtySlaveMajorFirst && maj <= kPtySlaveMajorLast)
        return true; // pseudo-terminals are not in sysfs
    // The controlling tty, the console, ptmx and the virtual consoles are never offered as ports.
    if (maj == kTtyAuxMajor || (maj == kTtyMajor && min < kFirstSerialMinor))
        return false; // /dev/tty, the console, /dev/ptmx; virtual consoles
    const std::string sysfs = "/sys/dev/char/" + std::to_string(maj) + ":" + std::to_string(min);
    std::error_code ec;
    // Where sysfs has an entry for the device, its subsystem link decides: a terminal's is named
    // tty.
    const fs::path subsystem = fs::read_symlink(sysfs + "/subsystem", ec);
    if (!ec)
        return subsystem.filename() == "tty";
    // If sysfs exists but has no entry for the device, the device is rejected; the list of serial
    // majors is used only where there is no sysfs at all.
    if (fs::exists("/sys/dev/char", ec))
        return false; // sysfs knows the device, and it is no terminal
    return maj == kTtyMajor || maj == kUsbSerialMajor || maj == kAcmMajor
        || maj == kLowDensitySerialMajor;
}

std::vector<ByIdLink> readByIdLinks(const fs::path &folder)
{
    std::vector<ByIdLink> links;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return links;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        const fs::path entry = it->path();
        // Entries that are not links, or whose status cannot be read, are skipped.
        if (!fs::is_symlink(fs::symlink_status(entry, ec)) || ec)
            continue;
        const fs::path target = fs::read_symlink(entry, ec);
        if (ec)
            continue;
        // A relative target counts from the folder: "../../ttyUSB0" under "/dev/serial/by-id"
        // normalises to "/dev/ttyUSB0".
        const fs::path absolute
            = (target.is_absolute() ? target : folder / target).lexically_normal();
        if (!isSerialTerminal(absolute))
            continue; // a link left behind by a device that is gone, or no terminal at all
        // The link's own file name becomes the entry's byIdName, the absolute path its target.
        links.push_back({entry.filename().string(), absolute.string()});
    }
    return links;
}
