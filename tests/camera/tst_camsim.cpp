/*
 * Runs the built kelvra-camsim executable as a child process and checks it from outside: the bytes
 * it streams, its exit codes and messages, and the port links it makes and removes. Simulator
 * starts the process with a private temporary XDG_CONFIG_HOME, so each test gets its own ports
 * folder, and it reads the terminal path the process prints first. Line opens that path as the
 * viewer would and sends the one-byte start and stop commands. verifyFrames then splits what
 * arrived on the 0xFF terminator and checks each frame's size and byte range.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Byte count of one frame without its terminator; verifyFrames compares every whole frame against
// it.
constexpr int kPixels = 15744;
const QString kCamsim = QStringLiteral(KELVRA_BIN_DIR "/kelvra-camsim");

// The viewer's end of the simulator's line.
class Line
{
public:
    // O_NONBLOCK means reads never hang, so all waiting is done through poll. O_NOCTTY keeps the
    // terminal from becoming the test's controlling terminal.
    explicit Line(const QByteArray &path)
        : m_fd(::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
    {
        if (m_fd >= 0) {
            // Raw mode turns off echo, line buffering and newline translation. Frame bytes,
            // including CR, LF and 0xFF, then arrive exactly as written, and the 'a' and 'b'
            // commands go out without waiting for a newline.
            termios tio {};
            ::tcgetattr(m_fd, &tio);
            ::cfmakeraw(&tio);
            ::tcsetattr(m_fd, TCSANOW, &tio);
        }
    }
    ~Line()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }
    // Each command is a single byte; a short or failed write fails the current test.
    void send(char c) { QCOMPARE(::write(m_fd, &c, 1), ssize_t(1)); }

    // Reads what arrives within timeoutMs; returns false when nothing came.
    bool readSome(QByteArray &into, int timeoutMs)
    {
        pollfd pfd {m_fd, POLLIN, 0};
        // A timeout, a poll error, or an event without POLLIN (such as a hangup) all count as
        // nothing having arrived.
        if (::poll(&pfd, 1, timeoutMs) <= 0 || !(pfd.revents & POLLIN))
            return false;
        // One read takes whatever is already buffered, up to 64 KiB; callers loop to collect more.
        char buf[65536];
        const ssize_t n = ::read(m_fd, buf, sizeof buf);
        // End of file (0) and errors such as EAGAIN on the non-blocking descriptor are treated as
        // no data.
        if (n <= 0)
            return false;
        into.append(buf, n);
        return true;
    }

    // Reads until count terminators have arrived or timeoutMs passes.
    QByteArray readFrames(int count, int timeoutMs)
    {
        QByteArray got;
        QElapsedTimer t;
        t.start();
        // Counting 0xFF bytes counts whole frames, because verifyFrames requires every pixel to be
        // 1..254. The result may hold more than count frames, or fewer when time runs out, and
        // verifyFrames reports that. Each poll waits up to 50 ms, so the loop can run past
        // timeoutMs by about that much.
        while (got.count('\xFF') < count && !t.hasExpired(timeoutMs))
            readSome(got, 50);
        return got;
    }

private:
    int m_fd;
};

// Owns one simulator process and its config folder for a single test. Its destructor kills a
// process still running before the temporary folder is removed.
struct Simulator
{
    QTemporaryDir config;
    QProcess process;
    QByteArray slavePath;

    // Path of a port's link in this simulator's ports folder. An empty port name gives the folder
    // itself, with a trailing slash.
    QString linkPath(const QString &port) const
    {
        return config.path() + "/kelvra23/ports/" + port;
    }

    // Returns true only once the process has printed its first line, the path of its terminal,
    // within 5 s. A process that exits with an error before printing a line makes this return
    // false, and the caller then checks the exit code and stderr.
    bool start(const QStringList &args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Pointing XDG_CONFIG_HOME at the temporary folder keeps the user's real ports folder
        // untouched and gives each Simulator its own.
        env.insert("XDG_CONFIG_HOME", config.path());
        process.setProcessEnvironment(env);
        process.start(kCamsim, args);
        if (!process.waitForStarted(5000))
            return false;
        QElapsedTimer t;
        t.start();
        // canReadLine needs a complete line, so waiting in 100 ms steps also handles output that
        // arrives in pieces.
        while (!process.canReadLine() && !t.hasExpired(5000))
            process.waitForReadyRead(100);
        slavePath = process.readLine().trimmed();
        return !slavePath.isEmpty();
    }
    ~Simulator()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

// Needs at least count terminators. For example, splitting "F0\xFFF1\xFF" gives three parts, the
// last one empty, so count 2 passes because 3 > 2. Bytes after the last checked terminator, such
// as a frame still arriving, are not checked.
void verifyFrames(const QByteArray &stream, int count)
{
    const QList<QByteArray> parts = stream.split('\xFF');
    QVERIFY2(parts.size() > count, qPrintable(QString::number(parts.size())));
    for (int i = 0; i < count; ++i) {
        const QByteArray &frame = parts[i];
        QCOMPARE(frame.size(), kPixels);
        QVERIFY(std::all_of(frame.begin(), frame.end(), [](char c) {
            const auto p = static_cast<unsigned char>(c);
            return p >= 1 && p <= 254;
        }));
    }
}

} // namespace

class TestCamsim : public QObject
{
    Q_OBJECT

private slots:
    void streamsOnStartStopsOnStopCleansUpOnInterrupt();
    void pacesFramesAndStopsAfterCount();
    void commandLine_data();
    void commandLine();
    void helpToAFullDiskFails_data();
    void helpToAFullDiskFails();
    void leavesTheUsersLinkAlone();
    void replacedLinkComesBack_data();
    void replacedLinkComesBack();
    void secondSimulatorOnANameRefuses();
    void plantedLockLinkIsNotFollowed();
};

void TestCamsim::streamsOnStartStopsOnStopCleansUpOnInterrupt()
{
    Simulator sim;
    QVERIFY(sim.config.isValid());
    // --unpaced lifts pacing, so three frames can arrive well inside the 10 s limit below.
    QVERIFY(sim.start({"--unpaced", "--port", "COM3"}));
    // The link in the ports folder must point at the terminal the process printed.
    QCOMPARE(QFileInfo(sim.linkPath("COM3")).symLinkTarget(),
             QString::fromLocal8Bit(sim.slavePath));

    Line line(sim.slavePath);
    QVERIFY(line.isOpen());

    // Silent until started.
    QByteArray before;
    // 200 ms without a byte shows the simulator stays silent until it receives 'a'.
    QVERIFY(!line.readSome(before, 200));

    line.send('a');
    verifyFrames(line.readFrames(3, 10000), 3);

    // After 'b' only the bytes already on their way arrive, then the line goes quiet.
    line.send('b');
    QByteArray tail;
    QElapsedTimer t;
    t.start();
    bool quiet = false;
    // Reading continues while bytes keep coming, and a 500 ms gap counts as stopped. Data still
    // flowing after 5 s means the stop was ignored.
    while (!t.hasExpired(5000)) {
        if (!line.readSome(tail, 500)) {
            quiet = true;
            break;
        }
    }
    QVERIFY2(quiet, "streaming did not stop");

    // Interrupted, it removes its port link.
    ::kill(pid_t(sim.process.processId()), SIGINT);
    QVERIFY(sim.process.waitForFinished(5000));
    QCOMPARE(sim.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.process.exitCode(), 0);
    QVERIFY(!QFileInfo(sim.linkPath("COM3")).isSymLink());
    QVERIFY(!QFileInfo::exists(sim.linkPath(".COM3.kelvra-camsim.lock"))); // nothing left
}

void TestCamsim::pacesFramesAndStopsAfterCount()
{
    Simulator sim;
    // Without --port the default COM1 is used. --frames 4 makes the process exit by itself after
    // the fourth frame.
    QVERIFY(sim.start({"--fps", "20", "--frames", "4"}));
    Line line(sim.slavePath);
    QVERIFY(line.isOpen());

    QElapsedTimer t;
    t.start();
    line.send('a');
    const QByteArray stream = line.readFrames(4, 10000);
    const qint64 elapsed = t.elapsed();
    verifyFrames(stream, 4);
    // Four frames at 20 per second: three gaps of 50 ms at least.
    QVERIFY2(elapsed >= 140, qPrintable(QString::number(elapsed)));

    // After its frame count the process exits on its own, with code 0 and its link removed.
    QVERIFY(sim.process.waitForFinished(10000));
    QCOMPARE(sim.process.exitCode(), 0);
    QVERIFY(!QFileInfo(sim.linkPath("COM1")).isSymLink());
}

void TestCamsim::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output"); // expected start of stdout (exit 0) or stderr

    // Only the --version row gives a whole line; the other rows give a prefix.
    QTest::newRow("version") << QStringList {"--version"} << 0
                             << QStringLiteral("kelvra-camsim " KELVRA_VERSION "\n");
    QTest::newRow("help") << QStringList {"--help"} << 0 << "Usage: kelvra-camsim";
    QTest::newRow("unknown option")
        << QStringList {"--bogus"} << 2 << "kelvra-camsim: unknown option";
    QTest::newRow("bad port") << QStringList {"--port", "LPT1"} << 2 << "kelvra-camsim: bad port";
    QTest::newRow("bad fps") << QStringList {"--fps", "fast"} << 2
                             << "kelvra-camsim: bad frame rate";
    QTest::newRow("zero frames") << QStringList {"--frames", "0"} << 2
                                 << "kelvra-camsim: bad frame count";
    QTest::newRow("missing value") << QStringList {"--seed"} << 2 << "kelvra-camsim: option --seed";
    QTest::newRow("replay without files")
        << QStringList {"--replay"} << 2 << "kelvra-camsim: option --replay";
    // Failing to read an input file exits with 1, while the usage errors exit with 2. The message
    // ends with the system's error text.
    QTest::newRow("unreadable replay file")
        << QStringList {"--replay", "/nonexistent/f.kvr"} << 1
        << "kelvra-camsim: cannot replay /nonexistent/f.kvr: No such file or directory\n";
    QTest::newRow("replay of a folder")
        << QStringList {"--replay", QDir::tempPath()} << 1
        << "kelvra-camsim: cannot replay " + QDir::tempPath() + ": Is a directory\n";
    QTest::newRow("negative seed")
        << QStringList {"--seed", "-5"} << 2
        << "kelvra-camsim: bad seed '-5' (expected a whole number from 0";
    QTest::newRow("port the viewer does not offer")
        << QStringList {"--port", "COM5"} << 2
        << "kelvra-camsim: bad port name 'COM5' (expected COM1, COM2, COM3 or COM4";
    QTest::newRow("replace with a value")
        << QStringList {"--replace=yes"} << 2 << "kelvra-camsim: option --replace takes no value";
}

void TestCamsim::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, output);

    // Each run uses its own empty config folder. Because all these rows exit at once, none may
    // leave a COM1 link behind.
    QTemporaryDir config;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config.path());
    p.setProcessEnvironment(env);
    p.start(kCamsim, args);
    QVERIFY(p.waitForFinished(5000));
    QCOMPARE(p.exitCode(), exitCode);
    // Successful runs are checked on stdout and failures on stderr, and a failure message must be
    // exactly one line.
    const QString text = QString::fromLocal8Bit(exitCode == 0 ? p.readAllStandardOutput()
                                                              : p.readAllStandardError());
    QVERIFY2(text.startsWith(output), qPrintable(text));
    if (exitCode != 0)
        QCOMPARE(text.count('\n'), 1); // one line
    QVERIFY(!QFileInfo(config.path() + "/kelvra23/ports/COM1").isSymLink());
}

void TestCamsim::helpToAFullDiskFails_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("help") << "--help";
    QTest::newRow("version") << "--version";
}

void TestCamsim::helpToAFullDiskFails()
{
    QFETCH(QString, option);
    QProcess p;
    // /dev/full makes every write to stdout fail with ENOSPC. --help and --version must therefore
    // notice the failed write, report it on stderr and exit with 1 instead of 0.
    p.setStandardOutputFile("/dev/full");
    p.start(kCamsim, {option});
    QVERIFY(p.waitForFinished(5000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(p.readAllStandardError().contains("No space left on device"));
}

// A link the user made ("COM2 -> /dev/ttyUSB0") is never replaced without --replace.
void TestCamsim::leavesTheUsersLinkAlone()
{
    Simulator sim;
    // An empty port name creates the ports folder itself, so the user's link can be placed before
    // the simulator starts.
    QVERIFY(QDir().mkpath(sim.linkPath(QString()))); // the ports folder
    QVERIFY(QFile::link("/dev/ttyUSB0", sim.linkPath("COM2")));
    // start returns false because the process exits without printing its terminal path.
    QVERIFY(!sim.start({"--port", "COM2"}));
    // QTRY_COMPARE polls for up to 5 s, so the exit code is read only after the process has ended.
    QTRY_COMPARE(sim.process.state(), QProcess::NotRunning);
    QCOMPARE(sim.process.exitCode(), 1);
    const QString text = QString::fromLocal8Bit(sim.process.readAllStandardError());
    // The message must show the link with its target and offer both ways out: another port or
    // --replace.
    QVERIFY2(text.contains(sim.linkPath("COM2") + " -> /dev/ttyUSB0")
                 && text.contains("--port COM1") && text.contains("--replace"),
             qPrintable(text));
    QCOMPARE(QFileInfo(sim.linkPath("COM2")).symLinkTarget(), QString("/dev/ttyUSB0"));
}

void TestCamsim::replacedLinkComesBack_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

// With --replace the user's link is set aside while the simulator runs and comes back at exit.
void TestCamsim::replacedLinkComesBack()
{
    // Runs once with SIGINT and once with SIGTERM; both must put the user's link back.
    QFETCH(int, signal);
    Simulator sim;
    QVERIFY(QDir().mkpath(sim.linkPath(QString())));
    QVERIFY(QFile::link("/dev/ttyUSB0", sim.linkPath("COM1")));
    // With --replace, the link points at the simulator's terminal while it runs.
    QVERIFY(sim.start({"--replace"}));
    QCOMPARE(QFileInfo(sim.linkPath("COM1")).symLinkTarget(),
             QString::fromLocal8Bit(sim.slavePath));
    ::kill(pid_t(sim.process.processId()), signal);
    QVERIFY(sim.process.waitForFinished(5000));
    QCOMPARE(sim.process.exitCode(), 0);
    QCOMPARE(QFileInfo(sim.linkPath("COM1")).symLinkTarget(), QString("/dev/ttyUSB0"));
    // No entry whose name contains "saved", hidden entries included, may remain in the ports
    // folder once the user's link is back.
    QCOMPARE(QDir(sim.linkPath(QString()))
                 .entryList(QDir::System | QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                 .filter("saved"),
             QStringList());
}

// Two simulators on one name: the second refuses and leaves the first's link alone. A link
// left by a simulator that was killed is taken over by the next one.
void TestCamsim::secondSimulatorOnANameRefuses()
{
    Simulator first;
    QVERIFY(first.start({"--port", "COM3"}));

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", first.config.path());
    second.setProcessEnvironment(env);
    // Even with --replace, a name held by a live simulator is refused, and the message names the
    // first process's pid.
    second.start(kCamsim, {"--port", "COM3", "--replace"});
    QVERIFY(second.waitForFinished(5000));
    QCOMPARE(second.exitCode(), 1);
    const QString text = QString::fromLocal8Bit(second.readAllStandardError());
    QVERIFY2(text.contains("COM3 is in use by another kelvra-camsim")
                 && text.contains(QString::number(first.process.processId())),
             qPrintable(text));
    QCOMPARE(QFileInfo(first.linkPath("COM3")).symLinkTarget(),
             QString::fromLocal8Bit(first.slavePath));

    // SIGKILL skips the simulator's cleanup, so its link is left behind.
    first.process.kill(); // no chance to remove its link
    QVERIFY(first.process.waitForFinished(5000));
    QVERIFY(QFileInfo(first.linkPath("COM3")).isSymLink());
    // The same QProcess is reused and keeps the environment set above, so it sees the first
    // simulator's ports folder. Even without --replace it must take over the leftover link.
    second.start(kCamsim, {"--port", "COM3"});
    QVERIFY(second.waitForStarted(5000));
    // Waits up to 5 s for the line with the new terminal path.
    QTRY_VERIFY(second.canReadLine());
    const QString slave = QString::fromLocal8Bit(second.readLine().trimmed());
    QCOMPARE(QFileInfo(first.linkPath("COM3")).symLinkTarget(), slave);
    // terminate sends SIGTERM, after which both the link and the lock file must be gone.
    second.terminate();
    QVERIFY(second.waitForFinished(5000));
    QVERIFY(!QFileInfo(first.linkPath("COM3")).isSymLink());
    QVERIFY(!QFileInfo::exists(first.linkPath(".COM3.kelvra-camsim.lock")));
}

// A link planted under the lock file's name is not followed: the simulator refuses the name
// and the file the link points at keeps its bytes.
void TestCamsim::plantedLockLinkIsNotFollowed()
{
    Simulator sim;
    QVERIFY(QDir().mkpath(sim.linkPath(QString())));
    const QString precious = sim.config.filePath("precious.txt");
    QFile file(precious);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("the user's");
    file.close();
    // The link sits where COM2's lock file goes and points at a regular file with known content.
    QVERIFY(QFile::link(precious, sim.linkPath(".COM2.kelvra-camsim.lock")));

    QVERIFY(!sim.start({"--port", "COM2"}));
    QTRY_COMPARE(sim.process.state(), QProcess::NotRunning);
    QCOMPARE(sim.process.exitCode(), 1);
    const QString text = QString::fromLocal8Bit(sim.process.readAllStandardError());
    // The refusal must mention a symbolic link. The target must keep its ten bytes, the planted
    // link must stay, and no COM2 port link may appear.
    QVERIFY2(text.contains("symbolic link"), qPrintable(text));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("the user's"));
    QVERIFY(QFileInfo(sim.linkPath(".COM2.kelvra-camsim.lock")).isSymLink());
    QVERIFY(!QFileInfo(sim.linkPath("COM2")).isSymLink());
}

QTEST_GUILESS_MAIN(TestCamsim)
#include "tst_camsim.moc"
