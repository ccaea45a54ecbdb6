#pragma once

#include <cstdint>

// The false-colour map of the relief: viridis, a perceptually uniform map from dark blue
// through green to yellow that also reads well in grey and to colour-blind eyes.
namespace ColourMap {

constexpr int kEntries = 256;

struct Rgb
{
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const Rgb &) const = default;
};

// Entry index of the map, 0 (darkest) .. 255 (brightest); an index outside is clamped.
Rgb entry(int index);

// The colour of a brightness v (0..255): the entry v / brightDivisor (integer division,
// brightDivisor >= 1), clamped to 255. The bytes go to GL as unsigned bytes (value / 255).
Rgb forBrightness(std::uint8_t v, int brightDivisor);

} // namespace ColourMap
