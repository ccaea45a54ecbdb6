/*
 * Converts ViewSettings to and from a flat map of text values. Each field is written in exactly
 * the form the reader accepts, and each known key is read back through a strict check. A refused
 * value aborts the read through the local Damaged exception, which turns into a plain default
 * ViewSettings.
 */
#include "app/ViewSettings.h"

#include "camera/NetworkPort.h"

#include <algorithm>
#include <charconv>

namespace {

const std::string kPort = "camera/port";
const std::string kNetworkPort = "camera/networkPort";
const std::string kPointSize = "view/pointSize";
const std::string kHeightRatio = "view/heightRatio";
const std::string kBrightDivisor = "view/brightDivisor";
const std::string kColourMap = "view/colourMap";
const std::string kFlatImage = "view/flatImage";
const std::string kX = "window/x";
const std::string kY = "window/y";

// Thrown inside fromSettingsValues for a value it refuses.
struct Damaged
{
};

std::int32_t number(const std::string &text, std::int32_t lo, std::int32_t hi)
{
    std::int32_t value = 0;
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Plain decimal only: no '+', no leading zeros, nothing after the digits.
    const std::size_t digitsFrom = text.starts_with('-') ? 1 : 0;
    // This rejects "07" and "-05" but keeps "0" and "-0". from_chars itself refuses a leading '+',
    // and a number too large for int32 sets ec.
    const bool leadingZero = text.size() > digitsFrom + 1 && text[digitsFrom] == '0';
    // The bounds are inclusive: for 1..10, "10" is taken and "11" throws.
    if (text.empty() || ec != std::errc() || ptr != end || leadingZero || value < lo || value > hi)
        throw Damaged {};
    return value;
}

bool boolean(const std::string &text)
{
    // Only the exact lowercase words are accepted, so "True" or "1" throw.
    if (text != "true" && text != "false")
        throw Damaged {};
    return text == "true";
}

template<typename T, typename Read>
void take(const SettingsValues &values, const std::string &key, T &field, Read read)
{
    const auto found = values.find(key);
    // A missing key leaves the default in place. read may throw Damaged, which unwinds out to
    // fromSettingsValues.
    if (found != values.end())
        field = read(found->second);
}

} // namespace

SettingsValues toSettingsValues(const ViewSettings &settings)
{
    SettingsValues values {
        {kPort, settings.port},
        {kPointSize, std::to_string(settings.pointSize)},
        {kHeightRatio, std::to_string(settings.heightRatio)},
        {kBrightDivisor, std::to_string(settings.brightDivisor)},
        {kColourMap, settings.colourMap ? "true" : "false"},
        {kFlatImage, settings.flatImage ? "true" : "false"},
    };
    // An empty network port is left out, and the reader then keeps its empty default, so writing
    // and reading back give the same settings.
    if (!settings.networkPort.empty())
        values[kNetworkPort] = settings.networkPort;
    if (settings.position) {
        values[kX] = std::to_string(settings.position->x);
        values[kY] = std::to_string(settings.position->y);
    }
    return values;
}

ViewSettings fromSettingsValues(const SettingsValues &values)
{
    ViewSettings settings;
    try {
        take(values, kPort, settings.port, [](const std::string &text) {
            const bool control = std::any_of(text.begin(), text.end(), [](char c) {
                // Bytes below 0x20 and DEL are refused. Bytes from 0x80 up pass, so non-ASCII
                // UTF-8 names are kept.
                return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
            });
            if (text.empty() || text.size() > ViewSettings::kMaxPortName || control)
                throw Damaged {};
            return text;
        });
        take(values, kNetworkPort, settings.networkPort, [](const std::string &text) {
            const std::optional<NetworkPort> port = NetworkPort::parse(text);
            // The text must be the parsed port's own name, so a form that parses but is spelled
            // differently is refused.
            if (!port || port->name() != text)
                throw Damaged {};
            return text;
        });
        take(values, kPointSize, settings.pointSize,
             [](const std::string &text) { return number(text, 1, 10); });
        take(values, kHeightRatio, settings.heightRatio,
             [](const std::string &text) { return number(text, 1, 50); });
        take(values, kBrightDivisor, settings.brightDivisor,
             [](const std::string &text) { return number(text, 1, 5); });
        take(values, kColourMap, settings.colourMap, boolean);
        take(values, kFlatImage, settings.flatImage, boolean);
        const bool hasX = values.contains(kX);
        // A coordinate on its own counts as damage, just as a value out of range does.
        if (hasX != values.contains(kY))
            throw Damaged {};
        if (hasX) {
            constexpr std::int32_t kMax = ViewSettings::kMaxCoordinate;
            settings.position = ViewSettings::Position {number(values.at(kX), -kMax, kMax),
                                                        number(values.at(kY), -kMax, kMax)};
        }
    } catch (const Damaged &) {
        // Fields read before the bad one are dropped too: the whole store falls back to defaults.
        return ViewSettings {};
    }
    return settings;
}
