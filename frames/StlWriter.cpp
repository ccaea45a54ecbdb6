#include "frames/StlWriter.h"

#include "frames/LittleEndian.h"
#include "relief/PointCloud.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace StlWriter {

namespace {

using Vec = std::array<float, 3>;

constexpr std::string_view kHeaderText = "Kelvra 23 relief, binary STL, millimetres";

// The unit normal of triangle a b c wound counter-clockwise; computed in double so that
// nearly flat facets keep a clean direction.
Vec normalOf(const Vec &a, const Vec &b, const Vec &c)
{
    const double ux = double(b[0]) - a[0], uy = double(b[1]) - a[1], uz = double(b[2]) - a[2];
    const double vx = double(c[0]) - a[0], vy = double(c[1]) - a[1], vz = double(c[2]) - a[2];
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    return {float(nx / length), float(ny / length), float(nz / length)};
}

void appendTriangle(std::string &out, const Vec &a, const Vec &b, const Vec &c)
{
    for (const Vec &v : {normalOf(a, b, c), a, b, c}) {
        for (float f : v)
            LittleEndian::appendFloat(out, f);
    }
    LittleEndian::appendU16(out, 0);
}

} // namespace

bool valid(const Options &options)
{
    // Written as "within" tests so that NaN is refused.
    return ReliefHeight::validRatio(options.heightRatio) && options.scale >= kMinScale
        && options.scale <= kMaxScale && options.base >= kMinBase && options.base <= kMaxBase;
}

std::string encode(const std::uint8_t *displayBuffer, const Options &options)
{
    if (!valid(options))
        throw std::invalid_argument("STL options out of range");
    constexpr int kColumns = PointCloud::kColumns;
    constexpr int kRows = PointCloud::kRows;

    // Each vertex is computed once, so triangles that share it carry the same floats.
    std::vector<Vec> top(std::size_t(kColumns) * kRows);
    auto topAt = [&](int r, int c) -> Vec & { return top[std::size_t(r) * kColumns + c]; };
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            const std::uint8_t v = displayBuffer[PointCloud::bufferIndex(r, c)];
            topAt(r, c) = {float(PointCloud::sceneX(c)) * options.scale,
                           float(PointCloud::sceneY(r)) * options.scale,
                           options.base + ReliefHeight::of(v, options.heightRatio) * options.scale};
        }
    }

    std::string out(kHeaderText);
    out.resize(kHeaderBytes, ' ');
    out.reserve(kFileBytes);
    LittleEndian::appendU32(out, std::uint32_t(kTriangleCount));

    // Top: x grows with c, y with r; a b d and a d e are counter-clockwise seen from above.
    for (int r = 0; r + 1 < kRows; ++r) {
        for (int c = 0; c + 1 < kColumns; ++c) {
            const Vec &a = topAt(r, c), &b = topAt(r, c + 1);
            const Vec &d = topAt(r + 1, c + 1), &e = topAt(r + 1, c);
            appendTriangle(out, a, b, d);
            appendTriangle(out, a, d, e);
        }
    }

    // The rim of the top surface, walked counter-clockwise seen from above: along row 0,
    // up column 127, back along row 122, down column 0. Outside lies to the right.
    std::vector<Vec> rim;
    rim.reserve(kEdgeSegments);
    for (int c = 0; c < kColumns - 1; ++c)
        rim.push_back(topAt(0, c));
    for (int r = 0; r < kRows - 1; ++r)
        rim.push_back(topAt(r, kColumns - 1));
    for (int c = kColumns - 1; c > 0; --c)
        rim.push_back(topAt(kRows - 1, c));
    for (int r = kRows - 1; r > 0; --r)
        rim.push_back(topAt(r, 0));

    auto onFloor = [](const Vec &p) { return Vec {p[0], p[1], 0.0f}; };
    // Walls: the quad under segment p -> q, counter-clockwise seen from outside.
    for (std::size_t i = 0; i < rim.size(); ++i) {
        const Vec &p = rim[i];
        const Vec &q = rim[(i + 1) % rim.size()];
        appendTriangle(out, onFloor(p), onFloor(q), q);
        appendTriangle(out, onFloor(p), q, p);
    }
    // Base: a fan around the middle of the rectangle, clockwise seen from above, so
    // counter-clockwise from below. The middle lies strictly inside, so no facet is flat.
    const Vec middle {(float(PointCloud::sceneX(0)) + float(PointCloud::sceneX(kColumns - 1))) / 2
                          * options.scale,
                      (float(PointCloud::sceneY(0)) + float(PointCloud::sceneY(kRows - 1))) / 2
                          * options.scale,
                      0.0f};
    for (std::size_t i = 0; i < rim.size(); ++i)
        appendTriangle(out, middle, onFloor(rim[(i + 1) % rim.size()]), onFloor(rim[i]));
    return out;
}

} // namespace StlWriter
