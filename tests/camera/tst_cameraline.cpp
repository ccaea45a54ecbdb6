#include "camera/CameraLink.h"
#include "camera/DeviceReturn.h"
#include "camera/FrameAssembler.h"
#include "camera/NetworkAdvice.h"
#include "camera/NetworkLine.h"
#include "camera/NetworkPort.h"
#include "camera/PortTarget.h"
#include "camera/PortWatcher.h"
#include "tests/support/LineCases.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/TcpPeer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kStepMs = 20000; // catches a hang only

// The camera at the far end of either kind of line.
class AnyPeer
{
public:
    explicit AnyPeer(const QString &kind)
    {
        if (kind == QLatin1String("serial"))
            m_pty = std::make_unique<PtyPeer>();
        else
            m_tcp = std::make_unique<TcpPeer>();
    }
    QString portName() const { return m_pty ? m_pty->slavePath() : m_tcp->portName(); }
    QByteArray received() { return m_pty ? m_pty->received() : m_tcp->received(); }
    bool send(const QByteArray &bytes) { return m_pty ? m_pty->send(bytes) : m_tcp->send(bytes); }

private:
    std::unique_ptr<PtyPeer> m_pty;
    std::unique_ptr<TcpPeer> m_tcp;
};

// The frames an assembler delivers.
struct Frames
{
    FrameAssembler assembler;
    QList<QByteArray> frames;
    Frames()
    {
        assembler.setTerminator(0xFF);
        assembler.setReceiver([this](const std::string &m) {
            frames.append(QByteArray(m.data(), qsizetype(m.size())));
        });
    }
};

QString withPort(QString text, quint16 port)
{
    return text.replace(QLatin1String("PORT"), QString::number(port));
}

} // namespace

// The camera's line behind its one interface: a serial device and a network port carry the
// same bytes to the same frames, and the network line's own ways to fail, against in-process
// peers (a pseudo-terminal, a TCP server on 127.0.0.1).
class TestCameraLine : public QObject
{
    Q_OBJECT

