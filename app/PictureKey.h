#pragma once

#include "app/CurrentFrame.h"
#include "app/ViewState.h"

#include <cstdint>

// What a picture of the view depends on: two paints with equal keys draw the same picture,
// so a refresh whose key equals the last paint's can be skipped. The flat image does not turn,
// zoom or rise, so its key leaves the angles, the zoom, the point size and the height ratio
// out: auto-rotation behind it draws nothing.
struct PictureKey
{
    float rotX = 0, rotY = 0, zoom = 0, axisLength = 0;
    int pointSize = 0, heightRatio = 0, brightDivisor = 0;
    bool imagePresent = false;
    bool colourMap = false;
    bool flatImage = false;
    const void *buffer = nullptr;
    std::uint64_t frameSerial = 0;
    int width = 0, height = 0; // the view's size in pixels

    bool operator==(const PictureKey &) const = default;

    static PictureKey of(const ViewState &state, const CurrentFrame &frame, int width, int height)
    {
        if (state.flatImage) {
            PictureKey key;
            key.brightDivisor = state.brightDivisor;
            key.imagePresent = frame.imagePresent();
            key.colourMap = state.colourMap;
            key.flatImage = true;
            key.buffer = frame.displayBuffer().get();
            key.frameSerial = frame.serial();
            key.width = width;
            key.height = height;
            return key;
        }
        return {state.rotX,
                state.rotY,
                state.zoom,
                state.axisLength,
                state.pointSize,
                state.heightRatio,
                state.brightDivisor,
                frame.imagePresent(),
                state.colourMap,
                false,
                frame.displayBuffer().get(),
                frame.serial(),
                width,
                height};
    }
};
