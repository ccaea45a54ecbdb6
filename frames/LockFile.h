#pragma once

#include <string>

// An exclusive lock on a small file that names its holder: two programs that take the same
// lock file never both hold it. The lock is flock(2) on the open file, so it ends with the
// process however the process ends; a file left by a process that was killed is simply taken
// over. The file is opened without following a symbolic link and must be a regular file.
// release() removes the file, and acquire() makes sure the file it locked is still the one
// at the path, so a file removed by a holder that was just ending is never shared.
class LockFile
{
public:
    // The outcome of acquire() and record(). error is an errno value (0 when none) and reason
    // says it in words. heldByOther: another process holds the lock (EWOULDBLOCK); holder is
    // then what that process recorded in the file.
    struct Result
    {
        int error = 0;
        std::string reason;
        bool heldByOther = false;
        std::string holder;

        bool ok() const { return error == 0; }
    };

    LockFile() = default;
    ~LockFile() { release(); }
    LockFile(const LockFile &) = delete;
    LockFile &operator=(const LockFile &) = delete;

    // Takes the lock at path without waiting, creating the file (mode 0644) when missing. On
    // success, previous (when given) receives what the file held: the record of the last
    // holder that did not release it (killed), or nothing.
    Result acquire(const std::string &path, std::string *previous = nullptr);
    bool held() const { return m_fd >= 0; }
    // Replaces what the file holds (the holder's record, for others to read). Needs the lock.
    Result record(const std::string &contents);
    // Removes the file and ends the lock. Safe to call when not held.
    void release() noexcept;

private:
    std::string m_path;
    int m_fd = -1;
};
