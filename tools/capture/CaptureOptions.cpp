/*
 * Turns the argument list into a CaptureOptions, reading the arguments left to right, and supplies
 * the help text. Each argument is split into an option name and, in the "--name=value" form, an
 * inline value. Two local helpers then take either a value (the inline one, or else the next
 * argument) or a bare flag. Numbers go through parseNumber, which needs the whole text to be an
 * unsigned literal. The first bad argument ends the parse with a one-line error, and a repeated
 * option keeps its last value.
 */
#include "tools/capture/CaptureOptions.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace {

template<typename T> bool parseNumber(std::string_view text, T &value)
{
    // Refuses "-5" and "+5" alike, so a negative count or duration never reaches the range checks.
    if (text.empty() || text.front() == '-' || text.front() == '+')
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A partial read such as "10x", or a value out of T's range, fails here.
    return ec == std::errc() && end == text.data() + text.size();
}

} // namespace

std::optional<CaptureOptions> CaptureOptions::parse(const std::vector<std::string> &args,
                                                    std::string &error)
{
    CaptureOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        // Only arguments starting with "--" are split, at the first '=': "--out=a=b" gives the
        // name "--out" and the value "a=b". "-q=1" stays whole and ends as an unknown argument.
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        // The value of an option: "--opt=value" or the next argument.
        const auto value = [&](std::string &out) {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) {
                error = "option " + name + " needs a value";
                return false;
            }
            // The next argument is taken as it stands, even one that looks like an option: "--out
            // --quiet" sets out to "--quiet".
            out = args[++i];
            return true;
        };
        const auto flag = [&](bool &field) {
            // Any inline value counts, even an empty one, so "--quiet=" is refused.
            if (inlineValue) {
                error = "option " + name + " takes no value";
                return false;
            }
            field = true;
            return true;
        };

        std::string v;
        if (name == "--help" || name == "-h") {
            if (!flag(o.help))
                return std::nullopt;
        } else if (name == "--version") {
            if (!flag(o.version))
                return std::nullopt;
        } else if (name == "--quiet" || name == "-q") {
            if (!flag(o.quiet))
                return std::nullopt;
        } else if (name == "--no-wait") {
            // The throwaway bool only lets flag() refuse "--no-wait=..."; the option itself clears
            // wait.
            bool noWait = false;
            if (!flag(noWait))
                return std::nullopt;
            o.wait = false;
        } else if (name == "--port") {
            if (!value(v))
                return std::nullopt;
            // Reached with "--port=" or with an empty next argument.
            if (v.empty()) {
                error = "--port needs a port name";
                return std::nullopt;
            }
            o.port = v;
        } else if (name == "--out") {
            if (!value(v))
                return std::nullopt;
            if (v.empty()) {
                error = "--out needs a folder";
                return std::nullopt;
            }
            o.out = v;
        } else if (name == "--frames") {
            if (!value(v))
                return std::nullopt;
            std::uint64_t n = 0;
            // Zero is refused here; a number above the uint64 range already fails inside
            // parseNumber.
            if (!parseNumber(v, n) || n == 0) {
                error = "--frames takes a whole number from 1 to "
                    + std::to_string(std::numeric_limits<std::uint64_t>::max()) + ", not \"" + v
                    + "\"";
                return std::nullopt;
            }
            o.frames = n;
        } else if (name == "--seconds") {
            if (!value(v))
                return std::nullopt;
            double s = 0.0;
            // from_chars reads "inf" and "nan", so isfinite keeps them out; "0.5" passes, while
            // "0" and "2073601" fail.
            if (!parseNumber(v, s) || !std::isfinite(s) || s <= 0.0 || s > kMaxSeconds) {
                error = "--seconds takes a number of seconds above 0 and at most "
                    + std::to_string(std::int64_t(kMaxSeconds)) + " (24 days), not \"" + v + "\"";
                return std::nullopt;
            }
            o.seconds = s;
        } else {
            // Quotes the whole argument, inline value included.
            error = "unknown argument \"" + args[i] + "\"";
            return std::nullopt;
        }
    }
    // --help and --version do not end the parse, so a bad argument after them still fails.
    return o;
}

std::string CaptureOptions::usage()
{
    return "Usage: kelvra-capture [--port NAME] [--frames N] [--seconds S] [--out DIR] [--quiet]\n"
           "                      [--no-wait]\n"
           "Records the camera's frames as live_0.kvr, live_1.kvr, ... without a window.\n"
           "\n"
           "  --port NAME   COM1 (default) .. COM4, a device (ttyUSB0, pts/3), a by-id name, a\n"
           "                path (starting with /, ./ or ../), or tcp://HOST:PORT for a line\n"
           "                served over the network (ser2net)\n"
           "  --frames N    stop after N frames\n"
           "  --seconds S   stop after S seconds (at most 2073600, 24 days)\n"
           "  --out DIR     write the frames into DIR (default: the current folder)\n"
           "  --quiet       print only the final line\n"
           "  --no-wait     exit 1 when the device vanishes or the connection drops, instead\n"
           "                of waiting for it\n"
           "  --help        show this help; --version shows the version\n"
           "\n"
           "Ctrl+C, SIGTERM or SIGHUP stop the recording; every file reported is whole.\n"
           "Exit status: 0 frames recorded, 1 failed, 2 usage, 3 no frame recorded (the camera\n"
           "sent nothing, or nothing whole).\n";
}
