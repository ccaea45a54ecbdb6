#include "app/TfrmMain.h"

#include "app/FormAnchors.h"
#include "app/HandlerGuard.h"
#include "app/TextFormat.h"
#include "app/UiPrompts.h"
#include "app/ViewState.h"
#include "camera/SerialLink.h"
#include "frames/FrameFile.h"
#include "view/OpenGLAPPanel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

namespace {

constexpr int kRefreshMs = 33;
constexpr int kMoviePauseMs = 250;
constexpr qint64 kMinFramePaintIntervalMs
    = 15; // live frames are painted at most ~66 times a second
constexpr int kMovieMaxCatchUpMs = 20; // how much of a late step the next pause makes up
constexpr std::uint8_t kFrameTerminator = 0xFF;
constexpr char kCameraStart = 'a';
constexpr char kCameraStop = 'b';
constexpr float kZoomStep = 10.0f;
constexpr float kFullTurn = 360.0f;
constexpr int kNeutralMouse = 256; // the mouse position where both angles are 0
constexpr int kStatusPanelWidth = 150;
constexpr int kFontPixels = 11; // Tahoma 8 pt at 96 dpi

const QString kOpenCaption = QStringLiteral("&Open Port and Start Camera");
const QString kCloseCaption = QStringLiteral("&Stop Camera and Close Port");
const QString kPortClosed = QStringLiteral("Port Closed");
const QString kLineSettings = QStringLiteral(", 115200, 8, None,1");
const QString kMovieCaption = QStringLiteral("Load &Movie");
const QString kStopMovieCaption = QStringLiteral("Stop &Movie");
const QString kOpenedSuffix = QStringLiteral(" opened");
const QString kLoadDialogTitle = QStringLiteral("Select Image File");
const QString kAutoOnCaption = QStringLiteral("&Disable Auto Rotation");
const QString kAutoOffCaption = QStringLiteral("&Enable Auto Rotation");

// File names go to the core as the bytes the file system uses.
std::string toFileName(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

QString fromFileName(const std::string &name)
{
    return QFile::decodeName(QByteArray::fromStdString(name));
}

// "path: reason" with the full path, for the error display. When the working directory is
// gone (deleted under the viewer), the name is shown as given: resolving it against a
// directory that no longer exists would name a wrong place.
QString fileFailure(const std::string &name, const std::string &reason)
{
    const QString file = fromFileName(name);
    const QString cwd = QDir::currentPath();
    const QString shown = cwd.isEmpty() ? file : QDir::cleanPath(QDir(cwd).absoluteFilePath(file));
    return QStringLiteral("%1: %2").arg(shown, QString::fromStdString(reason));
}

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
    createStatusPanels();
    createCameraLink();

    m_framePaintTimer = new QTimer(this);
    m_framePaintTimer->setSingleShot(true);
    m_framePaintTimer->setTimerType(Qt::PreciseTimer);
    connect(m_framePaintTimer, &QTimer::timeout, this, &TfrmMain::paintLatestFrame);

    m_movieTimer = new QTimer(this);
    m_movieTimer->setObjectName(QStringLiteral("movieTimer"));
    m_movieTimer->setSingleShot(true);
    m_movieTimer->setTimerType(Qt::PreciseTimer);
    m_movieTimer->setInterval(kMoviePauseMs);
    connect(m_movieTimer, &QTimer::timeout, this, &TfrmMain::movieStep);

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

void TfrmMain::createStatusPanels()
{
    const QString initial[kStatusPanels] = {
        QStringLiteral("Kelvra Imaging 2026"),
        QStringLiteral("Port Closed"),
        QStringLiteral("READY..."),
        QStringLiteral("No frames loaded"),
    };
    for (int i = 0; i < kStatusPanels; ++i) {
        auto *panel = new QLabel(initial[i], sStatusBar1);
        panel->setObjectName(QStringLiteral("statusPanel%1").arg(i));
        panel->setAlignment(Qt::AlignCenter);
        panel->setFixedWidth(kStatusPanelWidth);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        sStatusBar1->addWidget(panel);
        m_statusPanels[std::size_t(i)] = panel;
    }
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
    stopMovie();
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
    return m_statusPanels.at(std::size_t(panel))->text();
}

void TfrmMain::setStatus(int panel, const QString &text)
{
    m_statusPanels.at(std::size_t(panel))->setText(text);
}

void TfrmMain::showReadout()
{
    // Formatting is skipped when the three values are the ones already shown.
    const std::array<float, 3> values {m_state.rotX, m_state.rotY, m_state.zoom};
    if (m_readoutShown && values == m_readoutValues)
        return;
    m_readoutShown = true;
    m_readoutValues = values;
    setStatus(2, QString::fromStdString(TextFormat::readout(values[0], values[1], values[2])));
}

void TfrmMain::setCaption(const QString &text)
{
    setWindowTitle(text);
}

void TfrmMain::repaintForFrame()
{
    // A frame is painted as soon as the batch it came in has been handled. Frames that come
    // faster than the screen could show them are painted at most every
    // kMinFramePaintIntervalMs, the latest one each time: the pictures in between would
    // never reach the screen, and a flood of tiny frames must not stall the window.
    if (m_framePaintTimer->isActive())
        return;
    const qint64 sinceLast
        = m_lastFramePaint.isValid() ? m_lastFramePaint.elapsed() : kMinFramePaintIntervalMs;
    m_framePaintTimer->start(int(std::max<qint64>(0, kMinFramePaintIntervalMs - sinceLast)));
}

void TfrmMain::paintLatestFrame()
{
    m_lastFramePaint.start();
    OpenGLAPPanel1->repaintNow();
}

TfrmMain::PictureKey TfrmMain::pictureKey() const
{
    PictureKey key;
    key.rotX = m_state.rotX;
    key.rotY = m_state.rotY;
    key.zoom = m_state.zoom;
    key.axisLength = m_state.axisLength;
    key.pointSize = m_state.pointSize;
    key.heightRatio = m_state.heightRatio;
    key.brightDivisor = m_state.brightDivisor;
    key.imagePresent = imagePresent;
    key.buffer = displayBuffer.get();
    key.frameSerial = m_frame.serial();
    key.width = OpenGLAPPanel1->width();
    key.height = OpenGLAPPanel1->height();
    return key;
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
            const QString text = QStringLiteral("Can't record the live stream to %1; "
                                                "Capture Live Stream was turned off")
                                     .arg(fileFailure(m_state.liveFileName, written.reason));
            QMetaObject::invokeMethod(
                this, [this, text] { HandlerGuard::report(m_prompts, text.toStdString()); },
                Qt::QueuedConnection);
        }
    }

