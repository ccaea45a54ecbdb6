#pragma once

#include "frames/LockFile.h"

#include <filesystem>
#include <stdexcept>
#include <string>

// The symbolic link "<folder>/COMn" -> device that makes a port name open the simulator.
//
// A link the simulator did not make is never replaced unless asked to (replace): the user's
// own "COM1 -> /dev/ttyUSB0" stays. With replace, the user's link is put aside under a hidden
// name and put back when the simulator ends. Two simulators never share a name: each holds a
// lock on "<folder>/.COMn.kelvra-camsim.lock" (flock, so it ends with the process however it
// ends), and the lock file records the pid and the link target of the simulator that holds
// it, so that a link left behind by a simulator that was killed is recognised and taken over.
// The lock file is never followed when it is a symbolic link, and a simulator that ends
// cleanly removes it with its link.
class PortLink
{
public:
    // Why a link could not be made; the message names the link, its target and a way out.
    class Refused : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    // Creates the folder if needed and the link. Throws Refused when the name is taken (see
    // above), std::filesystem::filesystem_error on other failures.
    PortLink(const std::filesystem::path &folder, const std::string &comName,
             const std::filesystem::path &device, bool replace = false);
    ~PortLink();
    PortLink(const PortLink &) = delete;
    PortLink &operator=(const PortLink &) = delete;

    const std::filesystem::path &path() const { return m_link; }
    // Removes the link if it still points at the device, and puts back the user's link that
    // replace set aside. Safe to call more than once.
    void remove() noexcept;

    // The hidden name under which a replaced link waits to be put back.
    static std::filesystem::path savedPath(const std::filesystem::path &folder,
                                           const std::string &comName);

private:
    void takeLock(const std::string &comName);
    std::string freePortHint(const std::string &comName) const;

    std::filesystem::path m_folder;
    std::filesystem::path m_link;
    std::filesystem::path m_device;
    std::filesystem::path m_saved; // non-empty while a user's link waits to be put back
    std::string m_lastTarget; // what the simulator that held the lock before us linked to
    LockFile m_lock;
};
