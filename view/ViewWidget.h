#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;

// The view's drawing surface where a GL window of its own cannot be used (Wayland). It draws
// with a GL context of its own into an offscreen framebuffer, reads the picture back and paints
// it as part of the window's ordinary drawing. So a new picture costs a read-back and the
// flush of the view's area only, not Qt's GL compose of the whole window, which is several
// times the price of the picture itself in a software renderer. It offers what ViewWindow
// offers, with the same signals, and takes no input: the panel beneath gets the mouse, the
// wheel and the keys.
//
// The context is made on first need: then glInit, then glResize, then glPaint, each with the
// context current and the framebuffer bound. If it cannot be made, nothing is emitted and the
// view stays black.
class ViewWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ViewWidget(QWidget *parent = nullptr);
    ~ViewWidget() override;

    // Draws and puts the picture on the screen at once, before returning. False when the
    // widget is not on the screen; its showing draws it then.
    bool paintNow();

    // The picture at the widget's size in device pixels (premultiplied RGBA), drawn anew; a
    // null image without a context. Text over the view is never part of it.
    QImage grabPicture();

    // A frame of this colour along the widget's edges, kFocusFrameWidth pixels wide, painted
    // over the picture from the next paint on (an invalid colour: none). Pictures read back
    // with grabPicture never have it.
    void setFocusFrame(const QColor &colour) { m_focusFrame = colour; }
    static constexpr int kFocusFrameWidth = 2;

    // For callers that issue GL calls of their own (the benchmarks): the context current and
    // the view's framebuffer bound. False without a context.
    bool makeCurrent();
    void doneCurrent();

signals:
    void glInit();
    void glResize(int width, int height); // in device pixels, height >= 1
    void glPaint();
    void frameSwapped(); // a drawing of the widget has gone to the window's surface

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool ensureContext();
    bool ensureTarget();
    QSize deviceSize() const;
    void drawPicture();

    std::unique_ptr<QOffscreenSurface> m_surface;
    std::unique_ptr<QOpenGLContext> m_context;
    std::unique_ptr<QOpenGLFramebufferObject> m_target;
    QImage m_picture; // the last drawing, top row first, in device pixels
    QSize m_resizedTo; // the size last given to glResize, in device pixels
    bool m_contextFailed = false;
    bool m_stale = true; // the picture must be drawn anew before it is shown
    QColor m_focusFrame;
};
