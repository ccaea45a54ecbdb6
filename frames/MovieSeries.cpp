/*
 * Reads a series from the chosen file's name and counts which of its frame files a folder holds.
 * parseMovieSeries() splits the path into a prefix ending in "live_" and the last frame number.
 * scanMovieFolder() lists the prefix's folder once and matches each entry against the name part
 * and the range 0..lastFrame. next() and previous() step through the loop.
 */
#include "frames/MovieSeries.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

namespace {

constexpr std::string_view kMarker = "live_";

bool isDigit(char ch)
{
    return ch >= '0' && ch <= '9';
}

// The number k of "<k>.kvr" written without leading zeros, if it is one and at most last.
std::optional<std::int32_t> frameNumber(std::string_view rest, std::int32_t last)
{
    constexpr std::string_view kSuffix = ".kvr";
    // Requires at least one character before ".kvr", so a rest of just ".kvr" gives no number.
    if (rest.size() <= kSuffix.size() || rest.substr(rest.size() - kSuffix.size()) != kSuffix)
        return std::nullopt;
    const std::string_view digits = rest.substr(0, rest.size() - kSuffix.size());
    // Ten digits keep the value below 2^34, so the int64 sum cannot overflow; a leading zero is
    // refused except in "0" itself, since frameName() never writes one.
    if (digits.size() > 10 || (digits.size() > 1 && digits[0] == '0'))
        return std::nullopt;
    std::int64_t value = 0;
    for (char ch : digits) {
        if (!isDigit(ch))
            return std::nullopt;
        value = value * 10 + (ch - '0');
    }
    if (value > last)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

} // namespace

std::string MovieSeries::frameName(std::int32_t k) const
{
    return prefix + std::to_string(k) + ".kvr";
}

std::int32_t MovieSeries::next(std::int32_t k) const
{
    // k equal to lastFrame wraps to 0 without computing lastFrame + 1, which could exceed
    // INT32_MAX.
    return (k < 0 || k >= lastFrame) ? 0 : k + 1;
}

std::int32_t MovieSeries::previous(std::int32_t k) const
{
    return (k <= 0 || k > lastFrame) ? lastFrame : k - 1;
}

std::optional<MovieFolderScan> scanMovieFolder(const MovieSeries &series)
{
    namespace fs = std::filesystem;
    const std::size_t slash = series.prefix.rfind('/');
    // "run/live_" gives folder "run", "/live_" gives "/", and a bare "live_" gives the working
    // folder.
    const std::string folder = slash == std::string::npos ? std::string(".")
        : slash == 0                                      ? std::string("/")
                                                          : series.prefix.substr(0, slash);
    const std::string_view name
        = std::string_view(series.prefix).substr(slash == std::string::npos ? 0 : slash + 1);

    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error)
        return std::nullopt;
    std::vector<std::int32_t> numbers;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        const std::string_view full = it->path().native();
        // Without a '/', rfind gives npos, and npos + 1 wraps to 0, which keeps the whole path.
        const std::string_view entry = full.substr(full.rfind('/') + 1);
        if (entry.size() > name.size() && entry.substr(0, name.size()) == name)
            if (const auto k = frameNumber(entry.substr(name.size()), series.lastFrame))
                numbers.push_back(*k);
    }
    if (error)
        return std::nullopt;

    // A folder holds each name once, so the numbers are distinct.
    std::sort(numbers.begin(), numbers.end());
    MovieFolderScan scan;
    scan.present = std::int64_t(numbers.size());
    scan.firstMissing = scan.present;
    // The numbers are distinct and not negative, so numbers[i] >= i and the first index where they
    // differ is the first gap: {0, 1, 3} gives firstMissing 2, and {0, 1, 2} gives 3.
    for (std::size_t i = 0; i < numbers.size(); ++i)
        if (numbers[i] != std::int32_t(i)) {
            scan.firstMissing = std::int64_t(i);
            break;
        }
    return scan;
}

std::optional<MovieSeries> parseMovieSeries(std::string_view chosenPath)
{
    const std::size_t slash = chosenPath.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view name = chosenPath.substr(nameStart);

    const std::size_t marker = name.find(kMarker);
    if (marker == std::string_view::npos)
        return std::nullopt;

    std::size_t pos = marker + kMarker.size();
    if (pos >= name.size() || !isDigit(name[pos]))
        return std::nullopt;

    // Accumulate in 64 bits and stop as soon as the value leaves the 32-bit range, so any
    // number of digits is safe.
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    std::int64_t value = 0;
    for (; pos < name.size() && isDigit(name[pos]); ++pos) {
        value = value * 10 + (name[pos] - '0');
        if (value > kMax)
            return std::nullopt;
    }

    MovieSeries series;
    // The prefix keeps the folder as the path spells it, plus the name up to and including
    // "live_".
    series.prefix = std::string(chosenPath.substr(0, nameStart + marker + kMarker.size()));
    series.lastFrame = static_cast<std::int32_t>(value);
    return series;
}
