#include "view/ViewWidget.h"

#include <QSurfaceFormat>

#include <algorithm>

ViewWidget::ViewWidget(QWidget *parent)
    : QOpenGLWidget(parent)
{
    // RGBA colour without an alpha channel: the picture is opaque wherever it is composed.
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setAlphaBufferSize(0);
    format.setDepthBufferSize(24);
    setFormat(format);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

bool ViewWidget::paintNow()
{
    if (!isVisible() || !window()->isVisible() || window()->isMinimized())
        return false;
    repaint(); // paintGL into the widget's framebuffer, then the window's compose
    return true;
}

QImage ViewWidget::grabPicture()
{
    if (!context())
        return {};
    return grabFramebuffer();
}

void ViewWidget::initializeGL()
{
    emit glInit();
}

void ViewWidget::resizeGL(int width, int height)
{
    // Qt gives the size in logical pixels; the view works in device pixels.
    const qreal ratio = devicePixelRatioF();
    emit glResize(qRound(width * ratio), std::max(1, qRound(height * ratio)));
}

void ViewWidget::paintGL()
{
    emit glPaint();
}
