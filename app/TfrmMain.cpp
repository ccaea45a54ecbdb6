#include "app/TfrmMain.h"

#include "app/AccessibleFactory.h"
#include "app/AppSkin.h"
#include "app/AutoRotation.h"
#include "app/CameraPortController.h"
#include "app/FileNames.h"
#include "app/FormAnchors.h"
#include "app/FrameFileActions.h"
#include "app/FrameInspector.h"
#include "app/HandlerGuard.h"
#include "app/MoviePlayer.h"
#include "app/PaintRule.h"
#include "app/PortComboBox.h"
#include "app/StatusPanel.h"
#include "app/StatusPanels.h"
#include "app/UiPrompts.h"
#include "app/ViewDescriber.h"
#include "app/ViewInput.h"
#include "app/ViewPictureSaver.h"
#include "app/ViewState.h"
#include "app/WindowPlacement.h"
#include "camera/CameraLink.h"
#include "view/OpenGLAPPanel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <QTimer>

namespace {

constexpr int kRefreshMs = 33;
constexpr std::uint8_t kFrameTerminator = 0xFF;

const QString kOpenCaption = QStringLiteral("&Open Port and Start Camera");
const QString kCloseCaption = QStringLiteral("&Stop Camera and Close Port");
const QString kAutoOnCaption = QStringLiteral("&Disable Auto Rotation");
const QString kAutoOffCaption = QStringLiteral("&Enable Auto Rotation");

} // namespace

