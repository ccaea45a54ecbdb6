#pragma once

#include <cstdint>
#include <string>

// The frame as a matrix of brightness values, exactly the pixels of the to-pgm picture in the
// same order: 123 lines, top picture row first, each of 128 decimal values 0..255 (no
// leading zeros) separated by commas, every line ended by "\n". Line y, value x is the
// display-buffer byte at index 128 (y + 1) - x, which the view draws at row 122 - y,
// column x.
namespace CsvWriter {

// displayBuffer holds at least 15745 bytes; index 0 is never read.
std::string encode(const std::uint8_t *displayBuffer);

} // namespace CsvWriter
