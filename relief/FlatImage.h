#pragma once

#include "relief/PointCloud.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The flat image: the frame as a picture of 128 x 123 square pixels, the relief seen from the
// front without height. Pixel (x, y) counts x from the left (0..127) and y from the top
// (0..122), as the to-png picture and the to-csv table do; it shows the display-buffer byte
// the relief draws at row 122 - y, column x. Each pixel has the colour the relief gives that
// value (grey through the signed-byte grey level, or the colour map, both divided by the
// brightness divisor), except pixels past the frame's end, which are black.
namespace FlatImage {

constexpr int kWidth = PointCloud::kColumns; // 128
constexpr int kHeight = PointCloud::kRows; // 123

struct Pixel
{
    int x = 0;
    int y = 0;
    bool operator==(const Pixel &) const = default;
};

// Display-buffer index of pixel (x, y): 128 (y + 1) - x, from 15744 (top left) down to 1
// (bottom right).
constexpr std::size_t displayIndex(int x, int y)
{
    return std::size_t(PointCloud::bufferIndex(kHeight - 1 - y, x));
}

// Where the picture lies in a view of width x height device pixels (both >= 1): every pixel a
// square of scale x scale device pixels, the largest whole scale at which the picture fits
// (so all squares are the same size), centred; in a view smaller than the picture, a scale
// below 1 that fits it. left and top are the picture's top-left corner in device pixels from
// the view's top-left corner.
struct Layout
{
    double scale = 0; // device pixels per picture pixel; 0: no view yet, nothing shown
    double left = 0;
    double top = 0;

    double width() const { return scale * kWidth; }
    double height() const { return scale * kHeight; }
    bool operator==(const Layout &) const = default;
};
Layout layout(int width, int height);

// The picture's pixel under the view position (vx, vy) in device pixels (a point, not a
// pixel's centre), or none off the picture. The picture covers [left, left + width) across
// and [top, top + height) down.
std::optional<Pixel> pixelAt(const Layout &layout, double vx, double vy);

// The picture's pixels as RGB bytes, top row first, 3 x 128 bytes a row: pixel (x, y) is
// colours[displayBuffer[displayIndex(x, y)]] when that index is below frameLength (a byte of
// the frame), black otherwise. colours is the relief's (PointCloud::colourTable) for the
// brightness divisor and colour map in use. displayBuffer holds at least 15745 bytes.
void build(const std::uint8_t *displayBuffer, std::size_t frameLength,
           const PointCloud::ColourTable &colours, std::vector<std::uint8_t> &rgb);

// The line over the view for the pixel under the pointer: "x 64  y 61  value 201", or
// "x 0  y 0  beyond the frame" for a pixel past the frame's end.
std::string valueLine(const Pixel &pixel, const std::uint8_t *displayBuffer,
                      std::size_t frameLength);

} // namespace FlatImage
