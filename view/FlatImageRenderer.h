#pragma once

#include "relief/FlatImage.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Draws the flat image (FlatImage) in fixed-function OpenGL: the frame's 128 x 123 pixels as
// one texture of square texels, nearest-sampled, so every pixel is a square of the same size
// with the exact colour the relief gives its value, centred on black. The caller makes the GL
// context current before each call; the context's own state (blending, depth test) is left as
// the relief set it. A paint sets the projection matrix for itself, as the relief's does, and
// leaves the modelview matrix the identity.
class FlatImageRenderer
{
public:
    // A new GL context: the texture of an earlier one is gone.
    void init();
    // The viewport, in device pixels (height >= 1).
    void resize(int width, int height);
    // Where the picture lies in the viewport last given.
    const FlatImage::Layout &layout() const { return m_layout; }

    // Draws the picture of displayBuffer (16384 bytes, or null when imagePresent is false)
    // whose frame is frameLength bytes long; without a frame every pixel is black.
    // frameSerial changes whenever the buffer's content changes, so the texture is rebuilt
    // only then (or when frameLength, the divisor or the colour map change).
    void paint(const std::uint8_t *displayBuffer, std::size_t frameLength, bool imagePresent,
               int brightDivisor, bool colourMap, std::uint64_t frameSerial);

private:
    // Binds the texture, made on first need, and fills it anew when what it shows changed.
    void upload(const std::uint8_t *displayBuffer, std::size_t frameLength, int brightDivisor,
                bool colourMap, std::uint64_t frameSerial);

    int m_width = 0;
    int m_height = 0;
    FlatImage::Layout m_layout;
    unsigned m_texture = 0; // GL name, 0 until the first paint in a context

    // What the texture holds now.
    std::vector<std::uint8_t> m_rgb;
    bool m_built = false;
    const std::uint8_t *m_builtBuffer = nullptr;
    std::size_t m_builtLength = 0;
    std::uint64_t m_builtSerial = 0;
    int m_builtBrightDivisor = 0;
    bool m_builtColourMap = false;
};
