#pragma once

#include <QObject>
#include <QPoint>

#include <cstdint>
#include <optional>

class CurrentFrame;
class FlatImageRenderer;
class HistogramOverlay;
class OpenGLAPPanel;
class ViewOverlay;
struct ViewState;

// Reading the frame rather than only looking at it: the flat image (ViewState::flatImage,
// key V) with the line that names the pixel under the pointer and its value, and the box with
// the histogram and statistics of the current frame (key I; L for its scale). Both follow
// every picture the view draws, so a live frame, a movie step or a load shows in them as soon
// as it shows in the view, and no more often than the view draws (once per screen refresh at
// most). They are boxes over the view (ViewOverlay), never part of the view's picture.
//
// The value line shows only in the flat image with the pointer over one of its pixels, in the
// view's upper left corner: "x 64  y 61  value 201" (FlatImage::valueLine).
class FrameInspector : public QObject
{
    Q_OBJECT

public:
    // flat: the renderer whose layout the pointer is matched against.
    FrameInspector(ViewState &state, const CurrentFrame &frame, OpenGLAPPanel *view,
                   const FlatImageRenderer &flat, QObject *parent);

    void toggleFlatImage(); // V: the flat image, or the relief again
    void toggleHistogram(); // I
    void toggleLogScale(); // L

    // The view drew a picture: the frame, the mode or the size may have changed.
    void pictureDrawn();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pointerAt(int x, int y);
    void showValueLine();

    ViewState &m_state;
    const CurrentFrame &m_frame;
    OpenGLAPPanel *m_view;
    const FlatImageRenderer &m_flat;
    ViewOverlay *m_valueLine; // a child of the view
    HistogramOverlay *m_histogram; // a child of the view
    std::optional<QPoint> m_pointer; // over the view, in its logical pixels
    std::uint64_t m_drawnSerial = 0; // the frame of the last picture the box was told of
};
