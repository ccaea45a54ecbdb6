#pragma once

#include "frames/FrameStats.h"

#include <string>
#include <string_view>

// kelvra-frame stats: one CSV line per frame file, after a header line. Fields are separated
// by commas and every line ends with "\n". Numbers are plain decimals with a "." whatever
// the locale.
namespace StatsCsv {

// "file,pixels,min,max,mean,stddev,at_top", then with histogram ",h0,h1,...,h255".
std::string header(bool histogram);

// The line of one file: its name as a field, the pixel count, min and max, the mean and the
// population standard deviation with two decimals, and the count at FrameStats::kTopValue;
// with histogram the 256 counts after them. An empty frame has no min, max, mean or stddev:
// those fields are empty ("f.kvr,0,,,,,0").
std::string row(std::string_view file, const FrameStats &stats, bool histogram);

// text as a CSV field: as it is, or between double quotes, each '"' doubled, when it holds a
// comma, a double quote, a carriage return or a line feed, or begins or ends with a space.
std::string field(std::string_view text);

// value with exactly decimals digits after a ".", rounded to nearest ("12.50", "0.00").
std::string fixed(double value, int decimals);

} // namespace StatsCsv
