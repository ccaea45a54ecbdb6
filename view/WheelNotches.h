#pragma once

#include <cstdint>

// Turns a mouse wheel's angle deltas into whole notches. A notch is 120 (eighths of a
// degree, 15 degrees); a fine-grained wheel or a touchpad sends smaller deltas, which add up
// here until they make whole notches. Positive is away from the user.
class WheelNotches
{
public:
    static constexpr int kNotch = 120;

    // Adds one delta (in eighths of a degree) and returns the whole notches it completes:
    // positive forward, negative back, 0 while the sum stays within one notch. What is left
    // over keeps its sign and counts towards the next notch in the same direction.
    int add(int angleDelta);

    // Drops a part-notch, so that an unfinished turn does not count towards a later one.
    void reset() { m_pending = 0; }

private:
    std::int64_t m_pending = 0; // less than one notch either way between calls
};
