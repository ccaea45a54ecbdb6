#include "view/WheelNotches.h"

int WheelNotches::add(int angleDelta)
{
    m_pending += angleDelta;
    // Division truncates towards zero, so the rest keeps the sign of the turn.
    const std::int64_t notches = m_pending / kNotch;
    m_pending -= notches * kNotch;
    return static_cast<int>(notches);
}
