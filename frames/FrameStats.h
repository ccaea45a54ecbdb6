#pragma once

#include "frames/FrameSize.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// The statistics of one frame's pixel values, worked out once for everything that shows them
// (the histogram box over the view, kelvra-frame stats and info): the 256-bin histogram, the
// smallest and largest value, the mean, the population standard deviation and how many pixels
// sit at the highest value the camera can send.
//
// Every byte of the frame is one pixel value, 0..255. A frame holds 0 to kFrameBufferSize
// bytes; the empty frame has no pixels, an all-zero histogram, and min, max, mean, stddev,
// atTop and atTopPercent all 0 (callers show them as absent: see empty()).
class FrameStats
{
public:
    static constexpr int kValues = 256;
    // The brightest value a camera frame can hold: 0xFF ends a frame on the line.
    static constexpr std::uint8_t kTopValue = 0xFE;

    using Histogram = std::array<std::uint32_t, kValues>;

    // The empty frame.
    FrameStats() = default;
    // The statistics of frame's bytes; frame.size() is 0..kFrameBufferSize.
    explicit FrameStats(std::span<const std::uint8_t> frame);

    // The number of pixels: the frame's length.
    std::size_t pixels() const { return m_pixels; }
    bool empty() const { return m_pixels == 0; }

    // histogram()[v] is the number of pixels of value v; the counts add up to pixels().
    const Histogram &histogram() const { return m_histogram; }
    // The largest count of any value (0 for the empty frame): the tallest bar.
    std::uint32_t tallestBin() const { return m_tallest; }

    std::uint8_t min() const { return m_min; }
    std::uint8_t max() const { return m_max; }
    // The arithmetic mean of the values.
    double mean() const;
    // The population standard deviation: the square root of the mean of (v - mean)^2,
    // dividing by pixels(), not pixels() - 1.
    double stddev() const;

    // The pixels of value kTopValue, as a count and as a percentage of pixels() (0..100).
    std::uint32_t atTop() const { return m_histogram[kTopValue]; }
    double atTopPercent() const;

    bool operator==(const FrameStats &) const = default;

private:
    Histogram m_histogram {};
    std::size_t m_pixels = 0;
    std::uint64_t m_sum = 0; // of the values
    std::uint64_t m_sumOfSquares = 0; // of the values squared
    std::uint32_t m_tallest = 0;
    std::uint8_t m_min = 0;
    std::uint8_t m_max = 0;
};
