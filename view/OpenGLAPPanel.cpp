#include "view/OpenGLAPPanel.h"

#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QResizeEvent>
#include <QSurfaceFormat>
#include <QWheelEvent>

OpenGLAPPanel::OpenGLAPPanel(QWidget *parent)
    : QOpenGLWidget(parent)
{
    // Double-buffered RGBA with a depth buffer; 24 depth bits is what Mesa offers, and with
    // every fragment at depth 1.0 the precision does not matter.
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(8);
    format.setDepthBufferSize(24);
    setFormat(format);
    // Every paint clears and draws the whole picture, so Qt need not keep the old one.
    setUpdateBehavior(QOpenGLWidget::NoPartialUpdate);
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    // A click gives the view the keyboard, for its keys; Tab passes it by, so the order of
    // the controls stays as it is.
    setFocusPolicy(Qt::ClickFocus);
}

void OpenGLAPPanel::initializeGL()
{
    emit glInit();
}

void OpenGLAPPanel::resizeGL(int width, int height)
{
    const qreal ratio = devicePixelRatioF();
    emit glResize(qRound(width * ratio), qRound(height * ratio));
}

void OpenGLAPPanel::paintGL()
{
    emit glPaint();
}

void OpenGLAPPanel::resizeEvent(QResizeEvent *event)
{
    // A panel squeezed to no height gets one pixel, so the view keeps a valid aspect ratio.
    if (event->size().height() == 0) {
        resize(event->size().width(), 1);
        return;
    }
    QOpenGLWidget::resizeEvent(event);
}

void OpenGLAPPanel::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    emit mouseMovedTo(p.x(), p.y());
}

void OpenGLAPPanel::mousePressEvent(QMouseEvent *event)
{
    emit mousePressed(event->button());
}

void OpenGLAPPanel::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click is a press too.
    emit mousePressed(event->button());
}

void OpenGLAPPanel::wheelEvent(QWheelEvent *event)
{
    // The vertical turn only; a touchpad's small steps add up to whole notches.
    const int notches = m_wheel.add(event->angleDelta().y());
    event->accept();
    if (notches != 0)
        emit wheelTurned(notches);
}

void OpenGLAPPanel::enterEvent(QEnterEvent *event)
{
    m_pointerInside = true;
    QOpenGLWidget::enterEvent(event);
}

void OpenGLAPPanel::leaveEvent(QEvent *event)
{
    m_pointerInside = false;
    m_wheel.reset(); // a part-notch left behind would count towards the next visit
    QOpenGLWidget::leaveEvent(event);
}
