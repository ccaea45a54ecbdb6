/*
 * Parses kelvra-frame's command line in one pass. The command is checked first, and each later
 * argument starting with "--" is checked against takes() for that command and against names
 * already seen. Its value comes after "=" or from the next argument and is range-checked by
 * numberOption. Every other argument is an operand. After the loop, the operand count is checked
 * for the command's form before inputs and output are filled. Every problem throws UsageError.
 */
#include "tools/frame/FrameToolOptions.h"

#include "relief/ReliefHeight.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace {

// Each starts with "to-", which exportExtension drops.
constexpr std::array<std::string_view, 5> kExports
    = {"to-pgm", "to-png", "to-ply", "to-stl", "to-csv"};

// A number from text, strictly: the whole text, finite, within lo..hi.
float numberOption(const std::string &name, const std::string &text, float lo, float hi)
{
    float value = 0;
    const char *end = text.data() + text.size();
    // from_chars accepts "inf" and "nan", which isfinite then rejects. ptr != end rejects trailing
    // text such as "4mm", and "1e1" is accepted as 10.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value) || value < lo
        || value > hi) {
        char low[32], high[32];
        // The bounds print in their shortest form, so the message reads "from 1 to 50".
        const auto lowEnd = std::to_chars(low, low + sizeof low, lo).ptr;
        const auto highEnd = std::to_chars(high, high + sizeof high, hi).ptr;
        throw UsageError(name + " takes a number from " + std::string(low, lowEnd) + " to "
                         + std::string(high, highEnd) + ", not '" + text + "'");
    }
    return value;
}

// A name listed for no command is false for every one, so unknown and misplaced options get the
// same message.
bool takes(const std::string &command, std::string_view option)
{
    if (option == "--out")
        return isExportCommand(command);
    if (option == "--height-ratio")
        return command == "to-ply" || command == "to-stl";
    if (option == "--scale" || option == "--base")
        return command == "to-stl";
    if (option == "--size")
        return command == "thumbnail";
    if (option == "--histogram")
        return command == "stats";
    return false;
}

} // namespace

bool isExportCommand(const std::string &command)
{
    return std::find(kExports.begin(), kExports.end(), command) != kExports.end();
}

std::string exportExtension(const std::string &command)
{
    return command.substr(3); // "to-png" -> "png"
}

FrameToolOptions parseFrameToolOptions(const std::vector<std::string> &args)
{
    if (args.empty())
        throw UsageError("missing command");
    FrameToolOptions options;
    options.command = args[0];
    // Defaults are set before the loop so that given options override them.
    options.heightRatio = ReliefHeight::kDefaultRatio;
    options.thumbnailSize = kDefaultThumbnailSize;
    const std::string &command = options.command;
    // Checked before any option, so "bogus --out x" reports the unknown command.
    if (!isExportCommand(command) && command != "from-image" && command != "info"
        && command != "thumbnail" && command != "stats")
        throw UsageError("unknown command '" + command + "'");

    std::vector<std::string> operands;
    std::vector<std::string> seen;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // A prefix test: "-" for standard output and other single-dash arguments are operands.
        if (optionsEnded || arg.rfind("--", 0) != 0) {
            operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t equals = arg.find('=');
        // "--out=dir" gives the name "--out"; without "=" the whole argument is the name.
        const std::string name = arg.substr(0, equals);
        if (!takes(command, name))
            throw UsageError(command + " has no option " + name);
        // Duplicates are found by name whatever the form, so "--size 64 --size=32" is refused.
        if (std::find(seen.begin(), seen.end(), name) != seen.end())
            throw UsageError(name + " given twice");
        seen.push_back(name);
        if (name == "--histogram") {
            if (equals != std::string::npos)
                throw UsageError("--histogram takes no value");
            options.histogram = true;
            continue;
        }
        std::string value;
        if (equals != std::string::npos)
            value = arg.substr(equals + 1);
        else if (i + 1 < args.size())
            value = args[++i];
        else
            throw UsageError(name + " needs a value");

        if (name == "--out") {
            // Reached with "--out=" or an empty next argument.
            if (value.empty())
                throw UsageError("--out needs a folder name");
            options.outDir = value;
        } else if (name == "--height-ratio") {
            options.heightRatio
                = numberOption(name, value, ReliefHeight::kMinRatio, ReliefHeight::kMaxRatio);
        } else if (name == "--size") {
            const float size = numberOption(name, value, 1, kMaxThumbnailSize);
            // Range-checked as a float, then required to be whole: "64.5" is refused, while "64"
            // and "1e2" give 64 and 100.
            if (size != std::floor(size))
                throw UsageError("--size takes a whole number of pixels, not '" + value + "'");
            options.thumbnailSize = int(size);
        } else if (name == "--scale") {
            options.stl.scale
                = numberOption(name, value, StlWriter::kMinScale, StlWriter::kMaxScale);
        } else {
            options.stl.base = numberOption(name, value, StlWriter::kMinBase, StlWriter::kMaxBase);
        }
    }
    // Copied after the loop so the STL options get the default or the given ratio either way.
    options.stl.heightRatio = options.heightRatio;

    // Checked before series(), because stats never has --out and takes any number of operands.
    if (command == "stats") {
        if (operands.empty())
            throw UsageError("stats needs at least one frame file");
        options.inputs = operands;
        return options;
    }
    if (options.series()) {
        if (operands.empty())
            throw UsageError(command + " --out needs at least one frame file");
        options.inputs = operands;
        return options;
    }
    // Every non-series form except info takes exactly IN and OUT.
    const std::size_t wanted = command == "info" ? 1 : 2;
    if (operands.size() != wanted) {
        if (command == "info")
            throw UsageError("info takes 1 file name");
        if (command == "from-image" || command == "thumbnail")
            throw UsageError(command + " takes 2 file names");
        throw UsageError(command + " takes IN OUT, or IN... --out DIR");
    }
    options.inputs = {operands[0]};
    if (wanted == 2)
        options.output = operands[1];
    return options;
}
