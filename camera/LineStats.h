#pragma once

#include "frames/FrameSize.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The health of the camera line: bytes and frames counted as they arrive, turned into rates
// over the time between two samples. A wrong line speed or a lost byte shows first as frames
// of the wrong length. Times are milliseconds on any monotonic clock.
class LineStats
{
public:
    static constexpr std::size_t kCameraFrameBytes = kFramePixels;

    // Starts afresh at nowMs (the port opened).
    void reset(std::int64_t nowMs);
    void addBytes(std::uint64_t count) { m_bytes += count; }
    // A delivered frame of length bytes; any length other than kCameraFrameBytes is counted.
    void addFrame(std::size_t length);

    // Takes the rates since the last sample (or the reset) at nowMs; a sample less than 1 ms
    // after the last keeps the rates it had.
    void sample(std::int64_t nowMs);

    double bytesPerSecond() const { return m_bytesPerSecond; }
    double framesPerSecond() const { return m_framesPerSecond; }
    std::uint64_t framesReceived() const { return m_frames; }
    std::uint64_t oddFrames() const { return m_oddFrames; }

    // The port panel's tooltip: the device path and its description (when known), then
    // "<n> bytes/s, <f> frames/s", "Frames received: <n>",
    // "Frames not 15744 bytes long: <n>", one per line. Rates: bytes whole, frames with one
    // decimal.
    std::string tooltip(const std::string &devicePath, const std::string &description) const;

private:
    std::uint64_t m_bytes = 0;
    std::uint64_t m_frames = 0;
    std::uint64_t m_oddFrames = 0;
    std::uint64_t m_sampledBytes = 0;
    std::uint64_t m_sampledFrames = 0;
    std::int64_t m_sampledAtMs = 0;
    double m_bytesPerSecond = 0;
    double m_framesPerSecond = 0;
};
