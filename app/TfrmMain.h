#pragma once

#include "app/CurrentFrame.h"
#include "app/PictureKey.h"
#include "camera/FrameAssembler.h"
#include "view/FlatImageRenderer.h"
#include "view/ReliefRenderer.h"
#include "view/ViewKeys.h"

#include "ui_TfrmMain.h" // the form: app/TfrmMain.ui

#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

class AutoRotation;
class CameraLine;
class CameraLink;
class CameraPortController;
class FormAnchors;
class FrameFileActions;
class FrameInspector;
class PaintRule;
class MoviePlayer;
class StatusPanels;
class QLabel;
class QTimer;
class UiPrompts;
class ViewDescriber;
class ViewInput;
class ViewPictureSaver;
struct ViewState;

// The main window. Its form (TfrmMain.ui) holds the controls; this class owns the current
// frame (a CurrentFrame) and has one handler per control event, named after the control and
// the event. Handlers run on the UI thread, read and write the shared ViewState, and hand the
// work to the core library and to helpers (FrameFileActions, MoviePlayer, ViewInput,
// ViewPictureSaver, CameraPortController). Each runs inside HandlerGuard, so a failure reaches
// the user through the standard error display.
class TfrmMain : public QWidget, private Ui::TfrmMain
{
    Q_OBJECT

    CurrentFrame m_frame; // first: the public views of its fields below refer to it

public:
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
    const FlatImageRenderer &flatRenderer() const { return m_flat; }

    FrameAssembler &frameAssembler() { return VaCapture1; }
    // The camera's line, whatever its kind (a serial device or a network port).
    CameraLine &serialLink();

    // The controls whose state is kept between runs (RememberedSettings).
    PortComboBox *portList() const { return cmbPort; }
    // Lists a network port ("tcp://HOST:PORT") in the port list, as a remembered one.
    void addNetworkPort(const QString &name);
    QSlider *pointSlider() const { return trbPoint; }
    QSlider *heightSlider() const { return trbHeight; }
    QSlider *brightSlider() const { return trbBright; }
    // Opens with its frame's top-left corner at topLeft instead of centred on the screen.
    void setStartPosition(const QPoint &topLeft)
    {
        m_placed = true;
        move(topLeft);
    }

    // Sizes the window for a screen whose free area is available: the design size, or a
    // shorter view on a low screen so that the window with its title bar fits.
    void fitToScreen(const QRect &available);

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
    void OpenGLAPPanel1MouseWheel(int notches);
    void OpenGLAPPanel1KeyDown(ViewKeys::Command command);
    void actSaveViewExecute(); // Ctrl+S: the view's picture to view_n.png

    // A file named on the command line, as the bytes of its name (which need not be UTF-8):
    // shown as Load Image shows a chosen file, or played as Load Movie plays the series it
    // ends. Failures reach the standard error display.
    void openFile(const std::string &fileName);
    void playMovie(const std::string &fileName);

signals:
    // The port under this name (the port list's entry) opened at the user's click.
    void portOpened(const QString &name);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void connectControls();
    void createCameraLink();
    void createHelpers();
    void onDeviceLost(const QString &reason);
    void onOpenFailed(const QString &reason);
    void movieStep();
    // The caption, panel 4 and the movie's line say what the view shows: the file on screen,
    // the movie's frame (CurrentFrame::source).
    void showCurrentFrame();
    void setStatus(int panel, const QString &text);
    // A slider's handler: the shared field and the value label follow its position.
    void applySlider(QSlider *slider, QLabel *label, std::int32_t &field);
    // A slider's name for screen readers: its caption and its value, "Point Size, 1".
    void nameSlider(QSlider *slider);
    void showReadout();
    PictureKey pictureKey() const;
    template<typename Handler> void guarded(Handler &&handler);

    ViewState &m_state;
    UiPrompts &m_prompts;
    ReliefRenderer m_renderer;
    FlatImageRenderer m_flat; // the flat image (key V), drawn instead of the relief
    bool m_placed = false;
    std::unique_ptr<FormAnchors> m_anchors;
    PaintRule *m_paintRule = nullptr; // when the window draws

    std::unique_ptr<StatusPanels> m_status;

    QTimer *Timer1 = nullptr;
    AutoRotation *m_rotation = nullptr; // btnTmr's work; its timer, Timer2, runs Timer2Timer

    FrameAssembler VaCapture1;
    CameraLink *VaComm1 = nullptr; // the serial or network line the port's name asks for
    // The port list, the silent-port notice, replug and the line's health (port panel).
    CameraPortController *m_portController = nullptr;

    FrameFileActions *m_files = nullptr; // the work of btnCapt, btnLoad and chkImage
    MoviePlayer *m_movie = nullptr; // btnMov's work; movieStep runs its steps
    ViewInput *m_viewInput = nullptr; // the work of the view's mouse, wheel and keys
    FrameInspector *m_inspector = nullptr; // the value line and the histogram box
    ViewPictureSaver *m_viewSaver = nullptr; // actSaveView's work
    ViewDescriber *m_describer = nullptr; // what screen readers hear of the view

    // What the caption and panel 4 say now (showCurrentFrame).
    CurrentFrame::Source m_shownSource = CurrentFrame::Source::None;
    std::string m_shownFile;
    std::int32_t m_shownMovieFrame = 0;
};
