#include "view/ViewWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QExposeEvent>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QResizeEvent>
#include <QSurfaceFormat>

#include <algorithm>

ViewWindow::ViewWindow()
{
    setSurfaceType(QSurface::OpenGLSurface);
    // Double-buffered RGBA with a depth buffer; 24 depth bits is what Mesa offers, and with
    // every fragment at depth 1.0 the precision does not matter. No alpha channel: a window
    // with one gets a 32-bit visual, which root-window captures and screen sharing treat as
    // transparent, so whatever lies over the view came out black in them.
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(0);
    format.setDepthBufferSize(24);
    setFormat(format);
    // Input goes through to the panel beneath, an ordinary widget.
    setFlag(Qt::WindowTransparentForInput);
}

// Out of line for the unique_ptr; the context goes before QWindow destroys the window.
ViewWindow::~ViewWindow() = default;

QSize ViewWindow::deviceSize() const
{
    const qreal ratio = devicePixelRatio();
    const QSize logical = m_drawingSize.isEmpty() ? size() : m_drawingSize;
    return QSize(qRound(logical.width() * ratio), std::max(1, qRound(logical.height() * ratio)));
}

bool ViewWindow::ensureContext()
{
    if (m_context)
        return m_context->makeCurrent(this);
    if (m_contextFailed || !handle())
        return false;
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(requestedFormat());
    if (!context->create() || !context->makeCurrent(this)) {
        m_contextFailed = true; // as the renderer expects: no init, nothing drawn, no message
        return false;
    }
    m_context = std::move(context);
    emit glInit();
    m_resizedTo = deviceSize();
    emit glResize(m_resizedTo.width(), m_resizedTo.height());
    return true;
}

void ViewWindow::followSize()
{
    if (deviceSize() == m_resizedTo)
        return;
    m_resizedTo = deviceSize();
    emit glResize(m_resizedTo.width(), m_resizedTo.height());
}

void ViewWindow::setDrawingSize(const QSize &size)
{
    m_drawingSize = size;
    if (m_context && ensureContext())
        followSize();
    requestUpdate();
}

bool ViewWindow::makeCurrent()
{
    return ensureContext();
}

void ViewWindow::doneCurrent()
{
    if (m_context)
        m_context->doneCurrent();
}

bool ViewWindow::paintNow()
{
    if (!isExposed() || !ensureContext())
        return false;
    followSize();
    emit glPaint();
    if (m_focusFrame.isValid())
        drawFocusFrame();
    m_context->swapBuffers(this);
    emit frameSwapped();
    return true;
}

void ViewWindow::drawFocusFrame()
{
    // Four strips cleared to the frame's colour, outside the renderer's state: whatever it
    // set (the clear colour, the matrices) is as it was afterwards.
    QOpenGLFunctions *gl = m_context->functions();
    GLfloat clear[4] = {};
    gl->glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    const bool scissor = gl->glIsEnabled(GL_SCISSOR_TEST);
    gl->glEnable(GL_SCISSOR_TEST);
    gl->glClearColor(GLfloat(m_focusFrame.redF()), GLfloat(m_focusFrame.greenF()),
                     GLfloat(m_focusFrame.blueF()), 1.0f);
    const int w = m_resizedTo.width(), h = m_resizedTo.height();
    const int edge = std::max(1, qRound(kFocusFrameWidth * devicePixelRatio()));
    const QRect strips[]
        = {{0, 0, w, edge}, {0, h - edge, w, edge}, {0, 0, edge, h}, {w - edge, 0, edge, h}};
    for (const QRect &strip : strips) {
        gl->glScissor(strip.x(), strip.y(), strip.width(), strip.height());
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }
    if (!scissor)
        gl->glDisable(GL_SCISSOR_TEST);
    gl->glClearColor(clear[0], clear[1], clear[2], clear[3]);
}

QImage ViewWindow::grabPicture()
{
    if (!ensureContext())
        return {};
    followSize();
    QOpenGLFramebufferObject target(deviceSize(), QOpenGLFramebufferObject::Depth);
    if (!target.isValid() || !target.bind())
        return {};
    emit glPaint();
    QImage picture = target.toImage();
    QOpenGLFramebufferObject::bindDefault();
    return picture;
}

void ViewWindow::exposeEvent(QExposeEvent *event)
{
    Q_UNUSED(event);
    if (isExposed())
        paintNow();
}

void ViewWindow::resizeEvent(QResizeEvent *event)
{
    Q_UNUSED(event);
    // The context's creation gives the first size. Once the window system has the new size,
    // the picture is drawn again at it.
    if (m_context && ensureContext()) {
        followSize();
        requestUpdate();
    }
}

bool ViewWindow::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::UpdateRequest:
        paintNow();
        return true;
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (m_inputTarget) {
            QCoreApplication::sendEvent(m_inputTarget, event);
            return true;
        }
        break;
    default:
        break;
    }
    return QWindow::event(event);
}
