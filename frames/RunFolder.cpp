#include "frames/RunFolder.h"

#include "frames/WholeFile.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include <unistd.h>

namespace {

// Line number line (from 0) of a record, without its line end.
std::string lineOf(const std::string &text, std::size_t line)
{
    std::size_t begin = 0;
    for (std::size_t i = 0; i < line && begin != std::string::npos; ++i) {
        begin = text.find('\n', begin);
        if (begin != std::string::npos)
            ++begin;
    }
    if (begin == std::string::npos || begin >= text.size())
        return {};
    return text.substr(begin, text.find('\n', begin) - begin);
}

} // namespace

RunFolder::RunFolder(std::string folder, std::string program)
    : m_folder(std::move(folder))
    , m_program(std::move(program))
    , m_earlier(m_folder)
{
}

RunFolder::Result RunFolder::takeLock()
{
    const std::string path = m_folder + "/" + kLockName;
    const LockFile::Result taken = m_lock.acquire(path);
    Result result;
    if (taken.heldByOther) {
        // Record: the program's name, then its process number.
        const std::string program = lineOf(taken.holder, 0);
        const std::string pid = lineOf(taken.holder, 1);
        result.error = EBUSY;
        result.reason = "another " + (program.empty() ? std::string("program") : program)
            + (pid.empty() ? std::string() : " (process " + pid + ")")
            + " writes its numbered files in this folder; one run at a time may";
        return result;
    }
    // A folder that cannot take the file (read-only, gone) cannot take the run's files either:
    // the write says why. Anything else in the lock file's place refuses the run.
    const bool unwritable = taken.error == EACCES || taken.error == EPERM || taken.error == EROFS
        || taken.error == ENOENT;
    if (!taken.ok() && !unwritable) {
        result.error = taken.error;
        result.reason = "can't lock the folder: " + path + ": " + taken.reason;
        return result;
    }
    // The lock holds without its record too; others are then told of "another program".
    if (taken.ok())
        m_lock.record(m_program + "\n" + std::to_string(::getpid()) + "\n");
    return {};
}

std::string RunFolder::makeFolder(const std::string &folder)
{
    namespace fs = std::filesystem;
    std::error_code made;
    fs::create_directories(folder, made);
    if (!made && !fs::is_directory(folder, made))
        made = std::make_error_code(std::errc::not_a_directory);
    if (!made)
        return {};
    // A link to nothing stands in the folder's way, but "File exists" would not say so.
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(folder, ec)) && !fs::exists(fs::status(folder, ec)))
        return "it is a symbolic link to nothing (" + fs::read_symlink(folder, ec).string() + ")";
    return made.message();
}

RunFolder::Result RunFolder::prepare(const std::string &stem, const std::string &extension,
                                     std::time_t now)
{
    if (!m_lock.held()) {
        const Result locked = takeLock();
        if (!locked.ok())
            return locked;
        // The folder is this run's now: what killed writers left behind goes (a writer that
        // still runs keeps its temporary files).
        if (m_lock.held())
            WholeFile::removeLeftovers(m_folder);
    }
    return m_earlier.prepare(stem, extension, now);
}
