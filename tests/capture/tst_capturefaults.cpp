#include "tests/capture/CaptureRun.h"

#include <sys/wait.h>

using namespace CaptureRun;

// kelvra-capture end to end when things go wrong: a device that vanishes, a folder it may not
// write, a full disk, a port it cannot open, a port that stays silent, a summary that cannot be
// written, leftovers of killed runs, a simulator stopped and started again.
class TestCaptureFaults : public QObject
{
    Q_OBJECT

private slots:
    void waitsForTheSameDeviceAndResumes_data();
    void waitsForTheSameDeviceAndResumes();
    void vanishedDeviceWithoutWaitingFails();
    void unwritableFolderFailsAndKeepsEarlierFiles();
    void fullDiskFailsAndKeepsWholeFiles();
    void refusesWhatItCannotOpen_data();
    void refusesWhatItCannotOpen();
    void tellsOfASilentPort();
    void summaryThatCannotBeWrittenFails_data();
    void summaryThatCannotBeWrittenFails();
    void removesWhatKilledWritersLeft();
    void simulatorStoppedAndStartedGivesWholeFrames();
    void busyPortNamesTheRecorderNotTheSimulator();
};

// The device goes and comes back under the same name: a COMn link in the port folder, or a
// path to a link in a folder of the user's (socat pty,link=./mylink), which nothing else
// watches; the link is made again to a new device and the recording goes on.
void TestCaptureFaults::waitsForTheSameDeviceAndResumes_data()
{
    QTest::addColumn<bool>("ownFolder");
    QTest::newRow("COM2 in the port folder") << false;
    QTest::newRow("./mylink in a folder of the user's") << true;
}

void TestCaptureFaults::waitsForTheSameDeviceAndResumes()
{
    QFETCH(bool, ownFolder);
    QTemporaryDir work;
    Capture capture;
    const QString folder = ownFolder ? work.path() : capture.portFolder();
    const QString name = ownFolder ? "mylink" : "COM2";
    capture.process.setWorkingDirectory(work.path());
    auto first = std::make_unique<Camera>();
    QVERIFY(first->linkAs(folder, name));
    capture.start({"--port", ownFolder ? "./mylink" : "COM2"});
    QVERIFY(waitForByte(*first, 'a'));
    QVERIFY(send(*first, cameraFrame(1) + '\xFF'));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(capture.outPath("live_0.kvr")), kStepMs);

    // Part of a frame, then the device goes: those bytes are never glued to the next frame.
    QVERIFY(send(*first, QByteArray(4000, '\x44')));
    QTest::qWait(100);
    first->hangUp();
    QVERIFY(QFile::remove(folder + "/" + name));
    QString errors;
    QTRY_VERIFY_WITH_TIMEOUT((errors += capture.errors()).contains("waiting for it to return"),
                             kStepMs);
    QVERIFY2(errors.contains("was lost") && errors.contains(ownFolder ? "/mylink" : "COM2"),
             qPrintable(errors));

    Camera second;
    QVERIFY(second.linkAs(folder, name));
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

void TestCaptureFaults::vanishedDeviceWithoutWaitingFails()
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

void TestCaptureFaults::unwritableFolderFailsAndKeepsEarlierFiles()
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

void TestCaptureFaults::fullDiskFailsAndKeepsWholeFiles()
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

void TestCaptureFaults::refusesWhatItCannotOpen_data()
{
    // CAMERA stands for a pseudo-terminal that opens; NEW for a folder not made yet.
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
    QTest::newRow("relative path to nothing")
        << QStringList {"--port", "./kelvra-no-such-link"} << 1 << "Specified device not found (/";
    QTest::newRow("bad command line")
        << QStringList {"--frames", "0"} << 2 << "kelvra-capture: --frames";
    QTest::newRow("frames beyond the count")
        << QStringList {"--frames", "99999999999999999999999"} << 2
        << "kelvra-capture: --frames takes a whole number from 1 to 18446744073709551615, not";
    QTest::newRow("seconds beyond 24 days")
        << QStringList {"--seconds", "2073601"} << 2
        << "kelvra-capture: --seconds takes a number of seconds above 0 and at most 2073600 (24 "
           "days), not \"2073601\"";
    QTest::newRow("--out a link to nothing")
        << QStringList {"--port", "CAMERA", "--out", "DANGLING"} << 1
        << "Can't make the folder DANGLING: it is a symbolic link to nothing (/nonexistent/run)";
}

