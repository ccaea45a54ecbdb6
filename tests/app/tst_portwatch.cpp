#include "app/TfrmMain.h"
#include "app/ViewState.h"
#include "camera/SerialLink.h"
#include "tests/support/FakePrompts.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/WindowUnderTest.h"
#include "tests/support/WithoutDacOverride.h"
#include "view/OpenGLAPPanel.h"
#include "view/ViewOverlay.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <memory>
#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kListMs = 5000; // a device shows in the list well within this
constexpr int kReopenMs = 8000; // a returning device is opened well within this
constexpr int kNoticeMs = 15000; // the silent-port notice shows after 3 s

QByteArray cameraFrame(int seed)
{
    QByteArray pixels(15744, '\0');
    for (int i = 0; i < pixels.size(); ++i)
        pixels[i] = char(1 + (i * 5 + seed * 17) % 254);
    return pixels;
}

// "pts/7" for "/dev/pts/7": the list's name for a device.
QString listName(const PtyPeer &peer)
{
    return peer.slavePath().mid(QStringLiteral("/dev/").size());
}

} // namespace

// The port list and the camera port beyond open and close, end to end: made-up devices are
// real pseudo-terminals behind links in a scratch by-id folder (KELVRA_SERIAL_BY_ID) or the
// port folder, and the window finds them through its watches.
class TestPortWatch : public QObject, protected WindowUnderTest
{
    Q_OBJECT

    QTemporaryDir config;
    QTemporaryDir byId;

    QComboBox *portList() const { return window->findChild<QComboBox *>("cmbPort"); }
    QPushButton *startButton() const { return window->findChild<QPushButton *>("btnStart"); }
    ViewOverlay *notice() const { return window->findChild<ViewOverlay *>("portNotice"); }
    void clickStart() { QTest::mouseClick(startButton(), Qt::LeftButton); }
    QString portFolder() const { return config.filePath("kelvra23/ports"); }

    std::unique_ptr<PtyPeer> plugIn(const QString &byIdName)
    {
        auto peer = std::make_unique<PtyPeer>();
        if (peer->isValid())
            peer->linkAs(byId.path(), byIdName);
        return peer;
    }
    static void pullOut(std::unique_ptr<PtyPeer> &peer, const QString &linkPath)
    {
        peer->hangUp();
        QFile::remove(linkPath);
    }

    QStringList deviceNames() const
    {
        QStringList names;
        for (int i = 4; i < portList()->count(); ++i)
            names << portList()->itemText(i);
        return names;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(config.isValid() && byId.isValid());
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        qputenv("KELVRA_SERIAL_BY_ID", byId.path().toLocal8Bit());
        QDir().mkpath(portFolder());
    }

    void init() { QVERIFY(openWindow()); }
    void cleanup()
    {
        window.reset();
        for (const QString &name : QDir(byId.path()).entryList(QDir::System | QDir::Files))
            QFile::remove(byId.filePath(name));
        for (const QString &name : QDir(portFolder()).entryList(QDir::System | QDir::Files))
            QFile::remove(QDir(portFolder()).filePath(name));
    }

    // Plug-in and unplug show in the list; the choice stays while its device is there.
    void listFollowsDevices()
    {
        QCOMPARE(portList()->itemText(0), QString("COM1"));
        QCOMPARE(portList()->currentText(), QString("COM1"));
        QCOMPARE(deviceNames().filter("pts/"), QStringList());

        auto first = plugIn("usb-Kelvra_Camera_A-if00");
        QVERIFY(first->isValid());
        QTRY_VERIFY_WITH_TIMEOUT(deviceNames().contains(listName(*first)), kListMs);
        const int row = portList()->findText(listName(*first));
        QCOMPARE(portList()->itemData(row).toString(), first->slavePath());
        QVERIFY2(portList()
                     ->itemData(row, Qt::ToolTipRole)
                     .toString()
                     .contains("by-id usb-Kelvra_Camera_A-if00"),
                 qPrintable(portList()->itemData(row, Qt::ToolTipRole).toString()));
        QCOMPARE(portList()->itemText(0), QString("COM1")); // COM1 ... COM4 stay first
        QCOMPARE(portList()->itemText(3), QString("COM4"));

        portList()->setCurrentIndex(row);
        auto second = plugIn("usb-Kelvra_Camera_B-if00");
        QTRY_VERIFY_WITH_TIMEOUT(deviceNames().contains(listName(*second)), kListMs);
        QCOMPARE(portList()->currentText(), listName(*first)); // still chosen

        pullOut(first, byId.filePath("usb-Kelvra_Camera_A-if00"));
        QTRY_VERIFY_WITH_TIMEOUT(!deviceNames().contains(listName(*first)), kListMs);
        QCOMPARE(portList()->currentText(), QString("COM1")); // its device is gone
        QVERIFY(deviceNames().contains(listName(*second)));
        QVERIFY(prompts.errors.isEmpty());
    }

