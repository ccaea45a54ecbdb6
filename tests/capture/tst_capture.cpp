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

namespace {

constexpr int kPixels = 15744;
const QString kCapture = QStringLiteral(KELVRA_BIN_DIR "/kelvra-capture");
const QString kCamsim = QStringLiteral(KELVRA_BIN_DIR "/kelvra-camsim");
// Bounds that only catch a hang: each step takes well under a second.
constexpr int kStepMs = 20000;

// A camera frame whose pixels run through 1..254 with the bytes a text writer would change.
QByteArray cameraFrame(int seed)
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
std::vector<QByteArray> viewerFiles(const QByteArray &stream)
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

QByteArray fileBytes(const QString &path)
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
bool send(PtyPeer &peer, const QByteArray &bytes)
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

bool waitForByte(PtyPeer &peer, char byte, int count = 1)
{
    QElapsedTimer t;
    t.start();
    while (peer.received().count(byte) < count && !t.hasExpired(kStepMs))
        QTest::qWait(20);
    return peer.received().count(byte) >= count;
}

QStringList liveNames(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("live_%1.kvr").arg(i);
    names.sort();
    return names;
}

} // namespace

class TestCapture : public QObject
{
    Q_OBJECT

private slots:
    void recordsWhatTheViewerRecords();
    void opensThePortUnderEachName_data();
    void opensThePortUnderEachName();
    void stopSignalLeavesWholeFilesOnly_data();
    void stopSignalLeavesWholeFilesOnly();
    void waitsForTheSameDeviceAndResumes();
    void vanishedDeviceWithoutWaitingFails();
    void unwritableFolderFailsAndKeepsEarlierFiles();
    void fullDiskFailsAndKeepsWholeFiles();
    void refusesWhatItCannotOpen_data();
    void refusesWhatItCannotOpen();
    void tellsOfASilentPort();
    void recordsTheSimulatorThroughItsPortName();
    void linksNoGuiLibrary();
};

