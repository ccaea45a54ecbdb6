// kelvra-capture recording a camera on another machine, here on loopback: kelvra-camsim with
// no pacing on a pseudo-terminal, served by Debian's ser2net as the README configures it, and
// kelvra-capture reading tcp://127.0.0.1:PORT.
//  - network.unpaced_fps: frames per second kelvra-capture writes, from its first file to its
//    last, over at least 5000 frames, every one of them checked on disk.
// bench.sh sets it against capture.unpaced_fps of the same run (network.over_pty, target >= 0.5).
#include "frames/FrameFile.h"
#include "tests/support/Ser2net.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <vector>

namespace {

constexpr int kMeasuredFrames = 5000;
constexpr int kPixels = 15744;
constexpr int kTimeoutMs = 600000;
constexpr int kPollMs = 2;
const QString kCamsim = QStringLiteral(KELVRA_BIN_DIR "/kelvra-camsim");
const QString kCapture = QStringLiteral(KELVRA_BIN_DIR "/kelvra-capture");

// The README's configuration; Ser2net puts 127.0.0.1, its port and the device in.
const QString kConfig = QStringLiteral("%YAML 1.1\n"
                                       "---\n"
                                       "connection: &kelvra-camera\n"
                                       "    accepter: tcp,3001\n"
                                       "    connector: serialdev,/dev/ttyUSB0,115200n81,local\n"
                                       "    options:\n"
                                       "      max-connections: 1\n"
                                       "      dev-to-net-bufsize: 4096\n");

QString liveName(int n)
{
    return QStringLiteral("live_%1.kvr").arg(n);
}

bool waitForFile(const QString &path, QProcess &process)
{
    while (!QFileInfo::exists(path)) {
        if (process.state() == QProcess::NotRunning)
            return QFileInfo::exists(path);
        QThread::msleep(kPollMs);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (Ser2net::program().isEmpty()) {
        std::fprintf(stderr, "bench_network: ser2net is not installed\n");
        return 1;
    }

    QTemporaryDir config;
    QTemporaryDir out;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config.path());
    QProcess sim;
    sim.setProcessEnvironment(env);
    sim.start(kCamsim, {"--unpaced", "--port", "COM4"});
    if (!sim.waitForStarted(kTimeoutMs) || !sim.waitForReadyRead(kTimeoutMs))
        return 1;
    const QString slave = QString::fromLocal8Bit(sim.readLine().trimmed());

    Ser2net server(kConfig, slave);
    if (!server.start()) {
        std::fprintf(stderr, "bench_network: ser2net did not start: %s\n",
                     qPrintable(server.output()));
        return 1;
    }

    QProcess capture;
    capture.setProcessEnvironment(env);
    capture.start(kCapture,
                  {"--port", server.portName(), "--frames", QString::number(kMeasuredFrames + 1),
                   "--out", out.path(), "--quiet"});
    if (!waitForFile(out.filePath(liveName(0)), capture))
        return 1;
    QElapsedTimer clock;
    clock.start();
    if (!waitForFile(out.filePath(liveName(kMeasuredFrames)), capture))
        return 1;
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    capture.waitForFinished(kTimeoutMs);
    int whole = 0;
    std::vector<std::uint8_t> buffer(kFrameBufferSize);
    for (int n = 0; n <= kMeasuredFrames; ++n) {
        const FrameReadResult r
            = readFrameFile(out.filePath(liveName(n)).toStdString(), buffer.data());
        whole += r.ok() && r.bytesRead == kPixels;
    }
    std::printf("network.unpaced_fps %.0f (%d frames through ser2net on loopback, %d of %d whole "
                "on disk)\n",
                kMeasuredFrames / seconds, kMeasuredFrames, whole, kMeasuredFrames + 1);

    server.stop();
    sim.terminate();
    sim.waitForFinished(kTimeoutMs);
    return capture.exitCode();
}
