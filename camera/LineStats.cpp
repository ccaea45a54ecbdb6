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
        text += " (" + description + ")";
    // Whole numbers put together by hand: the C locale's decimal point whatever the user's.
    const auto tenths = static_cast<long long>(std::llround(m_framesPerSecond * 10.0));
    text += "\n" + std::to_string(std::llround(m_bytesPerSecond)) + " bytes/s, "
        + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " frames/s";
    text += "\nFrames received: " + std::to_string(m_frames);
    text += "\nFrames not " + std::to_string(kCameraFrameBytes)
        + " bytes long: " + std::to_string(m_oddFrames);
    return text;
}
