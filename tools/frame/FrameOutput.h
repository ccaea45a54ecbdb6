#pragma once

#include "frames/WholeFile.h"

#include <string>
#include <string_view>

// Where kelvra-frame puts what it makes. File names are the bytes the user gave (never
// decoded as text), so a name that is not UTF-8 is written exactly as named.
namespace FrameOutput {

// The output name that stands for standard output.
constexpr std::string_view kStandardOutput = "-";

inline bool isStandardOutput(const std::string &out)
{
    return out == kStandardOutput;
}

// Writes bytes, made whole beforehand, to out: "-" sends them to standard output (checked: a
// full disk or a closed pipe is a failure); any other name is a whole file through WholeFile,
// with existing saying what happens to what is at the name (Replace for the user's outputs,
// WriteIntoRegular for a thumbnail). Outputs reach the disk before they take their name.
WholeFile::Result write(const std::string &out, std::string_view bytes,
                        WholeFile::Existing existing);

// Makes the folder of a series (--out DIR) when it is missing; returns why it cannot be used,
// or an empty text when it can.
std::string prepareFolder(const std::string &folder);

// The output of a series for input in folder: the input's name without its last suffix, then
// "." and extension (live_3.kvr -> folder/live_3.png).
std::string seriesOutput(const std::string &folder, const std::string &input,
                         const std::string &extension);

// The suffix of out's name, without the dot, in lower case ASCII; empty when it has none.
std::string suffixOf(const std::string &out);

} // namespace FrameOutput
