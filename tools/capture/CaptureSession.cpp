#include "tools/capture/CaptureSession.h"

#include "camera/NetworkAdvice.h"
#include "camera/PortAdvice.h"
#include "camera/PortPaths.h"
#include "frames/FrameFile.h"
#include "tools/capture/CaptureText.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr char kCameraStart = 'a';
constexpr char kCameraStop = 'b';
constexpr std::uint8_t kTerminator = 0xFF;
constexpr std::int64_t kSampleMs = 1000; // the status line's rates span at least this
constexpr double kMsPerSecond = 1000.0;

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

// The full path of name for messages; as given when the working folder is gone.
std::string shownPath(const std::string &name)
{
    std::error_code ec;
    const fs::path full = fs::absolute(name, ec);
    return ec ? name : full.lexically_normal().string();
}

} // namespace

CaptureSession::CaptureSession(const CaptureOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_link(m_assembler)
    , m_return(m_link, m_watcher)
    , m_folder(options.out, "kelvra-capture")
{
    m_assembler.setReceiver([this](const std::string &frame) { onFrame(frame); });
    m_assembler.setErrorSink([this](const std::string &what) { fail(what); });
    m_assembler.setTerminator(kTerminator);
    m_silentTimer.setSingleShot(true);
    m_silentTimer.setInterval(kSilentMs);
    connect(&m_silentTimer, &QTimer::timeout, this, &CaptureSession::onSilent);
    m_stopTimer.setSingleShot(true);
    connect(&m_stopTimer, &QTimer::timeout, this, &CaptureSession::requestStop);
    connect(&m_link, &CameraLine::deviceLost, this, &CaptureSession::onDeviceLost);
    connect(&m_link, &CameraLine::bytesArrived, this, &CaptureSession::onBytesArrived);
    connect(&m_link, &CameraLine::opened, this, &CaptureSession::onOpened);
    connect(&m_link, &CameraLine::openFailed, this, &CaptureSession::onOpenFailed);
    connect(&m_return, &DeviceReturn::reopened, this, &CaptureSession::onReopened);
}

CaptureSession::~CaptureSession() = default;

bool CaptureSession::start()
{
    // A path relative to the working folder ("./mylink", as socat's link= makes it): any
    // other name without a leading '/' is a device under /dev.
    std::string picked = m_options.port;
    if (picked.starts_with("./") || picked.starts_with("../")) {
        std::error_code ec;
        const fs::path full = fs::absolute(picked, ec);
        if (!ec)
            picked = full.lexically_normal().string();
    }
    m_target = PortTarget::forPick(picked, m_watcher.entries(), m_watcher.portFolder());
    QString device; // empty: the link maps the name itself (COMn, a name under /dev, a path)
    if (m_target.kind != PortTarget::Kind::ComName && !m_target.isNetwork()) {
        if (m_target.kind == PortTarget::Kind::DevicePath && picked.find('/') == std::string::npos
            && !fs::exists(m_target.key)) {
            // A by-id name typed as it stands in the by-id folder.
            std::error_code ec;
            if (fs::is_symlink(m_watcher.byIdFolder() / picked, ec)) {
                m_target.kind = PortTarget::Kind::ById;
                m_target.key = picked;
            }
        }
        const DeviceTrace trace = m_target.trace(m_watcher.portFolder(), m_watcher.byIdFolder());
        if (trace.present())
            device = qs(trace.devicePath);
        else if (m_target.kind == PortTarget::Kind::ById)
            device = qs((m_watcher.byIdFolder() / m_target.key).string());
    }
    m_link.setPortName(qs(picked), device);
    try {
        m_link.open();
    } catch (const std::exception &e) {
        emit problem(qs(e.what()));
        return false;
    }
    if (!m_link.isOpen()) {
        m_connecting = true; // onOpened() or onOpenFailed() follows
        return true;
    }
    if (const std::string why = makeOutFolder(); !why.empty()) {
        emit problem(qs(why));
        m_link.close();
        return false;
    }
    begin();
    return true;
}

std::string CaptureSession::makeOutFolder() const
{
    // Only once the port is open: a run refused at the port leaves no empty folder behind.
    if (const std::string why = RunFolder::makeFolder(m_options.out); !why.empty())
        return "Can't make the folder " + m_options.out + ": " + why;
    return {};
}

void CaptureSession::onOpened()
{
    if (!m_connecting)
        return; // DeviceReturn's reconnection, which reports itself
    m_connecting = false;
    if (const std::string why = makeOutFolder(); !why.empty()) {
        fail(why);
        return;
    }
    begin();
}

void CaptureSession::onOpenFailed(const QString &reason)
{
    if (!m_connecting)
        return;
    m_connecting = false;
    fail(reason.toStdString());
}

void CaptureSession::begin()
{
    m_devicePath = m_link.devicePath().toStdString();
    m_opened = m_target.trace(m_watcher.portFolder(), m_watcher.byIdFolder());
    m_clock.start();
    m_stats.reset(0);
    if (m_options.seconds)
        m_stopTimer.start(int(*m_options.seconds * kMsPerSecond));
    arm();
}

void CaptureSession::arm()
{
    m_heard = false;
    m_silentTimer.start();
    m_link.writeByte(kCameraStart);
}

void CaptureSession::requestStop()
{
    // Never inside a delivery or a signal of the port: closing the port runs deliveries itself.
    QMetaObject::invokeMethod(this, &CaptureSession::stop, Qt::QueuedConnection);
}

void CaptureSession::stop()
{
    if (m_stopping)
        return;
    m_stopping = true;
    m_connecting = false;
    m_silentTimer.stop();
    m_stopTimer.stop();
    m_return.cancel();
    m_link.writeByte(kCameraStop);
    m_link.close(); // frames that complete during its pause are still written; a connection
                    // under way is abandoned
    // A camera that sent nothing (or nothing whole) is told by the status alone, so that a
    // script need not read the count.
    emit finished(m_exitCode == kExitOk && m_written == 0 ? kExitNoFrames : m_exitCode);
}

void CaptureSession::fail(const std::string &line)
{
    if (m_failed)
        return;
    m_failed = true;
    m_exitCode = kExitFailure;
    emit problem(qs(line));
    requestStop();
}

std::string CaptureSession::fileName(std::uint64_t n) const
{
    std::string name
        = "live_"; // piece by piece: GCC 12 at -O3 takes "literal" + string for an overlapping copy
    name += std::to_string(n);
    name += ".kvr";
    return (fs::path(m_options.out) / name).string();
}

void CaptureSession::onFrame(const std::string &frame)
{
    if (m_failed || (m_options.frames && m_written >= *m_options.frames))
        return;
    const std::string name = fileName(m_written);
    const RunFolder::Result kept = m_folder.prepare("live_", ".kvr");
    if (!kept.ok()) {
        fail("Can't record the live stream to " + shownPath(name) + ": " + kept.reason);
        return;
    }
    if (!kept.movedTo.empty()) {
        m_movedNote = "The live_n.kvr files of an earlier run were moved to "
            + shownPath((fs::path(m_options.out) / kept.movedTo).string())
            + ", so that this run does not overwrite them.";
        emit note(qs(m_movedNote));
    }
    // Frames never hold 0x00 (the assembler stores it as 0x20), so the string's own
    // terminator ends the frame.
    const FrameWriteResult written
        = writeFrameFile(name, reinterpret_cast<const std::uint8_t *>(frame.c_str()));
    if (!written.saved()) {
        fail("Can't record the live stream to " + shownPath(name) + ": " + written.reason);
        return;
    }
    ++m_written;
    m_stats.addFrame(frame.size());
    if (m_options.frames && m_written >= *m_options.frames)
        requestStop();
}

void CaptureSession::onBytesArrived(qint64 count)
{
    m_stats.addBytes(std::uint64_t(count));
    if (!m_heard) {
        m_heard = true;
        m_silentTimer.stop();
    }
}

void CaptureSession::onDeviceLost(const QString &reason)
{
    m_silentTimer.stop();
    // The link has dropped the lost device's partial frame: it is garbage, never the start of
    // the next frame.
    if (m_stopping)
        return;
    if (!m_options.wait) {
        fail(reason.toStdString());
        return;
    }
    emit problem(reason + QStringLiteral("; waiting for it to return"));
    m_return.wait(m_target, m_opened);
}

void CaptureSession::onReopened(const QString &devicePath, const DeviceTrace &trace)
{
    m_devicePath = devicePath.toStdString();
    m_opened = trace;
    const QString shown = shownPortName();
    emit problem(QStringLiteral("The camera on %1 is back; recording goes on")
                     .arg(shown == devicePath ? shown : shown + " (" + devicePath + ")"));
    arm();
}

QString CaptureSession::shownPortName() const
{
    return qs(m_target.shownName(m_devicePath));
}

void CaptureSession::onSilent()
{
    if (m_heard || m_stopping || !m_link.isOpen())
        return;
    std::vector<PortEntry> others;
    for (const PortEntry &entry : m_watcher.entries()) {
        if (entry.devicePath != m_devicePath)
            others.push_back(entry);
    }
    const std::string name = shownPortName().toStdString();
    emit problem(qs(m_target.isNetwork()
                        ? NetworkAdvice::silentNotice(name)
                        : PortAdvice::silentPortNotice(name, m_devicePath, others)));
}

std::string CaptureSession::statusLine()
{
    const std::int64_t now = m_clock.isValid() ? m_clock.elapsed() : 0;
    if (now - m_lastSampleMs >= kSampleMs) {
        m_stats.sample(now);
        m_lastSampleMs = now;
    }
    return CaptureText::statusLine(m_written, m_stats.framesPerSecond(), m_stats.bytesPerSecond(),
                                   m_stats.oddFrames(), now);
}

std::string CaptureSession::summaryLine() const
{
    std::string folder = shownPath(m_options.out);
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return CaptureText::summaryLine(m_written, folder, m_stats.oddFrames());
}
