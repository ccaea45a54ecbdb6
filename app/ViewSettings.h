#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

// What the viewer keeps between runs, and the rules for reading it back. The defaults are
// exactly the start a first run has; auto-rotation and Capture Live Stream are not kept, so
// they always start off.
struct ViewSettings
{
    struct Position
    {
        std::int32_t x = 0;
        std::int32_t y = 0;
        bool operator==(const Position &) const = default;
    };

    static constexpr std::int32_t kMaxCoordinate = 100000; // |x| and |y| in desktop pixels
    static constexpr std::size_t kMaxPortName = 255; // bytes

    std::string port = "COM1"; // the port picked in the list
    std::int32_t pointSize = 1; // Point Size, 1..10
    std::int32_t heightRatio = 50; // Height Ratio, 1..50
    std::int32_t brightDivisor = 1; // Darkess, 1..5
    bool colourMap = false; // the false-colour map (key C)
    std::optional<Position> position; // the window frame's top-left; none: centred
    bool flatImage = false; // the flat image shown instead of the relief (key V)
    std::string networkPort; // the network port picked last ("tcp://HOST:PORT"); empty: none

    bool operator==(const ViewSettings &) const = default;
};

// Stored settings as key -> text, the keys grouped as "group/name".
using SettingsValues = std::map<std::string, std::string>;

// The stored form of settings: every field, integers in plain decimal, booleans as "true" or
// "false"; the position's "window/x" and "window/y" only when it is set, and
// "camera/networkPort" only when there is one.
SettingsValues toSettingsValues(const ViewSettings &settings);

// The settings stored values give. A missing key keeps its default. A value unlike what
// toSettingsValues writes (not a plain decimal within its range, not "true" or "false", a port
// name empty, longer than kMaxPortName or holding a control character, a network port that is
// not "tcp://HOST:PORT" in its canonical form, only one of x and y)
// makes the whole store count as damaged: the result is then all defaults. Keys it does not
// know are ignored.
ViewSettings fromSettingsValues(const SettingsValues &values);
