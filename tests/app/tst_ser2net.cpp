#include "camera/NetworkLine.h"
#include "tests/capture/CaptureRun.h"
#include "tests/reliability/LiveWindow.h"
#include "tests/support/LineCases.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/Ser2net.h"
#include "tests/support/TcpPeer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTest>

#include <memory>

namespace {

using CaptureRun::kStepMs; // catches a hang only
constexpr int kReopenMs = 20000; // a server back is connected to well within this
const QString kUnknownHost = QStringLiteral("kelvra-camera.invalid");

// Why the test could not have a network of its own ("" when it has one): set in main, before
// anything else runs.
std::string g_isolation;

// The README's ser2net configuration for the camera's line.
QString readmeConfig()
{
    QFile readme(QStringLiteral(KELVRA_SOURCE_DIR "/README.md"));
    if (!readme.open(QIODevice::ReadOnly))
        return QString();
    const QString text = QString::fromUtf8(readme.readAll());
    const qsizetype section = text.indexOf(QLatin1String("## A camera on another machine"));
    const qsizetype begin = text.indexOf(QLatin1String("```yaml\n"), section);
    const qsizetype end = text.indexOf(QLatin1String("```"), begin + 8);
    if (section < 0 || begin < 0 || end < 0)
        return QString();
    return text.mid(begin + 8, end - begin - 8);
}

QStringList liveFiles(const QString &folder)
{
    return QDir(folder).entryList({"live_*.kvr"}, QDir::Files, QDir::Name);
}

} // namespace

// The viewer and kelvra-capture reading a camera's line served by Debian's ser2net on
// 127.0.0.1, exactly as the README configures it, with a pseudo-terminal whose other end plays
// the camera. The whole test runs in a network of its own (PrivateNetwork) where it can, so
// that a name lookup cannot leave the machine.
class TestSer2net : public QObject
{
    Q_OBJECT

    LiveWindow live;
    std::unique_ptr<Ser2net> server;

    QComboBox *ports() const { return live.window->findChild<QComboBox *>("cmbPort"); }
    QLabel *portPanel() const { return live.window->findChild<QLabel *>("statusPanel1"); }

    // Picks a network port through the port list's last row, as the user types it.
    void pickNetworkPort(const QString &typed)
    {
        const int last = ports()->count() - 1;
        QCOMPARE(ports()->itemText(last), QString("Network port…"));
        live.prompts.textAnswers = QStringList {typed};
        ports()->showPopup(); // picked in the open list: keys in the closed box only move
        QTRY_VERIFY(ports()->view()->isVisible());
        ports()->view()->setCurrentIndex(ports()->model()->index(last, 0));
        QTest::keyClick(ports()->view(), Qt::Key_Return);
        QTRY_VERIFY(!ports()->view()->isVisible());
        QVERIFY(live.prompts.textAnswers.isEmpty());
    }

