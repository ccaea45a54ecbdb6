#pragma once

#include "camera/DeviceTrace.h"
#include "camera/PortList.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The device a user picked, kept so that the same device can be found again after it went
// away (an unplugged adapter, a camera switched off). It never stands for another device:
//  - "COMn" is its link in the port folder, wherever the link points when it returns; only
//    when the port folder had no entry "COMn" at the pick does it stand for the fallback
//    device /dev/ttyS{n-1} (a COMn whose link is gone is not its fallback);
//  - a device with a by-id link is that by-id name, wherever it points when it returns
//    (an adapter may come back as ttyUSB1 when it was ttyUSB0);
//  - any other device is its device path;
//  - a network port "tcp://HOST:PORT" is that host and port (its canonical name): nothing on
//    this machine shows its return, so it is tried again rather than traced.
struct PortTarget
{
    enum class Kind { ComName, ById, DevicePath, Network };

    Kind kind = Kind::DevicePath;
    std::string picked; // the name as the user picked it ("COM1", "ttyUSB0")
    std::string key; // "COM1", the by-id link name, the device path, or "tcp://HOST:PORT"
    bool fallback = false; // a COMn that stands for /dev/ttyS{n-1}

    // The target for picked, the text of the list entry the user chose; entries is the
    // device list at that moment. For a COMn, looks into portFolder (a system call).
    static PortTarget forPick(std::string_view picked, const std::vector<PortEntry> &entries,
                              const std::filesystem::path &portFolder);

    // Where the target's name starts: the COMn entry of portFolder (or the fallback device),
    // the by-id link in byIdFolder, or the device path.
    std::filesystem::path start(const std::filesystem::path &portFolder,
                                const std::filesystem::path &byIdFolder) const;

    // What the name leads to now (reads the file system). A network port leads to its name,
    // with nothing present on this machine.
    DeviceTrace trace(const std::filesystem::path &portFolder,
                      const std::filesystem::path &byIdFolder) const;

    bool isNetwork() const { return kind == Kind::Network; }

    // The name messages and the port panel give the port: COMn as picked, a network port by
    // its canonical name ("tcp://HOST:PORT"), a device by its list name (devicePath, the device it
    // was opened on, without "/dev/").
    std::string shownName(const std::string &devicePath) const;
};
