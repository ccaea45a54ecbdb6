#include "camera/LineStats.h"

#include <cmath>

void LineStats::reset(std::int64_t nowMs)
{
    *this = LineStats();
    m_sampledAtMs = nowMs;
}

void LineStats::addFrame(std::size_t length)
{
    ++m_frames;
    if (length != kCameraFrameBytes)
        ++m_oddFrames;
}

void LineStats::sample(std::int64_t nowMs)
{
    const std::int64_t elapsedMs = nowMs - m_sampledAtMs;
    if (elapsedMs < 1)
        return;
    const double seconds = double(elapsedMs) / 1000.0;
    m_bytesPerSecond = double(m_bytes - m_sampledBytes) / seconds;
    m_framesPerSecond = double(m_frames - m_sampledFrames) / seconds;
    m_sampledBytes = m_bytes;
    m_sampledFrames = m_frames;
    m_sampledAtMs = nowMs;
}

std::string LineStats::tooltip(const std::string &devicePath, const std::string &description) const
{
    std::string text = devicePath;
    if (!description.empty())
        text.append(" (").append(description).append(")");
    // Whole numbers put together by hand: the C locale's decimal point whatever the user's.
    const auto tenths = static_cast<long long>(std::llround(m_framesPerSecond * 10.0));
    // Appended piece by piece: GCC 12 at -O3 takes "literal" + std::string for an overlapping
    // copy (-Wrestrict), which stops the Release build.
    text.append("\n").append(std::to_string(std::llround(m_bytesPerSecond))).append(" bytes/s, ");
    text.append(std::to_string(tenths / 10)).append(".").append(std::to_string(tenths % 10));
    text.append(" frames/s\nFrames received: ").append(std::to_string(m_frames));
    text.append("\nFrames not ").append(std::to_string(kCameraFrameBytes)).append(" bytes long: ");
    text.append(std::to_string(m_oddFrames));
    return text;
}