    // Sends bytes as the camera while the viewer runs: ser2net, another process, drains the
    // line at its own pace.
    bool send(const QByteArray &bytes)
    {
        qsizetype done = 0;
        QElapsedTimer t;
        t.start();
        while (done < bytes.size() && !t.hasExpired(kStepMs)) {
            const ssize_t n = ::write(live.camera->masterFd(), bytes.constData() + done,
                                      size_t(bytes.size() - done));
            if (n > 0)
                done += n;
            else if (errno != EAGAIN)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return done == bytes.size();
    }

    // The camera sends frame after frame until the viewer shows the last one.
    void sendFrames(const QList<QByteArray> &frames)
    {
        for (const QByteArray &frame : frames)
            QVERIFY(send(frame + LineCases::kEnd));
        QTRY_COMPARE_WITH_TIMEOUT(live.window->frameText, frames.last().toStdString(), kStepMs);
    }

private slots:
    void initTestCase()
    {
        if (Ser2net::program().isEmpty())
            QFAIL("ser2net is not installed (./test.sh installs it)");
        QVERIFY2(!readmeConfig().isEmpty(), "README.md has no ser2net configuration");
        if (!g_isolation.empty())
            qInfo("running on the machine's network: %s", g_isolation.c_str());
        live.enter();
    }
    void cleanupTestCase() { live.leave(); }
    void init()
    {
        live.open();
        // ser2net, a child, must not hold the camera's end: a hang-up would not be one.
        ::fcntl(live.camera->masterFd(), F_SETFD, FD_CLOEXEC);
        server = std::make_unique<Ser2net>(readmeConfig(), live.camera->slavePath());
        const bool started = server->start();
        if (!started && server->output().contains("Unable to find a valid name")) {
            // ser2net looks up even 127.0.0.1 among the address families the machine has
            // configured, and a machine whose only address is 127.0.0.1 has none.
            QSKIP("ser2net cannot listen here: this machine has no address but 127.0.0.1, and "
                  "the test has no network of its own");
        }
        QVERIFY2(started, qPrintable(server->output()));
    }
    void cleanup()
    {
        live.close();
        server.reset();
    }

    // Frames byte for byte, recorded as from a serial port; 'a' and 'b' reach the camera.
    void viewerShowsAndRecordsTheLine()
    {
        pickNetworkPort(QStringLiteral("127.0.0.1:%1").arg(server->port()));
        QCOMPARE(ports()->currentText(), server->portName());
        live.recordBox()->setChecked(true);
        live.click("btnStart");
        QVERIFY(live.state.portOpen);
        QCOMPARE(live.button("btnStart")->text(), QString("&Stop Camera and Close Port"));
        QCOMPARE(live.window->statusText(1), server->portName() + ": connecting");
        QTRY_COMPARE_WITH_TIMEOUT(live.camera->received(), QByteArray("a"), kStepMs);
        QCOMPARE(live.window->statusText(1), server->portName());

        const QByteArray stream = LineCases::wholeStream();
        const std::vector<QByteArray> expected = CaptureRun::viewerFiles(stream);
        QVERIFY(send(stream));
        QTRY_COMPARE_WITH_TIMEOUT(liveFiles(live.work->path()).size(), qsizetype(expected.size()),
                                  kStepMs);
        for (std::size_t i = 0; i < expected.size(); ++i)
            QCOMPARE(LiveWindow::fileBytes(live.workPath(QStringLiteral("live_%1.kvr").arg(i))),
                     expected[i]);
        QCOMPARE(live.malformed, 0u);
        QTRY_VERIFY_WITH_TIMEOUT(portPanel()->toolTip().contains(
                                     QStringLiteral("Frames received: %1").arg(expected.size())),
                                 kStepMs);
        QVERIFY2(
            portPanel()->toolTip().startsWith(
                QStringLiteral("%1 (at 127.0.0.1:%2)").arg(server->portName()).arg(server->port())),
            qPrintable(portPanel()->toolTip()));

        live.click("btnStart");
        QTRY_COMPARE_WITH_TIMEOUT(live.camera->received(), QByteArray("ab"), kStepMs);
        QVERIFY(live.showsClosedPort());
        QVERIFY2(live.prompts.errors.isEmpty(), qPrintable(live.prompts.errors.join('\n')));
    }

    // ser2net stops in the middle of a frame and starts again: the viewer waits, connects
    // again by itself and starts the camera; the camera, which kept sending, is met mid-frame,
    // and the first frame shown and recorded after it is a whole one.
    void viewerReconnectsAfterARestart()
    {
        pickNetworkPort(server->portName());
        live.recordBox()->setChecked(true);
        live.click("btnStart");
        QTRY_COMPARE_WITH_TIMEOUT(live.camera->received(), QByteArray("a"), kStepMs);
        sendFrames({LineCases::cameraFrame(1)});
        const QByteArray cut = LineCases::cameraFrame(2);
        QVERIFY(send(cut.left(4000)));
        QTRY_COMPARE_WITH_TIMEOUT(live.window->frameAssembler().pendingSize(), std::size_t(4000),
                                  kStepMs);

        server->stop();
        QTRY_COMPARE_WITH_TIMEOUT(live.prompts.errors.size(), 1, kStepMs);
        QCOMPARE(live.prompts.errors[0],
                 "The connection to the camera on " + server->portName()
                     + " was lost: the server closed the connection.");
        QCOMPARE(live.window->statusText(1), server->portName() + ": waiting for the camera");
        QCOMPARE(live.button("btnStart")->text(), QString("&Stop Camera and Close Port"));
        QVERIFY(live.state.portOpen);

        QVERIFY2(server->start(), qPrintable(server->output()));
        QTRY_COMPARE_WITH_TIMEOUT(live.camera->received(), QByteArray("aa"), kReopenMs);
        QCOMPARE(live.window->statusText(1), server->portName());
        // The rest of the cut frame, then whole ones.
        QVERIFY(send(cut.mid(4000) + LineCases::kEnd));
        sendFrames({LineCases::cameraFrame(3), LineCases::cameraFrame(4)});
        QCOMPARE(LiveWindow::fileBytes(live.workPath("live_0.kvr")),
                 LiveWindow::recorded(LineCases::cameraFrame(1)));
        QCOMPARE(LiveWindow::fileBytes(live.workPath("live_1.kvr")),
                 LiveWindow::recorded(LineCases::cameraFrame(3)));
        QCOMPARE(liveFiles(live.work->path()).size(), 3);
        QCOMPARE(live.delivered, 3u);
        QCOMPARE(live.prompts.errors.size(), 1);
    }

    // Nothing listens, or the host is unknown: one error that names the fix. The viewer's port
    // is closed again, and the next click tries again; kelvra-capture ends with exit status 1.
    void saysWhyItDidNotConnect_data()
    {
        QTest::addColumn<bool>("viewer"); // false: kelvra-capture
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error");
        const QString refused = "Nothing answers on 127.0.0.1:PORT: is ser2net running there, "
                                "and does its configuration serve this port?";
        const QString unknown = "No host named " + kUnknownHost
            + " is known here: check the name, or give the machine's address instead, for "
              "example tcp://192.168.1.20:3001.";
        for (const bool viewer : {true, false}) {
            const char *program = viewer ? "viewer" : "kelvra-capture";
            QTest::addRow("%s: nothing listens", program) << viewer << "127.0.0.1:PORT" << refused;
            QTest::addRow("%s: unknown host", program)
                << viewer << kUnknownHost + ":3001" << unknown;
        }
    }
    void saysWhyItDidNotConnect()
    {
        QFETCH(bool, viewer);
        QFETCH(QString, typed);
        QFETCH(QString, error);
        if (typed.startsWith(kUnknownHost) && !g_isolation.empty())
            QSKIP("a name lookup here could leave the machine");
        server->stop();
        const QString port = QString::number(server->port());
        typed.replace("PORT", port);
        error.replace("PORT", port);
        if (!viewer) {
            // A folder to make: a port that never connected leaves none behind.
            CaptureRun::Capture capture;
            const QString folder = capture.outPath("new");
            capture.start({"--port", "tcp://" + typed, "--quiet", "--out", folder});
            QVERIFY(capture.finish());
            QCOMPARE(capture.process.exitCode(), 1);
            QCOMPARE(capture.errors().trimmed(), error);
            QVERIFY(!QFileInfo::exists(folder));
            return;
        }
        pickNetworkPort(typed);
        for (int click = 1; click <= 2; ++click) {
            live.click("btnStart");
            QTRY_COMPARE_WITH_TIMEOUT(live.prompts.errors.size(), click, kStepMs);
            QCOMPARE(live.prompts.errors.last(), error);
            QVERIFY(live.showsClosedPort());
        }
    }

    // A click while a connection is under way gives up: the port is closed, and nothing
    // comes of the connection later.
    void viewerGivesUpConnecting()
    {
        SilentListener silent;
        QVERIFY(silent.isValid());
        pickNetworkPort(silent.portName());
        live.click("btnStart");
        QCOMPARE(live.window->statusText(1), silent.portName() + ": connecting");
        QTest::qWait(200);
        QVERIFY(live.window->serialLink().isConnecting());
        live.click("btnStart");
        QVERIFY(live.showsClosedPort());
        QVERIFY(!live.window->serialLink().isConnecting());
        QTest::qWait(NetworkLine::kConnectTimeoutMs + 1000); // the timeout would have fired
        QVERIFY(live.prompts.errors.isEmpty());
        QVERIFY(live.showsClosedPort());
    }

    // kelvra-capture records the same files as the viewer from the same line.
    void captureRecordsTheLine()
    {
        CaptureRun::Capture capture;
        const QByteArray stream = LineCases::wholeStream();
        const std::vector<QByteArray> expected = CaptureRun::viewerFiles(stream);
        const QString folder = capture.outPath("run"); // made once the port connected
        capture.start({"--port", server->portName(), "--frames", QString::number(expected.size()),
                       "--quiet", "--out", folder});
        QVERIFY(CaptureRun::waitForByte(*live.camera, 'a'));
        QVERIFY(CaptureRun::send(*live.camera, stream));
        QVERIFY(capture.finish());
        QVERIFY2(capture.process.exitCode() == 0, qPrintable(capture.errors()));
        QVERIFY(CaptureRun::waitForByte(*live.camera, 'b'));
        QCOMPARE(live.camera->received(), QByteArray("ab"));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
                 CaptureRun::liveNames(int(expected.size())));
        for (std::size_t i = 0; i < expected.size(); ++i)
            QCOMPARE(CaptureRun::fileBytes(folder + QStringLiteral("/live_%1.kvr").arg(i)),
                     expected[i]);
        QVERIFY(capture.output().startsWith(
            QStringLiteral("%1 frames recorded in ").arg(expected.size())));
    }

