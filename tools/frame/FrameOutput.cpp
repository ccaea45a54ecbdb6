/*
 * Sends finished output bytes either to standard output through a plain write loop or to a named
 * file through WholeFile, chosen by the "-" check, and derives the names a series uses.
 * prepareFolder wraps RunFolder's folder check with a prefix, and seriesOutput and suffixOf look
 * only at the last path component.
 */
#include "tools/frame/FrameOutput.h"

#include "frames/RunFolder.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace FrameOutput {

namespace {

// Writes until every byte is out: EINTR retries the same write, and a zero-byte write counts as
// EIO so the loop cannot spin. Returns an empty result on success.
WholeFile::Result writeStandardOutput(std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            return {error, "standard output: " + std::generic_category().message(error)};
        }
        done += std::size_t(n);
    }
    return {};
}

} // namespace

WholeFile::Result write(const std::string &out, std::string_view bytes,
                        WholeFile::Existing existing)
{
    if (isStandardOutput(out))
        return writeStandardOutput(bytes);
    return WholeFile::write(out, bytes, existing, true);
}

std::string prepareFolder(const std::string &folder)
{
    const std::string problem = RunFolder::makeFolder(folder);
    // An empty problem means the folder is usable and is passed on unchanged.
    return problem.empty() ? problem : "cannot make the folder: " + problem;
}

std::string seriesOutput(const std::string &folder, const std::string &input,
                         const std::string &extension)
{
    // Only the name counts, so a dot in a folder does not: "frames.d/a.b.kvr" with extension png
    // gives folder/a.b.png.
    std::string name = fs::path(input).filename().string();
    // The last suffix goes; a name that is all suffix (".kvr") keeps it.
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.resize(dot);
    return (fs::path(folder) / (name + "." + extension)).string();
}

std::string suffixOf(const std::string &out)
{
    // "out.d/pic" has no suffix, "pic." gives an empty one, and "PIC.PNG" gives "png".
    const std::string name = fs::path(out).filename().string();
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return {};
    std::string suffix = name.substr(dot + 1);
    for (char &c : suffix) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return suffix;
}

} // namespace FrameOutput
