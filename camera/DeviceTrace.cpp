/*
 * Follows a path link by link with lstat and readlink, stamping each link and the file the chain
 * ends at, so that two traces can be compared by returnedSince. A stamp joins device, inode and
 * status change time, so a file removed and made again differs even at the same path. A missing
 * file, an unreadable link or too many hops ends the walk with node unset, and such a trace is not
 * present.
 */
#include "camera/DeviceTrace.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Linux gives pseudo-terminal slaves (/dev/pts/N) these character device majors.
constexpr unsigned kPtySlaveMajorFirst = 136;
constexpr unsigned kPtySlaveMajorLast = 143;
constexpr std::int64_t kNsPerSecond = 1000000000;

FileStamp stampOf(const struct stat &st)
{
    // For example, 5 s and 250 ns give 5000000250.
    return FileStamp {true, std::uint64_t(st.st_dev), std::uint64_t(st.st_ino),
                      std::int64_t(st.st_ctim.tv_sec) * kNsPerSecond + st.st_ctim.tv_nsec};
}

} // namespace

DeviceTrace DeviceTrace::follow(const fs::path &start)
{
    DeviceTrace trace;
    fs::path path = start.lexically_normal();
    // Hops 0..kMaxLinks allow a chain of kMaxLinks links plus the lstat of their end; one link
    // more leaves node unset.
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        // This is set before the lstat, so a chain that ends in nothing still names the missing
        // path.
        trace.devicePath = path.string();
        struct stat st
        {
        };
        // lstat rather than stat, so the link itself is stamped and not its target.
        if (::lstat(path.c_str(), &st) != 0)
            return trace; // ends in nothing
        if (!S_ISLNK(st.st_mode)) {
            trace.node = stampOf(st);
            trace.characterDevice = S_ISCHR(st.st_mode);
            const unsigned m = major(st.st_rdev);
            trace.pseudoTerminal
                = trace.characterDevice && m >= kPtySlaveMajorFirst && m <= kPtySlaveMajorLast;
            return trace;
        }
        trace.links.push_back(stampOf(st));
        std::error_code ec;
        // If this fails, only the folder is skipped and the link is still followed, so linkFolders
        // can be shorter than links.
        const fs::path absolute = fs::absolute(path, ec);
        if (!ec)
            trace.linkFolders.push_back(absolute.lexically_normal().parent_path());
        const fs::path target = fs::read_symlink(path, ec);
        if (ec)
            return trace;
        // A relative target is taken from the link's folder: /dev/serial/by-id/x pointing to
        // ../../ttyUSB0 leads to /dev/ttyUSB0.
        path = (target.is_absolute() ? target : path.parent_path() / target).lexically_normal();
    }
    return trace; // too many links: leads nowhere
}

bool returnedSince(const DeviceTrace &lost, const DeviceTrace &now)
{
    if (!now.present())
        return false;
    // Comparing the vectors catches a link made again and also a chain that gained or lost a link.
    if (now.links != lost.links)
        return true;
    if (now.pseudoTerminal)
        return false;
    // A device node made anew, for example by udev for a replugged adapter, has a new inode or
    // ctime.
    return now.node != lost.node;
}
