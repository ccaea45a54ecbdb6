/*
 * Checks the choices made before the viewer's window exists, first by calling the helpers directly
 * and then by running the built viewer as a child process. `WindowFit::clientSize`,
 * `WorkFolder::forDesktop`/`enter` and `DisplayCheck::check` are fed fixed inputs and compared
 * with expected results, and `displayCheck` reads its cases from the `kDisplayCases` table. The
 * process tests start `kViewer` with a tailored environment and read back its exit code, its
 * stderr, its working directory through /proc, or its window captions through xdotool. Each
 * process test that gives the viewer a home uses a temporary one, and the folder checks expect
 * "Pictures/Kelvra 23" under it.
 */
#include "app/DisplayCheck.h"
#include "app/WindowFit.h"
#include "app/WorkFolder.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The built viewer, under the folder that KELVRA_BIN_DIR names at compile time. Every process test
// starts this binary, either directly or through sh.
const QString kViewer = QStringLiteral(KELVRA_BIN_DIR "/kelvra23");

// Added after a case's problem text only when its withXvfbHint is set. It starts with "; " so that
// it continues the problem's sentence, as the "no display" row of viewerCommandLine shows in full.
constexpr const char *kXvfbHint
    = "; run it on a desktop, or without one under Xvfb: xvfb-run -a kelvra23";

// What start-up decides for an environment. Empty texts: none.
struct DisplayCase
{
    const char *name;
    const char *platform; // QT_QPA_PLATFORM
    const char *display;
    const char *wayland; // WAYLAND_DISPLAY
    const char *session; // XDG_SESSION_TYPE
    // Whether Qt's Wayland platform plugin counts as installed for `check`. The rows with false
    // cover its absence.
    bool waylandPlugin;
    // The reason start-up refuses to go on, without the Xvfb hint. An empty text means there is no
    // problem.
    const char *problem;
    bool withXvfbHint; // the problem ends with the hint for a machine without a desktop
    const char *chosen; // the platform start-up picks; empty: Qt's own choice
    // A text start-up gives while still going on, as in the row where QT_QPA_PLATFORM=wayland
    // falls back to X11.
    const char *note;
};

// The array's element type and size are deduced from the initializer. An empty text stands for an
// unset variable, and each entry becomes one row of displayCheck.
constexpr std::array kDisplayCases {
    DisplayCase {"nothing set", "", "", "", "", true,
                 "no display found (DISPLAY and WAYLAND_DISPLAY are not set)", true, "", ""},
    DisplayCase {"offscreen needs none", "offscreen", "", "", "", true, "", false, "", ""},
    DisplayCase {"xcb without DISPLAY", "xcb", "", "wayland-0", "wayland", true,
                 "no display found for the platform xcb (DISPLAY is not set)", true, "", ""},
    DisplayCase {"wayland only", "", "", "wayland-0", "wayland", true, "", false, "", ""},
    DisplayCase {"remote X is trusted", "xcb", "otherhost:0", "", "", true, "", false, "", ""},
    DisplayCase {"local X with no server", "", ":4711", "", "", true,
                 "no X server answers on display :4711", true, "", ""},
    DisplayCase {"a list falls back to X11", "wayland;xcb", "otherhost:0", "", "", true, "", false,
                 "", ""},
    // Qt's Wayland plugin (package qt6-wayland) is missing.
    DisplayCase {"no plugin, Wayland only", "", "", "wayland-0", "wayland", false,
                 "this Wayland session has no X11 display (DISPLAY is not set), and Qt's "
                 "Wayland platform plugin is not installed: "
                 "install the package qt6-wayland (sudo apt install qt6-wayland), then start it "
                 "again",
                 false, "", ""},
    DisplayCase {"no plugin, X11 beside Wayland: quietly X11", "", "otherhost:0", "wayland-0",
                 "wayland", false, "", false, "xcb", ""},
    DisplayCase {"no plugin, a Wayland session type with X11", "", "otherhost:0", "", "wayland",
                 false, "", false, "xcb", ""},
    DisplayCase {"no plugin, an X11 session: Qt's choice", "", "otherhost:0", "", "x11", false, "",
                 false, "", ""},
    DisplayCase {"no plugin, asked for wayland, no X11", "wayland", "", "wayland-0", "", false,
                 "QT_QPA_PLATFORM=wayland asks for Qt's Wayland platform plugin, which is not "
                 "installed: "
                 "install the package qt6-wayland (sudo apt install qt6-wayland), then start it "
                 "again",
                 false, "", ""},
    DisplayCase {"no plugin, asked for wayland, X11 there", "wayland", "otherhost:0", "wayland-0",
                 "", false, "", false, "xcb",
                 "QT_QPA_PLATFORM=wayland asks for Qt's Wayland platform plugin, which is not "
                 "installed (package qt6-wayland); the window uses X11 on display otherhost:0"},
    DisplayCase {"no plugin, a list: its other entry", "wayland-egl;xcb", "otherhost:0",
                 "wayland-0", "", false, "", false, "xcb", ""},
    DisplayCase {"no plugin, X11 that does not answer", "", ":4711", "wayland-0", "wayland", false,
                 "no X server answers on display :4711", true, "xcb", ""},
};

} // namespace

