#pragma once

#include <QImage>
#include <QOpenGLWidget>

// The view's drawing surface where a GL window of its own cannot be used (Wayland): a
// QOpenGLWidget, whose picture Qt composes into the main window. It offers what ViewWindow
// offers, with the same signals, and takes no input: the panel beneath gets the mouse, the
// wheel and the keys.
class ViewWidget : public QOpenGLWidget
{
    Q_OBJECT

public:
    explicit ViewWidget(QWidget *parent = nullptr);

    // Draws and composes at once, before returning. False when the widget is not on the
    // screen; its showing draws it then.
    bool paintNow();

    // The picture at the widget's size in device pixels (premultiplied RGBA), drawn anew; a
    // null image without a context. Text over the view is never part of it.
    QImage grabPicture();

signals:
    void glInit();
    void glResize(int width, int height); // in device pixels, height >= 1
    void glPaint();

protected:
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;
};
