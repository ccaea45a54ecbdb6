#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Where a movie stands and how fast it goes: the frame shown, paused or playing, and the speed
// as a number of doublings of the movie's own pace, from a quarter to four times.
struct MoviePosition
{
    static constexpr int kSlowest = -2; // a quarter of the pace
    static constexpr int kFastest = 2; // four times the pace

    std::int32_t shown = 0; // the number of the frame on screen
    bool paused = false;
    int doublings = 0; // kSlowest ... kFastest; 0 is the movie's own pace

    // Twice or half the speed; false, and no change, at the bound.
    bool faster();
    bool slower();

    // The pause after each frame at this speed, in microseconds: pauseUs at 0 doublings,
    // halved for each doubling, doubled for each halving.
    std::int64_t pauseUs(std::int64_t ownPauseUs) const;

    // The speed as a short text in UTF-8: "¼×", "½×", "1×", "2×", "4×".
    std::string speedText() const;

    // The line that tells where the movie is, in UTF-8, for example
    // "live_12.kvr · 13 / 240 · paused · 2×": the file shown (its name, without the folder),
    // the frame's place counting from 1 and the series' length, "paused" while paused, the
    // speed, and " · n missing" when the series' folder lacks n of its files.
    std::string line(std::string_view fileName, std::int64_t length, std::int64_t missing) const;
};
