// kelvra-capture recording a camera on another machine, here on loopback: kelvra-camsim with
// no pacing on a pseudo-terminal, served by Debian's ser2net as the README configures it, and
// kelvra-capture reading tcp://127.0.0.1:PORT.
//  - network.unpaced_fps: frames per second kelvra-capture writes, from its first file to its
//    last, over at least 5000 frames, every one of them checked on disk.
// bench.sh sets it against capture.unpaced_fps of the same run (network.over_pty, target >= 0.5).
#include "bench/CaptureRate.h"
#include "tests/support/Ser2net.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

namespace {

constexpr int kMeasuredFrames = 5000;

// The README's configuration; Ser2net puts 127.0.0.1, its port and the device in.
const QString kConfig = QStringLiteral("%YAML 1.1\n"
                                       "---\n"
                                       "connection: &kelvra-camera\n"
                                       "    accepter: tcp,3001\n"
                                       "    connector: serialdev,/dev/ttyUSB0,115200n81,local\n"
                                       "    options:\n"
                                       "      max-connections: 1\n"
                                       "      dev-to-net-bufsize: 4096\n");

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
    const std::optional<QByteArray> pty = CaptureRate::startUnpacedCamera(sim, env);
    if (!pty)
        return 1;
    const QString slave = QString::fromLocal8Bit(*pty);

    Ser2net server(kConfig, slave);
    if (!server.start()) {
        std::fprintf(stderr, "bench_network: ser2net did not start: %s\n",
                     qPrintable(server.output()));
        return 1;
    }

    QProcess capture;
    capture.setProcessEnvironment(env);
    const std::optional<CaptureRate::Result> rate
        = CaptureRate::record(capture, server.portName(), out.path(), kMeasuredFrames);
    if (!rate)
        return 1;
    std::printf("network.unpaced_fps %.0f (%d frames through ser2net on loopback, %d of %d whole "
                "on disk)\n",
                rate->fps, kMeasuredFrames, rate->whole, kMeasuredFrames + 1);

    server.stop();
    sim.terminate();
    sim.waitForFinished(CaptureRate::kTimeoutMs);
    return capture.exitCode();
}
