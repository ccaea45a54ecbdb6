#include "app/TfrmMain.h"

#include "app/FileNames.h"
#include "app/FormAnchors.h"
#include "app/FrameFileActions.h"
#include "app/FramePaintPacer.h"
#include "app/HandlerGuard.h"
#include "app/MoviePlayer.h"
#include "app/StatusPanels.h"
#include "app/UiPrompts.h"
#include "app/ViewState.h"
#include "camera/SerialLink.h"
#include "frames/FrameFile.h"
#include "view/OpenGLAPPanel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSlider>
#include <QTimer>


namespace {

constexpr int kRefreshMs = 33;
constexpr std::uint8_t kFrameTerminator = 0xFF;
constexpr char kCameraStart = 'a';
constexpr char kCameraStop = 'b';
constexpr float kZoomStep = 10.0f;
constexpr float kFullTurn = 360.0f;
constexpr int kNeutralMouse = 256; // the mouse position where both angles are 0
constexpr int kFontPixels = 11; // Tahoma 8 pt at 96 dpi

const QString kOpenCaption = QStringLiteral("&Open Port and Start Camera");
const QString kCloseCaption = QStringLiteral("&Stop Camera and Close Port");
const QString kPortClosed = QStringLiteral("Port Closed");
const QString kLineSettings = QStringLiteral(", 115200, 8, None,1");
const QString kAutoOnCaption = QStringLiteral("&Disable Auto Rotation");
const QString kAutoOffCaption = QStringLiteral("&Enable Auto Rotation");

} // namespace

TfrmMain::TfrmMain(ViewState &state, UiPrompts &prompts, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_prompts(prompts)
{
    // The form holds the controls, their places, captions, hints, tab order and colours.
    setupUi(this);
    setWindowTitle(UiPrompts::appTitle());
    // Tahoma 8 pt, as pixels so that it does not depend on the screen's dpi; where it is
    // missing, a condensed sans keeps the captions inside the fixed control widths. (A form's
    // font has one family and a point size.) The controls take it with their own bold.
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"),
                      QStringLiteral("Nimbus Sans Narrow")});
    font.setPixelSize(kFontPixels);
    setFont(font);

    // The layout is fixed at the form's size, the window's minimum; maximising enlarges the
    // view, and the control panels keep to the bottom.
    m_anchors = std::make_unique<FormAnchors>(minimumSize());
    constexpr Qt::Edges kAll = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge;
    m_anchors->add(sPanel1, kAll);
    m_anchors->add(OpenGLAPPanel1, kAll);
    m_anchors->add(sPanel2, Qt::LeftEdge | Qt::BottomEdge);
    m_anchors->add(sPanel3, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
    for (QLabel *value : {lblSize, lblHeight, lblBright})
        m_anchors->add(value, Qt::RightEdge | Qt::TopEdge);
    m_anchors->add(sStatusBar1, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);

    connectControls();
    m_status = std::make_unique<StatusPanels>(sStatusBar1);
    createCameraLink();
    m_framePaint = new FramePaintPacer([this] { OpenGLAPPanel1->repaintNow(); }, this);
    m_files = new FrameFileActions(m_state, m_prompts, m_frame, this);
    connect(m_files, &FrameFileActions::fileShown, this, &TfrmMain::showFile);
    m_movie = new MoviePlayer(m_state, m_prompts, m_frame, this);
    connect(m_movie, &MoviePlayer::stepDue, this, &TfrmMain::movieStep);
    connect(m_movie, &MoviePlayer::buttonTextChanged, btnMov, &QPushButton::setText);
    connect(m_movie, &MoviePlayer::frameShown, this,
            [this](std::int32_t number) { setStatus(3, QStringLiteral("Frame: %1").arg(number)); });
    connect(m_movie, &MoviePlayer::fileShown, this, &TfrmMain::showFile);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kRefreshMs);
    connect(Timer1, &QTimer::timeout, this, &TfrmMain::Timer1Timer);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(kRefreshMs);
    connect(Timer2, &QTimer::timeout, this, &TfrmMain::Timer2Timer);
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
    VaComm1 = new SerialLink(VaCapture1, this);
    VaComm1->setObjectName(QStringLiteral("VaComm1"));
    connect(VaComm1, &SerialLink::deviceLost, this, &TfrmMain::onDeviceLost);
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    // Closing ends a playing movie with the window, at once. Ignoring the close until the
    // movie is stopped would leave a window that will not close while it plays, a plainly
    // wrong result. The link closes the port without telling the camera to stop.
    m_movie->stop();
    Timer2->stop();
    event->accept();
}