void TestCapture::recordsWhatTheViewerRecords()
{
    Camera camera;
    QVERIFY(camera.isValid());
    Capture capture;
    // An earlier run's file in the folder: moved aside before the first write, not replaced.
    QFile old(capture.outPath("live_0.kvr"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("earlier");
    old.close();

    capture.start({"--port", camera.slavePath(), "--frames", "6", "--quiet"});
    QVERIFY(waitForByte(camera, 'a'));

    // Whole frames with 0x0A, 0x0D and 0x1A; a zero byte (0x20 on disk); 0xFF opening a
    // message and ending it (the 0xFF-only frame); an overlong run (its last 16384 bytes).
    const QByteArray stream = cameraFrame(1) + '\xFF' + cameraFrame(2) + '\xFF'
        + QByteArray("\x00\x41\x0A", 3) + '\xFF' + QByteArray("\xFF\xFF", 2)
        + QByteArray(20000, '\x33') + '\xFF' + cameraFrame(3) + '\xFF';
    QVERIFY(send(camera, stream));
    QVERIFY(capture.finish());
    QCOMPARE(capture.process.exitCode(), 0);
    QVERIFY(waitForByte(camera, 'b'));
    QCOMPARE(camera.received(), QByteArray("ab"));

    const std::vector<QByteArray> expected = viewerFiles(stream);
    QCOMPARE(int(expected.size()), 6);
    QCOMPARE(expected[2], QByteArray("\x20\x41\x0D\x0A", 4));
    QCOMPARE(expected[3], QByteArray("\xFF", 1));
    QCOMPARE(expected[4].size(), 16384);
    QStringList names = liveNames(6);
    QCOMPARE(capture.files(), names);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(fileBytes(capture.outPath(QStringLiteral("live_%1.kvr").arg(i))), expected[i]);

    const QStringList moved = QDir(capture.out.path()).entryList({"earlier-*"}, QDir::Dirs);
    QCOMPARE(moved.size(), 1);
    QCOMPARE(fileBytes(capture.out.filePath(moved.first() + "/live_0.kvr")), QByteArray("earlier"));

    QCOMPARE(capture.output().trimmed(),
             QStringLiteral("6 frames recorded in %1 (3 not 15744 bytes)")
                 .arg(QDir(capture.out.path()).canonicalPath()));
    QCOMPARE(capture.errors(), QString()); // quiet: nothing else
}

void TestCapture::opensThePortUnderEachName_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("path") << "path";
    QTest::newRow("list name") << "list";
    QTest::newRow("by-id name") << "by-id";
    QTest::newRow("COM link") << "COM";
}

void TestCapture::opensThePortUnderEachName()
{
    QFETCH(QString, kind);
    Camera camera;
    Capture capture;
    QString port = camera.slavePath();
    if (kind == "list") {
        port = camera.slavePath().mid(5); // "pts/N"
    } else if (kind == "by-id") {
        QVERIFY(QDir().mkpath(capture.config.path() + "/by-id"));
        QVERIFY(QFile::link(camera.slavePath(), capture.config.path() + "/by-id/usb-Kelvra-if00"));
        port = "usb-Kelvra-if00";
    } else if (kind == "COM") {
        QVERIFY(camera.linkAs(capture.portFolder(), "COM3"));
        port = "COM3";
    }
    capture.start({"--port", port, "--frames", "1", "--quiet"});
    QVERIFY(waitForByte(camera, 'a'));
    QVERIFY(send(camera, cameraFrame(4) + '\xFF'));
    QVERIFY(capture.finish());
    QVERIFY2(capture.process.exitCode() == 0, qPrintable(capture.errors()));
    QCOMPARE(camera.received(), QByteArray("ab"));
    QCOMPARE(capture.files(), QStringList {"live_0.kvr"});
}

void TestCapture::stopSignalLeavesWholeFilesOnly_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("Ctrl+C") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestCapture::stopSignalLeavesWholeFilesOnly()
{
    QFETCH(int, signalNumber);
    Camera camera;
    QVERIFY(camera.isValid());
    Capture capture;
    capture.start({"--port", camera.slavePath()});
    QVERIFY(waitForByte(camera, 'a'));

    // Frames without pause, stopped wherever the stream is.
    const QByteArray frame = cameraFrame(5) + '\xFF';
    PtyWriter writer(camera.masterFd(), PtyWriter::endless(frame));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(capture.outPath("live_20.kvr")), kStepMs);
    capture.signal(signalNumber);
    QVERIFY(capture.finish());
    writer.stop();
    QCOMPARE(capture.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(capture.process.exitCode(), 0);
    QVERIFY(camera.received().endsWith('b'));

    // Every file is a whole frame, numbered without a gap, and the summary counts them all.
    const QStringList files = capture.files();
    QVERIFY(files.size() > 20);
    QCOMPARE(files, liveNames(int(files.size())));
    const QByteArray whole = QByteArray::fromStdString(encodeFrame(cameraFrame(5).toStdString()));
    for (const QString &name : files)
        QVERIFY2(fileBytes(capture.outPath(name)) == whole, qPrintable(name));
    const QString summary = capture.output().trimmed();
    QVERIFY2(summary.startsWith(QStringLiteral("%1 frames recorded in ").arg(files.size())),
             qPrintable(summary));
}

void TestCapture::waitsForTheSameDeviceAndResumes()
{
    Capture capture;
    auto first = std::make_unique<Camera>();
    QVERIFY(first->linkAs(capture.portFolder(), "COM2"));
    capture.start({"--port", "COM2"});
    QVERIFY(waitForByte(*first, 'a'));
    QVERIFY(send(*first, cameraFrame(1) + '\xFF'));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(capture.outPath("live_0.kvr")), kStepMs);

    // Part of a frame, then the device goes: those bytes are never glued to the next frame.
    QVERIFY(send(*first, QByteArray(4000, '\x44')));
    QTest::qWait(100);
    first->hangUp();
    QString errors;
    QTRY_VERIFY_WITH_TIMEOUT((errors += capture.errors()).contains("was lost"), kStepMs);
    QVERIFY2(errors.contains("COM2") && errors.contains("waiting for it to return"),
             qPrintable(errors));

    Camera second;
    QVERIFY(second.linkAs(capture.portFolder(), "COM2"));
    QVERIFY(waitForByte(second, 'a'));
    QVERIFY(send(second, cameraFrame(2) + '\xFF'));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(capture.outPath("live_1.kvr")), kStepMs);
    capture.signal(SIGINT);
    QVERIFY(capture.finish());
    QCOMPARE(capture.process.exitCode(), 0);
    QCOMPARE(fileBytes(capture.outPath("live_1.kvr")),
             QByteArray::fromStdString(encodeFrame(cameraFrame(2).toStdString())));
    QCOMPARE(capture.files(), liveNames(2));
}

