#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The serial devices the port list offers after COM1 ... COM4, built from the system's serial
// port records and the links of the by-id folder. Pure functions except where noted.

// One serial device as the system reports it (QSerialPortInfo-style); texts may be empty.
struct SerialDeviceInfo
{
    std::string devicePath; // "/dev/ttyUSB0"
    std::string description; // "FT232R USB UART"
    std::string manufacturer; // "FTDI"
    std::string serialNumber; // "A50285BI"
};

// A link of the by-id folder: its name and the absolute, normalised path it points to.
struct ByIdLink
{
    std::string name; // "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"
    std::string target; // "/dev/ttyUSB0"
};

// One entry of the port list.
struct PortEntry
{
    std::string name; // the list text: the device path without "/dev/" ("ttyUSB0", "pts/5")
    std::string devicePath;
    std::string description;
    std::string manufacturer;
    std::string serialNumber;
    std::string byIdName; // empty when no by-id link points at the device
    bool operator==(const PortEntry &) const = default;
};

// The by-id folder: $KELVRA_SERIAL_BY_ID when set and not empty, else /dev/serial/by-id.
// The folder need not exist.
std::filesystem::path serialByIdFolder();

// The list text for a device path: the path without a leading "/dev/", or the whole path
// when it lies elsewhere.
std::string portEntryName(std::string_view devicePath);

// One entry per device: every record, and every link whose target is not among the records
// (a device the system does not list, such as a pseudo-terminal). A record gets the name of
// the first link (in name order) that points at it. Sorted USB adapters (ttyUSB) first, then
// CDC devices (ttyACM), then other devices, then built-in UARTs (ttyS), each group in natural
// order (ttyUSB2 before ttyUSB10). Records without a path are skipped; duplicates merge.
std::vector<PortEntry> mergePortEntries(const std::vector<SerialDeviceInfo> &records,
                                        std::vector<ByIdLink> links);

// What the open list shows beside the name: description, maker, serial number and by-id
// name, those that are known, joined by " · "; empty when none is known.
std::string portEntryDetails(const PortEntry &entry);

// What the list's entry "COMn" leads to, for its tooltip, one fact a line (its name not
// repeated): with a link named COMn in portFolder, "link to <target>", then the device at the
// end of the chain when the target is a link itself, and that device's details when it is in
// entries; or that the link is broken (its target does not exist), leads nowhere (a loop) or
// to something that is not a serial device. Without a link, "/dev/ttyS{n-1}", the standard
// serial port it opens. Empty for any other name. Reads the file system.
std::string comPortDetails(std::string_view comName, const std::filesystem::path &portFolder,
                           const std::vector<PortEntry> &entries);

// Which of items stays selected after the list changed: the index of selected when it is
// still there, otherwise 0 (COM1).
int keptSelection(std::string_view selected, const std::vector<std::string> &items);

// Whether path is a serial terminal's device node: a character device of the tty class (what
// sysfs says, or a pseudo-terminal slave, or a serial major when sysfs is not mounted), but
// not the process's own terminal, the console, /dev/ptmx or a virtual console. Anything else
// (a regular file, a folder, a FIFO, /dev/null) would fail at the first terminal call.
// Reads the file system.
bool isSerialTerminal(const std::filesystem::path &path);

// Reads the links of folder whose targets are serial terminals (isSerialTerminal); a missing
// folder gives none.
std::vector<ByIdLink> readByIdLinks(const std::filesystem::path &folder);
