#pragma once

#include <optional>
#include <string>

// Whether a window can be shown at all, checked before the toolkit starts: without a display
// it would abort the process. Reads QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY.
class DisplayCheck
{
public:
    struct Environment
    {
        std::string platform; // QT_QPA_PLATFORM, empty when unset
        std::string display; // DISPLAY
        std::string waylandDisplay; // WAYLAND_DISPLAY
    };

    // The environment of this process.
    static Environment current();

    // What is wrong, in one line, or nothing when a display is there to use. A platform that
    // needs no display (offscreen, minimal, vnc, ...) always passes. A local X display
    // (":N", "unix:N") must have a server listening on its socket; a remote one is trusted.
    static std::optional<std::string> problem(const Environment &environment);
};
