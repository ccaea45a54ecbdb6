#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// What a port name led to at one moment: each symbolic link followed on the way, and the file
// at the end. Two traces of the same name, one taken when the device was opened and one while
// waiting for it after a loss, tell whether the device returned or whether the name still
// leads to whatever took over the old device's place.

// One file's identity: a file made again (a link removed and made anew, a device node that
// udev creates for a replugged adapter) has another inode or a later status change time.
struct FileStamp
{
    bool exists = false;
    std::uint64_t device = 0; // st_dev
    std::uint64_t inode = 0; // st_ino
    std::int64_t changedNs = 0; // st_ctim, in nanoseconds since the epoch
    bool operator==(const FileStamp &) const = default;
};

struct DeviceTrace
{
    static constexpr int kMaxLinks = 8; // a longer chain (or a loop) leads nowhere

    std::vector<FileStamp> links; // the links followed, first to last
    // The folder of each link followed, absolute, first to last (repeats left in): where a
    // link made again for a returning device appears.
    std::vector<std::filesystem::path> linkFolders;
    std::string devicePath; // where the chain ends (the missing path when it ends in nothing)
    FileStamp node; // the file at devicePath
    bool characterDevice = false;
    bool pseudoTerminal = false; // a pseudo-terminal slave: its number passes to the next taker

    // Follows start through its links; relative targets are taken from the link's folder.
    // Reads the file system (lstat, readlink); never throws.
    static DeviceTrace follow(const std::filesystem::path &start);

    // A device that can be opened: the chain ends in a character device.
    bool present() const { return node.exists && characterDevice; }
};

// Whether now, a trace taken while waiting, shows the lost device returned since lost, the
// trace taken when it was opened: now must be present, and either a link on the way was made
// again (or now leads through other links), or the device node itself is new. A pseudo-
// terminal counts only through a link made again: its number is handed to whichever program
// asks next (another simulator, a terminal session), so a node that appeared under an
// unchanged link is someone else's.
bool returnedSince(const DeviceTrace &lost, const DeviceTrace &now);
