#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Files written whole or not at all. The bytes go to a new hidden file in the target's folder
// (created with O_EXCL | O_NOFOLLOW, so nothing planted there is written through), every
// write and the close are checked, and only a complete file takes the target's name, in one
// rename. A failure removes the temporary file: the name then holds what it held before.
//
// The rule for what is already at the name:
//  - the viewer's own numbered files never replace anything (Existing::Keep);
//  - a tool's output replaces a regular file, or a symbolic link to one (the link itself,
//    never the file it points at); a link to anything else (a terminal, a pipe, a FIFO, a
//    device, a socket, a stream under /proc such as /dev/stdout) is refused and left in place,
//    and so is anything else that is not a regular file (Existing::Replace);
//  - the one exception: a thumbnail's output that already exists as a regular file is written
//    into, because the program asking for the thumbnail may have made that file and read the
//    picture back through the handle it holds (Existing::WriteIntoRegular).
namespace WholeFile {

// What happens to something already at the target's name.
enum class Existing {
    // Never replaced: the viewer's own numbered files (live_n.kvr, frozen_n.kvr, view_n.png).
    // Whatever holds the name (a file, a symbolic link, a folder, a FIFO) stays as it is and
    // the write fails with EEXIST.
    Keep,
    // For outputs the user names to a tool. A regular file is replaced as a whole. A symbolic
    // link is replaced itself, never followed, when it leads to a regular file or to nothing;
    // a link that leads to anything else, or passes through /proc (the magic links of
    // /dev/stdout and /proc/self/fd/N stand for whatever a descriptor is), is refused
    // (EINVAL), as are a folder (EISDIR), a FIFO, a device and a socket (EINVAL).
    Replace,
    // Only for the output of a thumbnail, a scratch file of the program that asked for it:
    // a regular file that is not a link and has no other name is truncated and written
    // into, so that a reader holding it open sees the picture (Xfce's tumbler reads it
    // back through its own handle; a file renamed over the name would never reach it). If
    // that write fails the file is left empty, never half a picture. Anything else at the
    // name is treated as Replace does.
    WriteIntoRegular,
};

// The outcome of write. error is an errno value (0 when none) and reason says it in words.
struct Result
{
    int error = 0;
    std::string reason;

    bool ok() const { return error == 0; }
};

// Writes bytes (any length, zero bytes included) as the file at path. With durable the data
// reaches the disk (fsync) before the rename, so that a crash right after leaves the old
// content or the new, never an empty file; it costs a disk flush per file, too much for a
// stream of live frames. The new file gets mode 0666 less the umask.
Result write(const std::string &path, std::string_view bytes, Existing existing, bool durable);

// Removes, from folder, the temporary files that writers left when they were killed before
// they could rename or remove them: hidden regular files named as write() names them
// (".<name>.part-<process>-<n>") whose process no longer exists. Those of a process that still
// runs (this one, or another writer at work) are kept. Returns how many were removed. Process
// numbers are those of this machine's process namespace.
std::size_t removeLeftovers(const std::string &folder);

// The reason given when Existing::Keep finds the name taken.
constexpr std::string_view kNameTaken = "the name is already taken; nothing was written over it";

} // namespace WholeFile
