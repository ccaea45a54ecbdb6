#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The command line of kelvra-capture.
struct CaptureOptions
{
    static constexpr double kMaxSeconds = 24.0 * 24 * 3600; // 24 days: within a timer's range

    // What the viewer's port list offers: "COM1".."COM4", a device name ("ttyUSB0",
    // "pts/3"), a by-id name, a path, or a network port "tcp://HOST:PORT".
    std::string port = "COM1";
    std::optional<std::uint64_t> frames; // stop after this many frames written (>= 1)
    std::optional<double> seconds; // stop after this many seconds (> 0, at most kMaxSeconds)
    std::string out = "."; // the folder the live_n.kvr files go to
    bool quiet = false; // only the final line
    bool wait = true; // wait for a vanished device or a dropped connection; false: exit 1
    bool help = false;
    bool version = false;

    // Parses the arguments after the program name. Options take their value as the next
    // argument or after "=". On a bad command line returns nothing and sets error to a
    // one-line message (without the program name).
    static std::optional<CaptureOptions> parse(const std::vector<std::string> &args,
                                               std::string &error);
    static std::string usage();
};
