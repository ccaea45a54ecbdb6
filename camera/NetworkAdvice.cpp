/*
 * Builds the English texts shown when a network camera port can't be reached, isn't a valid name,
 * or stays silent. connectError picks one text per Failure and fills in the host and port, the
 * timeout in seconds and, for a server that turned the connection away, what it said. serverSays
 * makes raw bytes fit to quote, and badName quotes through it. Every text is put together by join
 * from string views, so numbers are turned into strings first.
 */
#include "camera/NetworkAdvice.h"

#include <cctype>
#include <initializer_list>

namespace NetworkAdvice {

namespace {

// The parts one after the other. (GCC 12 at -O3 takes "literal" + std::string for an
// overlapping copy, -Wrestrict, which stops the Release build.)
std::string join(std::initializer_list<std::string_view> parts)
{
    std::string text;
    for (const std::string_view part : parts)
        text.append(part);
    return text;
}

// serverSays stops reading once its text has reached this length.
constexpr std::size_t kMaxServerText = 120;
constexpr std::string_view kExampleAddress = "192.168.1.20";

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// What to do when the server closed the connection at once, from what it said.
std::string turnedAwayRemedy(std::string_view said)
{
    // These are plain substring tests checked in order: "pen fail" matches both "Open failed" and
    // "open failed".
    if (contains(said, "in use"))
        return "another program is connected to the camera there; close it, then try again.";
    if (contains(said, "pen fail") || contains(said, "not found"))
        return "is the camera plugged in there, and does ser2net's configuration name its "
               "device?";
    return "does its configuration serve the camera's line on this port?";
}

std::string example(const NetworkPort &port)
{
    // This keeps the user's port number and puts the example address in place of the host.
    NetworkPort other;
    other.host = kExampleAddress;
    other.port = port.port;
    return other.name();
}

} // namespace

std::string connectError(const NetworkPort &port, Failure failure, int seconds,
                         std::string_view detail)
{
    const std::string where = port.hostPort();
    // For example, 5 gives "5 s".
    const std::string timeout = join({std::to_string(seconds), " s"});
    switch (failure) {
    case Failure::Refused:
        return join({"Nothing answers on ", where,
                     ": is ser2net running there, and does its configuration serve this port?"});
    case Failure::UnknownHost:
        return join({"No host named ", port.host,
                     " is known here: check the name, or give the machine's address instead, "
                     "for example ",
                     example(port), "."});
    case Failure::TimedOut:
        return join({"No answer from ", where, " within ", timeout,
                     ": is that machine on and reachable from here, and does its firewall let "
                     "the port through?"});
    case Failure::LookupTimedOut:
        return join({"Looking up the host ", port.host, " took longer than ", timeout,
                     ": is this machine's network up? The machine's address works as well, for "
                     "example ",
                     example(port), "."});
    case Failure::TurnedAway:
        return join({"The server on ", where, " closed the connection at once",
                     detail.empty() ? "" : ", saying \"", detail, detail.empty() ? "" : "\"", ": ",
                     turnedAwayRemedy(detail)});
    case Failure::Other:
        // Other, like any value outside the enum, falls through to the general text below.
        break;
    }
    return join({"Can't connect to ", where, ": ", detail, "."});
}

std::string badName(std::string_view text)
{
    return join({"\"", serverSays(text),
                 "\" is not a network port: give HOST:PORT, for example camera-pi.local:3001, "
                 "with a port number from 1 to 65535."});
}

std::string serverSays(std::string_view bytes)
{
    std::string text;
    bool space = false;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        // Printable ASCII other than a space is kept; a run of spaces, control bytes or bytes
        // above 0x7E becomes one space.
        if (u >= 0x20 && u < 0x7F && c != ' ') {
            // A space is only put between two kept runs, so "  a\r\nb " gives "a b".
            if (space && !text.empty())
                text += ' ';
            space = false;
            text += c;
        } else {
            space = true;
        }
        if (text.size() >= kMaxServerText)
            break;
    }
    return text;
}

std::string silentNotice(std::string_view name)
{
    return join({"No data from ", name,
                 ". Is the camera switched on and plugged into the machine that serves this "
                 "port, and does ser2net's configuration name its device, at 115200 8N1?"});
}

} // namespace NetworkAdvice
