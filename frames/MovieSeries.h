#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A recorded series of live files played as a loop: frames 0 to lastFrame, named
// <prefix><k>.kvr with k in decimal without leading zeros.
struct MovieSeries
{
    std::string prefix; // folder as the chosen path spells it, then the name up to "live_"
    std::int32_t lastFrame = 0; // 0 or more

    // The file name of frame k: prefix + k + ".kvr".
    std::string frameName(std::int32_t k) const;

    // The frame after k in the loop 0, 1, ..., lastFrame, 0, ...: k + 1, or 0 after lastFrame
    // (and for any k outside 0..lastFrame). Never overflows.
    std::int32_t next(std::int32_t k) const;
    // The frame before k in the same loop: k - 1, or lastFrame before 0 (and for any k outside
    // 0..lastFrame).
    std::int32_t previous(std::int32_t k) const;
    // How many frames the loop has: lastFrame + 1 (up to 2^31, hence 64 bits).
    std::int64_t length() const { return std::int64_t(lastFrame) + 1; }
};

// What one look at a series' folder found: how many of the files 0..lastFrame are there, and
// the first number that is not (length() when none is missing).
struct MovieFolderScan
{
    std::int64_t present = 0;
    std::int64_t firstMissing = 0;

    std::int64_t missing(const MovieSeries &series) const { return series.length() - present; }
};

// Lists the series' folder once (the part of prefix up to its last '/', or the working folder)
// and counts the entries named exactly <name part of prefix><k>.kvr, k in decimal without
// leading zeros and 0 <= k <= lastFrame; whether an entry is a readable file is not checked.
// No file is opened or stat'ed, so a folder of 100,000 files takes a fraction of a second.
// Returns nothing when the folder cannot be listed.
std::optional<MovieFolderScan> scanMovieFolder(const MovieSeries &series);

// The series of the file the user chose. The number is the run of decimal digits right after
// the first "live_" (matched with case) in the file's own name, the last '/'-separated
// component; folder names play no part. Returns nothing when the name has no "live_", no
// digit after it, or a number above INT32_MAX. "run1_live_12.kvr" gives prefix "run1_live_"
// and lastFrame 12; "live_03.kvr" gives 3.
std::optional<MovieSeries> parseMovieSeries(std::string_view chosenPath);
