#include "relief/PointCloud.h"

#include "relief/ColourMap.h"

#include <array>

namespace PointCloud {

void build(const std::uint8_t *displayBuffer, int heightRatio, int brightDivisor, bool colourMap,
           std::vector<std::int16_t> &xyz, std::vector<std::uint8_t> &rgb)
{
    // The colour of each of the 256 brightness values, worked out once per build.
    std::array<ColourMap::Rgb, 256> colours {};
    for (int v = 0; v < 256; ++v) {
        const auto b = static_cast<std::uint8_t>(v);
        if (colourMap) {
            colours[std::size_t(v)] = ColourMap::forBrightness(b, brightDivisor);
        } else {
            const std::uint8_t grey = colourFromGrey(greyByte(b, brightDivisor));
            colours[std::size_t(v)] = {grey, grey, grey};
        }
    }

    xyz.resize(std::size_t(kPoints) * 3);
    rgb.resize(std::size_t(kPoints) * 3);
    std::int16_t *p = xyz.data();
    std::uint8_t *col = rgb.data();
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            const std::uint8_t v = displayBuffer[bufferIndex(r, c)];
            *p++ = static_cast<std::int16_t>(sceneX(c));
            *p++ = static_cast<std::int16_t>(sceneY(r));
            *p++ = static_cast<std::int16_t>(height(v, heightRatio));
            const ColourMap::Rgb colour = colours[v];
            *col++ = colour.r;
            *col++ = colour.g;
            *col++ = colour.b;
        }
    }
}

} // namespace PointCloud
