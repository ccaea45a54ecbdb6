/*
 * Builds a PLY file of the relief: a text header naming the height ratio and the vertex count,
 * then one 15-byte vertex per pixel in row-major order.
 */
#include "frames/PlyWriter.h"

#include "frames/LittleEndian.h"
#include "relief/PointCloud.h"
#include "relief/ReliefHeight.h"

#include <charconv>
#include <stdexcept>

namespace PlyWriter {

std::string header(float heightRatio)
{
    // The shortest text that reads back as the same float, independent of the locale.
    char ratio[32];
    // to_chars without a precision writes the shortest round-tripping form, so 2.5f becomes "2.5".
    const auto end = std::to_chars(ratio, ratio + sizeof ratio, heightRatio).ptr;
    return "ply\n"
           "format binary_little_endian 1.0\n"
           "comment Kelvra 23 relief: x = column - 64, y = row - 62, z = brightness / "
        + std::string(ratio, end)
        + ", colour = brightness\n"
          "element vertex "
        + std::to_string(kVertexCount)
        + "\n"
          "property float x\n"
          "property float y\n"
          "property float z\n"
          "property uchar red\n"
          "property uchar green\n"
          "property uchar blue\n"
          "end_header\n";
}

std::string encode(const std::uint8_t *displayBuffer, float heightRatio)
{
    // Checked before any bytes are built, so an out-of-range ratio yields no partial file.
    if (!ReliefHeight::validRatio(heightRatio))
        throw std::invalid_argument("height ratio out of range");
    std::string out = header(heightRatio);
    // Reserved once for the header plus 15744 × 15 = 236160 vertex bytes, so the appends below do
    // not reallocate.
    out.reserve(out.size() + kVertexCount * kVertexBytes);
    for (int r = 0; r < PointCloud::kRows; ++r) {
        for (int c = 0; c < PointCloud::kColumns; ++c) {
            const std::uint8_t v = displayBuffer[PointCloud::bufferIndex(r, c)];
            LittleEndian::appendFloat(out, float(PointCloud::sceneX(c)));
            LittleEndian::appendFloat(out, float(PointCloud::sceneY(r)));
            LittleEndian::appendFloat(out, ReliefHeight::of(v, heightRatio));
            // The same byte three times gives red = green = blue = v.
            out.append(3, static_cast<char>(v));
        }
    }
    return out;
}

} // namespace PlyWriter