void TfrmMain::showEvent(QShowEvent *event)
{
    // The window opens centred on its screen.
    if (!m_placed && screen()) {
        m_placed = true;
        QRect frame = frameGeometry();
        frame.moveCenter(screen()->availableGeometry().center());
        move(frame.topLeft());
    }
    QWidget::showEvent(event);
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

void TfrmMain::showFile(const QString &path)
{
    setWindowTitle(path.isEmpty() ? UiPrompts::appTitle()
                                  : UiPrompts::appTitle() + QStringLiteral("   ") + path
                           + QStringLiteral(" opened"));
}

PictureKey TfrmMain::pictureKey() const
{
    return PictureKey::of(m_state, m_frame, OpenGLAPPanel1->width(), OpenGLAPPanel1->height());
}

// ---- Relief view -------------------------------------------------------------------------

void TfrmMain::OpenGLAPPanel1Init()
{
    guarded([&] { m_renderer.init(); });
}

void TfrmMain::OpenGLAPPanel1Resize(int width, int height)
{
    guarded([&] {
        m_renderer.resize(width, height); // never 0 high: the panel keeps at least 1 pixel
    });
}

void TfrmMain::OpenGLAPPanel1Paint()
{
    guarded([&] {
        m_renderer.paint(m_state, displayBuffer ? displayBuffer->data() : nullptr,
                         imagePresent && displayBuffer, m_frame.serial());
        m_paintedKey = pictureKey();
    });
}

// ---- View controls ----------------------------------------------------------------------

void TfrmMain::OpenGLAPPanel1MouseMove(int x, int y)
{
    guarded([&] {
        m_state.rotX = float(y - kNeutralMouse);
        m_state.rotY = float(x - kNeutralMouse);
    });
}

void TfrmMain::OpenGLAPPanel1MouseDown(Qt::MouseButton button)
{
    guarded([&] {
        if (button == Qt::LeftButton)
            m_state.zoom += kZoomStep;
        else if (button == Qt::RightButton)
            m_state.zoom -= kZoomStep;
    });
}

void TfrmMain::applySlider(const QSlider *slider, QLabel *label, std::int32_t &field)
{
    guarded([&] {
        field = slider->value();
        label->setText(QString::number(slider->value()));
    });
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
        m_state.autoRotate = !m_state.autoRotate;
        Timer2->setInterval(kRefreshMs);
        if (m_state.autoRotate)
            Timer2->start();
        else
            Timer2->stop();
        btnTmr->setText(m_state.autoRotate ? kAutoOnCaption : kAutoOffCaption);
    });
}

void TfrmMain::Timer1Timer()
{
    guarded([&] {
        // An unchanged picture is not drawn again: the screen already shows it.
        if (pictureKey() != m_paintedKey)
            OpenGLAPPanel1->repaintNow();
        showReadout();
    });
}

void TfrmMain::Timer2Timer()
{
    guarded([&] {
        for (float *angle : {&m_state.rotX, &m_state.rotY}) {
            *angle += 1.0f;
            if (*angle == kFullTurn) // only exactly 360 wraps; larger angles keep growing
                *angle = 0.0f;
        }
        OpenGLAPPanel1->repaintNow();
        showReadout();
    });
}

// ---- Camera link -------------------------------------------------------------------------

void TfrmMain::btnStartClick()
{
    guarded([&] {
        m_state.portOpen = !m_state.portOpen;
        if (m_state.portOpen) {
            const QString port = cmbPort->currentText();
            VaComm1->setPortName(port);
            VaComm1->open(); // a failure ends the handler here; the next click closes
            VaCapture1.setTerminator(kFrameTerminator);
            setStatus(1, port + kLineSettings);
            btnStart->setText(kCloseCaption);
            VaComm1->writeByte(kCameraStart);
        } else {
            VaComm1->writeByte(kCameraStop);
            VaComm1->close();
            showClosedPort();
        }
    });
}

void TfrmMain::showClosedPort()
{
    setStatus(1, kPortClosed);
    btnStart->setText(kOpenCaption);
}

void TfrmMain::onDeviceLost(const QString &reason)
{
    // The link has already released the device; the window follows it.
    guarded([&] {
        m_state.portOpen = false;
        showClosedPort();
    });
    QMetaObject::invokeMethod(
        this, [this, reason] { HandlerGuard::report(m_prompts, reason.toStdString()); },
        Qt::QueuedConnection);
}

void TfrmMain::VaCapture1Message(const std::string &message)
{
    m_frame.liveFrame(message);

    if (chkImage->isChecked()) {
        setStatus(3, QStringLiteral("Frame: %1").arg(m_state.liveFrameCount));
        m_state.liveFileName = liveFileName(m_state.liveFrameCount);
        const FrameWriteResult written = writeFrameFile(m_state.liveFileName, frameData);
        if (written.error == 0) {
            ++m_state.liveFrameCount;
        } else {
            // Recording stops, so the user is told once rather than once per frame; the
            // message waits for the frame to be shown, and frames keep coming meanwhile.
            chkImage->setChecked(false);
            const QString text
                = QStringLiteral("Can't record the live stream to %1; "
                                 "Capture Live Stream was turned off")
                      .arg(FileNames::fileFailure(m_state.liveFileName, written.reason));
            QMetaObject::invokeMethod(
                this, [this, text] { HandlerGuard::report(m_prompts, text.toStdString()); },
                Qt::QueuedConnection);
        }
    }

    m_framePaint->request();
    showReadout();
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

void TfrmMain::btnMovClick()
{
    guarded([&] { m_movie->click(); });
}

void TfrmMain::movieStep()
{
    guarded([&] { m_movie->step(); });
}