    // A picked device shows frames; pulled out mid-stream, the viewer waits for that same
    // device (not another one that appears meanwhile) and carries on when it returns.
    void replugResumesTheSameDevice_data()
    {
        QTest::addColumn<bool>("throughComLink");
        QTest::newRow("by-id name picked from the list") << false;
        QTest::newRow("COM1 through its link") << true;
    }
    void replugResumesTheSameDevice()
    {
        QFETCH(bool, throughComLink);
        const QString byIdName = QStringLiteral("usb-Kelvra_Camera_C-if00");
        auto camera = plugIn(byIdName);
        QVERIFY(camera->isValid());
        QString picked = QStringLiteral("COM1");
        // COM1 is linked to the by-id name, as the README advises: a pseudo-terminal's number,
        // like a ttyUSB number, may go to another device meanwhile.
        const auto linkCom1 = [&] {
            QFile::remove(QDir(portFolder()).filePath("COM1"));
            return QFile::link(byId.filePath(byIdName), QDir(portFolder()).filePath("COM1"));
        };
        if (throughComLink) {
            QVERIFY(linkCom1());
        } else {
            picked = listName(*camera);
            QTRY_VERIFY_WITH_TIMEOUT(portList()->findText(picked) >= 0, kListMs);
            portList()->setCurrentIndex(portList()->findText(picked));
        }

        clickStart();
        QVERIFY2(prompts.errors.isEmpty(), qPrintable(prompts.errors.join('\n')));
        QTRY_COMPARE(camera->received(), QByteArray("a"));
        QCOMPARE(window->statusText(1), picked + ", 115200, 8, None,1");
        QVERIFY(camera->send(cameraFrame(1) + char(0xFF)));
        QTRY_COMPARE(window->frameText, cameraFrame(1).toStdString());

        // The cable is pulled halfway through a frame.
        QVERIFY(camera->send(cameraFrame(2).left(4000)));
        QTRY_COMPARE(window->frameAssembler().pendingSize(), std::size_t(4000)); // all read
        pullOut(camera, byId.filePath(byIdName));
        QTRY_COMPARE(prompts.errors.size(), 1);
        QVERIFY2(prompts.errors[0].contains("was lost"), qPrintable(prompts.errors[0]));
        QCOMPARE(window->statusText(1), picked + ": waiting for the camera");
        QCOMPARE(startButton()->text(), QString("&Stop Camera and Close Port"));
        QVERIFY(state.portOpen);
        QVERIFY(!window->serialLink().isOpen());

        // Another device appears meanwhile: listed, never opened.
        auto stranger = plugIn("usb-Other_Device-if00");
        QTRY_VERIFY_WITH_TIMEOUT(deviceNames().contains(listName(*stranger)), kListMs);
        QTest::qWait(1500); // longer than the retry interval: a wrong open would happen here
        QVERIFY(!window->serialLink().isOpen());
        QCOMPARE(stranger->received(), QByteArray());
        QCOMPARE(window->statusText(1), picked + ": waiting for the camera");

        // The same device returns, under a new pseudo-terminal number.
        camera = plugIn(byIdName);
        QTRY_COMPARE_WITH_TIMEOUT(camera->received(), QByteArray("a"), kReopenMs);
        const QString shown = throughComLink ? picked : listName(*camera);
        QCOMPARE(window->statusText(1), shown + ", 115200, 8, None,1");
        QCOMPARE(portList()->currentText(), shown);
        // The first frame of the returned device is whole: nothing of the lost one's partial
        // frame comes before it.
        QVERIFY(camera->send(cameraFrame(3) + char(0xFF)));
        QTRY_COMPARE(window->frameText, cameraFrame(3).toStdString());
        QCOMPARE(stranger->received(), QByteArray());
        QCOMPARE(prompts.errors.size(), 1);

        camera->clearReceived();
        clickStart();
        QTRY_COMPARE(camera->received(), QByteArray("b"));
        QCOMPARE(window->statusText(1), QString("Port Closed"));
    }

