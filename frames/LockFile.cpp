/*
 * Holds an exclusive flock on a named regular file and lets the holder write a short record that
 * refused callers read back. acquire() opens or creates the file, checks it, locks it, and then
 * confirms the path still names the locked file. record() rewrites the file's contents. release()
 * unlinks the file while it is still locked, then closes it. m_fd and m_path are set only on
 * success and are cleared by release().
 */
#include "frames/LockFile.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxTries = 10; // each retry follows a holder that just removed the file
constexpr std::size_t kMaxRecord = 4096;

// An empty reason is replaced by the system's text for error, so every failure carries words.
LockFile::Result failure(int error, std::string reason = {})
{
    LockFile::Result result;
    result.error = error;
    result.reason = reason.empty() ? std::generic_category().message(error) : std::move(reason);
    return result;
}

std::string readRecord(int fd)
{
    // Reads at most 4096 bytes from offset 0; a failed read (-1) or an empty file gives an empty
    // text.
    std::string text(kMaxRecord, '\0');
    const ssize_t n = ::pread(fd, text.data(), text.size(), 0);
    text.resize(n > 0 ? std::size_t(n) : 0);
    return text;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

LockFile::Result LockFile::acquire(const std::string &path, std::string *previous)
{
    // Any lock already held is dropped, and its file removed, before a new one is taken.
    release();
    for (int attempt = 0; attempt < kMaxTries; ++attempt) {
        // O_NONBLOCK: a FIFO planted under the name must not hang the open.
        const int fd
            = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
        if (fd < 0) {
            if (errno == ELOOP)
                return failure(ELOOP, "it is a symbolic link, which is not followed");
            return failure(errno);
        }
        struct stat opened
        {
        };
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            return failure(EINVAL, "it is not a regular file");
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            Result refused = failure(error);
            refused.heldByOther = error == EWOULDBLOCK;
            refused.holder = readRecord(fd);
            ::close(fd);
            return refused;
        }
        // The holder before us may have removed the file between our open and our lock.
        struct stat named
        {
        };
        // A failed lstat or a different device or inode means the name was removed or replaced
        // after the open, so the fd is closed and the loop opens the path afresh.
        if (::lstat(path.c_str(), &named) != 0 || !sameFile(named, opened)) {
            ::close(fd);
            continue;
        }
        if (previous)
            *previous = readRecord(fd);
        m_path = path;
        m_fd = fd;
        return {};
    }
    return failure(EAGAIN, "the lock file keeps changing");
}

LockFile::Result LockFile::record(const std::string &contents)
{
    if (m_fd < 0)
        return failure(EBADF);
    errno = 0;
    // Truncating first leaves no tail of a longer earlier record; errno was cleared so that a
    // short pwrite setting no errno is reported as EIO.
    if (::ftruncate(m_fd, 0) != 0
        || ::pwrite(m_fd, contents.data(), contents.size(), 0) != ssize_t(contents.size()))
        return failure(errno != 0 ? errno : EIO);
    return {};
}

void LockFile::release() noexcept
{
    if (m_fd < 0)
        return;
    // Removed while still held, so whoever opens the path next makes a new file.
    struct stat opened
    {
    };
    struct stat named
    {
    };
    // Unlinks only when the path still names the open file, so a newer file that another process
    // made at the path is left alone.
    if (::fstat(m_fd, &opened) == 0 && ::lstat(m_path.c_str(), &named) == 0
        && sameFile(opened, named))
        ::unlink(m_path.c_str());
    ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}
