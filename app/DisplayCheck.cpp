#include "app/DisplayCheck.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

std::string variable(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

// Connects to the X server of a local display ":N" or "unix:N" (an optional ".screen" after
// N). Returns nothing when it listens, else what is wrong; a remote display is not probed.
std::optional<std::string> probeLocalX(const std::string &display)
{
    std::string_view rest = display;
    if (rest.starts_with("unix:"))
        rest.remove_prefix(5);
    else if (rest.starts_with(":"))
        rest.remove_prefix(1);
    else
        return std::nullopt; // host:N or a launchd path: left to the toolkit
    const std::string number(rest.substr(0, rest.find('.')));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;

    const std::string path = "/tmp/.X11-unix/X" + number;
    // Both the abstract socket Linux X servers listen on, and the file in /tmp.
    for (const bool abstract : {true, false}) {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const std::size_t offset = abstract ? 1 : 0;
        std::memcpy(address.sun_path + offset, path.data(), path.size());
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return std::nullopt;
        const bool listening
            = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0;
        ::close(fd);
        if (listening)
            return std::nullopt;
    }
    return "no X server answers on display " + display;
}

} // namespace

DisplayCheck::Environment DisplayCheck::current()
{
    return {variable("QT_QPA_PLATFORM"), variable("DISPLAY"), variable("WAYLAND_DISPLAY")};
}

std::optional<std::string> DisplayCheck::problem(const Environment &environment)
{
    const std::string_view platform = environment.platform;
    const bool wantsX = platform.empty() || platform.starts_with("xcb");
    const bool wantsWayland = platform.empty() || platform.starts_with("wayland");
    if (!wantsX && !wantsWayland)
        return std::nullopt; // offscreen, minimal, vnc, eglfs, ...: no desktop needed

    if (wantsWayland && !environment.waylandDisplay.empty())
        return std::nullopt;
    if (wantsX && !environment.display.empty())
        return probeLocalX(environment.display);
    if (platform.empty())
        return std::string("no display found (DISPLAY and WAYLAND_DISPLAY are not set)");
    return "no display found for the platform " + environment.platform + " ("
        + (wantsX ? "DISPLAY" : "WAYLAND_DISPLAY") + " is not set)";
}
