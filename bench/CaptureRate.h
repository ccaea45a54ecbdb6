#pragma once

// What bench_capture and bench_network measure alike: kelvra-capture recording a port into a
// folder, in frames per second from its first file to its last, every file checked on disk.

#include "frames/FrameFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QThread>

#include <optional>
#include <vector>

namespace CaptureRate {

constexpr int kPixels = 15744;
constexpr int kTimeoutMs = 600000;
constexpr int kPollMs = 2;
const QString kCapture = QStringLiteral(KELVRA_BIN_DIR "/kelvra-capture");

const QString kCamsim = QStringLiteral(KELVRA_BIN_DIR "/kelvra-camsim");

// Starts the simulated camera, unpaced, linked as COM4 under env's XDG_CONFIG_HOME; returns
// the pseudo-terminal it serves, or nothing when it did not start.
inline std::optional<QByteArray> startUnpacedCamera(QProcess &sim, const QProcessEnvironment &env)
{
    sim.setProcessEnvironment(env);
    sim.start(kCamsim, {"--unpaced", "--port", "COM4"});
    if (!sim.waitForStarted(kTimeoutMs) || !sim.waitForReadyRead(kTimeoutMs))
        return std::nullopt;
    return sim.readLine().trimmed();
}

inline QString liveName(int n)
{
    return QStringLiteral("live_%1.kvr").arg(n);
}

// Waits until path exists; false when the process ended without making it.
inline bool waitForFile(const QString &path, QProcess &process)
{
    while (!QFileInfo::exists(path)) {
        if (process.state() == QProcess::NotRunning)
            return QFileInfo::exists(path);
        QThread::msleep(kPollMs);
    }
    return true;
}

struct Result
{
    double fps = 0;
    int whole = 0; // files that hold a whole camera frame
};

// Runs kelvra-capture on port for frames + 1 frames into the folder out, and times frames of
// them: from the first file to the last. Nothing when it wrote neither.
inline std::optional<Result> record(QProcess &capture, const QString &port, const QString &out,
                                    int frames)
{
    capture.start(
        kCapture,
        {"--port", port, "--frames", QString::number(frames + 1), "--out", out, "--quiet"});
    if (!waitForFile(QDir(out).filePath(liveName(0)), capture))
        return std::nullopt;
    QElapsedTimer clock;
    clock.start();
    if (!waitForFile(QDir(out).filePath(liveName(frames)), capture))
        return std::nullopt;
    Result result;
    result.fps = frames / (double(clock.nsecsElapsed()) / 1e9);
    capture.waitForFinished(kTimeoutMs);
    std::vector<std::uint8_t> buffer(kFrameBufferSize);
    for (int n = 0; n <= frames; ++n) {
        const FrameReadResult r
            = readFrameFile(QDir(out).filePath(liveName(n)).toStdString(), buffer.data());
        result.whole += r.ok() && r.bytesRead == kPixels;
    }
    return result;
}

} // namespace CaptureRate
