#include "tests/capture/CaptureRun.h"

using namespace CaptureRun;

// kelvra-capture end to end when things go wrong: a device that vanishes, a folder it may not
// write, a full disk, a port it cannot open, a port that stays silent.
class TestCaptureFaults : public QObject
{
    Q_OBJECT

private slots:
    void waitsForTheSameDeviceAndResumes();
    void vanishedDeviceWithoutWaitingFails();
    void unwritableFolderFailsAndKeepsEarlierFiles();
    void fullDiskFailsAndKeepsWholeFiles();
    void refusesWhatItCannotOpen_data();
    void refusesWhatItCannotOpen();
    void tellsOfASilentPort();
};

void TestCaptureFaults::waitsForTheSameDeviceAndResumes()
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

void TestCaptureFaults::refusesWhatItCannotOpen()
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

void TestCaptureFaults::tellsOfASilentPort()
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

QTEST_GUILESS_MAIN(TestCaptureFaults)
#include "tst_capturefaults.moc"
