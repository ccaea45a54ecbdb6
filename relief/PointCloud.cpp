/*
 * Turns one display buffer into the relief's point arrays. colourOf picks the grey or colour-map
 * colour of a value, colourTable works it out for all 256 values, and build walks rows then
 * columns, filling positions and colours in drawing order.
 */
#include "relief/PointCloud.h"

namespace PointCloud {

ColourMap::Rgb colourOf(std::uint8_t v, int brightDivisor, bool colourMap)
{
    if (colourMap)
        return ColourMap::forBrightness(v, brightDivisor);
    // Example with divisor 1: v 100 gives grey byte 100 and colour 201; v 200 reads as -56 and
    // draws black.
    const std::uint8_t grey = colourFromGrey(greyByte(v, brightDivisor));
    return {grey, grey, grey};
}

ColourTable colourTable(int brightDivisor, bool colourMap)
{
    ColourTable colours {};
    for (int v = 0; v < 256; ++v)
        colours[std::size_t(v)] = colourOf(static_cast<std::uint8_t>(v), brightDivisor, colourMap);
    return colours;
}

void build(const std::uint8_t *displayBuffer, int heightRatio, int brightDivisor, bool colourMap,
           std::vector<std::int16_t> &xyz, std::vector<std::uint8_t> &rgb)
{
    // Worked out once, so each of the 15744 points costs one table lookup.
    const ColourTable colours = colourTable(brightDivisor, colourMap);

    xyz.resize(std::size_t(kPoints) * 3);
    rgb.resize(std::size_t(kPoints) * 3);
    std::int16_t *p = xyz.data();
    std::uint8_t *col = rgb.data();
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            // Row 0, column 0 reads index 15744; the last point reads index 1.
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