void TestCapture::vanishedDeviceWithoutWaitingFails()
{
    Camera camera;
    Capture capture;
    capture.start({"--port", camera.slavePath(), "--no-wait"});
    QVERIFY(waitForByte(camera, 'a'));
    QVERIFY(send(camera, cameraFrame(1) + '\xFF'));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(capture.outPath("live_0.kvr")), kStepMs);
    camera.hangUp();
    QVERIFY(capture.finish());
    QCOMPARE(capture.process.exitCode(), 1);
    const QStringList lines = capture.errors().split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(camera.slavePath()) && lines.first().contains("was lost"),
             qPrintable(lines.first()));
    QCOMPARE(capture.files(), liveNames(1));
}

void TestCapture::unwritableFolderFailsAndKeepsEarlierFiles()
{
    Camera camera;
    Capture capture;
    const QByteArray folder = QFile::encodeName(capture.out.path());
    QFile old(capture.outPath("live_0.kvr"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("earlier");
    old.close();
    QVERIFY(::chmod(folder.constData(), 0555) == 0);
    // As root, a read-only folder refuses only a process without CAP_DAC_OVERRIDE.
    QStringList prefix;
    if (::geteuid() == 0)
        prefix = {"setpriv", "--inh-caps=-dac_override", "--bounding-set=-dac_override"};
    capture.start({"--port", camera.slavePath()}, prefix);
    QVERIFY(waitForByte(camera, 'a'));
    QVERIFY(send(camera, cameraFrame(1) + '\xFF'));
    const bool finished = capture.finish();
    ::chmod(folder.constData(), 0755);
    QVERIFY(finished);
    QCOMPARE(capture.process.exitCode(), 1);
    const QStringList lines = capture.errors().split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(capture.outPath("live_0.kvr"))
                 && lines.first().contains("Permission denied"),
             qPrintable(lines.first()));
    QVERIFY(camera.received().endsWith('b'));
    QCOMPARE(capture.files(), QStringList {"live_0.kvr"});
    QCOMPARE(fileBytes(capture.outPath("live_0.kvr")), QByteArray("earlier"));
}

void TestCapture::fullDiskFailsAndKeepsWholeFiles()
{
    Capture capture;
    const QByteArray folder = QFile::encodeName(capture.out.path());
    // A file system of 200 KiB holds about a dozen frames.
    if (::mount("tmpfs", folder.constData(), "tmpfs", 0, "size=200k") != 0)
        QSKIP("mounting a small file system needs root");
    const auto unmount = [&folder] { ::umount2(folder.constData(), MNT_DETACH); };
    struct Guard
    {
        std::function<void()> done;
        ~Guard() { done(); }
    } guard {unmount};
    Camera camera;
    capture.start({"--port", camera.slavePath()});
    QVERIFY(waitForByte(camera, 'a'));
    const QByteArray frame = cameraFrame(7) + '\xFF';
    PtyWriter writer(camera.masterFd(), PtyWriter::endless(frame));
    const bool finished = capture.finish();
    writer.stop();
    const QStringList files = capture.files();
    QStringList whole;
    for (const QString &name : files) {
        if (fileBytes(capture.outPath(name))
            == QByteArray::fromStdString(encodeFrame(cameraFrame(7).toStdString())))
            whole << name;
    }
    QVERIFY(finished);
    QCOMPARE(capture.process.exitCode(), 1);
    const QStringList lines = capture.errors().split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains("No space left on device"), qPrintable(lines.first()));
    // Every file there is whole and numbered without a gap; the one that did not fit is named.
    QVERIFY(files.size() >= 2);
    QCOMPARE(files, liveNames(int(files.size())));
    QCOMPARE(whole, files);
    QVERIFY2(lines.first().contains(QStringLiteral("live_%1.kvr").arg(files.size())),
             qPrintable(lines.first()));
}

