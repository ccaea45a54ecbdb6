#include "app/FrameInspector.h"

#include "app/CurrentFrame.h"
#include "app/ViewState.h"
#include "relief/FlatImage.h"
#include "view/FlatImageRenderer.h"
#include "view/HistogramOverlay.h"
#include "view/OpenGLAPPanel.h"

#include <QEvent>

FrameInspector::FrameInspector(ViewState &state, const CurrentFrame &frame, OpenGLAPPanel *view,
                               const FlatImageRenderer &flat, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_frame(frame)
    , m_view(view)
    , m_flat(flat)
    , m_valueLine(new ViewOverlay(view, ViewOverlay::Placement::TopLeft))
    , m_histogram(new HistogramOverlay(view, ViewOverlay::Placement::BottomRight))
{
    m_valueLine->setObjectName(QStringLiteral("valueOverlay"));
    m_histogram->setObjectName(QStringLiteral("histogramOverlay"));
    // They follow the pointer and every frame: read when asked for, never announced.
    m_valueLine->setKind(ViewOverlay::Kind::Line);
    m_histogram->setKind(ViewOverlay::Kind::Line);
    m_histogram->setSource([this] { return FrameStats(m_frame.shownFrame()); });
    connect(m_view, &OpenGLAPPanel::mouseMovedTo, this, &FrameInspector::pointerAt);
    // After the drawing, not inside it: on Wayland the view draws within the window's own
    // painting, where boxes must not be shown, moved or asked to paint.
    connect(m_view, &OpenGLAPPanel::glPaint, this, &FrameInspector::pictureDrawn,
            Qt::QueuedConnection);
    m_view->installEventFilter(this);
}

void FrameInspector::toggleFlatImage()
{
    m_state.flatImage = !m_state.flatImage;
    showValueLine();
}

void FrameInspector::toggleHistogram()
{
    if (m_histogram->isShown())
        m_histogram->hide();
    else
        m_histogram->showBox();
}

void FrameInspector::toggleLogScale()
{
    m_histogram->setLogScale(!m_histogram->logScale());
}

void FrameInspector::pictureDrawn()
{
    // Any drawing may follow a new size, which moves the pixels under the pointer.
    showValueLine();
    if (m_frame.serial() != m_drawnSerial) {
        m_drawnSerial = m_frame.serial();
        m_histogram->refresh();
    }
}

void FrameInspector::pointerAt(int x, int y)
{
    m_pointer = QPoint(x, y);
    showValueLine();
}

bool FrameInspector::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::Leave) {
        m_pointer.reset();
        showValueLine();
    }
    return QObject::eventFilter(watched, event);
}

void FrameInspector::showValueLine()
{
    std::optional<FlatImage::Pixel> pixel;
    if (m_state.flatImage && m_pointer) {
        // The picture is laid out in device pixels; the pointer comes in logical ones.
        const double ratio = m_view->devicePixelRatioF();
        pixel = FlatImage::pixelAt(m_flat.layout(), m_pointer->x() * ratio, m_pointer->y() * ratio);
    }
    if (!pixel) {
        m_valueLine->hide();
        return;
    }
    const auto frame = m_frame.shownFrame();
    const FrameBufferPtr &buffer = m_frame.displayBuffer();
    const QString line = QString::fromStdString(
        FlatImage::valueLine(*pixel, buffer ? buffer->data() : nullptr, frame.size()));
    // Placing the box costs a text layout; the line changes far less often than it is asked.
    if (!m_valueLine->isShown() || m_valueLine->text() != line)
        m_valueLine->showText(line);
}
