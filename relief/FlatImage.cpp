/*
 * Places the frame's flat picture in a view and reads it back: layout picks the scale and offset,
 * pixelAt inverts that mapping to find the pixel under a view position, build fills RGB bytes
 * through a precomputed colour table, and valueLine describes one pixel. pixelAt expects a Layout
 * made by layout, and build and valueLine both go through displayIndex, so what the pointer names
 * is what is drawn.
 */
#include "relief/FlatImage.h"

#include <algorithm>
#include <cmath>

namespace FlatImage {

Layout layout(int width, int height)
{
    if (width < 1 || height < 1)
        return {};
    // Example: a view of 300 x 250 gives fit min(2.34, 2.03) = 2.03, so scale 2, left (300 - 256)
    // / 2 = 22, top (250 - 246) / 2 = 2.
    const double fit = std::min(double(width) / kWidth, double(height) / kHeight);
    if (fit < 1.0) {
        // Too small for whole squares: the picture shrunk to fit, centred.
        return {fit, (width - fit * kWidth) / 2, (height - fit * kHeight) / 2};
    }
    const int scale = int(fit);
    // Whole device pixels, so that every square has the same size and edge.
    return {double(scale), double((width - scale * kWidth) / 2),
            double((height - scale * kHeight) / 2)};
}

std::optional<Pixel> pixelAt(const Layout &layout, double vx, double vy)
{
    if (layout.scale <= 0)
        return std::nullopt;
    const double across = (vx - layout.left) / layout.scale;
    const double down = (vy - layout.top) / layout.scale;
    // Written as a negation so that a NaN coordinate fails every comparison and lands here.
    if (!(across >= 0 && across < kWidth && down >= 0 && down < kHeight))
        return std::nullopt; // also NaN
    return Pixel {std::min(int(across), kWidth - 1), std::min(int(down), kHeight - 1)};
}

void build(const std::uint8_t *displayBuffer, std::size_t frameLength,
           const PointCloud::ColourTable &colours, std::vector<std::uint8_t> &rgb)
{
    rgb.resize(std::size_t(kWidth) * kHeight * 3);
    std::uint8_t *out = rgb.data();
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::size_t index = displayIndex(x, y);
            // Bytes past frameLength belong to no frame and stay black rather than showing stale
            // data.
            const ColourMap::Rgb colour
                = index < frameLength ? colours[displayBuffer[index]] : ColourMap::Rgb {};
            *out++ = colour.r;
            *out++ = colour.g;
            *out++ = colour.b;
        }
    }
}

std::string valueLine(const Pixel &pixel, const std::uint8_t *displayBuffer,
                      std::size_t frameLength)
{
    std::string line = "x " + std::to_string(pixel.x) + "  y " + std::to_string(pixel.y) + "  ";
    const std::size_t index = displayIndex(pixel.x, pixel.y);
    // A null buffer is reported like a pixel past the frame's end.
    if (index < frameLength && displayBuffer)
        line += "value " + std::to_string(unsigned(displayBuffer[index]));
    else
        line += "beyond the frame";
    return line;
}

} // namespace FlatImage
