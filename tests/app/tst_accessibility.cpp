#include "app/TfrmMain.h"
#include "app/ViewState.h"
#include "tests/support/AtspiProbe.h"
#include "tests/support/FakePrompts.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/WindowUnderTest.h"
#include "view/OpenGLAPPanel.h"

#include <QAccessible>
#include <QDir>
#include <QJsonObject>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int kBusMs = 60000; // what the bus takes under load, ten times over
constexpr int kNoticeMs = 30000; // the silent-port notice shows 3 s after the start byte

// A camera frame: 15744 pixels and the terminator.
QByteArray cameraFrame()
{
    QByteArray frame(15744, '\0');
    for (int i = 0; i < frame.size(); ++i)
        frame[i] = char(1 + (i * 7) % 254);
    return frame + char(0xFF);
}

// The events of one type and role whose source has a name that starts so; of a state change,
// those that set the state.
qsizetype countEvents(const QList<QJsonObject> &events, const QString &type, const QString &role,
                      const QString &namePrefix)
{
    qsizetype n = 0;
    for (const QJsonObject &e : events) {
        n += e["type"].toString() == type && e["role"].toString() == role
            && e["name"].toString().startsWith(namePrefix)
            && (e["detail1"].toInt() == 1 || !type.contains("state-changed"));
    }
    return n;
}

} // namespace

// The window as a screen reader finds it on the desktop's accessibility bus: what each
// control is called and is, what the view is said to show, a button pressed by its
// accessible action, and the notes over the view announced when they appear. The tree is read
// by python3-pyatspi, as Orca reads it, from this process's own window.
class TestAccessibility : public QObject, protected WindowUnderTest
{
    Q_OBJECT

    QTemporaryDir config;
    QTemporaryDir work;
    QString previousDir;
    std::unique_ptr<PtyPeer> camera;
    AtspiProbe probe;