void TestCaptureFaults::refusesWhatItCannotOpen()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    Capture capture;
    Camera camera;
    QDir().mkpath(capture.portFolder());
    QVERIFY(QFile::link("/nonexistent/tty", capture.portFolder() + "/COM3"));
    const QString dangling = capture.outPath("dangling");
    QVERIFY(QFile::link("/nonexistent/run", dangling));
    const QString fresh = capture.outPath("new");
    args.replaceInStrings("CAMERA", camera.slavePath());
    args.replaceInStrings("DANGLING", dangling);
    error.replace("DANGLING", dangling);
    if (!args.contains("--out"))
        args << "--out" << fresh + "/run";
    capture.start(args);
    QVERIFY(capture.finish());
    QTEST(capture.process.exitCode(), "exitCode");
    const QString text = capture.errors();
    QVERIFY2(text.startsWith(error), qPrintable(text));
    // A refused run makes no folder and writes nothing.
    QVERIFY(!QFileInfo::exists(fresh));
    QCOMPARE(capture.files(), QStringList {"dangling"});
    QVERIFY(QFileInfo(dangling).isSymLink());
    QVERIFY(!camera.received().contains('a'));
}

// A camera that sends nothing for the whole run gets the notice and an exit status of its own.
void TestCaptureFaults::tellsOfASilentPort()
{
    Camera camera;
    Capture capture;
    capture.start({"--port", camera.slavePath(), "--seconds", "4"});
    QVERIFY(capture.finish());
    QCOMPARE(capture.process.exitCode(), 3);
    const QString name = camera.slavePath().mid(5); // "pts/N"
    QVERIFY2(capture.errors().startsWith(
                 QStringLiteral("No data from %1 (%2). ").arg(name, camera.slavePath())),
             "no notice");
    QVERIFY(capture.output().startsWith("0 frames recorded in "));
    QCOMPARE(camera.received(), QByteArray("ab"));
}

// The summary is the run's result for a script: not getting it out is a failure, told on
// stderr. A closed pipe does not end the program by SIGPIPE: the recording completes.
void TestCaptureFaults::summaryThatCannotBeWrittenFails_data()
{
    QTest::addColumn<QString>("stdoutTo");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a full disk") << "/dev/full"
                                 << "No space left on device";
    QTest::newRow("a closed pipe") << "pipe"
                                   << "Broken pipe";
}

