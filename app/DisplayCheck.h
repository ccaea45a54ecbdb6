#pragma once

#include <optional>
#include <string>

// Whether a window can be shown at all, and on which of Qt's platforms, checked before the
// toolkit starts: without a display, or on a Wayland session without Qt's Wayland plugin, it
// would abort the process. Reads QT_QPA_PLATFORM, DISPLAY, WAYLAND_DISPLAY and
// XDG_SESSION_TYPE; whether the plugin is installed is the caller's to find out.
class DisplayCheck
{
public:
    struct Environment
    {
        std::string platform; // QT_QPA_PLATFORM, empty when unset
        std::string display; // DISPLAY
        std::string waylandDisplay; // WAYLAND_DISPLAY
        std::string sessionType; // XDG_SESSION_TYPE
        bool waylandPlugin = true; // Qt's Wayland platform plugin is installed
    };

    // What start-up does: stop with one line, or go on, on the platform named here.
    struct Verdict
    {
        // Why no window can be shown and what to do about it, in one line: exit then.
        std::optional<std::string> problem;
        // The platform to start the toolkit with; empty: the toolkit's own choice.
        std::string platform;
        // One line for standard error when an explicit QT_QPA_PLATFORM is not followed.
        std::optional<std::string> note;
    };

    // The environment of this process; waylandPlugin is left true.
    static Environment current();

    // The verdict for an environment:
    //  - A platform that needs no display (offscreen, minimal, vnc, ...) always passes.
    //  - A local X display (":N", "unix:N") must have a server listening on its socket; a
    //    remote one is trusted.
    //  - Without the Wayland plugin, a Wayland session uses X11 when DISPLAY is set (quietly:
    //    the toolkit would otherwise warn at every start) and is a problem naming the package
    //    to install when it is not. Wayland entries of QT_QPA_PLATFORM are dropped; when
    //    nothing else is left, X11 is used with a note, or the same problem is given.
    static Verdict check(const Environment &environment);
};
