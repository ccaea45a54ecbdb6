#pragma once

#include "frames/FrameSize.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The relief as a coloured point cloud in PLY (binary_little_endian 1.0), as MeshLab,
// CloudCompare, Blender and Open3D read it.
//
// One vertex per point of the view, 15744 in all, in the view's drawing order: rows r from 0
// to 122, within each row columns c from 0 to 127. Vertex k = 128 r + c takes the
// display-buffer byte v at index 15744 - k (so index 0 is never read), the byte the view
// draws at that point and the pixel to-png puts at column c, picture row 122 - r.
//
// Each vertex is 15 bytes: float x, y, z (IEEE 754 single, little-endian), then uchar red,
// green, blue. x = c - 64 (-64..63), y = r - 62 (-62..60), z = v / heightRatio, all in
// units of one pixel across. The colour is the true grey, red = green = blue = v (not the
// view's signed-byte grey levels).
namespace PlyWriter {

constexpr std::size_t kVertexCount = kFramePixels;
constexpr std::size_t kVertexBytes = 3 * 4 + 3;

// The header, ending with "end_header\n". heightRatio appears in a comment line.
std::string header(float heightRatio);

// The whole file: header() and kVertexCount vertices. displayBuffer holds at least 15745
// bytes; heightRatio lies in ReliefHeight::kMinRatio..kMaxRatio (std::invalid_argument
// otherwise).
std::string encode(const std::uint8_t *displayBuffer, float heightRatio);

} // namespace PlyWriter
