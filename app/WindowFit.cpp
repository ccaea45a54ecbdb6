#include "app/WindowFit.h"

#include <algorithm>

WindowFit::Size WindowFit::clientSize(Size available, Margins frame)
{
    const int room = available.height - frame.top - frame.bottom;
    const int lowest = kDesignClient.height - (kDesignViewHeight - kMinViewHeight);
    return {kDesignClient.width, std::clamp(room, lowest, kDesignClient.height)};
}
