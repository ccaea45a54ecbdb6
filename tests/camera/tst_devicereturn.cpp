#include "camera/DeviceReturn.h"
#include "camera/FrameAssembler.h"
#include "camera/PortTarget.h"
#include "camera/PortWatcher.h"
#include "camera/SerialLink.h"
#include "tests/support/PtyPeer.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int kStepMs = 20000; // catches a hang only
// Longer than an attempt takes to follow a change (the watch settles, then at most one
// attempt a second): a wrong open would have happened within it.
constexpr int kNoOpenMs = 3 * DeviceReturn::kRetryIntervalMs;

} // namespace

// Waiting for a lost device opens the same device again when it returns, and nothing else.
class TestDeviceReturn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void opensOnlyTheDeviceThatReturned();

private:
    QTemporaryDir m_config;
};

void TestDeviceReturn::initTestCase()
{
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
}

void TestDeviceReturn::opensOnlyTheDeviceThatReturned()
{
    const QString ports = m_config.path() + "/kelvra23/ports";
    auto first = std::make_unique<PtyPeer>();
    QVERIFY(first->linkAs(ports, "COM1"));

    FrameAssembler assembler;
    SerialLink link(assembler);
    PortWatcher watcher;
    DeviceReturn deviceReturn(link, watcher);
    QSignalSpy lost(&link, &SerialLink::deviceLost);
    QSignalSpy reopened(&deviceReturn, &DeviceReturn::reopened);

    const PortTarget target = PortTarget::forPick("COM1", watcher.entries(), ports.toStdString());
    link.setPortName("COM1");
    link.open();
    const DeviceTrace opened = target.trace(watcher.portFolder(), watcher.byIdFolder());
    first->hangUp();
    QVERIFY(lost.wait(kStepMs));
    deviceReturn.wait(target, opened);

    // The link goes: COM1 now means the standard device, which is not the camera.
    QVERIFY(QFile::remove(ports + "/COM1"));
    QVERIFY(!reopened.wait(kNoOpenMs));
    QVERIFY(!link.isOpen());

    // The camera comes back under a new link: that device is opened.
    PtyPeer second;
    QVERIFY(second.linkAs(ports, "COM1"));
    QVERIFY(reopened.wait(kStepMs));
    QCOMPARE(reopened.first().first().toString(), second.slavePath());
    QVERIFY(link.isOpen());
    QVERIFY(!deviceReturn.isWaiting());
    link.close();
}

QTEST_GUILESS_MAIN(TestDeviceReturn)
#include "tst_devicereturn.moc"
