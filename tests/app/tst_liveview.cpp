/*
 * Drives the main window through its live camera path against a pseudo-terminal peer standing in
 * for the camera. Each test starts with a fresh peer linked as COM1 in a port folder under a
 * scratch config home, and a freshly opened window. Tests click the start button, send frames
 * ended by a 0xFF byte, and check the bytes the peer receives, the status panels, the button text,
 * the shared view state and the live_N.kvr files written to a scratch working folder. cleanup()
 * tears both down and empties that folder, so no test sees another's recordings.
 */
#include "app/TfrmMain.h"
#include "app/ViewState.h"
#include "camera/SerialLink.h"
#include "tests/support/FakePrompts.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/WindowUnderTest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A camera frame of 15744 pixels, with line feeds in it, and its terminator.
QByteArray cameraFrame(int seed)
{
    // Each pixel is 1 + (x mod 254), so values run from 1 to 254 and never equal the 0xFF
    // terminator; for seed 0, pixel 0 is 1 and pixel 1 is 8.
    QByteArray pixels(15744, '\0');
    for (int i = 0; i < pixels.size(); ++i)
        pixels[i] = char(1 + (i * 7 + seed * 31) % 254);
    // A line feed and a carriage return planted inside the frame check that assembly does not
    // split on them and that recording translates line feeds.
    pixels[5] = '\n';
    pixels[100] = '\r';
    return pixels;
}

// The frame is taken by value, so replace() changes only this copy; each line feed becomes CR LF
// and a lone CR at 100 stays as it is.
QByteArray onDisk(QByteArray frame)
{
    return frame.replace("\n", "\r\n");
}

// A missing or unreadable file gives an empty array, so the comparison with the expected bytes
// fails rather than the test crashing.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The live camera path end to end: the window's start button, a real pseudo-terminal with a
// test peer as the camera, frame assembly, reception, recording and the view.
class TestLiveView : public QObject, protected WindowUnderTest
{
    Q_OBJECT

    QTemporaryDir config;
    // Becomes the current directory for the whole run, so recorded files land here.
    QTemporaryDir work;
    QString previousDir;
    std::unique_ptr<PtyPeer> camera;

