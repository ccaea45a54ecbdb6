/*
 * End-to-end tests that run kelvra-capture as a child process against a pseudo-terminal Camera or
 * a kelvra-camsim process, using the CaptureRun fixture. Each test waits for the 'a' the program
 * sends to the camera before feeding bytes with send or a PtyWriter. It then checks the exit code,
 * the bytes sent back ('b' on stopping), the live_n.kvr files in the output folder and the printed
 * summary. Expected file contents come from viewerFiles, which runs FrameAssembler and encodeFrame
 * over the same stream. The last test inspects the binary's dynamic section with readelf.
 */
#include "tests/capture/CaptureRun.h"

using namespace CaptureRun;

// kelvra-capture end to end on real pseudo-terminals: what it records, under which names it
// opens the port, how it stops, and what it links.
class TestCapture : public QObject
{
    Q_OBJECT

private slots:
    void recordsWhatTheViewerRecords();
    void opensThePortUnderEachName_data();
    void opensThePortUnderEachName();
    void stopSignalLeavesWholeFilesOnly_data();
    void stopSignalLeavesWholeFilesOnly();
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

    // --frames 6 makes the program stop on its own after the sixth frame, so finish() needs no
    // signal.
    capture.start({"--port", camera.slavePath(), "--frames", "6", "--quiet"});
    QVERIFY(waitForByte(camera, 'a'));

    // Whole frames with 0x0A, 0x0D and 0x1A; a zero byte (0x20 on disk); 0xFF opening a
    // message and ending it (the 0xFF-only frame); an overlong run (its last 16384 bytes).
    const QByteArray stream = cameraFrame(1) + '\xFF' + cameraFrame(2) + '\xFF'
        + QByteArray("\x00\x41\x0A", 3) + '\xFF' + QByteArray("\xFF\xFF", 2)
        + QByteArray(20000, '\x33') + '\xFF' + cameraFrame(3) + '\xFF';
    // The stream splits into six frames: two whole ones, the three-byte one, the lone 0xFF, the
    // last 16384 bytes of the 20000-byte run, and cameraFrame(3).
    QVERIFY(send(camera, stream));
    QVERIFY(capture.finish());
    QCOMPARE(capture.process.exitCode(), 0);
    // Waits, bounded by kStepMs, for the stop byte, then requires that nothing but "a" and "b" was
    // ever sent.
    QVERIFY(waitForByte(camera, 'b'));
    QCOMPARE(camera.received(), QByteArray("ab"));

    const std::vector<QByteArray> expected = viewerFiles(stream);
    QCOMPARE(int(expected.size()), 6);
    // On disk the zero becomes 0x20 and 0x0A becomes 0x0D 0x0A, so three camera bytes make a
    // four-byte file.
    QCOMPARE(expected[2], QByteArray("\x20\x41\x0D\x0A", 4));
    QCOMPARE(expected[3], QByteArray("\xFF", 1));
    QCOMPARE(expected[4].size(), 16384);
    QStringList names = liveNames(6);
    QCOMPARE(capture.files(), names);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(fileBytes(capture.outPath(QStringLiteral("live_%1.kvr").arg(i))), expected[i]);

    // The earlier file went into a single earlier-* folder with its content intact.
    const QStringList moved = QDir(capture.out.path()).entryList({"earlier-*"}, QDir::Dirs);
    QCOMPARE(moved.size(), 1);
    QCOMPARE(fileBytes(capture.out.filePath(moved.first() + "/live_0.kvr")), QByteArray("earlier"));

    // Quiet, the summary also tells where the earlier files went: nothing else is printed.
    const QString folder = QDir(capture.out.path()).canonicalPath();
    // "3 not 15744 bytes" counts frames 2, 3 and 4: 3, 1 and 16384 bytes.
    QCOMPARE(capture.output(),
             QStringLiteral("6 frames recorded in %1 (3 not 15744 bytes)\n"
                            "The live_n.kvr files of an earlier run were moved to %1/%2, so that "
                            "this run does not overwrite them.\n")
                 .arg(folder, moved.first()));
    QCOMPARE(capture.errors(), QString());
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
        // mid(5) strips "/dev/", leaving a name such as "pts/3" that resolves under /dev.
        port = camera.slavePath().mid(5); // "pts/N"
    } else if (kind == "by-id") {
        // Capture::start points KELVRA_SERIAL_BY_ID at config/by-id, so a link there serves as a
        // by-id name.
        QVERIFY(QDir().mkpath(capture.config.path() + "/by-id"));
        QVERIFY(QFile::link(camera.slavePath(), capture.config.path() + "/by-id/usb-Kelvra-if00"));
        port = "usb-Kelvra-if00";
    } else if (kind == "COM") {
        // The link lands in capture's port folder, the one its XDG_CONFIG_HOME leads to.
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
    // Writes the frame over and over until stop(), so the signal arrives mid-stream at an
    // arbitrary byte.
    PtyWriter writer(camera.masterFd(), PtyWriter::endless(frame));
    // Waiting for live_20.kvr ensures at least 21 files exist before the stop.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(capture.outPath("live_20.kvr")), kStepMs);
    capture.signal(signalNumber);
    QVERIFY(capture.finish());
    // The writer keeps feeding while the program handles the signal, and stops only after it has
    // exited.
    writer.stop();
    QCOMPARE(capture.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(capture.process.exitCode(), 0);
    QVERIFY(camera.received().endsWith('b'));

    // Every file is a whole frame, numbered without a gap, and the summary counts them all.
    const QStringList files = capture.files();
    QVERIFY(files.size() > 20);
    // Names must run from live_0 with no gap.
    QCOMPARE(files, liveNames(int(files.size())));
    // Any file cut short by the signal would differ from this whole encoded frame.
    const QByteArray whole = QByteArray::fromStdString(encodeFrame(cameraFrame(5).toStdString()));
    for (const QString &name : files)
        QVERIFY2(fileBytes(capture.outPath(name)) == whole, qPrintable(name));
    const QString summary = capture.output().trimmed();
    QVERIFY2(summary.startsWith(QStringLiteral("%1 frames recorded in ").arg(files.size())),
             qPrintable(summary));
}

void TestCapture::recordsTheSimulatorThroughItsPortName()
{
    Capture capture;
    QProcess sim;
    // startSimulator returns only once the COM4 link exists, so capture can resolve the name.
    QVERIFY(startSimulator(sim, capture, "COM4", {"--unpaced"}));

    capture.start({"--port", "COM4", "--frames", "200", "--quiet"});
    QVERIFY(capture.finish());
    QCOMPARE(capture.process.exitCode(), 0);
    sim.terminate();
    QVERIFY(sim.waitForFinished(kStepMs));

    QCOMPARE(capture.files(), liveNames(200));
    std::vector<std::uint8_t> buffer(kFrameBufferSize);
    for (const QString &name : capture.files()) {
        const FrameReadResult r = readFrameFile(capture.outPath(name).toStdString(), buffer.data());
        // Each file must decode through readFrameFile to exactly kPixels bytes.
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
    // Core and SerialPort must be linked, and no GUI or X11 library may appear; a failure names
    // the offending library.
    QVERIFY(dynamic.contains("libQt6Core"));
    QVERIFY(dynamic.contains("libQt6SerialPort"));
    for (const char *gui :
         {"libQt6Gui", "libQt6Widgets", "libQt6OpenGL", "libGL", "libGLU", "libX11"})
        QVERIFY2(!dynamic.contains(gui), gui);
}

// A QCoreApplication without GUI runs the event processing that QProcess and QTest::qWait use.
QTEST_GUILESS_MAIN(TestCapture)
#include "tst_capture.moc"
