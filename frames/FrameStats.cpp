#include "frames/FrameStats.h"

#include <algorithm>
#include <cmath>

FrameStats::FrameStats(std::span<const std::uint8_t> frame)
    : m_pixels(frame.size())
{
    for (const std::uint8_t v : frame)
        ++m_histogram[v];
    if (m_pixels == 0)
        return;
    // Sums over the 256 bins rather than the pixels: exact integers, a quarter of the work.
    for (int v = 0; v < kValues; ++v) {
        const std::uint64_t count = m_histogram[std::size_t(v)];
        m_sum += count * std::uint64_t(v);
        m_sumOfSquares += count * std::uint64_t(v) * std::uint64_t(v);
    }
    const auto first = std::find_if(m_histogram.begin(), m_histogram.end(),
                                    [](std::uint32_t count) { return count != 0; });
    const auto last = std::find_if(m_histogram.rbegin(), m_histogram.rend(),
                                   [](std::uint32_t count) { return count != 0; });
    m_min = std::uint8_t(first - m_histogram.begin());
    m_max = std::uint8_t(kValues - 1 - (last - m_histogram.rbegin()));
    m_tallest = *std::max_element(m_histogram.begin(), m_histogram.end());
}

double FrameStats::mean() const
{
    return m_pixels == 0 ? 0.0 : double(m_sum) / double(m_pixels);
}

double FrameStats::stddev() const
{
    if (m_pixels == 0)
        return 0.0;
    // n^2 times the variance, n * sum(v^2) - sum(v)^2, is a whole number and exact here: at
    // most 16384 * 16384 * 255^2, far below 2^64. Only the last division and root round.
    const std::uint64_t n = m_pixels;
    const std::uint64_t scaled = n * m_sumOfSquares - m_sum * m_sum;
    return std::sqrt(double(scaled)) / double(n);
}

double FrameStats::atTopPercent() const
{
    return m_pixels == 0 ? 0.0 : 100.0 * double(atTop()) / double(m_pixels);
}
