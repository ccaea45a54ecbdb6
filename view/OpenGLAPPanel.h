#pragma once

#include "view/WheelNotches.h"

#include <QImage>
#include <QWidget>

#include <functional>

class ViewWidget;
class ViewWindow;

// The view panel: an ordinary widget, placed and sized by the form, that holds a GL window
// (ViewWindow) drawing straight to the screen over its whole area. On Wayland, where such a
// window inside another stays blank, it holds a ViewWidget instead, which draws offscreen and
// paints the picture with the rest of the main window; the panel behaves the same either way.
// The panel gets the mouse, the wheel and the keys, and hands the GL and mouse events to the
// window's handlers. Tab and a click give it the keyboard focus, which a frame along its edges
// shows on the screen; pictures read back (grabFramebuffer) never have that frame. The GL context
// is current while glInit, glResize and glPaint are emitted; the picture is on the screen once
// paintNow() returns.
class OpenGLAPPanel : public QWidget
{
    Q_OBJECT

public:
    explicit OpenGLAPPanel(QWidget *parent = nullptr);

    // Draws the picture and puts it on the screen at once; when the panel is not on the screen,
    // its showing draws it.
    void paintNow();
    // The picture as drawn now, at the panel's size in device pixels, without the text boxes
    // over it; a null image when there is no GL context.
    QImage grabFramebuffer();
    // Makes the GL context current, for callers with GL calls of their own; false without one.
    bool makeCurrent();
    void doneCurrent();

    // Whether views draw through a GL window of their own (X11), rather than offscreen and
    // painted with the main window (Wayland). Text boxes over a direct view need windows of
    // their own.
    static bool drawsDirect();

    // Whether the pointer is over the panel (between its enter and leave events).
    bool pointerInside() const { return m_pointerInside; }

    // What screen readers are told the view is and shows, asked for at every reading.
    void setAccessibleTexts(std::function<QString()> name, std::function<QString()> description);
    QString spokenName() const;
    QString spokenDescription() const;
    // Tells screen readers that the name or the description may have changed; they hear of it
    // only when it did.
    void accessibleTextsChanged();

signals:
    void glInit();
    void glResize(int width, int height);
    void glPaint();
    // A picture has gone to the screen.
    void frameSwapped();
    void mouseMovedTo(int x, int y);
    // A button went down over the panel; not the press that gave the panel the keyboard focus,
    // which does only that.
    void mousePressed(Qt::MouseButton button);
    // Whole wheel notches over the panel: positive away from the user, negative towards.
    void wheelTurned(int notches);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showFocusFrame(bool shown);

    ViewWindow *m_window = nullptr; // owned by its container; direct drawing only
    QWidget *m_container = nullptr;
    ViewWidget *m_widget = nullptr; // offscreen drawing only
    bool m_pointerInside = false;
    bool m_focusedByPress = false; // the focus came with the press on its way to the panel
    WheelNotches m_wheel;
    std::function<QString()> m_spokenName;
    std::function<QString()> m_spokenDescription;
    QString m_toldName; // the texts screen readers were last told of
    QString m_toldDescription;
};
