#include "frames/WholeFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include <fcntl.h>
#include <stdio.h> // renameat2
#include <sys/stat.h>
#include <unistd.h>

namespace WholeFile {

namespace {

constexpr int kMaxNameTries = 100;
constexpr std::size_t kMaxBaseInTemporary = 200;

std::atomic<unsigned> g_counter {0}; // temporary names of one process differ (threads too)

Result failure(int error, std::string reason = {})
{
    return {error, reason.empty() ? std::generic_category().message(error) : std::move(reason)};
}

// Creates a new hidden file beside path, never through anything already there.
int createTemporary(const std::string &path, std::string *temporary)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder
        = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // Cut so that the temporary name stays within NAME_MAX (255) however long the name is.
    const std::string base = path.substr(folder.size(), kMaxBaseInTemporary);
    for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
        *temporary = folder + "." + base + ".part-" + std::to_string(::getpid()) + "-"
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
    if (taken && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
        if (S_ISDIR(info.st_mode))
            return failure(EISDIR);
        return failure(EINVAL, "not a regular file (a FIFO, a device or a socket); left alone");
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

} // namespace WholeFile
