/*
 * Loads every replay file once, at construction, into a fixed-size pixel frame: readWhole takes
 * the raw bytes through open, fstat and read, refusing anything but a regular file, and decode
 * maps them onto kPixels clamped pixels.
 */
#include "tools/camsim/ReplayFrames.h"

#include "tools/camsim/CameraFrame.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kMaxReplayFile = 1 << 20; // far more than any frame file holds

// The file's bytes; a failure names the file and the system's reason ("x: Is a directory").
std::string readWhole(const std::string &name)
{
    const auto failed = [&name](int error) {
        return std::runtime_error("cannot replay " + name + ": " + std::strerror(error));
    };
    // O_NONBLOCK keeps open from waiting on a FIFO with no writer; fstat then refuses it as not a
    // regular file.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw failed(errno);
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        throw failed(error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        if (S_ISDIR(info.st_mode))
            throw failed(EISDIR);
        throw std::runtime_error("cannot replay " + name + ": Not a regular file");
    }
    std::string bytes;
    char chunk[65536];
    // The limit is checked before each read, so up to one chunk beyond it can be kept; the rest of
    // the file is never read.
    while (bytes.size() < kMaxReplayFile) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            throw failed(error);
        }
        if (n == 0)
            break;
        bytes.append(chunk, std::size_t(n));
    }
    ::close(fd);
    return bytes;
}

} // namespace

std::vector<std::uint8_t> ReplayFrames::decode(std::string_view fileBytes)
{
    using namespace CameraFrame;
    std::vector<std::uint8_t> pixels;
    pixels.reserve(kPixels);
    for (std::size_t i = 0; i < fileBytes.size() && pixels.size() < kPixels; ++i) {
        const auto b = static_cast<std::uint8_t>(fileBytes[i]);
        // A CR directly before an LF is dropped, so the bytes a, b, CR, LF give the pixels a, b
        // and LF; a lone CR stays a pixel.
        if (b == '\r' && i + 1 < fileBytes.size() && fileBytes[i + 1] == '\n')
            continue; // the LF that follows stands for both
        pixels.push_back(std::clamp(b, kMinPixel, kMaxPixel));
    }
    // A short file is padded with kMinPixel; bytes past kPixels were never taken by the loop.
    pixels.resize(kPixels, kMinPixel);
    return pixels;
}

ReplayFrames::ReplayFrames(const std::vector<std::string> &files)
{
    if (files.empty())
        throw std::runtime_error("no replay files given");
    for (const std::string &name : files)
        m_frames.push_back(decode(readWhole(name)));
}
