#include "tools/capture/WholeFrameFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <stdio.h> // renameat2
#include <unistd.h>

namespace {

FrameWriteResult failure(int error)
{
    return {0, error, std::strerror(error)};
}

// Renames from to to unless to exists. File systems without RENAME_NOREPLACE get a hard
// link and an unlink, which refuse an existing name the same way.
int renameNoReplace(const std::string &from, const std::string &to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    ::unlink(from.c_str());
    return 0;
}

} // namespace

FrameWriteResult writeWholeFrameFile(const std::string &path, std::string_view frame)
{
    // Appended piece by piece: GCC 12 at -O3 takes "literal" + std::string for an overlapping
    // copy (-Wrestrict), which stops the Release build.
    const std::filesystem::path target(path);
    std::string partName = ".";
    partName += target.filename().string();
    partName += '.';
    partName += std::to_string(::getpid());
    partName += ".part";
    const std::string part = (target.parent_path() / partName).string();

    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
        // Left by an earlier process of the same number that was killed mid-write.
        ::unlink(part.c_str());
        fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    }
    if (fd < 0)
        return failure(errno);

    const std::string bytes = encodeFrame(frame);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(part.c_str());
            return failure(error);
        }
        done += std::size_t(n);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(part.c_str());
        return failure(error);
    }
    if (const int error = renameNoReplace(part, path); error != 0) {
        ::unlink(part.c_str());
        return failure(error);
    }
    return {bytes.size(), 0, {}};
}
