#pragma once

#include "view/WheelNotches.h"

#include <QOpenGLWidget>

// The view panel: a QOpenGLWidget that hands its GL and mouse events to the window's
// handlers. The GL context is current while glInit, glResize and glPaint are emitted;
// Qt shows the picture once glPaint returns. It paints only when Qt draws it (update(),
// repaint(), grabFramebuffer()), so every picture is painted once.
class OpenGLAPPanel : public QOpenGLWidget
{
    Q_OBJECT

public:
    explicit OpenGLAPPanel(QWidget *parent = nullptr);

    // Whether the pointer is over the panel (between its enter and leave events).
    bool pointerInside() const { return m_pointerInside; }

signals:
    void glInit();
    void glResize(int width, int height);
    void glPaint();
    void mouseMovedTo(int x, int y);
    void mousePressed(Qt::MouseButton button);
    // Whole wheel notches over the panel: positive away from the user, negative towards.
    void wheelTurned(int notches);

protected:
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_pointerInside = false;
    WheelNotches m_wheel;
};
