#pragma once

// The fixture of the kelvra-capture tests: the program run as a child process with a port
// folder and an output folder of its own, a pseudo-terminal as the camera, and the frames
// and files to compare with.

#include "camera/FrameAssembler.h"
#include "frames/FrameFile.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/PtyWriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CaptureRun {

constexpr int kPixels = 15744;
const QString kCapture = QStringLiteral(KELVRA_BIN_DIR "/kelvra-capture");
const QString kCamsim = QStringLiteral(KELVRA_BIN_DIR "/kelvra-camsim");
// Bounds that only catch a hang: each step takes well under a second.
constexpr int kStepMs = 20000;

// A camera frame whose pixels run through 1..254 with the bytes a text writer would change.
inline QByteArray cameraFrame(int seed)
{
    QByteArray frame(kPixels, '\0');
    for (int i = 0; i < kPixels; ++i)
        frame[i] = char(1 + (i * 7 + seed) % 254);
    for (const char special : {'\x0A', '\x0D', '\x1A', '\x0A'})
        frame[(seed * 131 + int(special) * 997) % kPixels] = special;
    return frame;
}

// What the viewer records from stream: its assembler's frames, each as the frame file holds
// it.
inline std::vector<QByteArray> viewerFiles(const QByteArray &stream)
{
    std::vector<QByteArray> files;
    FrameAssembler assembler;
    assembler.setTerminator(0xFF);
    assembler.setReceiver([&](const std::string &frame) {
        files.push_back(QByteArray::fromStdString(encodeFrame(frame)));
    });
    assembler.feed(stream.toStdString());
    return files;
}

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The kelvra-capture process, with a port folder of its own.
struct Capture
{
    QTemporaryDir config;
    QTemporaryDir out;
    QProcess process;

    QString portFolder() const { return config.path() + "/kelvra23/ports"; }
    QString outPath(const QString &name) const { return out.filePath(name); }

    void start(QStringList args, const QStringList &prefix = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config.path());
        env.insert("KELVRA_SERIAL_BY_ID", config.path() + "/by-id");
        process.setProcessEnvironment(env);
        if (!args.contains("--out"))
            args << "--out" << out.path();
        if (prefix.isEmpty()) {
            process.start(kCapture, args);
        } else {
            process.start(prefix.first(), prefix.mid(1) + QStringList {kCapture} + args);
        }
    }
    bool finish(int timeoutMs = kStepMs) { return process.waitForFinished(timeoutMs); }
    void signal(int number) { ::kill(pid_t(process.processId()), number); }
    QString errors() { return QString::fromLocal8Bit(process.readAllStandardError()); }
    QString output() { return QString::fromLocal8Bit(process.readAllStandardOutput()); }

    // The files the run left in the out folder, hidden ones included.
    QStringList files() const
    {
        return QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    ~Capture()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

// The camera's end of a pty. Its master is kept from kelvra-capture, a child process: a copy
// there would keep the line up after a hang-up.
class Camera : public PtyPeer
{
public:
    Camera() { ::fcntl(masterFd(), F_SETFD, FD_CLOEXEC); }
};

// Sends bytes as the camera, waiting (bounded) while kelvra-capture, another process, reads.
inline bool send(PtyPeer &peer, const QByteArray &bytes)
{
    qsizetype done = 0;
    QElapsedTimer t;
    t.start();
    while (done < bytes.size() && !t.hasExpired(kStepMs)) {
        const ssize_t n
            = ::write(peer.masterFd(), bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN)
            return false;
        pollfd p {peer.masterFd(), POLLOUT, 0};
        ::poll(&p, 1, 100);
    }
    return done == bytes.size();
}

inline bool waitForByte(PtyPeer &peer, char byte, int count = 1)
{
    QElapsedTimer t;
    t.start();
    while (peer.received().count(byte) < count && !t.hasExpired(kStepMs))
        QTest::qWait(20);
    return peer.received().count(byte) >= count;
}

// Starts kelvra-camsim with options on port (COMn) of capture's port folder; true once its
// link is there.
inline bool startSimulator(QProcess &sim, const Capture &capture, const QString &port,
                           const QStringList &options = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", capture.config.path());
    sim.setProcessEnvironment(env);
    sim.start(kCamsim, options + QStringList {"--port", port});
    if (!sim.waitForStarted(kStepMs))
        return false;
    const QString link = capture.portFolder() + "/" + port;
    QElapsedTimer t;
    t.start();
    while (!QFileInfo(link).isSymLink() && !t.hasExpired(kStepMs))
        QTest::qWait(20);
    return QFileInfo(link).isSymLink();
}

inline QStringList liveNames(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("live_%1.kvr").arg(i);
    names.sort();
    return names;
}

} // namespace CaptureRun
