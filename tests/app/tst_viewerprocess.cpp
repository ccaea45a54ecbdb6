// The viewer as a process on a desktop: how it starts when Qt's Wayland plugin is missing, and
// how it ends on SIGTERM, SIGHUP and Ctrl+C. Runs on an X server of its own, since it types
// into the viewer's window.

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <unistd.h>

namespace {

const QString kViewer = QStringLiteral(KELVRA_BIN_DIR "/kelvra23");
// A viewer shows its window in a few seconds; a sanitized one beside a flood test on a loaded
// machine took more than 30 s. The bound only catches a viewer that never shows.
constexpr int kStartMs = 120000;
constexpr int kKeyRetryMs = 10000; // a key that shows nothing by then is sent again
constexpr const char *kLockName = ".kelvra23.lock";

// Runs xdotool; false when it failed. Its standard output goes to output.
bool xdotool(const QStringList &arguments, QString *output = nullptr)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(30000)) {
        tool.kill(); // not QProcess's destructor, which would wait another 30 s
        tool.waitForFinished(1000);
        return false;
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return false;
    if (output)
        *output = QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
    return true;
}

// The viewer's visible windows captioned "Kelvra 23": its main window, then its boxes.
QStringList captionedWindows(const QProcess &viewer)
{
    QString ids;
    xdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
             QStringLiteral("--pid"), QString::number(viewer.processId()), QStringLiteral("--name"),
             QStringLiteral("^Kelvra 23$")},
            &ids);
    return ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Waits until the viewer shows at least count windows captioned "Kelvra 23". Bounded by the
// clock, not by QTRY's count of waits: each look runs xdotool, which takes a while on a
// loaded machine.
bool waitForWindows(const QProcess &viewer, qsizetype count)
{
    QElapsedTimer clock;
    clock.start();
    while (captionedWindows(viewer).size() < count) {
        if (clock.elapsed() > kStartMs || viewer.state() == QProcess::NotRunning)
            return false;
        QTest::qWait(200);
    }
    return true;
}

// An environment of its own: home, settings and working folder in dir.
QProcessEnvironment viewerEnvironment(const QTemporaryDir &dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    return env;
}

// Ends the viewer if a check failed while it ran.
struct Finally
{
    QProcess &process;
    ~Finally()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
};

} // namespace

class TestViewerProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("no X display to start the viewer on");
    }

    // Signals that end a program from outside (kill, a closed terminal, Ctrl+C) end the viewer
    // as closing its window does: exit status 0, the folder's lock removed. A box that is
    // open at the time is closed too.
    void stopSignalsCloseTheWindow_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<bool>("withBox");
        QTest::newRow("SIGTERM") << SIGTERM << false;
        QTest::newRow("SIGHUP") << SIGHUP << false;
        QTest::newRow("SIGINT") << SIGINT << false;
        QTest::newRow("SIGTERM while an error box is open") << SIGTERM << true;
    }
    void stopSignalsCloseTheWindow()
    {
        QFETCH(int, signalNumber);
        QFETCH(bool, withBox);
        QTemporaryDir dir;
        QProcess viewer;
        Finally end {viewer};
        viewer.setProcessEnvironment(viewerEnvironment(dir));
        viewer.setWorkingDirectory(dir.path());
        // A file that is not there: the viewer says so in an error box at start.
        viewer.start(kViewer,
                     withBox ? QStringList {QStringLiteral("missing.kvr")} : QStringList());
        QVERIFY(viewer.waitForStarted(kStartMs));
        // The window, and the box over it when there is one.
        QVERIFY2(waitForWindows(viewer, withBox ? 2 : 1),
                 qPrintable(QString::fromLocal8Bit(viewer.readAllStandardError())));
        const QString lock = dir.filePath(kLockName);
        if (!withBox) {
            // Capture Frozen Image: the run's first file takes the folder's lock. A key sent
            // while the window is still taking the focus can be lost on a loaded machine: it
            // is sent again until the file shows.
            const QString frozen = dir.filePath(QStringLiteral("frozen_0.kvr"));
            QDeadlineTimer deadline(kStartMs);
            while (!QFile::exists(frozen) && !deadline.hasExpired()) {
                QVERIFY(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                                 captionedWindows(viewer).value(0)}));
                QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("alt+c")}));
                if (QTest::qWaitFor([&] { return QFile::exists(frozen); }, kKeyRetryMs))
                    break;
            }
            QVERIFY(QFile::exists(frozen));
            QVERIFY(QFile::exists(lock));
        }

        QCOMPARE(::kill(pid_t(viewer.processId()), signalNumber), 0);
        QVERIFY(viewer.waitForFinished(kStartMs));
        QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(viewer.exitCode(), 0);
        QVERIFY(!QFile::exists(lock));
        const QString errors = QString::fromLocal8Bit(viewer.readAllStandardError());
        QVERIFY2(!errors.contains(QLatin1String("kelvra23")), qPrintable(errors));
    }

    // Without Qt's Wayland plugin (package qt6-wayland) the toolkit would abort the viewer on
    // a Wayland session. The plugin is really missing here: the viewer runs in a mount
    // namespace of its own, where Qt's platform folder holds every plugin but Wayland's.
    void waylandPluginMissing_data()
    {
        QTest::addColumn<bool>("withX11");
        QTest::newRow("Wayland alone: says what to install") << false;
        QTest::newRow("X11 beside it: uses X11, no warning") << true;
    }
    void waylandPluginMissing()
    {
        QFETCH(bool, withX11);
        QTemporaryDir dir;
        const QString platforms
            = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
        const QString withoutWayland = dir.filePath(QStringLiteral("platforms"));
        QVERIFY(QDir().mkpath(withoutWayland));
        const QStringList plugins
            = QDir(platforms).entryList({QStringLiteral("*.so")}, QDir::Files);
        QVERIFY(plugins.contains(QStringLiteral("libqxcb.so")));
        for (const QString &plugin : plugins) {
            // Copies: links would lead back into the folder they hide.
            if (!plugin.startsWith(QLatin1String("libqwayland")))
                QVERIFY(QFile::copy(platforms + QLatin1Char('/') + plugin,
                                    withoutWayland + QLatin1Char('/') + plugin));
        }

        // unshare's own root when the test runs as a user; mount --bind needs it.
        QStringList unshare {QStringLiteral("--mount")};
        if (::geteuid() != 0)
            unshare << QStringLiteral("--map-root-user");
        const QString script = QStringLiteral("mount --bind \"$1\" \"$2\" || exit 97; shift 2; "
                                              "exec \"$@\"");
        const QStringList hidden {QStringLiteral("sh"), QStringLiteral("-c"), script,
                                  QStringLiteral("sh"), withoutWayland,       platforms};

        QProcess probe;
        probe.start(QStringLiteral("unshare"),
                    unshare + hidden + QStringList {QStringLiteral("ls"), platforms});
        QVERIFY(probe.waitForFinished(10000));
        if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            QSKIP(qPrintable("no mount namespace to hide the plugin in: "
                             + QString::fromLocal8Bit(probe.readAllStandardError())));
        const QString seen = QString::fromLocal8Bit(probe.readAllStandardOutput());
        QVERIFY2(seen.contains(QLatin1String("libqxcb.so"))
                     && !seen.contains(QLatin1String("wayland")),
                 qPrintable(seen));

        QProcessEnvironment env = viewerEnvironment(dir);
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (!withX11)
            env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("kelvra-no-compositor"));
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        QProcess viewer;
        Finally end {viewer};
        viewer.setProcessEnvironment(env);
        viewer.setWorkingDirectory(dir.path());
        viewer.start(QStringLiteral("unshare"), unshare + hidden + QStringList {kViewer});
        QVERIFY(viewer.waitForStarted(kStartMs));

        if (!withX11) {
            QVERIFY(viewer.waitForFinished(kStartMs));
            QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
            QCOMPARE(viewer.exitCode(), 1);
            QCOMPARE(QString::fromLocal8Bit(viewer.readAllStandardError()),
                     QStringLiteral("kelvra23: this Wayland session has no X11 display (DISPLAY "
                                    "is not set), and Qt's Wayland platform plugin is not "
                                    "installed: install the package qt6-wayland (sudo apt "
                                    "install qt6-wayland), then start it again\n"));
            return;
        }
        QVERIFY2(waitForWindows(viewer, 1),
                 qPrintable(QString::fromLocal8Bit(viewer.readAllStandardError())));
        QCOMPARE(::kill(pid_t(viewer.processId()), SIGTERM), 0);
        QVERIFY(viewer.waitForFinished(kStartMs));
        QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(viewer.exitCode(), 0);
        const QString errors = QString::fromLocal8Bit(viewer.readAllStandardError());
        QVERIFY2(!errors.contains(QLatin1String("wayland"), Qt::CaseInsensitive),
                 qPrintable(errors));
    }
};

QTEST_MAIN(TestViewerProcess)
#include "tst_viewerprocess.moc"
