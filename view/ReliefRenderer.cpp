/*
 * Draws one frame of the relief in fixed-function OpenGL: init sets the fixed state once, resize
 * keeps the viewport and perspective, and paint clears, rebuilds the projection, draws the points
 * in the chosen mode, then the axes. The batched mode keeps its arrays between paints and rebuilds
 * them only when what they were built from changes.
 */
#include "view/ReliefRenderer.h"

#include "relief/ColourMap.h"
#include "relief/PointCloud.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kFieldOfView = 45.0; // degrees, vertical
constexpr double kNearPlane = 0.0; // a distance of 0: every vertex gets depth 1.0
constexpr double kFarPlane = 200.0;
constexpr float kEyeDistance = -200.0f;

} // namespace

void ReliefRenderer::init()
{
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    // Less-or-equal, not less: with the near plane at 0 each fragment has depth 1.0, the same as
    // the cleared depth, so a strict test would reject every one.
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
}

void ReliefRenderer::applyPerspective() const
{
    // Needs a prior resize with height >= 1; before any resize the viewport is 0 x 0.
    const double aspect = double(m_viewport.width) / double(m_viewport.height);
    gluPerspective(kFieldOfView, aspect, kNearPlane, kFarPlane);
}

void ReliefRenderer::resize(int width, int height)
{
    // The projection set here is rebuilt by each paint; the modelview identity loaded here is left
    // as it is by this class.
    m_viewport = {width, height};
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    applyPerspective();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void ReliefRenderer::paint(const ReliefParams &params, std::int32_t &pixelCursor,
                           const std::uint8_t *displayBuffer, bool imagePresent,
                           std::uint64_t frameSerial)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // GL_PROJECTION stays current for the rest of the paint, so the pushes, translations and
    // rotations in the draw methods all act on it.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Whole device pixels, rounded: square points cannot be drawn 1.5 pixels wide.
    glPointSize(GLfloat(std::max(1.0, std::round(params.pointSize * m_pixelRatio))));
    applyPerspective();
    glTranslatef(0.0f, 0.0f, kEyeDistance);

    // With no image only the axes are drawn, and pixelCursor is left as it was.
    if (imagePresent && displayBuffer) {
        if (m_mode == Mode::Batched)
            drawPointsBatched(params, displayBuffer, frameSerial);
        else
            drawPointsOneByOne(params, pixelCursor, displayBuffer);
        // The batch reads the same points the walk would; the cursor ends where the walk
        // leaves it.
        pixelCursor = PointCloud::kPoints;
    }
    drawAxes(params);
}

void ReliefRenderer::drawPointsOneByOne(const ReliefParams &params, std::int32_t &pixelCursor,
                                        const std::uint8_t *displayBuffer)
{
    for (int r = 0; r < PointCloud::kRows; ++r) {
        for (int c = 0; c < PointCloud::kColumns; ++c) {
            glPushMatrix();
            glTranslatef(0.0f, 0.0f, params.zoom);
            glRotatef(params.rotY, 0.0f, 1.0f, 0.0f);
            glRotatef(params.rotX, 1.0f, 0.0f, 0.0f);
            // Indexed by pixelCursor, not by row and column: the caller sets where the walk
            // starts, and the walk moves down one byte per point.
            const std::uint8_t v = displayBuffer[pixelCursor];
            if (params.colourMap) {
                // Unsigned bytes, as in the batched array: both take value / 255.
                const ColourMap::Rgb colour = ColourMap::forBrightness(v, params.brightDivisor);
                glColor3ub(colour.r, colour.g, colour.b);
            } else {
                // glColor3b takes signed bytes, in which 127 is full intensity.
                const GLbyte g = PointCloud::greyByte(v, params.brightDivisor);
                glColor3b(g, g, g);
            }
            glBegin(GL_POINTS);
            glVertex3i(PointCloud::sceneX(c), PointCloud::sceneY(r),
                       PointCloud::height(v, params.heightRatio));
            glEnd();
            glPopMatrix();
            --pixelCursor;
        }
    }
}

void ReliefRenderer::drawPointsBatched(const ReliefParams &params,
                                       const std::uint8_t *displayBuffer, std::uint64_t frameSerial)
{
    // Rebuilds on the first call (empty arrays) or when any input the arrays depend on changes. A
    // new zoom or rotation alone reuses them; toggling the colour map flips params.colourMap
    // against m_builtColourMap and rebuilds.
    if (displayBuffer != m_builtBuffer || frameSerial != m_builtSerial
        || params.heightRatio != m_builtHeightRatio || params.brightDivisor != m_builtBrightDivisor
        || params.colourMap != m_builtColourMap || m_xyz.empty()) {
        PointCloud::build(displayBuffer, params.heightRatio, params.brightDivisor, params.colourMap,
                          m_xyz, m_rgb);
        m_builtBuffer = displayBuffer;
        m_builtSerial = frameSerial;
        m_builtHeightRatio = params.heightRatio;
        m_builtBrightDivisor = params.brightDivisor;
        m_builtColourMap = params.colourMap;
    }

    glPushMatrix();
    glTranslatef(0.0f, 0.0f, params.zoom);
    glRotatef(params.rotY, 0.0f, 1.0f, 0.0f);
    glRotatef(params.rotX, 1.0f, 0.0f, 0.0f);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // Stride 0 means tightly packed: three shorts and three unsigned bytes per point, the layout
    // PointCloud::build writes.
    glVertexPointer(3, GL_SHORT, 0, m_xyz.data());
    glColorPointer(3, GL_UNSIGNED_BYTE, 0, m_rgb.data());
    glDrawArrays(GL_POINTS, 0, PointCloud::kPoints);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopMatrix();
}

void ReliefRenderer::drawAxes(const ReliefParams &params) const
{
    const int a = static_cast<int>(params.axisLength); // truncated towards zero
    glPushMatrix();
    glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
    glRotatef(params.rotY, 0.0f, 1.0f, 0.0f);
    glRotatef(params.rotX, 1.0f, 0.0f, 0.0f);
    // Three lines through the origin, from -a to a along each axis, drawn after the points and so
    // over them.
    glBegin(GL_LINES);
    glVertex3i(-a, 0, 0);
    glVertex3i(a, 0, 0);
    glVertex3i(0, -a, 0);
    glVertex3i(0, a, 0);
    glVertex3i(0, 0, -a);
    glVertex3i(0, 0, a);
    glEnd();
    glPopMatrix();
}