TfrmMain::TfrmMain(ViewState &state, UiPrompts &prompts, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_prompts(prompts)
{
    AccessibleFactory::install(); // before the controls: Qt keeps the first interface made
    // The form holds the controls, their places, captions, hints, tab order and the panels'
    // colours. Skin and font are AppSkin's, which the application carries too (main) so that
    // dialogs share them; a form's font could not be in pixels nor have fallback families.
    setupUi(this);
    setWindowTitle(UiPrompts::appTitle());
    setPalette(AppSkin::palette(palette()));
    setFont(AppSkin::windowFont());
    // The port box takes the room the start button's captions leave, for longer port names.
    cmbPort->widenInto(btnStart, {kOpenCaption, kCloseCaption});

    // The layout is fixed at the form's size; maximising enlarges the view, a low screen makes
    // it shorter, and the control panels keep to the bottom.
    m_anchors = std::make_unique<FormAnchors>(size());
    constexpr Qt::Edges kAll = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge;
    m_anchors->add(sPanel1, kAll);
    m_anchors->add(OpenGLAPPanel1, kAll);
    m_anchors->add(sPanel2, Qt::LeftEdge | Qt::BottomEdge);
    m_anchors->add(sPanel3, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
    // The sliders stretch with their panel; the value labels stay beside them.
    for (QSlider *slider : {trbPoint, trbHeight, trbBright})
        m_anchors->add(slider, Qt::LeftEdge | Qt::RightEdge | Qt::TopEdge);
    for (QLabel *value : {lblSize, lblHeight, lblBright})
        m_anchors->add(value, Qt::RightEdge | Qt::TopEdge);
    m_anchors->add(sStatusBar1, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
    fitToScreen(screen() ? screen()->availableGeometry() : QRect());

    for (QSlider *slider : {trbPoint, trbHeight, trbBright})
        nameSlider(slider);
    connectControls();
    m_status = std::make_unique<StatusPanels>(sStatusBar1);
    createCameraLink();
    createHelpers();
}

void TfrmMain::createHelpers()
{
    m_paintRule = new PaintRule(
        *this, *OpenGLAPPanel1, [this] { return pictureKey(); }, this);
    m_files = new FrameFileActions(m_state, m_prompts, m_frame, this);
    connect(m_files, &FrameFileActions::shownChanged, this, &TfrmMain::showCurrentFrame);
    m_movie = new MoviePlayer(m_state, m_prompts, m_frame, this);
    connect(m_movie, &MoviePlayer::stepDue, this, &TfrmMain::movieStep);
    connect(m_movie, &MoviePlayer::buttonTextChanged, btnMov, &QPushButton::setText);
    connect(m_movie, &MoviePlayer::shownChanged, this, &TfrmMain::showCurrentFrame);
    connect(m_files, &FrameFileActions::seriesMoved, m_movie, &MoviePlayer::seriesMoved);
    m_describer = new ViewDescriber(m_state, m_frame, *m_movie, OpenGLAPPanel1, this);
    connect(m_movie, &MoviePlayer::positionChanged, m_describer,
            &ViewDescriber::moviePositionChanged);
    m_inspector = new FrameInspector(m_state, m_frame, OpenGLAPPanel1, m_flat, this);
    m_viewInput = new ViewInput(m_state, OpenGLAPPanel1, *m_movie, *m_inspector, this);
    connect(m_viewInput, &ViewInput::movieKeyTaken, this, &TfrmMain::OpenGLAPPanel1KeyDown);
    m_viewSaver = new ViewPictureSaver(m_state, *m_files, OpenGLAPPanel1, this);
    // A window-wide key, no control: the fixed layout stays as it is.
    auto *actSaveView = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    actSaveView->setObjectName(QStringLiteral("actSaveView"));
    connect(actSaveView, &QShortcut::activated, this, &TfrmMain::actSaveViewExecute);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kRefreshMs);
    connect(Timer1, &QTimer::timeout, this, &TfrmMain::Timer1Timer);
    m_rotation = new AutoRotation(m_state, kRefreshMs, this);
    connect(m_rotation, &AutoRotation::stepDue, this, &TfrmMain::Timer2Timer);
    Timer1->start();

    btnMov->setFocus();
}

TfrmMain::~TfrmMain()
{
    // The link goes first, while the assembler and the window it feeds still exist; it
    // closes an open port without telling the camera to stop.
    delete VaComm1;
    VaComm1 = nullptr;
}

template<typename Handler> void TfrmMain::guarded(Handler &&handler)
{
    HandlerGuard::run(m_prompts, std::forward<Handler>(handler));
}

void TfrmMain::connectControls()
{
    connect(OpenGLAPPanel1, &OpenGLAPPanel::glInit, this, &TfrmMain::OpenGLAPPanel1Init);
    connect(OpenGLAPPanel1, &OpenGLAPPanel::glResize, this, &TfrmMain::OpenGLAPPanel1Resize);
    connect(OpenGLAPPanel1, &OpenGLAPPanel::glPaint, this, &TfrmMain::OpenGLAPPanel1Paint);
    connect(OpenGLAPPanel1, &OpenGLAPPanel::mouseMovedTo, this, &TfrmMain::OpenGLAPPanel1MouseMove);
    connect(OpenGLAPPanel1, &OpenGLAPPanel::mousePressed, this, &TfrmMain::OpenGLAPPanel1MouseDown);
    connect(OpenGLAPPanel1, &OpenGLAPPanel::wheelTurned, this, &TfrmMain::OpenGLAPPanel1MouseWheel);
    connect(btnStart, &QPushButton::clicked, this, &TfrmMain::btnStartClick);
    connect(btnCapt, &QPushButton::clicked, this, &TfrmMain::btnCaptClick);
    connect(btnLoad, &QPushButton::clicked, this, &TfrmMain::btnLoadClick);
    connect(btnMov, &QPushButton::clicked, this, &TfrmMain::btnMovClick);
    connect(btnTmr, &QPushButton::clicked, this, &TfrmMain::btnTmrClick);
    // The form sets the initial positions first, so no slider handler runs at start.
    connect(trbPoint, &QSlider::valueChanged, this, &TfrmMain::trbPointChange);
    connect(trbHeight, &QSlider::valueChanged, this, &TfrmMain::trbHeightChange);
    connect(trbBright, &QSlider::valueChanged, this, &TfrmMain::trbBrightChange);
}

void TfrmMain::createCameraLink()
{
    VaCapture1.setReceiver([this](const std::string &message) { VaCapture1Message(message); });
    VaCapture1.setErrorSink(
        [this](const std::string &what) { HandlerGuard::report(m_prompts, what); });
    VaComm1 = new CameraLink(VaCapture1, this);
    VaComm1->setObjectName(QStringLiteral("VaComm1"));
    connect(VaComm1, &CameraLine::deviceLost, this, &TfrmMain::onDeviceLost);
    m_portController = new CameraPortController(cmbPort, m_status->panel(1), OpenGLAPPanel1,
                                                *VaComm1, m_prompts, this);
    connect(m_portController, &CameraPortController::openFailed, this, &TfrmMain::onOpenFailed);
}

CameraLine &TfrmMain::serialLink()
{
    return *VaComm1;
}

void TfrmMain::addNetworkPort(const QString &name)
{
    m_portController->addNetworkPort(name);
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    // Closing ends a playing movie with the window, at once. Ignoring the close until the
    // movie is stopped would leave a window that will not close while it plays, a plainly
    // wrong result. The link closes the port without telling the camera to stop.
    m_movie->stop();
    m_rotation->stop();
    event->accept();
}

void TfrmMain::showEvent(QShowEvent *event)
{
    // The window opens centred on its screen.
    if (!m_placed && screen()) {
        m_placed = true;
        WindowPlacement::centre(*this, screen()->availableGeometry());
    }
    QWidget::showEvent(event);
}

void TfrmMain::fitToScreen(const QRect &available)
{
    WindowPlacement::fitToScreen(*this, available);
}

void TfrmMain::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_anchors->apply(size());
}

QString TfrmMain::statusText(int panel) const
{
    return m_status->text(panel);
}

void TfrmMain::setStatus(int panel, const QString &text)
{
    m_status->setText(panel, text);
}

void TfrmMain::showReadout()
{
    m_status->showReadout(m_state.rotX, m_state.rotY, m_state.zoom);
}

void TfrmMain::showCurrentFrame()
{
    using Source = CurrentFrame::Source;
    const Source source = m_frame.source();
    if (source == m_shownSource && m_frame.shownFile() == m_shownFile
        && m_frame.movieFrame() == m_shownMovieFrame)
        return; // the same frame source as before (the next live frame)
    const bool wasMovie = m_shownSource == Source::Movie;
    m_shownSource = source;
    m_shownFile = m_frame.shownFile();
    m_shownMovieFrame = m_frame.movieFrame();
    m_describer->frameShown();

    // Panel 4 names the movie's frame while it is on screen, and otherwise the live file
    // written last, as it did before the movie.
    if (source == Source::Movie)
        setStatus(3, StatusPanels::frameText(m_shownMovieFrame));
    else if (wasMovie)
        setStatus(3, StatusPanels::frameText(m_state.liveFrameCount - 1));
    const bool named = source == Source::File || source == Source::Movie;
    setWindowTitle(named ? UiPrompts::appTitle() + QStringLiteral("   ")
                           + FileNames::fromFileName(m_shownFile) + QStringLiteral(" opened")
                         : UiPrompts::appTitle());
    m_movie->updatePosition();
}

PictureKey TfrmMain::pictureKey() const
{
    return PictureKey::of(m_state, m_frame, OpenGLAPPanel1->width(), OpenGLAPPanel1->height());
}

// ---- Relief view -------------------------------------------------------------------------

void TfrmMain::OpenGLAPPanel1Init()
{
    guarded([&] {
        m_renderer.init();
        m_flat.init();
    });
}

void TfrmMain::OpenGLAPPanel1Resize(int width, int height)
{
    guarded([&] {
        m_renderer.setPixelRatio(OpenGLAPPanel1->devicePixelRatioF());
        m_renderer.resize(width, height); // never 0 high: the panel keeps at least 1 pixel
        m_flat.resize(width, height);
    });
}

void TfrmMain::OpenGLAPPanel1Paint()
{
    guarded([&] {
        const std::uint8_t *buffer = displayBuffer ? displayBuffer->data() : nullptr;
        if (m_state.flatImage)
            m_flat.paint(buffer, m_frame.shownFrame().size(), imagePresent && buffer,
                         m_state.brightDivisor, m_state.colourMap, m_frame.serial());
        else
            m_renderer.paint(m_state.relief(), m_state.pixelCursor, buffer, imagePresent && buffer,
                             m_frame.serial());
    });
}

// ---- View controls ----------------------------------------------------------------------

void TfrmMain::OpenGLAPPanel1MouseMove(int x, int y)
{
    guarded([&] { m_viewInput->pointerAt(x, y); });
}

void TfrmMain::OpenGLAPPanel1MouseDown(Qt::MouseButton button)
{
    guarded([&] { m_viewInput->click(button); });
}

void TfrmMain::OpenGLAPPanel1MouseWheel(int notches)
{
    guarded([&] { m_viewInput->wheel(notches); });
}

void TfrmMain::keyPressEvent(QKeyEvent *event)
{
    // A key comes here only when the focused control left it unused, so the port list's
    // letter search and the sliders' arrows keep theirs. Space is the view's when the view
    // has the focus or the pointer.
    const bool viewFocused = focusWidget() == OpenGLAPPanel1;
    const ViewKeys::Command command
        = ViewKeys::command(*event, viewFocused, OpenGLAPPanel1->pointerInside());
    if (command != ViewKeys::Command::None && (viewFocused || OpenGLAPPanel1->pointerInside())) {
        event->accept();
        OpenGLAPPanel1KeyDown(command);
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfrmMain::OpenGLAPPanel1KeyDown(ViewKeys::Command command)
{
    guarded([&] {
        m_viewInput->key(command);
        showReadout(); // the turn or the zoom in the readout at once
        m_paintRule->refresh(); // a movie key's frame on the screen at once
        m_describer->changed();
    });
}

void TfrmMain::actSaveViewExecute()
{
    guarded([&] { m_viewSaver->save(); });
}

void TfrmMain::applySlider(QSlider *slider, QLabel *label, std::int32_t &field)
{
    guarded([&] {
        field = slider->value();
        label->setText(QString::number(slider->value()));
        nameSlider(slider);
    });
}

void TfrmMain::nameSlider(QSlider *slider)
{
    const QLabel *caption = slider == trbPoint ? sLabel1 : slider == trbHeight ? sLabel2 : sLabel3;
    slider->setAccessibleName(caption->text() + QStringLiteral(", ")
                              + QString::number(slider->value()));
}

void TfrmMain::trbPointChange()
{
    applySlider(trbPoint, lblSize, m_state.pointSize);
}

void TfrmMain::trbHeightChange()
{
    applySlider(trbHeight, lblHeight, m_state.heightRatio);
}

void TfrmMain::trbBrightChange()
{
    applySlider(trbBright, lblBright, m_state.brightDivisor);
}

void TfrmMain::btnTmrClick()
{
    guarded([&] {
        btnTmr->setText(m_rotation->toggle() ? kAutoOnCaption : kAutoOffCaption);
        m_describer->changed();
    });
}

void TfrmMain::Timer1Timer()
{
    guarded([&] {
        showReadout();
        m_paintRule->refresh();
    });
}

void TfrmMain::Timer2Timer()
{
    guarded([&] {
        m_rotation->step();
        showReadout();
        m_paintRule->refresh();
    });
}

// ---- Camera link -------------------------------------------------------------------------

void TfrmMain::btnStartClick()
{
    guarded([&] {
        m_state.portOpen = !m_state.portOpen;
        if (m_state.portOpen) {
            // Armed before the port opens, so the camera's first byte after 'a' is cut right.
            VaCapture1.setTerminator(kFrameTerminator);
            try {
                m_describer->portOpened(cmbPort->currentText());
                m_portController->open(cmbPort->currentText());
            } catch (...) {
                // The port stayed closed: so does the toggle, and the next click opens.
                m_state.portOpen = false;
                throw;
            }
            // Also while a network port connects: the next click gives up.
            btnStart->setText(kCloseCaption);
            emit portOpened(cmbPort->currentText());
        } else {
            // Also gives up waiting for a vanished device, or connecting.
            m_portController->close();
            btnStart->setText(kOpenCaption);
        }
    });
}

void TfrmMain::onDeviceLost(const QString &reason)
{
    // The link has already released the device. The port stays "open" while the viewer
    // waits for the same device to return; the button's next click gives up.
    guarded([&] { m_portController->waitForDevice(); });
    HandlerGuard::reportLater(this, m_prompts, reason.toStdString());
}

void TfrmMain::onOpenFailed(const QString &reason)
{
    // A network port that did not connect: closed, as after a failed open of a device.
    m_state.portOpen = false;
    btnStart->setText(kOpenCaption);
    HandlerGuard::reportLater(this, m_prompts, reason.toStdString());
}

void TfrmMain::VaCapture1Message(const std::string &message)
{
    m_portController->frameReceived(message.size());
    m_frame.liveFrame(message);
    showCurrentFrame(); // a movie's frame or a file no longer on screen

    if (chkImage->isChecked()) {
        const std::int32_t number = m_state.liveFrameCount;
        if (const std::optional<QString> failure = m_files->recordLive()) {
            // Recording stops, so the user is told once rather than once per frame; the
            // message waits for the frame to be shown, and frames keep coming meanwhile.
            chkImage->setChecked(false);
            HandlerGuard::reportLater(this, m_prompts, failure->toStdString());
        } else {
            // Only a frame actually written is shown as recorded.
            setStatus(3, StatusPanels::frameText(number));
        }
    }

    showReadout();
    m_paintRule->refresh();
}

// ---- Frame files -------------------------------------------------------------------------

void TfrmMain::btnCaptClick()
{
    guarded([&] { m_files->captureFrozen(); });
}

void TfrmMain::btnLoadClick()
{
    guarded([&] {
        m_files->load();
        Timer1->start(); // the refresh shows the loaded frame within one tick
    });
}

void TfrmMain::openFile(const std::string &fileName)
{
    guarded([&] {
        m_files->loadPath(fileName);
        Timer1->start();
    });
}

void TfrmMain::playMovie(const std::string &fileName)
{
    guarded([&] { m_movie->play(fileName); });
}

void TfrmMain::btnMovClick()
{
    guarded([&] {
        m_movie->click();
        m_describer->changed();
    });
}

void TfrmMain::movieStep()
{
    guarded([&] {
        m_movie->step();
        m_paintRule->refresh(); // the step's frame on the screen at once
    });
}
