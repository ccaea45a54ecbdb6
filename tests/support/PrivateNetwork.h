#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

// A network of the test's own: the process, and every program it starts, moves into a new
// network namespace that has only the loopback device. Nothing sent from there can leave the
// machine, so a test may look up a host name that does not exist (the resolver's query fails
// at once instead of going out), and the ports it listens on meet no other test's.
namespace PrivateNetwork {

namespace detail {

inline bool writeFile(const char *path, const std::string &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

} // namespace detail

// Enters the private network; call it first thing in main, before any thread starts (a user
// namespace, which a user without root needs for it, requires that). Root makes the network
// namespace alone; anyone else makes it inside a user namespace that maps the user's own ids
// to themselves, so the tests see the same user. Returns an empty text, or why the process
// stays on the machine's network.
inline std::string enter()
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    // To go back to when the new network cannot be made usable (possible for root only).
    const int machine = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    const auto back = [machine](std::string why) {
        if (machine >= 0) {
            ::setns(machine, CLONE_NEWNET);
            ::close(machine);
        }
        return why;
    };
    if (::unshare(CLONE_NEWNET) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
            return back(std::string("can't make a network namespace: ") + std::strerror(errno));
        if (!detail::writeFile("/proc/self/setgroups", "deny")
            || !detail::writeFile("/proc/self/uid_map",
                                  std::to_string(uid) + " " + std::to_string(uid) + " 1")
            || !detail::writeFile("/proc/self/gid_map",
                                  std::to_string(gid) + " " + std::to_string(gid) + " 1"))
            return back(std::string("can't map the user into its namespace: ")
                        + std::strerror(errno));
    }
    // The new namespace's loopback device starts down. Once up it has 127.0.0.1 only, and
    // programs that look up addresses of the families the machine has configured (getaddrinfo
    // with AI_ADDRCONFIG, as ser2net does even for "127.0.0.1") count that one as none: a
    // second loopback address, 127.0.0.2, makes IPv4 count.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    ifreq alias {};
    std::strncpy(alias.ifr_name, "lo:1", IFNAMSIZ - 1);
    auto *address = reinterpret_cast<sockaddr_in *>(&alias.ifr_addr);
    address->sin_family = AF_INET;
    address->sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1);
    const bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0
        && ((request.ifr_flags |= IFF_UP), ::ioctl(fd, SIOCSIFFLAGS, &request) == 0)
        && ::ioctl(fd, SIOCSIFADDR, &alias) == 0;
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (!up)
        return back(std::string("can't set up loopback: ") + std::strerror(error));
    if (machine >= 0)
        ::close(machine);
    return std::string();
}

} // namespace PrivateNetwork
