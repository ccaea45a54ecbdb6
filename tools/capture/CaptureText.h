#pragma once

#include <cstdint>
#include <string>

// The texts kelvra-capture prints about its run.
namespace CaptureText {

// The status line: "<n> frames, <f> frames/s, <b> bytes/s, <m> not 15744 bytes, h:mm:ss".
// Frames per second with one decimal, bytes per second whole; elapsedMs >= 0 is shown in
// whole seconds.
std::string statusLine(std::uint64_t frames, double framesPerSecond, double bytesPerSecond,
                       std::uint64_t oddFrames, std::int64_t elapsedMs);

// The final line: "<n> frames recorded in <folder> (<m> not 15744 bytes)", "1 frame" for one.
std::string summaryLine(std::uint64_t frames, const std::string &folder, std::uint64_t oddFrames);

} // namespace CaptureText
