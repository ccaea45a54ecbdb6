/*
 * Writes the display buffer as comma-separated decimal rows, each value formatted by std::to_chars
 * into a four-byte scratch array and followed by a comma or, after the last column, a newline.
 */
#include "frames/CsvWriter.h"

#include "relief/PointCloud.h"

#include <charconv>

namespace CsvWriter {

std::string encode(const std::uint8_t *displayBuffer)
{
    // Reserving the worst case keeps every append from reallocating.
    constexpr std::size_t kMostBytes = PointCloud::kPoints * 4; // "255," or "255\n"
    std::string out;
    out.reserve(kMostBytes);
    char digits[4];
    for (int y = 0; y < PointCloud::kRows; ++y) {
        // With 123 rows, y 0 reads view row 122 and y 122 reads row 0.
        const int row = PointCloud::kRows - 1 - y; // the picture's top row is the view's last
        for (int c = 0; c < PointCloud::kColumns; ++c) {
            const auto end = std::to_chars(digits, digits + sizeof digits,
                                           unsigned(displayBuffer[PointCloud::bufferIndex(row, c)]))
                                 .ptr;
            out.append(digits, end);
            out.push_back(c + 1 < PointCloud::kColumns ? ',' : '\n');
        }
    }
    return out;
}

} // namespace CsvWriter