void TestCaptureFaults::summaryThatCannotBeWrittenFails()
{
    QFETCH(QString, stdoutTo);
    QFETCH(QString, reason);
    Camera camera;
    Capture capture;
    QProcess reader; // `kelvra-capture ... | true`
    if (stdoutTo == "pipe")
        capture.process.setStandardOutputProcess(&reader);
    else
        capture.process.setStandardOutputFile(stdoutTo);
    capture.start({"--port", camera.slavePath(), "--frames", "3"});
    if (stdoutTo == "pipe") {
        reader.start("true");
        QVERIFY(reader.waitForFinished(kStepMs));
    }
    QVERIFY(waitForByte(camera, 'a'));
    QVERIFY(send(camera, (cameraFrame(1) + '\xFF').repeated(3)));
    QVERIFY(capture.finish());
    QCOMPARE(capture.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(capture.process.exitCode(), 1);
    QCOMPARE(capture.errors(),
             "kelvra-capture: can't write the summary to standard output: " + reason + "\n");
    QCOMPARE(capture.files(), liveNames(3));
    const QByteArray whole = QByteArray::fromStdString(encodeFrame(cameraFrame(1).toStdString()));
    for (const QString &file : capture.files())
        QCOMPARE(fileBytes(capture.outPath(file)), whole);
}

// A run that takes a folder removes the temporary files of writers that were killed (their
// process is gone), and only those.
void TestCaptureFaults::removesWhatKilledWritersLeft()
{
    Camera camera;
    Capture capture;
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    QVERIFY(gone > 0);
    QCOMPARE(::waitpid(gone, nullptr, 0), gone);
    const QString dead = QStringLiteral(".live_2953.kvr.part-%1-2953").arg(gone);
    const QString alive = QStringLiteral(".live_7.kvr.part-%1-0").arg(::getpid());
    for (const QString &name : {dead, alive}) {
        QFile leftover(capture.outPath(name));
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.write(QByteArray(12288, 'p'));
    }
    capture.start({"--port", camera.slavePath(), "--frames", "1"});
    QVERIFY(waitForByte(camera, 'a'));
    QVERIFY(send(camera, cameraFrame(1) + '\xFF'));
    QVERIFY(capture.finish());
    QCOMPARE(capture.process.exitCode(), 0);
    QStringList expected {alive, "live_0.kvr"};
    expected.sort();
    QCOMPARE(capture.files(), expected);
}

// The simulator finishes the frame it is sending when told to stop, and starts a new one at
// the next start: ten recordings in a row, each begun after the last one stopped the camera
// in the middle of a frame, hold whole frames only.
void TestCaptureFaults::simulatorStoppedAndStartedGivesWholeFrames()
{
    Capture capture;
    QProcess sim;
    QVERIFY(startSimulator(sim, capture, "COM4")); // at the line's pace: stops land mid-frame

    // Each run stops the camera after 0.8 s, in the middle of a frame at the line's pace.
    std::vector<std::uint8_t> buffer(kFrameBufferSize);
    for (int run = 0; run < 10; ++run) {
        const QString folder = capture.outPath(QStringLiteral("run%1").arg(run));
        capture.start({"--port", "COM4", "--seconds", "0.8", "--quiet", "--out", folder});
        QVERIFY(capture.finish());
        QVERIFY2(capture.process.exitCode() == 0, qPrintable(capture.errors()));
        const QStringList files = QDir(folder).entryList(QDir::Files);
        QVERIFY(!files.isEmpty());
        for (const QString &name : files) {
            const FrameReadResult read = readFrameFile(
                QFile::encodeName(folder + "/" + name).toStdString(), buffer.data());
            QVERIFY2(
                read.ok() && read.bytesRead == kPixels,
                qPrintable(
                    QStringLiteral("run %1, %2: %3 bytes").arg(run).arg(name).arg(read.bytesRead)));
        }
    }
    sim.terminate();
    QVERIFY(sim.waitForFinished(kStepMs));
}

// A second recording on a port that a recording holds names that recording, not the
// simulator, which holds its own pseudo-terminal all the time.
void TestCaptureFaults::busyPortNamesTheRecorderNotTheSimulator()
{
    Capture first;
    QProcess sim;
    QVERIFY(startSimulator(sim, first, "COM2", {"--fps", "20"}));
    first.start({"--port", "COM2", "--quiet"});
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(first.outPath("live_0.kvr")), kStepMs);

    Capture second;
    second.start({"--port", first.portFolder() + "/COM2"});
    QVERIFY(second.finish());
    QCOMPARE(second.process.exitCode(), 1);
    const QString text = second.errors();
    QVERIFY2(text.contains(QStringLiteral("It is held by kelvra-capture (process %1)")
                               .arg(first.process.processId()))
                 && !text.contains("kelvra-camsim"),
             qPrintable(text));
    first.signal(SIGINT);
    QVERIFY(first.finish());
    sim.terminate();
    QVERIFY(sim.waitForFinished(kStepMs));
}

QTEST_GUILESS_MAIN(TestCaptureFaults)
#include "tst_capturefaults.moc"
