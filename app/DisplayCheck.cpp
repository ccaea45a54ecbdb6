#include "app/DisplayCheck.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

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

// The platforms a QT_QPA_PLATFORM value lists, in order ("wayland;xcb").
std::vector<std::string> entries(std::string_view platform)
{
    std::vector<std::string> result;
    while (!platform.empty()) {
        const std::size_t end = std::min(platform.find(';'), platform.size());
        if (end > 0)
            result.emplace_back(platform.substr(0, end));
        platform.remove_prefix(std::min(end + 1, platform.size()));
    }
    return result;
}

bool isWayland(std::string_view entry)
{
    return entry.starts_with("wayland");
}

bool isX(std::string_view entry)
{
    return entry.starts_with("xcb");
}

// Whether the display the platform needs is there. An empty platform is the toolkit's own
// choice: Wayland or X11, whichever is there.
std::optional<std::string> displayProblem(const std::string &platform,
                                          const DisplayCheck::Environment &environment)
{
    const std::vector<std::string> listed = entries(platform);
    bool wantsX = listed.empty();
    bool wantsWayland = listed.empty();
    for (const std::string &entry : listed) {
        if (!isX(entry) && !isWayland(entry))
            return std::nullopt; // offscreen, minimal, vnc, eglfs, ...: no desktop needed
        wantsX = wantsX || isX(entry);
        wantsWayland = wantsWayland || isWayland(entry);
    }

    if (wantsWayland && !environment.waylandDisplay.empty())
        return std::nullopt;
    if (wantsX && !environment.display.empty())
        return probeLocalX(environment.display);
    if (platform.empty())
        return std::string("no display found (DISPLAY and WAYLAND_DISPLAY are not set)");
    return "no display found for the platform " + platform + " ("
        + (wantsX ? "DISPLAY" : "WAYLAND_DISPLAY") + " is not set)";
}

constexpr const char *kInstallWayland
    = "install the package qt6-wayland (sudo apt install qt6-wayland), then start it again";

} // namespace

DisplayCheck::Environment DisplayCheck::current()
{
    return {variable("QT_QPA_PLATFORM"), variable("DISPLAY"), variable("WAYLAND_DISPLAY"),
            variable("XDG_SESSION_TYPE")};
}

DisplayCheck::Verdict DisplayCheck::check(const Environment &environment)
{
    Verdict verdict;
    std::string platform = environment.platform;
    if (!environment.waylandPlugin) {
        if (platform.empty()) {
            // The toolkit would try Wayland first, warn that it is missing, then use X11, or
            // abort when there is none.
            const bool waylandSession
                = !environment.waylandDisplay.empty() || environment.sessionType == "wayland";
            if (waylandSession && !environment.display.empty()) {
                platform = "xcb";
            } else if (!environment.waylandDisplay.empty()) {
                verdict.problem = std::string("this Wayland session has no X11 display (DISPLAY "
                                              "is not set), and Qt's Wayland platform plugin is "
                                              "not installed: ")
                    + kInstallWayland;
                return verdict;
            }
        } else {
            std::string kept;
            bool dropped = false;
            for (const std::string &entry : entries(platform)) {
                if (isWayland(entry)) {
                    dropped = true;
                } else {
                    kept += (kept.empty() ? "" : ";") + entry;
                }
            }
            if (dropped && kept.empty()) {
                const std::string asked = "QT_QPA_PLATFORM=" + platform
                    + " asks for Qt's Wayland platform plugin, which is not installed";
                if (environment.display.empty()) {
                    verdict.problem = asked + ": " + kInstallWayland;
                    return verdict;
                }
                kept = "xcb";
                verdict.note = asked + " (package qt6-wayland); the window uses X11 on display "
                    + environment.display;
            }
            if (dropped)
                platform = kept;
        }
    }
    if (platform != environment.platform)
        verdict.platform = platform;
    if (std::optional<std::string> problem = displayProblem(platform, environment)) {
        verdict.problem
            = *problem + "; run it on a desktop, or without one under Xvfb: xvfb-run -a kelvra23";
        verdict.note.reset();
    }
    return verdict;
}
