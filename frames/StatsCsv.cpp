/*
 * Formats frame statistics as CSV text. header() and row() build whole lines, field() quotes a
 * name when CSV needs it, and fixed() prints decimals with to_chars, which ignores the locale.
 */
#include "frames/StatsCsv.h"

#include <charconv>

namespace StatsCsv {

namespace {

void appendNumber(std::string &out, std::uint64_t value)
{
    // Twenty-four chars hold the 20 digits of the largest uint64.
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

} // namespace

std::string header(bool histogram)
{
    std::string out = "file,pixels,min,max,mean,stddev,at_top";
    if (histogram) {
        for (int v = 0; v < FrameStats::kValues; ++v) {
            out += ",h";
            appendNumber(out, std::uint64_t(v));
        }
    }
    out += '\n';
    return out;
}

std::string row(std::string_view file, const FrameStats &stats, bool histogram)
{
    std::string out = field(file);
    out += ',';
    appendNumber(out, stats.pixels());
    out += ',';
    if (!stats.empty()) {
        appendNumber(out, stats.min());
        out += ',';
        appendNumber(out, stats.max());
        out += ',';
        out += fixed(stats.mean(), 2);
        out += ',';
        out += fixed(stats.stddev(), 2);
        out += ',';
    } else {
        // Four commas leave min, max, mean and stddev empty, giving "f.kvr,0,,,,,0" for an empty
        // frame.
        out += ",,,,";
    }
    appendNumber(out, stats.atTop());
    if (histogram) {
        for (const std::uint32_t count : stats.histogram()) {
            out += ',';
            appendNumber(out, count);
        }
    }
    out += '\n';
    return out;
}

std::string field(std::string_view text)
{
    const bool quoted = text.find_first_of(",\"\r\n") != std::string_view::npos
        || (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quoted)
        return std::string(text);
    std::string out = "\"";
    for (const char c : text) {
        // Each quote is written twice, so a"b becomes "a""b".
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string fixed(double value, int decimals)
{
    char text[400]; // room for any double in fixed form
    // Fixed format with a set precision rounds to nearest: 12.499 with 2 decimals gives "12.50".
    const auto result
        = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return std::string(text, result.ptr);
}

} // namespace StatsCsv
