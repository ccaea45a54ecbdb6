#pragma once

#include "relief/ReliefHeight.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The relief as a printable solid in binary STL, units millimetres.
//
// The top surface runs through the 128 x 123 points of the view: the point at row r, column c
// (the display-buffer byte v at index 15744 - (128 r + c), as PlyWriter and to-png place it)
// sits at x = (c - 64) scale, y = (r - 62) scale, z = base + (v / heightRatio) scale. Each
// of the 127 x 122 grid cells is two triangles. Four vertical walls run from the edge of the
// top surface down to z = 0, two triangles per edge segment (2 x 127 + 2 x 122 segments), and
// a flat base at z = 0 closes the solid as a fan of one triangle per segment around an inner
// point. Every vertex is shared exactly (same float values), so the mesh is watertight: each
// edge belongs to exactly two triangles, once in each direction. Triangles wind
// counter-clockwise seen from outside, and each facet normal is the unit normal of that
// winding, pointing outward.
//
// File layout: an 80-byte header (text, never starting with "solid"), a uint32 triangle
// count, then per triangle 12 floats (normal, vertex 1, 2, 3; x, y, z each) and a uint16 0.
// All numbers little-endian, floats IEEE 754 single.
namespace StlWriter {

struct Options
{
    float heightRatio = ReliefHeight::kDefaultRatio; // height = brightness / this, pixels
    float scale = 0.5f; // millimetres per pixel, kMinScale..kMaxScale
    float base = 2.0f; // thickness under the lowest possible point, mm, kMinBase..kMaxBase
};

constexpr float kMinScale = 0.01f;
constexpr float kMaxScale = 100.0f;
constexpr float kMinBase = 0.1f;
constexpr float kMaxBase = 100.0f;

constexpr std::size_t kCellColumns = 127;
constexpr std::size_t kCellRows = 122;
constexpr std::size_t kEdgeSegments = 2 * kCellColumns + 2 * kCellRows; // 498
constexpr std::size_t kTriangleCount = 2 * kCellColumns * kCellRows // top
    + 2 * kEdgeSegments // walls
    + kEdgeSegments; // base: 32482 in all
constexpr std::size_t kHeaderBytes = 80;
constexpr std::size_t kTriangleBytes = 50;
constexpr std::size_t kFileBytes = kHeaderBytes + 4 + kTriangleCount * kTriangleBytes;

// True when every option lies within its bounds.
bool valid(const Options &options);

// The whole file (kFileBytes bytes). displayBuffer holds at least 15745 bytes; options must
// be valid (std::invalid_argument otherwise).
std::string encode(const std::uint8_t *displayBuffer, const Options &options);

} // namespace StlWriter
