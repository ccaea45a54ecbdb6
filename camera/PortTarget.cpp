/*
 * Turns a picked list entry into a PortTarget and back into a path to follow. forPick picks the
 * kind once, when the user picks, from the name, the device list and the port folder. start and
 * trace later rebuild the path from that kind and key, and shownName names the port in messages.
 */
#include "camera/PortTarget.h"

#include "camera/NetworkPort.h"
#include "camera/PortPaths.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

PortTarget PortTarget::forPick(std::string_view picked, const std::vector<PortEntry> &entries,
                               const fs::path &portFolder)
{
    PortTarget target;
    target.picked = std::string(picked);
    // A network name that fails to parse keeps the picked text as its key.
    if (NetworkPort::isNetworkName(picked)) {
        target.kind = Kind::Network;
        const std::optional<NetworkPort> port = NetworkPort::parse(picked);
        target.key = port ? port->name() : target.picked;
        return target;
    }
    if (comPortNumber(picked)) {
        target.kind = Kind::ComName;
        target.key = target.picked;
        std::error_code ec;
        // Decided once, at the pick. A dangling link still exists as a link, so it is not a
        // fallback; an error reading the folder counts as no entry.
        target.fallback = !fs::exists(fs::symlink_status(portFolder / target.key, ec));
        return target;
    }
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [&](const PortEntry &e) { return e.name == picked; });
    // The by-id name is preferred, so an adapter that returns as ttyUSB1 is still found.
    if (entry != entries.end() && !entry->byIdName.empty()) {
        target.kind = Kind::ById;
        target.key = entry->byIdName;
        return target;
    }
    target.kind = Kind::DevicePath;
    // A name not in the list is not COMn here, so the empty folder is never used: "ttyUSB0" gives
    // "/dev/ttyUSB0".
    target.key = entry != entries.end() ? entry->devicePath : resolvePortDevice(picked, fs::path());
    return target;
}

fs::path PortTarget::start(const fs::path &portFolder, const fs::path &byIdFolder) const
{
    switch (kind) {
    // The key is a COMn from forPick, so value_or only guards: "COM2" with fallback gives
    // "/dev/ttyS1".
    case Kind::ComName:
        // Without an entry in the folder the name resolves to its fallback device.
        if (fallback)
            return "/dev/ttyS" + std::to_string(comPortNumber(key).value_or(1) - 1);
        return portFolder / key;
    case Kind::ById:
        return byIdFolder / key;
    case Kind::DevicePath:
    case Kind::Network:
        break;
    }
    return key;
}

DeviceTrace PortTarget::trace(const fs::path &portFolder, const fs::path &byIdFolder) const
{
    // A network port has no path on this machine, so nothing is followed.
    if (isNetwork()) {
        DeviceTrace trace;
        trace.devicePath = key;
        return trace;
    }
    return DeviceTrace::follow(start(portFolder, byIdFolder));
}

std::string PortTarget::shownName(const std::string &devicePath) const
{
    if (kind == Kind::ComName)
        return picked;
    if (kind == Kind::Network)
        return key;
    // By-id and device targets show the device they were opened on, such as "ttyUSB1".
    return portEntryName(devicePath);
}
