#pragma once

#include "camera/PortList.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The device a user picked, kept so that the same device can be found again after it went
// away (an unplugged adapter, a camera switched off). It never stands for another device:
//  - "COMn" is whatever its link in the port folder points to when it returns;
//  - a device with a by-id link is that by-id name, wherever it points when it returns
//    (an adapter may come back as ttyUSB1 when it was ttyUSB0);
//  - any other device is its device path.
struct PortTarget
{
    enum class Kind { ComName, ById, DevicePath };

    Kind kind = Kind::DevicePath;
    std::string picked; // the name as the user picked it ("COM1", "ttyUSB0")
    std::string key; // "COM1", the by-id link name, or the device path

    // The target for picked, the text of the list entry the user chose; entries is the
    // device list at that moment.
    static PortTarget forPick(std::string_view picked, const std::vector<PortEntry> &entries);

    // The device path to open now, when the target's device is present: through portFolder
    // for COMn, through byIdFolder for a by-id name. Nothing while it is absent. Reads the
    // file system.
    std::optional<std::string> locate(const std::filesystem::path &portFolder,
                                      const std::filesystem::path &byIdFolder) const;
};
