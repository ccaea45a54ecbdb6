#pragma once

#include <cstdint>

// The height of a point in the exported relief models (PLY, STL): brightness / heightRatio,
// a float division, in units of one pixel across. The viewer's slider uses the same range
// with whole numbers; exports take any ratio in it.
namespace ReliefHeight {

constexpr float kMinRatio = 1.0f;
constexpr float kMaxRatio = 50.0f;
// Brightness 0..255 gives heights 0..63.75: half the frame's width at full brightness, so
// the relief reads clearly without turning into spikes.
constexpr float kDefaultRatio = 4.0f;

constexpr bool validRatio(float ratio)
{
    return ratio >= kMinRatio && ratio <= kMaxRatio; // false for NaN
}

// Height of brightness v in pixel units; ratio within kMinRatio..kMaxRatio.
constexpr float of(std::uint8_t v, float ratio)
{
    return float(v) / ratio;
}

} // namespace ReliefHeight