    // One click while waiting gives up.
    void clickWhileWaitingGivesUp()
    {
        auto camera = std::make_unique<PtyPeer>();
        QVERIFY(camera->linkAs(portFolder(), "COM2"));
        portList()->setCurrentText("COM2");
        clickStart();
        QTRY_COMPARE(camera->received(), QByteArray("a"));
        camera->hangUp();
        QTRY_COMPARE(window->statusText(1), QString("COM2: waiting for the camera"));
        clickStart();
        QCOMPARE(window->statusText(1), QString("Port Closed"));
        QCOMPARE(startButton()->text(), QString("&Open Port and Start Camera"));
        QVERIFY(!state.portOpen);

        // Back now: the viewer gave up, so it stays closed.
        camera = std::make_unique<PtyPeer>();
        QVERIFY(camera->linkAs(portFolder(), "COM2"));
        QTest::qWait(1500);
        QVERIFY(!window->serialLink().isOpen());
        QCOMPARE(camera->received(), QByteArray());
        QCOMPARE(prompts.errors.size(), 1);
    }

    // While waiting for COM1 without its link, nothing else is opened: not its fallback
    // /dev/ttyS0, not another device that appears.
    void comWithoutItsLinkOpensNothing()
    {
        auto camera = std::make_unique<PtyPeer>();
        QVERIFY(camera->linkAs(portFolder(), "COM1"));
        clickStart();
        QTRY_COMPARE(camera->received(), QByteArray("a"));
        camera->hangUp();
        QVERIFY(QFile::remove(QDir(portFolder()).filePath("COM1")));
        QTRY_COMPARE(window->statusText(1), QString("COM1: waiting for the camera"));

        auto other = std::make_unique<PtyPeer>();
        QVERIFY(other->linkAs(portFolder(), "COM2")); // a change in the port folder
        QTest::qWait(1500); // longer than the retry interval: a wrong open would happen here
        QVERIFY(!window->serialLink().isOpen());
        QCOMPARE(window->statusText(1), QString("COM1: waiting for the camera"));
        QCOMPARE(other->received(), QByteArray());
        QCOMPARE(prompts.errors.size(), 1);
    }

    // A link left behind by a camera that was killed (its pty gone at once) keeps pointing at
    // a pty number that the next program to ask for a pty gets. That device is never opened
    // by itself and nothing is written to it; the link made again is.
    void staleLinkIsNeverReopened()
    {
        auto camera = std::make_unique<PtyPeer>();
        const QString number = camera->slavePath();
        QVERIFY(camera->linkAs(portFolder(), "COM1"));
        clickStart();
        QTRY_COMPARE(camera->received(), QByteArray("a"));
        camera.reset(); // both ends close; the COM1 link stays
        QTRY_COMPARE(window->statusText(1), QString("COM1: waiting for the camera"));

        // Another program takes the pty number: take numbers until ours comes up.
        std::vector<std::unique_ptr<PtyPeer>> taken;
        PtyPeer *stranger = nullptr;
        for (int i = 0; i < 64 && !stranger; ++i) {
            taken.push_back(std::make_unique<PtyPeer>());
            if (!taken.back()->isValid())
                break;
            if (taken.back()->slavePath() == number)
                stranger = taken.back().get();
        }
        if (!stranger)
            QSKIP("another process took the pseudo-terminal number first");
        QVERIFY(QFile::exists(QDir(portFolder()).filePath("COM1"))); // leads to it again

        auto other = std::make_unique<PtyPeer>();
        QVERIFY(other->linkAs(portFolder(), "COM2")); // a change in the port folder
        QTest::qWait(1500); // longer than the retry interval: a wrong open would happen here
        QVERIFY(!window->serialLink().isOpen());
        QCOMPARE(stranger->received(), QByteArray());
        QCOMPARE(window->statusText(1), QString("COM1: waiting for the camera"));

        // The link made again, even to the same number, is a camera that returned.
        QVERIFY(stranger->linkAs(portFolder(), "COM1"));
        QTRY_COMPARE_WITH_TIMEOUT(stranger->received(), QByteArray("a"), kReopenMs);
        QCOMPARE(window->statusText(1), QString("COM1, 115200, 8, None,1"));
        QCOMPARE(other->received(), QByteArray());
    }