    repaintForFrame();
    showReadout();
}

// ---- Frame files -------------------------------------------------------------------------

void TfrmMain::btnCaptClick()
{
    guarded([&] {
        m_state.frozenFileName = frozenFileName(m_state.frozenFrameCount);
        const FrameWriteResult written = writeFrameFile(m_state.frozenFileName, frameData);
        const std::string name = m_state.frozenFileName;
        ++m_state.frozenFrameCount; // advances whether or not the save worked
        if (written.saved())
            m_prompts.showNotice(QStringLiteral("Image saved successfully!"));
        else if (written.error != 0)
            throw std::runtime_error(QStringLiteral("Can't save %1")
                                         .arg(fileFailure(name, written.reason))
                                         .toStdString());
    });
}

void TfrmMain::btnLoadClick()
{
    guarded([&] {
        m_frame.loadBegun();

        const std::optional<QString> path = m_prompts.openFile(
            kLoadDialogTitle, QDir::currentPath(),
            {QStringLiteral("Text Files (*.txt)"), QStringLiteral("Kelvra Data Files (*.kvr)"),
             QStringLiteral("All Files (*)")},
            1);
        if (!path) {
            setCaption(UiPrompts::appTitle());
            m_frame.loadCancelled();
            return;
        }
        m_state.loadedFileName = toFileName(*path);
        FrameBuffer bytes;
        const FrameReadResult read = readFrameFile(m_state.loadedFileName, bytes.data());
        if (!read.ok()) {
            setCaption(UiPrompts::appTitle());
            m_frame.loadFailed();
            throw std::runtime_error(QStringLiteral("Can't load %1")
                                         .arg(fileFailure(m_state.loadedFileName, read.reason))
                                         .toStdString());
        }
        // Live frames that came while the dialog was open give way to the loaded one.
        m_frame.loadRead(bytes);
        setCaption(UiPrompts::appTitle() + QStringLiteral("   ") + *path + kOpenedSuffix);
        Timer1->start();
    });
}

void TfrmMain::btnMovClick()
{
    guarded([&] {
        m_state.moviePlaying = !m_state.moviePlaying;
        if (!m_state.moviePlaying) {
            btnMov->setText(kMovieCaption);
            m_movieTimer->stop();
            return;
        }
        m_frame.movieBegun();

        const std::optional<QString> path
            = m_prompts.openFile(kLoadDialogTitle, QDir::currentPath(),
                                 {QStringLiteral("Kelvra Data Files (*.kvr)")}, -1);
        if (!path) {
            setCaption(UiPrompts::appTitle());
            m_frame.movieCancelled();
            return; // stays "playing": the next click only resets the toggle
        }
        const std::optional<MovieSeries> series = parseMovieSeries(toFileName(*path));
        if (!series) {
            m_prompts.showNotice(QStringLiteral("Only live_xx.kvr format is allowed"));
            return;
        }
        m_movie = *series;
        m_movieFrame = 0;
        m_movieClock.start();
        m_movieNextStepMs = 0;
        btnMov->setText(kStopMovieCaption);
        m_frame.movieStarted();
        movieStep();
    });
}

void TfrmMain::movieStep()
{
    guarded([&] {
        if (!m_state.moviePlaying)
            return;
        const std::string name = m_movie.frameName(m_movieFrame);
        FrameBuffer bytes;
        const FrameReadResult read = readFrameFile(name, bytes.data());
        if (!read.ok()) {
            // The last frame shown stays current, and the panel keeps naming it: a frozen
            // save writes what is on screen.
            m_frame.movieStepFailed();
            stopMovie();
            throw std::runtime_error(QStringLiteral("Can't play %1; the movie stopped")
                                         .arg(fileFailure(name, read.reason))
                                         .toStdString());
        }
        m_frame.movieStep(bytes);
        setStatus(3, QStringLiteral("Frame: %1").arg(m_movieFrame));
        setCaption(UiPrompts::appTitle() + QStringLiteral("   ") + fromFileName(name)
                   + kOpenedSuffix);
        m_movieFrame = m_movie.next(m_movieFrame);
        // The refresh timer shows the frame; the next one follows after the pause, counted
        // from when this step was due so that a late timer does not slow the movie down.
        m_movieNextStepMs += kMoviePauseMs;
        qint64 wait = m_movieNextStepMs - m_movieClock.elapsed();
        if (wait < kMoviePauseMs - kMovieMaxCatchUpMs) {
            // Far behind (a modal box held the window): no burst of steps, start afresh.
            wait = kMoviePauseMs;
            m_movieNextStepMs = m_movieClock.elapsed() + wait;
        }
        m_movieTimer->start(int(wait));
    });
}

void TfrmMain::stopMovie()
{
    m_movieTimer->stop();
    if (m_state.moviePlaying) {
        m_state.moviePlaying = false;
        btnMov->setText(kMovieCaption);
    }
}
