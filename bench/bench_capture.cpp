// kelvra-capture recording kelvra-camsim with no pacing, measured on disk.
//  - capture.plain_reader_fps: the same pty carrying the same frames to a plain reader (the
//    line's own limit), measured before and after in the same run, the higher kept;
//  - capture.unpaced_fps: frames per second kelvra-capture writes, from its first file to its
//    last, over at least 5000 frames, every one of them checked on disk;
//  - capture.over_line_limit: the one over the other (target >= 0.5);
//  - capture.rss_kib_start/_end: kelvra-capture's resident set near the start and the end of a
//    long run (frames from the first argument, default 100000; files removed as they come, so
//    the disk holds only the latest few hundred). Memory should stay flat.
#include "bench/CaptureRate.h"
#include "frames/FrameFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

using CaptureRate::kCapture;
using CaptureRate::kTimeoutMs;
using CaptureRate::liveName;
using CaptureRate::waitForFile;

constexpr int kMeasuredFrames = 5000;
constexpr int kDefaultLongFrames = 100000;

// Frames per second a plain raw reader of the slave gets, over frames frames.
double plainReaderFps(const QByteArray &slave, int frames)
{
    // Non-blocking, woken by poll, as a serial port class reads.
    const int fd = ::open(slave.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0.0;
    termios tio {};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    char start = 'a';
    [[maybe_unused]] ssize_t w = ::write(fd, &start, 1);
    std::vector<char> buf(65536);
    int seen
        = -1; // the first terminator starts the clock: partial frames before it are not counted
    QElapsedTimer clock;
    while (seen < frames) {
        pollfd pfd {fd, POLLIN, 0};
        if (::poll(&pfd, 1, kTimeoutMs) <= 0)
            break;
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0 && errno == EAGAIN)
            continue;
        if (n <= 0)
            break;
        for (const char *p = buf.data(), *end = p + n;
             (p = static_cast<const char *>(std::memchr(p, '\xFF', std::size_t(end - p)))); ++p) {
            if (++seen == 0)
                clock.start();
        }
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    char stop = 'b';
    w = ::write(fd, &stop, 1);
    QThread::msleep(300); // the rest in flight drains before the next reader opens the line
    ::tcflush(fd, TCIFLUSH);
    ::close(fd);
    return seconds > 0 ? frames / seconds : 0.0;
}

long rssKib(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int longFrames = argc > 1 ? std::atoi(argv[1]) : kDefaultLongFrames;

    QTemporaryDir config;
    QTemporaryDir out;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config.path());
    QProcess sim;
    const std::optional<QByteArray> pty = CaptureRate::startUnpacedCamera(sim, env);
    if (!pty)
        return 1;
    const QByteArray slave = *pty;

    const double lineFpsBefore = plainReaderFps(slave, kMeasuredFrames);

    QProcess capture;
    capture.setProcessEnvironment(env);
    const std::optional<CaptureRate::Result> rate
        = CaptureRate::record(capture, "COM4", out.path(), kMeasuredFrames);
    if (!rate)
        return 1;
    const double fps = rate->fps;
    const int whole = rate->whole;
    // The line's limit is taken before and after, the higher of the two: the machine's load
    // changes, and a slow moment should not count as the line's limit.
    const double lineFps = std::max(lineFpsBefore, plainReaderFps(slave, kMeasuredFrames));
    std::printf("capture.plain_reader_fps %.0f (%d frames, the line's own limit)\n", lineFps,
                kMeasuredFrames);
    std::printf("capture.unpaced_fps %.0f (%d frames, %d of %d whole on disk)\n", fps,
                kMeasuredFrames, whole, kMeasuredFrames + 1);
    std::printf("capture.over_line_limit %.2f (target >= 0.5)\n",
                lineFps > 0 ? fps / lineFps : 0.0);
    QDir(out.path()).removeRecursively();
    QDir().mkpath(out.path());

    // The long run: resident set near the start and the end; files go as they come.
    capture.start(kCapture,
                  {"--port", "COM4", "--frames", QString::number(longFrames), "--out", out.path(),
                   "--quiet"});
    if (!waitForFile(out.filePath(liveName(0)), capture))
        return 1;
    QThread::msleep(500);
    const long rssStart = rssKib(capture.processId());
    long rssEnd = rssStart;
    int removed = 0;
    while (capture.state() != QProcess::NotRunning) {
        const long now = rssKib(capture.processId());
        if (now > 0)
            rssEnd = now;
        while (QFileInfo::exists(out.filePath(liveName(removed + 200))))
            QFile::remove(out.filePath(liveName(removed++)));
        capture.waitForFinished(200);
    }
    std::printf("capture.rss_kib_start %ld\ncapture.rss_kib_end %ld (%d frames)\n", rssStart,
                rssEnd, longFrames);
    sim.terminate();
    sim.waitForFinished(kTimeoutMs);
    return capture.exitCode();
}