    // While the viewer waits for a device picked from the list, the list keeps it, greyed;
    // after giving up, the next click tries that device again and says it is missing.
    void nextClickAfterGivingUpTriesThePickedDevice()
    {
        const QString byIdName = QStringLiteral("usb-Kelvra_Camera_E-if00");
        auto camera = plugIn(byIdName);
        QVERIFY(camera->isValid());
        const QString name = listName(*camera);
        QTRY_VERIFY_WITH_TIMEOUT(portList()->findText(name) >= 0, kListMs);
        portList()->setCurrentIndex(portList()->findText(name));
        clickStart();
        QTRY_COMPARE(camera->received(), QByteArray("a"));

        pullOut(camera, byId.filePath(byIdName));
        QTRY_COMPARE(window->statusText(1), name + ": waiting for the camera");
        const QString unplugged = name + " (unplugged)";
        QTRY_COMPARE_WITH_TIMEOUT(portList()->currentText(), unplugged, kListMs);
        QVERIFY(portList()->itemData(portList()->currentIndex(), Qt::ForegroundRole).isValid());
        QCOMPARE(deviceNames().filter(name), QStringList({unplugged}));

        clickStart(); // gives up
        QCOMPARE(window->statusText(1), QString("Port Closed"));
        QCOMPARE(portList()->currentText(), unplugged);
        clickStart(); // tries the same device
        QCOMPARE(prompts.errors.size(), 2);
        QCOMPARE(prompts.errors[1],
                 QStringLiteral("Specified device not found (%1).").arg(byId.filePath(byIdName)));
        QCOMPARE(window->statusText(1), QString("Port Closed"));
        QVERIFY(!window->serialLink().isOpen());
        QVERIFY(!state.portOpen);

        // It returns (under a new pty number): listed under its name, and chosen.
        camera = plugIn(byIdName);
        QTRY_COMPARE_WITH_TIMEOUT(portList()->currentText(), listName(*camera), kListMs);
        QVERIFY(!deviceNames().contains(unplugged));
        QVERIFY(!window->serialLink().isOpen()); // the viewer gave up: it waits for a click
    }

    // The port folder made after the viewer started is followed: a camera that goes and
    // comes back through it is found again.
    void portFolderMadeAfterStart()
    {
        window.reset();
        QVERIFY(QDir(config.filePath("kelvra23")).removeRecursively());
        QVERIFY(openWindow());

        auto camera = std::make_unique<PtyPeer>();
        QVERIFY(camera->linkAs(portFolder(), "COM1")); // makes the folder
        clickStart();
        QTRY_COMPARE(camera->received(), QByteArray("a"));
        camera->hangUp();
        QVERIFY(QFile::remove(QDir(portFolder()).filePath("COM1")));
        QTRY_COMPARE(window->statusText(1), QString("COM1: waiting for the camera"));

        auto back = std::make_unique<PtyPeer>();
        QVERIFY(back->linkAs(portFolder(), "COM1"));
        QTRY_COMPARE_WITH_TIMEOUT(back->received(), QByteArray("a"), kReopenMs);
        QCOMPARE(window->statusText(1), QString("COM1, 115200, 8, None,1"));
    }

    // So is a by-id folder made after the viewer started (the first USB adapter plugged in).
    void byIdFolderMadeAfterStart()
    {
        window.reset();
        QVERIFY(QDir(byId.path()).removeRecursively());
        QVERIFY(openWindow());

        QVERIFY(QDir().mkpath(byId.path()));
        auto camera = plugIn("usb-Kelvra_Camera_F-if00");
        QVERIFY(camera->isValid());
        QTRY_VERIFY_WITH_TIMEOUT(deviceNames().contains(listName(*camera)), kListMs);
    }

