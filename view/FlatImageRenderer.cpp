/*
 * Draws the current frame as one textured quad in fixed-function OpenGL. resize() stores the
 * viewport and the picture's layout in it. paint() clears the screen, treats a missing frame as a
 * null buffer of length 0, and calls upload(). upload() makes the 128 x 128 texture on first use
 * and refills it only when the buffer, serial, length, divisor or colour map differ from what it
 * last built. init() forgets the texture name, so the next paint makes a new one in the new
 * context.
 */
#include "view/FlatImageRenderer.h"

#include "relief/PointCloud.h"

#include <GL/gl.h>

namespace {

// A texture of a power-of-two size, as OpenGL 1.1 requires; the picture fills its first 123
// rows.
constexpr int kTextureSize = 128;
static_assert(FlatImage::kWidth == kTextureSize && FlatImage::kHeight <= kTextureSize);

} // namespace

void FlatImageRenderer::init()
{
    // Not deleted: the texture belonged to the earlier context, and a zero name makes upload()
    // create a fresh one.
    m_texture = 0;
    m_built = false;
}

void FlatImageRenderer::resize(int width, int height)
{
    m_width = width;
    m_height = height;
    m_layout = FlatImage::layout(width, height);
}

void FlatImageRenderer::upload(const std::uint8_t *displayBuffer, std::size_t frameLength,
                               int brightDivisor, bool colourMap, std::uint64_t frameSerial)
{
    if (!m_texture) {
        GLuint name = 0;
        glGenTextures(1, &name);
        m_texture = name;
        glBindTexture(GL_TEXTURE_2D, m_texture);
        // Nearest texel, never a blend of two: every pixel keeps its exact colour and edge.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Allocates storage only, with undefined content; clearing m_built below makes the first
        // upload fill it.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, kTextureSize, kTextureSize, 0, GL_RGB,
                     GL_UNSIGNED_BYTE, nullptr);
        m_built = false;
    } else {
        glBindTexture(GL_TEXTURE_2D, m_texture);
    }
    // Any difference from the last build, including a new buffer address with the same serial,
    // refills the whole texture.
    const bool stale = !m_built || displayBuffer != m_builtBuffer || frameSerial != m_builtSerial
        || frameLength != m_builtLength || brightDivisor != m_builtBrightDivisor
        || colourMap != m_builtColourMap;
    if (!stale)
        return;
    if (displayBuffer) {
        FlatImage::build(displayBuffer, frameLength,
                         PointCloud::colourTable(brightDivisor, colourMap), m_rgb);
    } else {
        // No frame: every byte is 0, so each pixel is black.
        m_rgb.assign(std::size_t(FlatImage::kWidth) * FlatImage::kHeight * 3, 0);
    }
    // m_rgb rows are packed with no padding, so the upload must not assume 4-byte row alignment.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, FlatImage::kWidth, FlatImage::kHeight, GL_RGB,
                    GL_UNSIGNED_BYTE, m_rgb.data());
    m_built = true;
    m_builtBuffer = displayBuffer;
    m_builtLength = frameLength;
    m_builtSerial = frameSerial;
    m_builtBrightDivisor = brightDivisor;
    m_builtColourMap = colourMap;
}

void FlatImageRenderer::paint(const std::uint8_t *displayBuffer, std::size_t frameLength,
                              bool imagePresent, int brightDivisor, bool colourMap,
                              std::uint64_t frameSerial)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // A layout with no scale has no room for the picture, so only the cleared screen shows.
    if (m_layout.scale <= 0)
        return;
    if (!imagePresent || !displayBuffer) {
        displayBuffer = nullptr;
        frameLength = 0;
    }
    glEnable(GL_TEXTURE_2D);
    upload(displayBuffer, frameLength, brightDivisor, colourMap, frameSerial);

    // Device pixels, y down, so the picture's corners are whole pixels.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, m_width, m_height, 0, -1, 1);
    // The texel's colour as it is, with full alpha.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    const double left = m_layout.left;
    const double top = m_layout.top;
    const double right = left + m_layout.width();
    const double bottom = top + m_layout.height();
    // Only the filled rows are sampled: 123 / 128 is about 0.961, so the unwritten bottom rows
    // never show.
    const double rows = double(FlatImage::kHeight) / kTextureSize;
    glBegin(GL_QUADS);
    glTexCoord2d(0, 0);
    glVertex2d(left, top);
    glTexCoord2d(1, 0);
    glVertex2d(right, top);
    glTexCoord2d(1, rows);
    glVertex2d(right, bottom);
    glTexCoord2d(0, rows);
    glVertex2d(left, bottom);
    glEnd();
    glDisable(GL_TEXTURE_2D);
}
