/*
 * Computes the starting client size: always the design width, and whatever height the screen
 * leaves after the frame, within limits.
 */
#include "app/WindowFit.h"

#include <algorithm>

WindowFit::Size WindowFit::clientSize(Size available, Margins frame)
{
    // For example, a 768-high area with kAssumedFrame gives 768-32-4=732.
    const int room = available.height - frame.top - frame.bottom;
    return {kDesignClient.width, std::clamp(room, kSmallestClient.height, kDesignClient.height)};
}

WindowFit::Size WindowFit::clientSizeOnOutput(Size output, Margins frame)
{
    return clientSize({output.width, output.height - kUnknownPanels}, frame);
}