    // Under the scratch XDG_CONFIG_HOME set in initTestCase, so COM links never touch the real
    // configuration.
    QString portFolder() const { return config.filePath("kelvra23/ports"); }
    QPushButton *startButton() const { return window->findChild<QPushButton *>("btnStart"); }
    void clickStart() { QTest::mouseClick(startButton(), Qt::LeftButton); }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        previousDir = QDir::currentPath();
        // liveFileName is relative ("./live_2.kvr"), so the working directory decides where
        // recordings go.
        QVERIFY(QDir::setCurrent(work.path()));
    }
    void cleanupTestCase() { QDir::setCurrent(previousDir); }

    void init()
    {
        camera = std::make_unique<PtyPeer>();
        QVERIFY(camera->isValid());
        // The COM1 link exists before the window opens, so the default port already leads to the
        // peer.
        QVERIFY(camera->linkAs(portFolder(), "COM1"));
        QVERIFY(openWindow());
    }
    void cleanup()
    {
        // The window is destroyed while its peer still exists, and only then the peer.
        window.reset();
        camera.reset();
        // Removes recordings so that the emptiness check in streamRecordAndStop holds for each
        // test.
        for (const QString &name : QDir(work.path()).entryList(QDir::Files))
            QFile::remove(work.filePath(name));
    }

    void streamRecordAndStop()
    {
        clickStart();
        QVERIFY2(prompts.errors.isEmpty(), qPrintable(prompts.errors.join('\n')));
        // Opening the port writes "a" to the camera; QTRY polls because the byte arrives through
        // the event loop.
        QTRY_COMPARE(camera->received(), QByteArray("a"));
        QCOMPARE(window->statusText(1), QString("COM1, 115200, 8, None,1"));
        QCOMPARE(startButton()->text(), QString("&Stop Camera and Close Port"));
        QVERIFY(state.portOpen);

        // A frame with the box unchecked: shown, not recorded.
        QVERIFY(camera->send(cameraFrame(9) + char(0xFF)));
        QTRY_VERIFY(window->imagePresent);
        QCOMPARE(window->frameText, cameraFrame(9).toStdString());
        // The display buffer holds one byte past the 15744 pixels, and it must be zero.
        QCOMPARE((*window->displayBuffer)[15744], std::uint8_t(0));
        QCOMPARE(std::memcmp(window->displayBuffer->data(), cameraFrame(9).constData(), 15744), 0);
        QCOMPARE(window->statusText(2), QString("X=0 Y=0 Z=-20"));
        // With the box unchecked, no frame counter is shown and nothing is written.
        QCOMPARE(window->statusText(3), QString("No frames loaded"));
        QVERIFY(QDir(work.path()).entryList(QDir::Files).isEmpty());

        window->findChild<QCheckBox *>("chkImage")->setChecked(true);
        for (int i = 0; i < 3; ++i)
            QVERIFY(camera->send(cameraFrame(i) + char(0xFF)));
        // Three frames with seeds 0, 1 and 2 give files live_0 to live_2, so the panel names frame
        // 2, the last index.
        QTRY_COMPARE(state.liveFrameCount, 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(readAll(work.filePath(QStringLiteral("live_%1.kvr").arg(i))),
                     onDisk(cameraFrame(i)));
        QCOMPARE(window->statusText(3), QString("Frame: 2"));
        QCOMPARE(state.liveFileName, std::string("./live_2.kvr"));

        // Cleared so the next comparison sees only the byte written on stopping.
        camera->clearReceived();
        clickStart();
        QTRY_COMPARE(camera->received(), QByteArray("b"));
        QCOMPARE(window->statusText(1), QString("Port Closed"));
        QCOMPARE(startButton()->text(), QString("&Open Port and Start Camera"));
        QVERIFY(!state.portOpen);
        QVERIFY(!window->serialLink().isOpen());
        QVERIFY(prompts.errors.isEmpty());
    }

    void chosenPortShowsInPanel()
    {
        QVERIFY(camera->linkAs(portFolder(), "COM3"));
        window->findChild<QComboBox *>("cmbPort")->setCurrentText("COM3");
        clickStart();
        QCOMPARE(window->statusText(1), QString("COM3, 115200, 8, None,1"));
        QTRY_COMPARE(camera->received(), QByteArray("a"));
    }

    void failedOpenThenRecover()
    {
        // A link into a path that does not exist: the error names the link's target, not COM4.
        QVERIFY(QFile::link("/nonexistent/kelvra-camera", QDir(portFolder()).filePath("COM4")));
        window->findChild<QComboBox *>("cmbPort")->setCurrentText("COM4");
        clickStart();
        QCOMPARE(prompts.errors,
                 QStringList({"Specified device not found (/nonexistent/kelvra-camera)."}));
        // The port stayed closed, and so did the toggle: the button does what it says.
        QVERIFY(!state.portOpen);
        QCOMPARE(window->statusText(1), QString("Port Closed"));
        QCOMPARE(startButton()->text(), QString("&Open Port and Start Camera"));
        // A failed open writes nothing to the camera.
        QCOMPARE(camera->received(), QByteArray());

        // The user plugs the camera in; the next click opens it.
        QFile::remove(QDir(portFolder()).filePath("COM4"));
        QVERIFY(camera->linkAs(portFolder(), "COM4"));
        clickStart();
        QVERIFY(state.portOpen);
        QCOMPARE(window->statusText(1), QString("COM4, 115200, 8, None,1"));
        QCOMPARE(startButton()->text(), QString("&Stop Camera and Close Port"));
        QTRY_COMPARE(camera->received(), QByteArray("a"));
        // The successful reopen adds no second error.
        QCOMPARE(prompts.errors.size(), 1);
    }

    void portHeldByAnotherProcess()
    {
        QProcess holder;
        // flock holds the lock on the slave device for as long as the 30 s sleep runs.
        holder.start("flock", {camera->slavePath(), "sleep", "30"}); // waits out our probes
        QVERIFY(holder.waitForStarted());
        // Wait until the other process really holds the lock.
        QTRY_VERIFY(QProcess::execute("flock", {"-n", camera->slavePath(), "true"}) != 0);
        clickStart();
        // The error names the holder (flock, or the sleep it started) with its process id.
        QCOMPARE(prompts.errors.size(), 1);
        // Error 11 is the lock refusal; only the start is compared because the holder may be named
        // by flock or by its sleep.
        QVERIFY2(prompts.errors[0].startsWith(
                     QStringLiteral("Can't open specified device %1 (Error 11, Resource "
                                    "temporarily unavailable). It is held by flock (process %2)")
                         .arg(camera->slavePath())
                         .arg(holder.processId())),
                 qPrintable(prompts.errors[0]));
        QCOMPARE(window->statusText(1), QString("Port Closed"));
        // Killing the holder frees the lock before the peer is torn down in cleanup.
        holder.kill();
        holder.waitForFinished();
    }

    void deviceLostMidStream()
    {
        clickStart();
        QTRY_COMPARE(camera->received(), QByteArray("a"));
        // 5000 of 15744 bytes with no terminator leave a frame half assembled when the line drops.
        QVERIFY(camera->send(cameraFrame(1).left(5000))); // half a frame, then the cable goes
        camera->hangUp();
        QTRY_COMPARE(prompts.errors.size(), 1);
        QVERIFY2(prompts.errors[0].contains("lost"), qPrintable(prompts.errors[0]));
        // The viewer waits for the camera to return; one click gives up.
        QVERIFY(state.portOpen);
        // The port stays logically open while the serial link itself is closed: that is the
        // waiting state.
        QVERIFY(!window->serialLink().isOpen());
        QCOMPARE(window->statusText(1), QString("COM1: waiting for the camera"));
        QCOMPARE(startButton()->text(), QString("&Stop Camera and Close Port"));
        QTest::qWait(200); // no second report, no busy loop
        QCOMPARE(prompts.errors.size(), 1);
        clickStart();
        QVERIFY(!state.portOpen);
        QCOMPARE(window->statusText(1), QString("Port Closed"));
        QCOMPARE(startButton()->text(), QString("&Open Port and Start Camera"));
        QCOMPARE(prompts.errors.size(), 1);
    }

    void unwritableLiveFileStopsRecordingOnce()
    {
        window->findChild<QCheckBox *>("chkImage")->setChecked(true);
        clickStart();
        QVERIFY(camera->send(cameraFrame(0) + char(0xFF)));
        QTRY_COMPARE(state.liveFrameCount, 1);
        // A link planted under the next name: never written through, never replaced.
        QVERIFY(QFile::link("/dev/full", work.filePath("live_1.kvr")));
        for (int i = 1; i < 4; ++i)
            QVERIFY(camera->send(cameraFrame(i) + char(0xFF)));
        QTRY_COMPARE(window->frameText, cameraFrame(3).toStdString()); // frames keep showing
        QTRY_COMPARE(prompts.errors.size(), 1);
        QVERIFY2(prompts.errors[0].contains("live_1.kvr")
                     && prompts.errors[0].contains("already taken"),
                 qPrintable(prompts.errors[0]));
        QVERIFY(QFileInfo(work.filePath("live_1.kvr")).isSymLink());
        QVERIFY(!window->findChild<QCheckBox *>("chkImage")->isChecked());
        // Recording stopped after the first failure, so the count and the last written file stay
        // at frame 0.
        QCOMPARE(state.liveFrameCount, 1);
        QCOMPARE(window->statusText(3), QString("Frame: 0")); // the last file written
        QVERIFY(!QFile::exists(work.filePath("live_2.kvr")));
    }
};

QTEST_MAIN(TestLiveView)
#include "tst_liveview.moc"
