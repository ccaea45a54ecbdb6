#pragma once

#include <cstdint>

// What a picture of the relief is drawn with, apart from the frame itself: the turn, the
// distance, the sizes and the grey or colour rule. The window fills it from its shared state
// for each paint; the renderer reads nothing else.
struct ReliefParams
{
    float rotX = 0.0f; // degrees about X
    float rotY = 0.0f; // degrees about Y
    float zoom = -20.0f; // extra Z translation of the point cloud, scene units
    float axisLength = 20.0f; // half length of each axis line, scene units (truncated)

    std::int32_t pointSize = 1; // GL point size in pixels, >= 1
    std::int32_t heightRatio = 50; // brightness / heightRatio = height, >= 1
    std::int32_t brightDivisor = 1; // brightness / brightDivisor = grey level, >= 1
    bool colourMap = false; // the false-colour map instead of grey
};
