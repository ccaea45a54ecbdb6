#include "tests/capture/CaptureRun.h"
#include "tests/reliability/LiveWindow.h"

#include <QCheckBox>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kCapture = QStringLiteral(KELVRA_BIN_DIR "/kelvra-capture");
using CaptureRun::kStepMs; // catches a hang only

// The same line as the viewer sees it: whole frames with line feeds and carriage returns, a
// zero byte, a message that 0xFF opens, an overlong run, a frame holding 0x1A.
QByteArray line()
{
    QByteArray withEnd = LiveWindow::cameraFrame(9);
    withEnd[4000] = '\x1A';
    return LiveWindow::cameraFrame(1) + '\xFF' + QByteArray("\x00\x41\x0A\x0D", 4) + '\xFF'
        + QByteArray("\xFF\xFF", 2) + QByteArray(20000, '\x33') + '\xFF' + withEnd + '\xFF'
        + LiveWindow::cameraFrame(2) + '\xFF';
}
constexpr int kFramesOnLine = 6;

QStringList liveFiles(const QString &folder)
{
    return QDir(folder).entryList({"live_*.kvr"}, QDir::Files, QDir::Name);
}

} // namespace

// The viewer recording a line with Capture Live Stream and kelvra-capture recording the same
// line give the same files, byte for byte.
class TestCaptureViewer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { live.enter(); }
    void cleanupTestCase() { live.leave(); }
    void init() { live.open(); }
    void cleanup() { live.close(); }

    void recordsTheSameFilesAsTheViewer();

private:
    LiveWindow live;
};

void TestCaptureViewer::recordsTheSameFilesAsTheViewer()
{
    live.recordBox()->setChecked(true);
    live.startCamera();
    QVERIFY(live.camera->send(line()));
    QTRY_COMPARE_WITH_TIMEOUT(liveFiles(live.work->path()).size(), kFramesOnLine, kStepMs);

    PtyPeer camera;
    QVERIFY(camera.isValid());
    ::fcntl(camera.masterFd(), F_SETFD, FD_CLOEXEC); // no copy in the child: hang-ups stay real
    QTemporaryDir out;
    QProcess capture;
    capture.start(kCapture,
                  {"--port", camera.slavePath(), "--out", out.path(), "--frames",
                   QString::number(kFramesOnLine), "--quiet"});
    QTRY_COMPARE_WITH_TIMEOUT(camera.received(), QByteArray("a"), kStepMs);
    QVERIFY(CaptureRun::send(camera, line()));
    QVERIFY(capture.waitForFinished(kStepMs));
    QCOMPARE(capture.exitCode(), 0);

    const QStringList names = liveFiles(out.path());
    QCOMPARE(names, liveFiles(live.work->path()));
    for (const QString &name : names) {
        QVERIFY2(LiveWindow::fileBytes(out.filePath(name))
                     == LiveWindow::fileBytes(live.workPath(name)),
                 qPrintable(name));
    }
}

QTEST_MAIN(TestCaptureViewer)
#include "tst_capture_viewer.moc"
