#pragma once

#include "app/CurrentFrame.h"
#include "camera/FrameAssembler.h"
#include "frames/MovieSeries.h"
#include "view/ReliefRenderer.h"

#include "ui_TfrmMain.h" // the form: app/TfrmMain.ui

#include <QElapsedTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class SerialLink;
class FormAnchors;
class QLabel;
class QTimer;
class UiPrompts;
struct ViewState;

// The main window. It owns the current frame (a CurrentFrame) and the controls; every control event
// has one handler here, named after the control and the event. Handlers run on the UI thread, read
// and write the shared ViewState, and hand the real work to the core library. Each runs
// inside HandlerGuard, so a failure reaches the user through the standard error display.
class TfrmMain : public QWidget, private Ui::TfrmMain
{
    Q_OBJECT

    CurrentFrame m_frame; // first: the public views of its fields below refer to it

public:
    static constexpr int kStatusPanels = 4;

    TfrmMain(ViewState &state, UiPrompts &prompts, QWidget *parent = nullptr);
    ~TfrmMain() override;

    // The current frame under its usual names, read-only: m_frame changes it (see
    // CurrentFrame for what each field holds after each event).
    const std::string &frameText = m_frame.frameText();
    const std::uint8_t *const &frameData = m_frame.frameData();
    const FrameBufferPtr &frameBuffer = m_frame.frameBuffer();
    const FrameBufferPtr &displayBuffer = m_frame.displayBuffer();
    const bool &imagePresent = m_frame.imagePresent();

    // Makes the next refresh draw displayBuffer again, as if its content had changed.
    void frameChanged() { m_frame.touch(); }

    QString statusText(int panel) const;
    OpenGLAPPanel *view() const { return OpenGLAPPanel1; }
    ReliefRenderer &renderer() { return m_renderer; }

    FrameAssembler &frameAssembler() { return VaCapture1; }
    SerialLink &serialLink() { return *VaComm1; }

    // Handlers, one per control event.
    void btnStartClick();
    void VaCapture1Message(const std::string &message);
    void btnCaptClick();
    void btnLoadClick();
    void btnMovClick();
    void btnTmrClick();
    void trbPointChange();
    void trbHeightChange();
    void trbBrightChange();
    void Timer1Timer();
    void Timer2Timer();
    void OpenGLAPPanel1Init();
    void OpenGLAPPanel1Resize(int width, int height);
    void OpenGLAPPanel1Paint();
    void OpenGLAPPanel1MouseMove(int x, int y);
    void OpenGLAPPanel1MouseDown(Qt::MouseButton button);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // What the picture depends on; a refresh with an unchanged key would draw the same.
    struct PictureKey
    {
        float rotX = 0, rotY = 0, zoom = 0, axisLength = 0;
        int pointSize = 0, heightRatio = 0, brightDivisor = 0;
        bool imagePresent = false;
        const void *buffer = nullptr;
        std::uint64_t frameSerial = 0;
        int width = 0, height = 0;
        bool operator==(const PictureKey &) const = default;
    };

    void connectControls();
    void createCameraLink();
    void onDeviceLost(const QString &reason);
    void showClosedPort();
    void repaintForFrame();
    void paintLatestFrame();
    void movieStep();
    void stopMovie();
    void setCaption(const QString &text);
    void createStatusPanels();
    void setStatus(int panel, const QString &text);
    // A slider's handler: the shared field and the value label follow its position.
    void applySlider(const QSlider *slider, QLabel *label, std::int32_t &field);
    void showReadout();
    PictureKey pictureKey() const;
    template<typename Handler> void guarded(Handler &&handler);

    ViewState &m_state;
    UiPrompts &m_prompts;
    ReliefRenderer m_renderer;
    PictureKey m_paintedKey;
    bool m_placed = false;
    std::unique_ptr<FormAnchors> m_anchors;
    QTimer *m_framePaintTimer = nullptr;
    QElapsedTimer m_lastFramePaint;
    bool m_readoutShown = false;
    std::array<float, 3> m_readoutValues {};

    std::array<QLabel *, kStatusPanels> m_statusPanels {};

    QTimer *Timer1 = nullptr;
    QTimer *Timer2 = nullptr;

    FrameAssembler VaCapture1;
    SerialLink *VaComm1 = nullptr;

    // Movie playback runs on a timer: one step per tick, 250 ms after the last step ended.
    QTimer *m_movieTimer = nullptr;
    MovieSeries m_movie;
    std::int32_t m_movieFrame = 0;
    QElapsedTimer m_movieClock;
    qint64 m_movieNextStepMs = 0; // when the next step is due, on m_movieClock
};