    QTemporaryDir config;

private slots:
    void initTestCase()
    {
        QVERIFY(config.isValid());
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit()); // no port links of the user's
    }

    void networkPortNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name"); // empty: not a network port
        QTest::newRow("as listed") << "tcp://camera-pi.local:3001"
                                   << "tcp://camera-pi.local:3001";
        QTest::newRow("as typed") << "camera-pi.local:3001"
                                  << "tcp://camera-pi.local:3001";
        QTest::newRow("spaces, capitals") << "  TCP://Camera-Pi.Local:3001 "
                                          << "tcp://camera-pi.local:3001";
        QTest::newRow("an address, a leading zero") << "192.168.1.20:03001"
                                                    << "tcp://192.168.1.20:3001";
        QTest::newRow("IPv6") << "[::1]:3001"
                              << "tcp://[::1]:3001";
        QTest::newRow("the highest port") << "tcp://h:65535"
                                          << "tcp://h:65535";
        for (const char *bad :
             {"camera-pi.local", "camera-pi.local:", ":3001", "tcp://:3001", "h:0", "h:65536",
              "h:-1", "h:+1", "h:30a", "tcp://h:3001/", "ho st:3001", "h\n:3001", "::1:3001",
              "[]:3001", "user@h:3001", "..:3001", "COM1"})
            QTest::addRow("not: %s", bad) << QString(bad) << QString();
    }
    void networkPortNames()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        const std::optional<NetworkPort> port = NetworkPort::parse(text.toStdString());
        QCOMPARE(port ? QString::fromStdString(port->name()) : QString(), name);
        if (port) // the name reads back as itself
            QCOMPARE(NetworkPort::parse(port->name()), port);
    }

    // The byte rules are the line's, not the kind's: each case gives the same frames and the
    // same partial frame over a pseudo-terminal and over TCP, and 'a' and 'b' reach the camera.
    void sameFramesOnEveryKind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QList<QByteArray>>("frames");
        QTest::addColumn<qsizetype>("pending");
        for (const char *kind : {"serial", "network"}) {
            for (const LineCases::Case &c : LineCases::all())
                QTest::addRow("%s: %s", kind, qPrintable(c.name))
                    << QString(kind) << c.stream << c.frames << qsizetype(c.pending);
        }
    }
    void sameFramesOnEveryKind()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, stream);
        QFETCH(QList<QByteArray>, frames);
        QFETCH(qsizetype, pending);

        AnyPeer camera(kind);
        Frames got;
        CameraLink link(got.assembler);
        QSignalSpy opened(&link, &CameraLine::opened);
        link.setPortName(camera.portName());
        link.open();
        QTRY_VERIFY_WITH_TIMEOUT(link.isOpen(), kStepMs);
        QCOMPARE(opened.count(), kind == QLatin1String("network") ? 1 : 0);
        QCOMPARE(link.lineSettings().isEmpty(), kind == QLatin1String("network"));

        link.writeByte('a');
        QTRY_COMPARE_WITH_TIMEOUT(camera.received(), QByteArray("a"), kStepMs);
        QVERIFY(camera.send(stream));
        QTRY_COMPARE_WITH_TIMEOUT(got.assembler.pendingSize(), std::size_t(pending), kStepMs);
        QTRY_COMPARE_WITH_TIMEOUT(got.frames.size(), frames.size(), kStepMs);
        QCOMPARE(got.frames, frames);

        link.writeByte('b');
        link.close();
        QVERIFY(!link.isOpen());
        QTRY_COMPARE_WITH_TIMEOUT(camera.received(), QByteArray("ab"), kStepMs);
        QCOMPARE(got.assembler.pendingSize(), std::size_t(pending)); // a close keeps it
    }

    // A network port that does not connect says why and what to do, after open() returned;
    // the line is closed again.
    void networkOpenFailures_data()
    {
        QTest::addColumn<QByteArray>("serverSays"); // empty with stopped: nothing listens
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<QString>("reason"); // PORT stands for the port
        QTest::newRow("nothing listens")
            << QByteArray() << true
            << "Nothing answers on 127.0.0.1:PORT: is ser2net running there, and does its "
               "configuration serve this port?";
        QTest::newRow("another program on the line")
            << QByteArray("Port already in use\r\n") << false
            << "The server on 127.0.0.1:PORT closed the connection at once, saying \"Port "
               "already in use\": another program is connected to the camera there; close "
               "it, then try again.";
        QTest::newRow("the server's device missing")
            << QByteArray("Device open failure: Value or file not found\r\n") << false
            << "The server on 127.0.0.1:PORT closed the connection at once, saying \"Device "
               "open failure: Value or file not found\": is the camera plugged in there, and "
               "does ser2net's configuration name its device?";
    }
    void networkOpenFailures()
    {
        QFETCH(QByteArray, serverSays);
        QFETCH(bool, stopped);
        QFETCH(QString, reason);

        TcpPeer server;
        server.refusal = serverSays;
        if (stopped)
            server.stopListening();
        Frames got;
        CameraLink link(got.assembler);
        QSignalSpy failed(&link, &CameraLine::openFailed);
        QSignalSpy opened(&link, &CameraLine::opened);
        link.setPortName(server.portName());
        link.open();
        QVERIFY(link.isConnecting());
        QCOMPARE(failed.count(), 0); // never inside open()
        QVERIFY(failed.wait(kStepMs));
        QCOMPARE(failed.first().first().toString(), withPort(reason, server.port()));
        QVERIFY(!link.isOpen() && !link.isConnecting());
        QCOMPARE(opened.count(), 0);
        QVERIFY(got.frames.isEmpty());
    }

    void badNetworkNameFailsAtOnce()
    {
        Frames got;
        CameraLink link(got.assembler);
        link.setPortName("tcp://camera-pi.local");
        try {
            link.open();
            QFAIL("a port name without a port number must not open");
        } catch (const std::runtime_error &e) {
            QCOMPARE(QString(e.what()),
                     QString("\"tcp://camera-pi.local\" is not a network port: give HOST:PORT, "
                             "for example camera-pi.local:3001, with a port number from 1 to "
                             "65535."));
        }
        QVERIFY(!link.isOpen() && !link.isConnecting());
    }

    // A machine that does not answer: the connection fails after the timeout with its own
    // text. A connection given up meanwhile (the button clicked) leaves nothing behind.
    void silentMachineTimesOutAndAbandonedOneStaysQuiet()
    {
        SilentListener silent;
        QVERIFY(silent.isValid());
        Frames first;
        Frames second;
        NetworkLine waiting(first.assembler);
        NetworkLine abandoned(second.assembler);
        QSignalSpy failed(&waiting, &CameraLine::openFailed);
        QSignalSpy abandonedOpened(&abandoned, &CameraLine::opened);
        QSignalSpy abandonedFailed(&abandoned, &CameraLine::openFailed);
        waiting.setPortName(silent.portName());
        abandoned.setPortName(silent.portName());
        waiting.open();
        abandoned.open();
        QTest::qWait(100);
        QVERIFY(abandoned.isConnecting());
        abandoned.close();
        QVERIFY(!abandoned.isConnecting());

        QVERIFY(failed.wait(4 * NetworkLine::kConnectTimeoutMs));
        QCOMPARE(failed.first().first().toString(),
                 withPort("No answer from 127.0.0.1:PORT within 5 s: is that machine on and "
                          "reachable from here, and does its firewall let the port through?",
                          silent.port()));
        QTest::qWait(200);
        QCOMPARE(abandonedOpened.count() + abandonedFailed.count(), 0);
    }

    // The connection drops mid-frame: the frames before the drop are delivered, the partial
    // one is dropped, and the loss is told once.
    void droppedConnectionKeepsWholeFramesOnly()
    {
        TcpPeer server;
        Frames got;
        CameraLink link(got.assembler);
        QSignalSpy lost(&link, &CameraLine::deviceLost);
        link.setPortName(server.portName());
        link.open();
        QTRY_VERIFY_WITH_TIMEOUT(link.isOpen(), kStepMs);
        QCOMPARE(link.peer(), QStringLiteral("127.0.0.1:%1").arg(server.port()));

        const QByteArray frame = LineCases::cameraFrame(1);
        QVERIFY(server.send(frame + LineCases::kEnd + frame.left(4000)));
        server.hangUp();
        QVERIFY(lost.wait(kStepMs));
        QCOMPARE(got.frames, QList<QByteArray> {frame});
        QCOMPARE(lost.first().first().toString(),
                 "The connection to the camera on " + server.portName()
                     + " was lost: the server closed the connection");
        QVERIFY(!link.isOpen());
        QVERIFY(!got.assembler.collecting());
        QCOMPARE(got.assembler.pendingSize(), std::size_t(0));
        QTest::qWait(300);
        QCOMPARE(lost.count(), 1);
    }

    // close() sends 'b' before it lets go, and what the camera still sends meanwhile arrives.
    void closeSendsStopAndHandsOverLateBytes()
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&address), length) == 0);
        QVERIFY(::listen(listener, 1) == 0);
        QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) == 0);

        // The camera on a thread of its own: it answers 'b' with the rest of a frame, then
        // waits for the line to let go.
        const QByteArray late = QByteArray(5000, '\x33') + LineCases::kEnd;
        std::atomic<bool> sawStop = false;
        std::thread camera([&] {
            const int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            char byte = 0;
            for (;;) {
                pollfd p {c, POLLIN, 0};
                if (::poll(&p, 1, kStepMs) <= 0 || ::read(c, &byte, 1) != 1)
                    break;
                if (byte == 'b') {
                    sawStop = true;
                    if (::write(c, late.constData(), size_t(late.size())) != late.size())
                        break;
                }
            }
            ::close(c);
        });

        Frames got;
        NetworkLine link(got.assembler);
        link.setPortName(QStringLiteral("tcp://127.0.0.1:%1").arg(ntohs(address.sin_port)));
        link.open();
        QTRY_VERIFY_WITH_TIMEOUT(link.isOpen(), kStepMs);
        link.writeByte('b');
        QElapsedTimer t;
        t.start();
        link.close(); // no event loop ran between the write and the close
        const qint64 closeMs = t.elapsed();
        camera.join();
        ::close(listener);

        QVERIFY2(sawStop, "the stop byte must leave before the line closes");
        QCOMPARE(got.frames, QList<QByteArray> {late.chopped(1)});
        QVERIFY2(closeMs < 10 * CameraLine::kClosePauseMs, qPrintable(QString::number(closeMs)));
    }

    // After a drop, the same network port is tried again, at most once a second, until it
    // answers and serves the line; then the link is open again.
    void waitsForTheServerAndReconnects()
    {
        TcpPeer server;
        Frames got;
        CameraLink link(got.assembler);
        PortWatcher watcher;
        DeviceReturn deviceReturn(link, watcher);
        QSignalSpy lost(&link, &CameraLine::deviceLost);
        QSignalSpy reopened(&deviceReturn, &DeviceReturn::reopened);
        const PortTarget target
            = PortTarget::forPick(server.portName().toStdString(), watcher.entries(), "");
        QVERIFY(target.isNetwork());
        link.setPortName(server.portName());
        link.open();
        QTRY_VERIFY_WITH_TIMEOUT(link.isOpen(), kStepMs);

        // Back, but turning the line away (its device not there yet).
        server.refusal = "Device open failure: Value or file not found\r\n";
        server.hangUp();
        QVERIFY(lost.wait(kStepMs));
        deviceReturn.wait(target, target.trace(watcher.portFolder(), watcher.byIdFolder()));
        const int before = server.connections;
        QTest::qWait(3500);
        const int attempts = server.connections - before;
        QVERIFY2(attempts >= 1 && attempts <= 5, qPrintable(QString::number(attempts)));
        QVERIFY(reopened.isEmpty());
        QVERIFY(!link.isOpen());

        server.refusal.clear();
        QVERIFY(reopened.wait(kStepMs));
        QCOMPARE(reopened.first().first().toString(), server.portName());
        QVERIFY(link.isOpen());
        QVERIFY(!deviceReturn.isWaiting());
        QTRY_VERIFY(server.connected());

        // Giving up while an attempt connects (to a machine that does not answer now) leaves
        // the link closed.
        server.hangUp();
        server.stopListening();
        QVERIFY(lost.wait(kStepMs));
        SilentListener silent(server.port());
        QVERIFY(silent.isValid());
        deviceReturn.wait(target, target.trace(watcher.portFolder(), watcher.byIdFolder()));
        QTRY_VERIFY_WITH_TIMEOUT(link.isConnecting(), kStepMs);
        deviceReturn.cancel();
        QVERIFY(!link.isConnecting() && !link.isOpen());
        QTest::qWait(1500);
        QVERIFY(!link.isConnecting() && !link.isOpen());
        QCOMPARE(reopened.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestCameraLine)
#include "tst_cameraline.moc"
