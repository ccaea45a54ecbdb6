#pragma once

#include <string>
#include <string_view>

// Files written whole or not at all. The bytes go to a new hidden file in the target's folder
// (created with O_EXCL | O_NOFOLLOW, so nothing planted there is written through), every
// write and the close are checked, and only a complete file takes the target's name, in one
// rename. A failure removes the temporary file: the name then holds what it held before.
namespace WholeFile {

// What happens to something already at the target's name.
enum class Existing {
    // Never replaced: the viewer's own numbered files (live_n.kvr, frozen_n.kvr, view_n.png).
    // Whatever holds the name (a file, a symbolic link, a folder, a FIFO) stays as it is and
    // the write fails with EEXIST.
    Keep,
    // A regular file or a symbolic link is replaced as a whole; a link is replaced itself,
    // never followed. Anything else (a folder, a FIFO, a device, a socket) is refused. For
    // outputs the user names to a tool.
    Replace,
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

// The reason given when Existing::Keep finds the name taken.
constexpr std::string_view kNameTaken = "the name is already taken; nothing was written over it";

} // namespace WholeFile
