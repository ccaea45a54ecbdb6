/*
 * Fills the arrays the batched draw sends to OpenGL: for each point, row by row over kRows x
 * kColumns, three int16 scene coordinates go into xyz and three colour bytes into rgb, so point i
 * starts at index 3 * i in both.
 */
#include "view/PointCloud.h"

#include "view/ColourMap.h"

namespace PointCloud {

void build(const std::uint8_t *displayBuffer, int heightRatio, int brightDivisor, bool colourMap,
           std::vector<std::int16_t> &xyz, std::vector<std::uint8_t> &rgb)
{
    // Sized before the loop because both arrays are written through raw pointers, three entries
    // per point.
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
            if (colourMap) {
                const ColourMap::Rgb colour = ColourMap::forBrightness(v, brightDivisor);
                *col++ = colour.r;
                *col++ = colour.g;
                *col++ = colour.b;
            } else {
                const std::uint8_t grey = colourFromGrey(greyByte(v, brightDivisor));
                *col++ = grey;
                *col++ = grey;
                *col++ = grey;
            }
        }
    }
}

} // namespace PointCloud
