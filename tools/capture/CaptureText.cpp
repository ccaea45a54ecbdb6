/*
 * Formats the two lines kelvra-capture prints: a running status line and the final summary, both
 * counting the frames that are not kFramePixels bytes.
 */
#include "tools/capture/CaptureText.h"

#include "frames/FrameSize.h"

#include <cmath>
#include <cstdio>

namespace CaptureText {

std::string statusLine(std::uint64_t frames, double framesPerSecond, double bytesPerSecond,
                       std::uint64_t oddFrames, std::int64_t elapsedMs)
{
    // Whole seconds, truncated: 3725000 ms shows as 1:02:05, and the hours keep counting past 99.
    const std::int64_t s = elapsedMs / 1000;
    char text[200];
    // The rate is floored first, so 99.7 bytes/s prints 99 instead of %.0f rounding it to 100.
    std::snprintf(text, sizeof text,
                  "%llu frames, %.1f frames/s, %.0f bytes/s, %llu not %d bytes, %lld:%02lld:%02lld",
                  static_cast<unsigned long long>(frames), framesPerSecond,
                  std::floor(bytesPerSecond), static_cast<unsigned long long>(oddFrames),
                  kFramePixels, static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    return text;
}

std::string summaryLine(std::uint64_t frames, const std::string &folder, std::uint64_t oddFrames)
{
    return std::to_string(frames) + (frames == 1 ? " frame" : " frames") + " recorded in " + folder
        + " (" + std::to_string(oddFrames) + " not " + std::to_string(kFramePixels) + " bytes)";
}

} // namespace CaptureText