void TestCapture::refusesWhatItCannotOpen_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");

    QTest::newRow("no such device") << QStringList {"--port", "/dev/kelvra-no-such-port"} << 1
                                    << "Specified device not found (/dev/kelvra-no-such-port).";
    QTest::newRow("no such list name") << QStringList {"--port", "ttyKELVRA9"} << 1
                                       << "Specified device not found (/dev/ttyKELVRA9).";
    QTest::newRow("COM link to nowhere")
        << QStringList {"--port", "COM3"} << 1 << "Specified device not found (/nonexistent/tty).";
    QTest::newRow("not a serial device")
        << QStringList {"--port", "/dev/null"} << 1 << "Can't open specified device /dev/null";
    QTest::newRow("bad command line")
        << QStringList {"--frames", "0"} << 2 << "kelvra-capture: --frames";
}

void TestCapture::refusesWhatItCannotOpen()
{
    QFETCH(QStringList, args);
    Capture capture;
    QDir().mkpath(capture.portFolder());
    QVERIFY(QFile::link("/nonexistent/tty", capture.portFolder() + "/COM3"));
    capture.start(args);
    QVERIFY(capture.finish());
    QTEST(capture.process.exitCode(), "exitCode");
    QFETCH(QString, error);
    const QString text = capture.errors();
    QVERIFY2(text.startsWith(error), qPrintable(text));
    QVERIFY(capture.files().isEmpty());
}

void TestCapture::tellsOfASilentPort()
{
    Camera camera;
    Capture capture;
    capture.start({"--port", camera.slavePath(), "--seconds", "4"});
    QVERIFY(capture.finish());
    QCOMPARE(capture.process.exitCode(), 0);
    const QString name = camera.slavePath().mid(5); // "pts/N"
    QVERIFY2(capture.errors().startsWith(
                 QStringLiteral("No data from %1 (%2). ").arg(name, camera.slavePath())),
             "no notice");
    QVERIFY(capture.output().startsWith("0 frames recorded in "));
    QCOMPARE(camera.received(), QByteArray("ab"));
}

void TestCapture::recordsTheSimulatorThroughItsPortName()
{
    Capture capture;
    QProcess sim;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", capture.config.path());
    sim.setProcessEnvironment(env);
    sim.start(kCamsim, {"--unpaced", "--port", "COM4"});
    QVERIFY(sim.waitForStarted(kStepMs));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(capture.portFolder() + "/COM4").isSymLink(), kStepMs);

    capture.start({"--port", "COM4", "--frames", "200", "--quiet"});
    QVERIFY(capture.finish());
    QCOMPARE(capture.process.exitCode(), 0);
    sim.terminate();
    QVERIFY(sim.waitForFinished(kStepMs));

    QCOMPARE(capture.files(), liveNames(200));
    std::vector<std::uint8_t> buffer(kFrameBufferSize);
    for (const QString &name : capture.files()) {
        const FrameReadResult r = readFrameFile(capture.outPath(name).toStdString(), buffer.data());
        QVERIFY2(r.ok() && r.bytesRead == kPixels, qPrintable(name));
    }
    const QString summary = capture.output();
    QVERIFY2(summary.startsWith("200 frames recorded in ")
                 && summary.endsWith("(0 not 15744 bytes)\n"),
             qPrintable(summary));
}

void TestCapture::linksNoGuiLibrary()
{
    QProcess readelf;
    readelf.start("readelf", {"-d", kCapture});
    QVERIFY(readelf.waitForFinished(kStepMs));
    const QString dynamic = QString::fromLocal8Bit(readelf.readAllStandardOutput());
    QVERIFY(dynamic.contains("libQt6Core"));
    QVERIFY(dynamic.contains("libQt6SerialPort"));
    for (const char *gui :
         {"libQt6Gui", "libQt6Widgets", "libQt6OpenGL", "libGL", "libGLU", "libX11"})
        QVERIFY2(!dynamic.contains(gui), gui);
}

QTEST_GUILESS_MAIN(TestCapture)
#include "tst_capture.moc"
