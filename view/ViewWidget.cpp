/*
 * Renders the view offscreen with a GL context and framebuffer of its own, then reads the pixels
 * into an image that an ordinary paint event draws. paintNow marks the picture stale and repaints
 * at once. paintEvent redraws through drawPicture only when the picture is stale or its size or
 * pixel ratio no longer matches, and otherwise reuses the stored image. grabPicture renders into a
 * separate framebuffer, so the focus frame never reaches it.
 */
#include "view/ViewWidget.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPaintEvent>
#include <QPainter>
#include <QSurfaceFormat>

#include <algorithm>

ViewWidget::ViewWidget(QWidget *parent)
    : QWidget(parent)
{
    // The picture covers the whole widget: nothing beneath needs drawing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

// Out of line for the unique_ptrs; the framebuffer goes while its context is current.
ViewWidget::~ViewWidget()
{
    if (m_context && m_context->makeCurrent(m_surface.get())) {
        m_target.reset();
        m_context->doneCurrent();
    }
}

QSize ViewWidget::deviceSize() const
{
    const qreal ratio = devicePixelRatioF();
    // Rounded to device pixels and at least 1 each way, so a widget of no size still gets a
    // framebuffer; e.g. 101 by 0 at ratio 1.5 gives 152 by 1.
    return QSize(std::max(1, qRound(width() * ratio)), std::max(1, qRound(height() * ratio)));
}

bool ViewWidget::ensureContext()
{
    if (m_context)
        return m_context->makeCurrent(m_surface.get());
    // A failure is remembered, so later calls return at once instead of trying to make a context
    // at every paint.
    if (m_contextFailed)
        return false;
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    auto surface = std::make_unique<QOffscreenSurface>(screen());
    surface->setFormat(format);
    surface->create();
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(format);
    if (!surface->isValid() || !context->create() || !context->makeCurrent(surface.get())) {
        m_contextFailed = true; // as the renderer expects: no init, nothing drawn, no message
        return false;
    }
    m_surface = std::move(surface);
    m_context = std::move(context);
    // The framebuffer is bound before glInit, so the renderer's set-up already draws into it;
    // without one the context is dropped and marked failed.
    if (!ensureTarget()) {
        m_context->doneCurrent();
        m_context.reset();
        m_contextFailed = true;
        return false;
    }
    emit glInit();
    // The same size the framebuffer was just made at, so the first drawPicture sends no second
    // glResize.
    m_resizedTo = deviceSize();
    emit glResize(m_resizedTo.width(), m_resizedTo.height());
    return true;
}

bool ViewWidget::ensureTarget()
{
    const QSize size = deviceSize();
    // A new framebuffer at each change of size in device pixels; this runs only after the context
    // is made current, so the old one is freed with it current.
    if (!m_target || m_target->size() != size) {
        // No alpha channel: the read-back picture is opaque, as the screen shows it.
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::Depth);
        format.setInternalTextureFormat(GL_RGB8);
        m_target = std::make_unique<QOpenGLFramebufferObject>(size, format);
    }
    return m_target->isValid() && m_target->bind();
}

bool ViewWidget::makeCurrent()
{
    return ensureContext() && ensureTarget();
}

void ViewWidget::doneCurrent()
{
    if (m_context)
        m_context->doneCurrent();
}

void ViewWidget::drawPicture()
{
    m_stale = false;
    if (!makeCurrent())
        return;
    const QSize size = m_target->size();
    // The framebuffer follows deviceSize, so a size change since the last drawing reaches the
    // renderer before it paints.
    if (size != m_resizedTo) {
        m_resizedTo = size;
        emit glResize(size.width(), size.height());
    }
    emit glPaint();
    if (m_picture.size() != size || m_picture.format() != QImage::Format_RGB32)
        m_picture = QImage(size, QImage::Format_RGB32);
    // BGRA bytes are RGB32's own order on a little-endian machine; without an alpha channel in
    // the framebuffer, GL reads the alpha as 1.0, as RGB32 wants it.
    QOpenGLFunctions *gl = m_context->functions();
    // RGB32 rows are 4 bytes a pixel, always 4-aligned, so GL packs them back to back as the image
    // stores them.
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl->glReadPixels(0, 0, size.width(), size.height(),
                     QSysInfo::ByteOrder == QSysInfo::LittleEndian ? GL_BGRA : GL_RGBA,
                     GL_UNSIGNED_BYTE, m_picture.bits());
    // GL's rows run from the bottom up.
    m_picture = std::move(m_picture).mirrored(false, true);
    // Marks the image as device pixels, so painting maps it back onto logical coordinates.
    m_picture.setDevicePixelRatio(devicePixelRatioF());
    m_context->doneCurrent();
}

bool ViewWidget::paintNow()
{
    // A hidden or minimized window would not flush, so the drawing is left to the paint that comes
    // with showing it.
    if (!isVisible() || !window()->isVisible() || window()->isMinimized())
        return false;
    // Forces drawPicture in the paint even when the picture already has the right size.
    m_stale = true;
    repaint(); // draws the picture and flushes the widget's area to the window's surface
    return true;
}

QImage ViewWidget::grabPicture()
{
    if (!ensureContext())
        return {};
    const QSize size = deviceSize();
    if (size != m_resizedTo) {
        m_resizedTo = size;
        emit glResize(size.width(), size.height());
    }
    // A framebuffer of its own, so m_picture and m_target stay as they were and no focus frame is
    // painted into it.
    QOpenGLFramebufferObject target(size, QOpenGLFramebufferObject::Depth);
    if (!target.isValid() || !target.bind())
        return {};
    emit glPaint();
    QImage picture = target.toImage();
    // Leaves m_target unbound; the next makeCurrent binds it again through ensureTarget.
    QOpenGLFramebufferObject::bindDefault();
    m_context->doneCurrent();
    return picture;
}

void ViewWidget::resizeEvent(QResizeEvent *event)
{
    m_stale = true;
    QWidget::resizeEvent(event);
}

void ViewWidget::paintEvent(QPaintEvent *event)
{
    // Redrawn when asked, when none exists yet, or when the size or pixel ratio changed, as after
    // a move to a screen of another scale.
    if (m_stale || m_picture.isNull() || m_picture.size() != deviceSize()
        || m_picture.devicePixelRatio() != devicePixelRatioF())
        drawPicture();
    QPainter painter(this);
    // Black when no context could be made or the picture is of another size than the widget.
    if (m_picture.isNull() || m_picture.size() != deviceSize()) {
        painter.fillRect(event->rect(), Qt::black);
        return;
    }
    // The source rectangle in device pixels: a 10 by 10 logical area at ratio 2 takes 20 by 20
    // pixels of the picture.
    painter.drawImage(event->rect(), m_picture,
                      QRectF(QPointF(event->rect().topLeft()) * m_picture.devicePixelRatio(),
                             QSizeF(event->rect().size()) * m_picture.devicePixelRatio()));
    if (m_focusFrame.isValid()) {
        const int w = width(), h = height(), edge = kFocusFrameWidth;
        for (const QRect &strip : {QRect(0, 0, w, edge), QRect(0, h - edge, w, edge),
                                   QRect(0, 0, edge, h), QRect(w - edge, 0, edge, h)})
            painter.fillRect(strip, m_focusFrame);
    }
    painter.end();
    emit frameSwapped();
}