    // Stopped mid-frame and started again: kelvra-capture says so, carries on by itself, and
    // records whole frames only; with --no-wait it ends with exit status 1 instead.
    void captureReconnectsAfterARestart_data()
    {
        QTest::addColumn<bool>("wait");
        QTest::newRow("waits") << true;
        QTest::newRow("--no-wait") << false;
    }
    void captureReconnectsAfterARestart()
    {
        QFETCH(bool, wait);
        CaptureRun::Capture capture;
        QStringList args {"--port", server->portName()};
        if (!wait)
            args << "--no-wait";
        capture.start(args);
        QVERIFY(CaptureRun::waitForByte(*live.camera, 'a'));
        QVERIFY(CaptureRun::send(*live.camera, LineCases::cameraFrame(1) + LineCases::kEnd));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(capture.outPath("live_0.kvr")), kStepMs);
        const QByteArray cut = LineCases::cameraFrame(2);
        QVERIFY(CaptureRun::send(*live.camera, cut.left(4000)));
        QTest::qWait(300);

        server->stop();
        QString errors;
        QTRY_VERIFY_WITH_TIMEOUT((errors += capture.errors()).contains("was lost"), kStepMs);
        QVERIFY2(errors.contains(server->portName()), qPrintable(errors));
        if (!wait) {
            // It may have ended while the errors were read.
            QTRY_COMPARE_WITH_TIMEOUT(capture.process.state(), QProcess::NotRunning, kStepMs);
            QCOMPARE(capture.process.exitCode(), 1);
            QCOMPARE(capture.files(), CaptureRun::liveNames(1));
            return;
        }
        QVERIFY2(errors.contains("waiting for it to return"), qPrintable(errors));
        QVERIFY2(server->start(), qPrintable(server->output()));
        QVERIFY(CaptureRun::waitForByte(*live.camera, 'a', 2));
        QVERIFY(CaptureRun::send(*live.camera, cut.mid(4000) + LineCases::kEnd));
        QVERIFY(CaptureRun::send(*live.camera, LineCases::cameraFrame(3) + LineCases::kEnd));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(capture.outPath("live_1.kvr")), kStepMs);
        capture.signal(SIGINT);
        QVERIFY(capture.finish());
        QCOMPARE(capture.process.exitCode(), 0);
        QVERIFY((errors += capture.errors()).contains("is back; recording goes on"));
        QCOMPARE(capture.files(), CaptureRun::liveNames(2));
        QCOMPARE(CaptureRun::fileBytes(capture.outPath("live_1.kvr")),
                 QByteArray::fromStdString(encodeFrame(LineCases::cameraFrame(3).toStdString())));
    }
};

int main(int argc, char *argv[])
{
    g_isolation = PrivateNetwork::enter(); // before any thread
    QApplication app(argc, argv);
    TestSer2net test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ser2net.moc"
