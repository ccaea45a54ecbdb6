#include "frames/RunFolder.h"

#include <cerrno>
#include <utility>

#include <unistd.h>

namespace {

// The first line of a record, without its line end.
std::string firstLine(const std::string &text, std::size_t line)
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
        const std::string program = firstLine(taken.holder, 0);
        const std::string pid = firstLine(taken.holder, 1);
        result.error = EBUSY;
        result.reason = "another " + (program.empty() ? std::string("program") : program)
            + (pid.empty() ? std::string() : " (process " + pid + ")")
            + " writes its numbered files in this folder; one run at a time may";
        return result;
    }
    if (taken.error == ELOOP || taken.error == EINVAL) {
        result.error = taken.error;
        result.reason = "can't lock the folder: " + path + ": " + taken.reason;
        return result;
    }
    if (taken.ok()) {
        const LockFile::Result recorded
            = m_lock.record(m_program + "\n" + std::to_string(::getpid()) + "\n");
        (void)recorded; // the lock holds without its record; others then see no name
    }
    return {}; // locked, or a folder where nothing can be written: the write says why
}

RunFolder::Result RunFolder::prepare(const std::string &stem, const std::string &extension,
                                     std::time_t now)
{
    if (!m_lock.held()) {
        const Result locked = takeLock();
        if (!locked.ok())
            return locked;
    }
    return m_earlier.prepare(stem, extension, now);
}