    // A port that sends nothing gets a notice over the view naming the other devices; the
    // first byte, or closing the port, takes it away.
    void silentPortIsNamed_data()
    {
        QTest::addColumn<bool>("byteArrives");
        QTest::newRow("a first byte arrives") << true;
        QTest::newRow("the port is closed") << false;
    }
    void silentPortIsNamed()
    {
        QFETCH(bool, byteArrives);
        auto quiet = std::make_unique<PtyPeer>();
        QVERIFY(quiet->linkAs(portFolder(), "COM1"));
        auto other = plugIn("usb-Kelvra_Camera_D-if00");
        QTRY_VERIFY_WITH_TIMEOUT(deviceNames().contains(listName(*other)), kListMs);

        clickStart();
        QTRY_COMPARE(quiet->received(), QByteArray("a"));
        QVERIFY(!notice()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(notice()->isVisible(), kNoticeMs);
        const QString text = notice()->text();
        QVERIFY2(text.startsWith(QStringLiteral("No data from COM1 (%1). Is the camera on another "
                                                "port? Found: ")
                                     .arg(quiet->slavePath()))
                     && text.contains(listName(*other)),
                 qPrintable(text));
        QVERIFY(notice()->parentWidget() == window->view());
        QCOMPARE(window->statusText(1), QString("COM1, 115200, 8, None,1")); // texts unchanged

        if (!byteArrives) {
            clickStart();
            QVERIFY(!notice()->isVisible());
            QCOMPARE(window->statusText(1), QString("Port Closed"));
            QCOMPARE(window->findChild<QLabel *>("statusPanel1")->toolTip(), QString());
            return;
        }
        QVERIFY(quiet->send("x"));
        QTRY_VERIFY(!notice()->isVisible());
        QVERIFY(prompts.errors.isEmpty());

        // The port panel's tooltip tells the line's health.
        QVERIFY(quiet->send(cameraFrame(4).left(100) + char(0xFF)));
        QTRY_VERIFY_WITH_TIMEOUT(window->findChild<QLabel *>("statusPanel1")
                                     ->toolTip()
                                     .contains("Frames not 15744 bytes long: 1"),
                                 kListMs);
        const QString tip = window->findChild<QLabel *>("statusPanel1")->toolTip();
        QVERIFY2(tip.startsWith(quiet->slavePath()) && tip.contains("Frames received: 1")
                     && tip.contains("bytes/s"),
                 qPrintable(tip));
    }

    // COM1 ... COM4 tell in their tooltips where they lead: the link's target (through a
    // by-id link, the device and its details), /dev/ttyS{n-1} without a link, or that the link
    // is broken; and they follow the port folder as it changes.
    void comNamesTellWhereTheyLead()
    {
        auto camera = plugIn("usb-Kelvra_Camera_C-if00");
        QVERIFY(camera->isValid());
        QTRY_VERIFY_WITH_TIMEOUT(deviceNames().contains(listName(*camera)), kListMs);
        const QString folder = portFolder();
        QVERIFY(camera->linkAs(folder, "COM1")); // straight to the device
        QVERIFY(QFile::link(byId.filePath("usb-Kelvra_Camera_C-if00"), folder + "/COM2"));
        QVERIFY(QFile::link("/dev/pts/no-such-device", folder + "/COM4"));
        const auto tip
            = [&](int row) { return portList()->itemData(row, Qt::ToolTipRole).toString(); };
        const QString cameraLink = byId.filePath("usb-Kelvra_Camera_C-if00");
        QTRY_COMPARE_WITH_TIMEOUT(
            tip(0), "link to " + camera->slavePath() + "\nby-id usb-Kelvra_Camera_C-if00", kListMs);
        QTRY_COMPARE_WITH_TIMEOUT(tip(1),
                                  "link to " + cameraLink + "\n" + camera->slavePath()
                                      + "\nby-id usb-Kelvra_Camera_C-if00",
                                  kListMs);
        QCOMPARE(tip(2), "/dev/ttyS2\nthe standard serial port: no link named COM3 in " + folder);
        QCOMPARE(tip(3),
                 QString("link to /dev/pts/no-such-device\nthe link is broken: "
                         "/dev/pts/no-such-device does not exist"));
        // The closed box's tooltip names the entry, then where it leads.
        portList()->setCurrentIndex(3);
        QCOMPARE(portList()->toolTip(), "COM4\n" + tip(3));

        // The device unplugged: COM2's link now ends in nothing.
        pullOut(camera, cameraLink);
        QTRY_COMPARE_WITH_TIMEOUT(tip(1),
                                  "link to " + cameraLink + "\nthe link is broken: " + cameraLink
                                      + " does not exist",
                                  kListMs);
        QVERIFY(QFile::remove(folder + "/COM4"));
        QTRY_VERIFY_WITH_TIMEOUT(tip(3).startsWith("/dev/ttyS3\n"), kListMs);
        QVERIFY(prompts.errors.isEmpty());
    }

    // The port panel's tooltip (the line's health) shows above the panel, inside the window,
    // rather than below the pointer at the screen's bottom edge; it goes when the pointer does.
    void portPanelTipShowsAboveThePanel()
    {
        auto camera = std::make_unique<PtyPeer>();
        QVERIFY(camera->linkAs(portFolder(), "COM2"));
        portList()->setCurrentIndex(1);
        clickStart();
        QVERIFY2(prompts.errors.isEmpty(), qPrintable(prompts.errors.join('\n')));
        auto *panel = window->findChild<QLabel *>("statusPanel1");
        QTRY_VERIFY(!panel->toolTip().isEmpty());
        const QPoint at = panel->rect().center();
        QHelpEvent help(QEvent::ToolTip, at, panel->mapToGlobal(at));
        QApplication::sendEvent(panel, &help);
        auto *tip = window->findChild<QLabel *>("statusPanel1Tip");
        QVERIFY(tip && tip->isVisible());
        QCOMPARE(tip->text(), panel->toolTip());
        QVERIFY(!QToolTip::isVisible()); // not the toolkit's own as well
        const QRect onScreen = tip->geometry();
        const QRect windowArea(window->mapToGlobal(QPoint(0, 0)), window->size());
        QVERIFY2(windowArea.contains(onScreen),
                 qPrintable(QString("%1,%2 %3x%4")
                                .arg(onScreen.x())
                                .arg(onScreen.y())
                                .arg(onScreen.width())
                                .arg(onScreen.height())));
        QVERIFY(onScreen.bottom() < panel->mapToGlobal(QPoint(0, 0)).y());
        QVERIFY(window->screen()->geometry().contains(onScreen));
        // It follows the text while shown, and goes with the pointer.
        QVERIFY(camera->send(QByteArray(10, 'x') + char(0xFF)));
        QTRY_VERIFY_WITH_TIMEOUT(tip->text().contains("Frames received: 1"), kListMs);
        QVERIFY(tip->isVisible());
        QCOMPARE(tip->text(), panel->toolTip());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(panel, &leave);
        QVERIFY(!tip->isVisible());
        clickStart();
    }

    // A refused permission names the group that owns the device and how to join it.
    void permissionRefusalNamesTheGroup()
    {
        auto camera = std::make_unique<PtyPeer>();
        QVERIFY(camera->linkAs(portFolder(), "COM3"));
        const QByteArray device = camera->slavePath().toLocal8Bit();
        std::unique_ptr<WithoutDacOverride> asUser;
        if (::geteuid() == 0) {
            // Root: another owner and a group root is not in, then without the override.
            const group *dialout = ::getgrnam("dialout");
            const gid_t gid = dialout ? dialout->gr_gid : 20;
            QVERIFY(::chown(device.constData(), 65534, gid) == 0);
            QVERIFY(::chmod(device.constData(), 0660) == 0);
            asUser = std::make_unique<WithoutDacOverride>();
            if (!asUser->isActive())
                QSKIP("running as root and cannot drop CAP_DAC_OVERRIDE");
        } else {
            QVERIFY(::chmod(device.constData(), 0060) == 0); // the owner itself is refused
        }
        struct stat st
        {
        };
        QVERIFY(::stat(device.constData(), &st) == 0);
        const group *owner = ::getgrgid(st.st_gid);
        const QString groupName = owner ? owner->gr_name : QString::number(st.st_gid);

        portList()->setCurrentText("COM3");
        clickStart();
        asUser.reset();
        QCOMPARE(prompts.errors.size(), 1);
        const QString error = prompts.errors[0];
        QVERIFY2(error.startsWith(QStringLiteral("Can't open specified device %1 (Error 13, "
                                                 "Permission denied). ")
                                      .arg(camera->slavePath()))
                     && error.contains("group " + groupName),
                 qPrintable(error));
        if (::geteuid() == 0)
            QVERIFY2(error.contains("sudo usermod -aG " + groupName + " $USER"), qPrintable(error));
        QCOMPARE(window->statusText(1), QString("Port Closed"));
    }
};

QTEST_MAIN(TestPortWatch)
#include "tst_portwatch.moc"
