#include "frames/WholeFile.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h> // PROC_SUPER_MAGIC
#include <signal.h>
#include <stdio.h> // renameat2
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace WholeFile {

namespace {

constexpr int kMaxNameTries = 100;
constexpr std::size_t kMaxBaseInTemporary = 200;
constexpr int kMaxLinkHops = 40; // as the kernel's own limit for a path
constexpr std::string_view kPartMark = ".part-";

std::atomic<unsigned> g_counter {0}; // temporary names of one process differ (threads too)

Result failure(int error, std::string reason = {})
{
    return {error, reason.empty() ? std::generic_category().message(error) : std::move(reason)};
}

// The folder part of path, with its last slash ("" for a name in the working folder).
std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Creates a new hidden file beside path, never through anything already there.
int createTemporary(const std::string &path, std::string *temporary)
{
    const std::string folder = folderOf(path);
    // Cut so that the temporary name stays within NAME_MAX (255) however long the name is.
    const std::string base = path.substr(folder.size(), kMaxBaseInTemporary);
    for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
        *temporary = folder + "." + base + std::string(kPartMark) + std::to_string(::getpid()) + "-"
            + std::to_string(g_counter++);
        const int fd = ::open(temporary->c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

int writeAll(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        done += std::size_t(n);
    }
    return 0;
}

// Gives temporary the name path unless something holds it already.
int renameKeeping(const std::string &temporary, const std::string &path)
{
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without RENAME_NOREPLACE: link(2) never replaces either.
    if (::link(temporary.c_str(), path.c_str()) != 0)
        return errno;
    ::unlink(temporary.c_str());
    return 0;
}

const char *kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "something other than a file";
}

// Whether the symbolic link at path may be replaced: it leads, link by link, to a regular file
// or to nothing. A link inside /proc stands for whatever a descriptor is at the moment (a
// terminal, a pipe, any file), so a chain that reaches one is a stream, never a file.
Result checkLink(const std::string &path)
{
    std::string hop = path;
    for (int i = 0; i < kMaxLinkHops; ++i) {
        const std::string folder = folderOf(hop);
        struct statfs where
        {
        };
        if (::statfs(folder.empty() ? "." : folder.c_str(), &where) == 0
            && where.f_type == PROC_SUPER_MAGIC)
            return failure(
                EINVAL, "a symbolic link to a stream (" + hop + "), not to a file; left in place");
        char target[PATH_MAX];
        const ssize_t n = ::readlink(hop.c_str(), target, sizeof target);
        if (n < 0)
            return failure(errno);
        hop = target[0] == '/' ? std::string(target, std::size_t(n))
                               : folder + std::string(target, std::size_t(n));
        struct stat info
        {
        };
        if (::lstat(hop.c_str(), &info) != 0) {
            if (errno == ENOENT || errno == ENOTDIR)
                return {}; // a link to nothing: nothing is lost by replacing it
            return failure(errno);
        }
        if (S_ISREG(info.st_mode))
            return {};
        if (!S_ISLNK(info.st_mode))
            return failure(EINVAL,
                           std::string("a symbolic link to ") + kindOf(info.st_mode) + " (" + hop
                               + "), not to a file; left in place");
    }
    return failure(ELOOP);
}

// Existing::WriteIntoRegular: truncates the regular file at path and writes bytes into it.
// Returns false in *applies when the name no longer holds such a file (it was swapped
// meanwhile); nothing was written then.
Result writeInto(const std::string &path, std::string_view bytes, bool durable, bool *applies)
{
    *applies = false;
    // Non-blocking: a FIFO put there meanwhile must not hold the open.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) {
        ::close(fd);
        return {};
    }
    *applies = true;
    int error = ::ftruncate(fd, 0) == 0 ? writeAll(fd, bytes) : errno;
    if (error == 0 && durable && ::fsync(fd) != 0)
        error = errno;
    if (error != 0) {
        // Empty rather than half a picture; the failure is reported either way.
        [[maybe_unused]] const int emptied = ::ftruncate(fd, 0);
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error == 0 ? Result {} : failure(error);
}

bool digitsOnly(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The writer's process number of a temporary name write() makes, or 0 for any other name.
pid_t writerOf(std::string_view name)
{
    const std::size_t mark = name.rfind(kPartMark);
    if (name.empty() || name.front() != '.' || mark == std::string_view::npos || mark < 2)
        return 0;
    const std::string_view rest = name.substr(mark + kPartMark.size());
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos || !digitsOnly(rest.substr(0, dash))
        || !digitsOnly(rest.substr(dash + 1)))
        return 0;
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + dash, pid);
    return ec == std::errc() && end == rest.data() + dash ? pid : 0;
}

} // namespace

Result write(const std::string &path, std::string_view bytes, Existing existing, bool durable)
{
    if (path.empty() || path.back() == '/')
        return failure(EISDIR);
    struct stat info
    {
    };
    const bool taken = ::lstat(path.c_str(), &info) == 0;
    if (taken && existing == Existing::Keep)
        return failure(EEXIST, std::string(kNameTaken)); // early, before any byte is written
    if (taken && S_ISDIR(info.st_mode))
        return failure(EISDIR);
    if (taken && S_ISLNK(info.st_mode)) {
        if (const Result leads = checkLink(path); !leads.ok())
            return leads;
    } else if (taken && !S_ISREG(info.st_mode)) {
        return failure(EINVAL, "not a regular file (a FIFO, a device or a socket); left alone");
    }
    if (taken && existing == Existing::WriteIntoRegular && S_ISREG(info.st_mode)
        && info.st_nlink == 1) {
        bool applies = false;
        const Result written = writeInto(path, bytes, durable, &applies);
        if (applies)
            return written;
    }

    std::string temporary;
    const int fd = createTemporary(path, &temporary);
    if (fd < 0)
        return failure(errno);
    int error = writeAll(fd, bytes);
    if (error == 0 && durable && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno; // NFS and full disks may report only here
    if (error == 0) {
        if (existing == Existing::Keep)
            error = renameKeeping(temporary, path);
        else if (::rename(temporary.c_str(), path.c_str()) != 0)
            error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        if (error == EEXIST && existing == Existing::Keep)
            return failure(error, std::string(kNameTaken));
        return failure(error);
    }
    return {};
}

std::size_t removeLeftovers(const std::string &folder)
{
    DIR *dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return 0;
    const int dirFd = ::dirfd(dir);
    const pid_t self = ::getpid();
    std::size_t removed = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const pid_t writer = writerOf(entry->d_name);
        if (writer <= 0 || writer == self)
            continue;
        // A process that exists, whoever's it is (EPERM), may be writing that file now.
        if (::kill(writer, 0) == 0 || errno != ESRCH)
            continue;
        struct stat info
        {
        };
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(info.st_mode) && ::unlinkat(dirFd, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

} // namespace WholeFile
