#pragma once

#include <QColor>
#include <QImage>
#include <QWindow>

#include <memory>

class QOpenGLContext;

// The GL window inside the view panel. It draws straight into its own window and swaps only
// that, so a picture reaches the screen without Qt composing the rest of the main window
// after it. It takes no input (the panel under it gets the mouse, the wheel and the keys), so
// the panel keeps the event handling of an ordinary widget.
//
// The GL context is made on first need once the window exists: then glInit, then glResize,
// then glPaint, each with the context current. If the context cannot be made, nothing is
// emitted and nothing is drawn.
class ViewWindow : public QWindow
{
    Q_OBJECT

public:
    ViewWindow();
    ~ViewWindow() override;

    // Draws and swaps at once, before returning. False when the window is not on the screen
    // (hidden, minimised, not yet exposed) or has no context; its exposure draws it then.
    bool paintNow();

    // Draws the picture into a framebuffer of the window's size in device pixels and returns
    // it (premultiplied RGBA); a null image without a context. Nothing is swapped, so the
    // screen is untouched; text over the view is never part of it.
    QImage grabPicture();

    // The size to draw at, in logical pixels: that of the widget holding the window, which is
    // known at once, while the window's own geometry follows only when the window system
    // reports it. Emits glResize (when there is a context) and has the window drawn again.
    void setDrawingSize(const QSize &size);

    // Where input that still reaches this window goes (a window system that cannot let it
    // through): mouse, wheel and key events are sent on to this widget, whose coordinates are
    // the window's own.
    void setInputTarget(QObject *target) { m_inputTarget = target; }

    // A frame of this colour along the window's edges, kFocusFrameWidth logical pixels wide,
    // in every picture that goes to the screen from now on (an invalid colour: none). Pictures
    // read back with grabPicture never have it.
    void setFocusFrame(const QColor &colour) { m_focusFrame = colour; }
    static constexpr int kFocusFrameWidth = 2;

    // For callers that issue GL calls of their own (the benchmarks).
    bool makeCurrent();
    void doneCurrent();

signals:
    void glInit();
    void glResize(int width, int height); // in device pixels, height >= 1
    void glPaint();
    void frameSwapped();

protected:
    void exposeEvent(QExposeEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool ensureContext();
    QSize deviceSize() const;
    void followSize();
    void drawFocusFrame();

    std::unique_ptr<QOpenGLContext> m_context;
    QObject *m_inputTarget = nullptr;
    bool m_contextFailed = false;
    QSize m_drawingSize; // logical; empty until the holder gives one
    QSize m_resizedTo; // the size last given to glResize, in device pixels
    QColor m_focusFrame;
};
