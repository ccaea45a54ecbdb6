/*
 * Steps a movie's speed between a quarter and four times its pace, and turns that speed into the
 * pause between frames and the text of the status line.
 */
#include "frames/MoviePosition.h"

bool MoviePosition::faster()
{
    if (doublings >= kFastest)
        return false;
    ++doublings;
    return true;
}

bool MoviePosition::slower()
{
    if (doublings <= kSlowest)
        return false;
    --doublings;
    return true;
}

std::int64_t MoviePosition::pauseUs(std::int64_t ownPauseUs) const
{
    // Shifts by the doubling count: an own pause of 40000 µs gives 10000 at 2 doublings and 160000
    // at -2.
    return doublings >= 0 ? ownPauseUs >> doublings : ownPauseUs << -doublings;
}

std::string MoviePosition::speedText() const
{
    switch (doublings) {
    case -2:
        return "\u00BC\u00D7";
    case -1:
        return "\u00BD\u00D7";
    default:
        return std::to_string(doublings >= 0 ? 1 << doublings : 0) + "\u00D7";
    }
}

std::string MoviePosition::line(std::string_view fileName, std::int64_t length,
                                std::int64_t missing) const
{
    constexpr std::string_view kDot = " \u00B7 ";
    std::string text(fileName);
    text += kDot;
    // Widened before adding one, so frame number INT32_MAX does not overflow.
    text += std::to_string(std::int64_t(shown) + 1) + " / " + std::to_string(length);
    if (paused) {
        text += kDot;
        text += "paused";
    }
    text += kDot;
    text += speedText();
    if (missing > 0) {
        text += kDot;
        text += std::to_string(missing) + " missing";
    }
    return text;
}