// What start-up decides before the window exists: its size on the screen, the folder it
// works in, and whether there is a display at all.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    // The client height is the available height less the frame's top and bottom, capped at 775. So
    // 1024 gives 775, 809 − 30 − 4 = 775 just fits, and 808 gives 774. On a 300-pixel screen the
    // height does not go below 396 (775 − 379), even though the screen cannot hold it.
    void clientSizeFitsTheScreen_data()
    {
        QTest::addColumn<int>("availableHeight");
        QTest::addColumn<int>("frameTop");
        QTest::addColumn<int>("frameBottom");
        QTest::addColumn<int>("clientHeight");
        QTest::newRow("large screen") << 1024 << 30 << 4 << 775;
        QTest::newRow("exactly enough") << 809 << 30 << 4 << 775;
        QTest::newRow("one pixel short") << 808 << 30 << 4 << 774;
        QTest::newRow("1366 x 768, assumed frame") << 768 << 32 << 4 << 732;
        QTest::newRow("1366 x 768 with a panel") << 740 << 37 << 5 << 698;
        QTest::newRow("no frame at all") << 768 << 0 << 0 << 768;
        QTest::newRow("tiny screen: the view keeps 200") << 300 << 30 << 4 << 775 - 379;
    }
    void clientSizeFitsTheScreen()
    {
        QFETCH(int, availableHeight);
        QFETCH(int, frameTop);
        QFETCH(int, frameBottom);
        QFETCH(int, clientHeight);
        // The screen width 1366 and the frame sides of 4 stay fixed in every row, so only the
        // height varies.
        const WindowFit::Size size
            = WindowFit::clientSize({1366, availableHeight}, {4, frameTop, 4, frameBottom});
        // The width comes out at 595 whatever the screen is.
        QCOMPARE(size.width, 595); // the control panels need the whole width
        QCOMPARE(size.height, clientHeight);
    }

    // The answer is what `forDesktop` gets as the pictures folder, and "/home/u" is the home. An
    // empty answer, the home itself (with or without a trailing slash) or a relative path all fall
    // back to home/Pictures, and "Kelvra 23" is appended in every case.
    void desktopFolder_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("folder");
        QTest::newRow("pictures folder") << "/home/u/Bilder"
                                         << "/home/u/Bilder/Kelvra 23";
        QTest::newRow("tool missing") << ""
                                      << "/home/u/Pictures/Kelvra 23";
        QTest::newRow("no pictures folder set: home") << "/home/u"
                                                      << "/home/u/Pictures/Kelvra 23";
        QTest::newRow("home with a slash") << "/home/u/"
                                           << "/home/u/Pictures/Kelvra 23";
        QTest::newRow("relative answer") << "Pictures"
                                         << "/home/u/Pictures/Kelvra 23";
    }
    void desktopFolder()
    {
        QFETCH(QString, answer);
        QFETCH(QString, folder);
        QCOMPARE(QString::fromStdString(
                     WorkFolder::forDesktop(answer.toStdString(), "/home/u").string()),
                 folder);
    }

    // `enter` returns no value on success and an error text otherwise. In a fresh home the folder
    // does not exist yet, so this also checks that `enter` creates it before changing into it.
    void desktopFolderIsMadeAndEntered()
    {
        const QString previous = QDir::currentPath();
        QTemporaryDir home;
        const std::filesystem::path folder = WorkFolder::forDesktop("", home.path().toStdString());
        QVERIFY(!WorkFolder::enter(folder));
        QCOMPARE(QDir::currentPath(), home.filePath("Pictures/Kelvra 23"));
        QVERIFY(!WorkFolder::enter(folder)); // already there: fine

        // A folder cannot be created under /proc. The error text starts with the path and ": ",
        // and the current directory stays where it was.
        const std::optional<std::string> refused = WorkFolder::enter("/proc/kelvra/x");
        QVERIFY(refused);
        QVERIFY2(QString::fromStdString(*refused).startsWith("/proc/kelvra/x: "), refused->c_str());
        QCOMPARE(QDir::currentPath(), home.filePath("Pictures/Kelvra 23"));
        // Restores the directory that was current before, so later tests start from it.
        QDir::setCurrent(previous);
    }

    // A row holds only the index; the row's name and all its values come from the table.
    void displayCheck_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(kDisplayCases.size()); ++i)
            QTest::newRow(kDisplayCases[i].name) << i;
    }
    void displayCheck()
    {
        QFETCH(int, index);
        const DisplayCase &c = kDisplayCases[index];
        const DisplayCheck::Verdict verdict
            = DisplayCheck::check({c.platform, c.display, c.wayland, c.session, c.waylandPlugin});
        // An empty text maps to an empty QString, which matches `value_or("")` when the verdict
        // has no problem or note. For "nothing set" the expected problem is the text followed by
        // kXvfbHint.
        const auto expected = [](const char *text, const char *suffix = "") {
            return *text ? QString(text) + suffix : QString();
        };
        QCOMPARE(QString::fromStdString(verdict.problem.value_or("")),
                 expected(c.problem, c.withXvfbHint ? kXvfbHint : ""));
        QCOMPARE(QString::fromStdString(verdict.platform), QString(c.chosen));
        QCOMPARE(QString::fromStdString(verdict.note.value_or("")), QString(c.note));
    }

    // The viewer's own command line, run as the user runs it.
    void viewerCommandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        // "-" removes QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY, so the child sees no display
        // at all, as in "nothing set".
        QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM; "-" unsets DISPLAY too
        QTest::addColumn<bool>("toFullDisk");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stderrStart");
        QTest::newRow("no display") << QStringList() << "-" << false << 1
                                    << "kelvra23: no display found (DISPLAY and WAYLAND_DISPLAY "
                                       "are not set); run it on a desktop, or without one under "
                                       "Xvfb: xvfb-run -a kelvra23\n";
        // With the offscreen platform the display check passes, so the option parser is what
        // answers. Usage errors exit with 2 and runtime failures with 1.
        QTest::newRow("unknown option") << QStringList {"--bogus"} << "offscreen" << false << 2
                                        << "kelvra23: unknown option '--bogus'\nUsage: kelvra23";
        // /dev/full makes every write fail with "No space left on device", so --help has to notice
        // the failed write and exit with 1.
        QTest::newRow("help to a full disk") << QStringList {"--help"} << "-" << true << 1
                                             << "kelvra23: cannot write to standard output: No "
                                                "space left on device\n";
        // Both --help rows run without any display, so help is answered before the display check.
        QTest::newRow("help") << QStringList {"--help"} << "-" << false << 0 << "";
        QTest::newRow("--movie without its file")
            << QStringList {"--movie"} << "offscreen" << false << 2
            << "kelvra23: --movie needs the last file of a series\nUsage: kelvra23";
        QTest::newRow("two files") << QStringList {"a.kvr", "--movie", "live_2.kvr"} << "offscreen"
                                   << false << 2 << "kelvra23: one file at most\nUsage: kelvra23";
    }
    void viewerCommandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, platform);
        QFETCH(bool, toFullDisk);
        QFETCH(int, exitCode);
        QFETCH(QString, stderrStart);
        QProcess viewer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (platform == "-") {
            for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
                env.remove(name);
        } else {
            env.insert("QT_QPA_PLATFORM", platform);
        }
        viewer.setProcessEnvironment(env);
        // Only stdout goes to /dev/full; stderr stays readable for the check below.
        if (toFullDisk)
            viewer.setStandardOutputFile("/dev/full");
        viewer.start(kViewer, args);
        QVERIFY(viewer.waitForFinished(10000));
        // NormalExit means the viewer ended on its own rather than by a crash or signal, so its
        // exit code is meaningful.
        QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(viewer.exitCode(), exitCode);
        const QString text = QString::fromLocal8Bit(viewer.readAllStandardError());
        // Only a prefix is compared, because usage text can follow the first line.
        QVERIFY2(stderrStart.isEmpty() ? text.isEmpty() : text.startsWith(stderrStart),
                 qPrintable(text));
    }

    // From the desktop menu the viewer works in "Kelvra 23" in the pictures folder.
    void desktopStartWorksInThePicturesFolder()
    {
        // The view needs OpenGL, so the viewer runs on the X display the GUI tests use.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("no X display to start the viewer on");
        QTemporaryDir home;
        QProcess viewer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        // The config home is moved into the temporary home as well, so settings under the real
        // home play no part.
        env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
        env.insert("QT_QPA_PLATFORM", "xcb");
        // Mesa's variable for software rendering, so OpenGL works without a GPU on the test
        // display.
        env.insert("LIBGL_ALWAYS_SOFTWARE", "1");
        viewer.setProcessEnvironment(env);
        // Starting in "/" means the expected folder can only appear if the viewer changes into it
        // itself.
        viewer.setWorkingDirectory("/");
        viewer.start(kViewer, {"--desktop"});
        QVERIFY(viewer.waitForStarted(5000));
        // Linux's /proc/<pid>/cwd link shows the child's current directory from outside it.
        const std::string cwd = "/proc/" + std::to_string(viewer.processId()) + "/cwd";
        const auto workingDirectory = [&cwd] {
            std::error_code ec;
            // The error_code overload returns an empty path instead of throwing while the link
            // cannot be read, and QTRY simply polls again.
            return QString::fromStdString(std::filesystem::read_symlink(cwd, ec).string());
        };
        const QString expected = home.filePath("Pictures/Kelvra 23");
        QTRY_COMPARE_WITH_TIMEOUT(workingDirectory(), expected, 10000);
        QVERIFY(QFileInfo(expected).isDir());
        viewer.terminate();
        QVERIFY(viewer.waitForFinished(10000));
    }

    // A file on the command line opens once the window shows. Named relative to the folder
    // the viewer starts in, also when --desktop then moves it to the pictures folder, and
    // named in the caption by its clean path, as Load Image names it (tst_shownframe compares
    // the two for more paths); a name is taken as the bytes it is, UTF-8 or not.
    void fileOnTheCommandLineOpens_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("plain name") << QByteArray("live_3.kvr");
        QTest::newRow("a name that is not UTF-8") << QByteArray("bad\xff\xfename.kvr");
    }
    void fileOnTheCommandLineOpens()
    {
        QFETCH(QByteArray, name);
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("no X display to start the viewer on");
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkdir("work"));
        const QByteArray frame = QFile::encodeName(home.filePath("work")) + '/' + name;
        // Opened by bytes through POSIX, since the name may not be valid UTF-8. O_EXCL fails if
        // the file is already there.
        const int fd = ::open(frame.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        const QByteArray bytes(15744, 'd');
        QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(fd);

        QProcess viewer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("LIBGL_ALWAYS_SOFTWARE", "1");
        viewer.setProcessEnvironment(env);
        viewer.setWorkingDirectory(home.filePath("work"));
        // Through the shell, which passes the name's bytes; QProcess would pass UTF-8 only.
        QByteArray octal;
        // Every byte becomes a three-digit octal escape for printf; '.' (46), for example, becomes
        // "\056". The "../work/./" prefix makes the name relative to the start folder with dot
        // segments that the caption must not show.
        for (const char c : QByteArray("../work/./") + name)
            octal += "\\" + QByteArray::number(quint8(c), 8).rightJustified(3, '0');
        // sh sets $0 to kViewer, and exec replaces the shell with the viewer, so processId() below
        // is the viewer's own pid.
        viewer.start("sh",
                     {"-c",
                      "exec \"$0\" --desktop \"$(printf '" + QString::fromLatin1(octal) + "')\"",
                      kViewer});
        QVERIFY(viewer.waitForStarted(5000));
        // The captions of its windows that start with the title, in one call.
        const auto titles = [&viewer] {
            QProcess search;
            // "%@" makes getwindowname print the name of every window found, one per line.
            search.start("xdotool",
                         {"search", "--all", "--pid", QString::number(viewer.processId()), "--name",
                          "^Kelvra 23", "getwindowname", "%@"});
            search.waitForFinished(5000);
            return QString::fromLocal8Bit(search.readAllStandardOutput()).split('\n');
        };
        // The folder as the system names it (the viewer's working directory).
        const QString expected = "Kelvra 23   "
            + QFile::decodeName(QFile::encodeName(QDir(home.path()).canonicalPath()) + "/work/"
                                + name)
            + " opened";
        // Many viewers start while the suite runs: a minute only catches a hang. Once seen, the
        // caption counts as seen: a later look that fails (xdotool's connection) does not undo it.
        bool seen = false;
        // Ends early if the viewer exits, so that the next check reports its stderr. Once the
        // assignment sets seen, it stays true across later polls.
        QTRY_VERIFY_WITH_TIMEOUT(viewer.state() != QProcess::Running
                                     || (seen = seen || titles().contains(expected)),
                                 60000);
        QVERIFY2(viewer.state() == QProcess::Running,
                 qPrintable(QString::fromLocal8Bit(viewer.readAllStandardError())));
        QVERIFY2(seen, qPrintable(titles().join(" | ") + " != " + expected));
        viewer.terminate();
        QVERIFY(viewer.waitForFinished(10000));
        // --desktop still made the pictures folder, even though the file was named relative to the
        // start folder.
        QVERIFY(QFileInfo(home.filePath("Pictures/Kelvra 23")).isDir());
        ::unlink(frame.constData()); // QTemporaryDir cannot name a file that is not UTF-8
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