    QString viewDescription()
    {
        const std::optional<AtspiProbe::Node> view = probe.find("canvas", "Relief view");
        return view ? view->description : QStringLiteral("(no view: %1)").arg(probe.error());
    }
    void openPort()
    {
        window->findChild<QPushButton *>("btnStart")->click();
        QTRY_COMPARE(camera->received(), QByteArray("a"));
    }

private slots:
    void initTestCase()
    {
        // Qt's bridge switches itself on once it has reached the bus.
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 20000);
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        previousDir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work.path()));
    }
    void cleanupTestCase() { QDir::setCurrent(previousDir); }

    void init()
    {
        camera = std::make_unique<PtyPeer>();
        QVERIFY(camera->isValid());
        QVERIFY(camera->linkAs(config.filePath("kelvra23/ports"), "COM1"));
        QVERIFY(openWindow());
        QTRY_COMPARE(window->statusText(2), QString("X=0 Y=0 Z=-20"));
    }
    void cleanup()
    {
        probe.stopListening();
        window.reset();
        camera.reset();
    }

    // Every control by its role and name, as the bus reports them; and no control that takes
    // the focus goes without a name.
    void controlsAsAScreenReaderReadsThem()
    {
        struct Expected
        {
            const char *role, *name, *description;
        };
        const Expected expected[] = {
            {"frame", "Kelvra 23", nullptr},
            {"canvas", "Relief view", nullptr},
            {"combo box", "COM1", "Port"},
            {"push button", "Open Port and Start Camera", ""},
            {"push button", "Capture Frozen Image",
             "To save the last image after the camera is stopped"},
            {"push button", "Load Image", "Load saved image file"},
            {"push button", "Load Movie", "Load the last frame in the live image series"},
            {"push button", "Enable Auto Rotation", ""},
            {"check box", "Capture Live Stream", "Check this to save live data"},
            {"slider", "Point Size, 1", ""},
            {"slider", "Height Ratio, 50", "Brightness to height conversion ratio"},
            {"slider", "Darkess, 1", "Increase this to manage images that are too bright"},
            {"status bar", "", nullptr},
            {"label", "Kelvra Imaging 2026", nullptr},
            {"label", "Port Closed", nullptr},
            {"label", "X=0 Y=0 Z=-20", nullptr},
            {"label", "No frames loaded", nullptr},
        };
        const QList<AtspiProbe::Node> tree = probe.tree();
        QVERIFY2(!tree.isEmpty(), qPrintable(probe.error()));
        for (const Expected &e : expected) {
            qsizetype found = 0;
            for (const AtspiProbe::Node &node : tree) {
                if (node.role != QLatin1String(e.role) || node.name != QLatin1String(e.name)
                    || !node.states.contains("showing"))
                    continue;
                ++found;
                // Its first line; the port box adds what is known of the device beneath.
                if (e.description)
                    QCOMPARE(node.description.section(QLatin1Char('\n'), 0, 0),
                             QString(e.description));
            }
            QVERIFY2(
                found == 1,
                qPrintable(
                    QStringLiteral("%1 \"%2\" found %3 times").arg(e.role, e.name).arg(found)));
        }
        for (const AtspiProbe::Node &node : tree) {
            if (node.states.contains("focusable") && node.states.contains("showing"))
                QVERIFY2(!node.name.isEmpty(), qPrintable(node.role + " at " + node.path));
            // The window's panels are panels, not frames, which screen readers take for windows.
            if (node.role == "frame")
                QCOMPARE(node.path, QString("0"));
        }
    }

    // The view's description tells its source, angles, distance and auto-rotation, as they
    // are when it is read; a turn by keys is announced as a change of it.
    void viewDescriptionFollowsThePicture()
    {
        QCOMPARE(viewDescription(),
                 QString("Turned X=0 Y=0 degrees, zoom Z=-20, 220 units from the eye. No frame, "
                         "only the axes. Auto-rotation off."));
        openPort();
        QVERIFY(camera->send(cameraFrame()));
        QTRY_VERIFY(window->imagePresent);
        QCOMPARE(viewDescription(),
                 QString("Turned X=0 Y=0 degrees, zoom Z=-20, 220 units from the eye. Live frame "
                         "from COM1. Auto-rotation off."));

        QVERIFY2(probe.listen({"object:property-change:accessible-description"}),
                 qPrintable(probe.error()));
        window->view()->setFocus();
        for (Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_Plus})
            QTest::keyClick(window->view(), key);
        QTRY_VERIFY_WITH_TIMEOUT(countEvents(probe.events(),
                                             "object:property-change:accessible-description",
                                             "canvas", "Relief view")
                                         + 1
                                     >= 5,
                                 kBusMs);
        QCOMPARE(viewDescription(),
                 QString("Turned X=5 Y=10 degrees, zoom Z=-10, 210 units from the eye. Live frame "
                         "from COM1. Auto-rotation off."));

        window->findChild<QPushButton *>("btnTmr")->click();
        QVERIFY(viewDescription().endsWith("Auto-rotation on."));
    }

    // A button pressed through its accessible action does what a click does: the port opens,
    // the camera reads its start byte, and the button and the port panel say so.
    void buttonPressedThroughItsAction()
    {
        QVERIFY2(probe.act("push button", "Open Port and Start Camera", "Press"),
                 qPrintable(probe.error()));
        QTRY_COMPARE_WITH_TIMEOUT(camera->received(), QByteArray("a"), kBusMs);
        QVERIFY(probe.find("push button", "Stop Camera and Close Port"));
        QVERIFY(probe.find("label", "COM1, 115200, 8, None,1"));

        // A slider's name follows its value.
        window->findChild<QSlider *>("trbPoint")->setValue(3);
        QVERIFY(probe.find("slider", "Point Size, 3"));
    }

    // The notes over the view are notifications, announced when they appear, as a status
    // message is: the silent-port notice, the Ctrl+S note and the help card.
    void notesAreAnnounced()
    {
        const QString showing = QStringLiteral("object:state-changed:showing");
        // A screen reader listens to name changes too, which keeps its copy of each name fresh.
        QVERIFY2(probe.listen({showing, "object:property-change:accessible-name"}),
                 qPrintable(probe.error()));
        openPort(); // and the camera stays silent
        QTRY_VERIFY_WITH_TIMEOUT(
            countEvents(probe.events(), showing, "notification", "No data from COM1 (") == 1,
            kNoticeMs + kBusMs);
        window->actSaveViewExecute();
        QVERIFY2(prompts.errors.isEmpty(), qPrintable(prompts.errors.join('\n')));
        QTRY_VERIFY_WITH_TIMEOUT(
            countEvents(probe.events(), showing, "notification", "View saved as view_0.png") == 1,
            kBusMs);
        // A second picture while the first note shows: told again, with its own name.
        window->actSaveViewExecute();
        QTRY_VERIFY_WITH_TIMEOUT(
            countEvents(probe.events(), showing, "notification", "View saved as view_1.png") == 1,
            kBusMs);
        window->view()->setFocus();
        QTest::keyClick(window->view(), Qt::Key_H);
        QTRY_VERIFY_WITH_TIMEOUT(
            countEvents(probe.events(), showing, "notification", "Mouse, over the view") == 1,
            kBusMs);
        QFile::remove("view_0.png");
        QFile::remove("view_1.png");
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
