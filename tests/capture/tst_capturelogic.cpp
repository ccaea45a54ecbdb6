#include "frames/FrameFile.h"
#include "tests/support/WithoutDacOverride.h"
#include "tools/capture/CaptureOptions.h"
#include "tools/capture/CaptureText.h"
#include "tools/capture/WholeFrameFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using Args = std::vector<std::string>;
Q_DECLARE_METATYPE(Args)

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

} // namespace

class TestCaptureLogic : public QObject
{
    Q_OBJECT

private slots:
    void parsesTheCommandLine_data();
    void parsesTheCommandLine();
    void refusesABadCommandLine_data();
    void refusesABadCommandLine();
    void texts();
    void writesTheViewersBytesWhole();
    void neverReplacesOrFollowsAName();
    void aReadOnlyFolderLeavesNothing();
};

void TestCaptureLogic::parsesTheCommandLine_data()
{
    QTest::addColumn<Args>("args");
    QTest::addColumn<QString>("port");
    QTest::addColumn<qulonglong>("frames"); // 0: none
    QTest::addColumn<double>("seconds"); // 0: none
    QTest::addColumn<QString>("out");
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<bool>("wait");

    QTest::newRow("defaults") << Args {} << "COM1" << 0ull << 0.0 << "." << false << true;
    QTest::newRow("all, separate values")
        << Args {"--port", "pts/3", "--frames", "1000",    "--seconds",
                 "2.5",    "--out", "run1",     "--quiet", "--no-wait"}
        << "pts/3" << 1000ull << 2.5 << "run1" << true << false;
    QTest::newRow("values after =")
        << Args {"--port=/dev/ttyUSB0", "--frames=1", "--seconds=60", "--out=a=b"} << "/dev/ttyUSB0"
        << 1ull << 60.0 << "a=b" << false << true;
    QTest::newRow("by-id name") << Args {"--port", "usb-FTDI_FT232R_A50285BI-if00-port0", "-q"}
                                << "usb-FTDI_FT232R_A50285BI-if00-port0" << 0ull << 0.0 << "."
                                << true << true;
}

void TestCaptureLogic::parsesTheCommandLine()
{
    QFETCH(Args, args);
    std::string error;
    const auto o = CaptureOptions::parse(args, error);
    QVERIFY2(o, error.c_str());
    QFETCH(QString, port);
    QFETCH(qulonglong, frames);
    QFETCH(double, seconds);
    QFETCH(QString, out);
    QCOMPARE(QString::fromStdString(o->port), port);
    QCOMPARE(o->frames.value_or(0), frames);
    QCOMPARE(o->seconds.value_or(0.0), seconds);
    QCOMPARE(QString::fromStdString(o->out), out);
    QTEST(o->quiet, "quiet");
    QTEST(o->wait, "wait");
}

void TestCaptureLogic::refusesABadCommandLine_data()
{
    QTest::addColumn<Args>("args");
    QTest::addColumn<QString>("error");

    QTest::newRow("no frames") << Args {"--frames", "0"} << "--frames takes";
    QTest::newRow("negative frames") << Args {"--frames", "-3"} << "--frames takes";
    QTest::newRow("frames not a number") << Args {"--frames", "10x"} << "--frames takes";
    QTest::newRow("zero seconds") << Args {"--seconds=0"} << "--seconds takes";
    QTest::newRow("seconds beyond the timer") << Args {"--seconds", "1e9"} << "--seconds takes";
    QTest::newRow("seconds not finite") << Args {"--seconds", "nan"} << "--seconds takes";
    QTest::newRow("missing value") << Args {"--out"} << "option --out needs a value";
    QTest::newRow("empty port") << Args {"--port="} << "--port needs a port name";
    QTest::newRow("value on a flag") << Args {"--quiet=yes"} << "option --quiet takes no value";
    QTest::newRow("unknown") << Args {"--fps", "3"} << "unknown argument \"--fps\"";
    QTest::newRow("stray word") << Args {"run1"} << "unknown argument \"run1\"";
}

void TestCaptureLogic::refusesABadCommandLine()
{
    QFETCH(Args, args);
    QFETCH(QString, error);
    std::string text;
    QVERIFY(!CaptureOptions::parse(args, text));
    QVERIFY2(QString::fromStdString(text).startsWith(error), text.c_str());
}

void TestCaptureLogic::texts()
{
    QCOMPARE(CaptureText::summaryLine(1000, "/home/u/run1", 3),
             std::string("1000 frames recorded in /home/u/run1 (3 not 15744 bytes)"));
    QCOMPARE(CaptureText::statusLine(12, 5.84, 91932.7, 1, 3723999),
             std::string("12 frames, 5.8 frames/s, 91932 bytes/s, 1 not 15744 bytes, 1:02:03"));
    QCOMPARE(CaptureText::statusLine(0, 0.0, 0.0, 0, 0),
             std::string("0 frames, 0.0 frames/s, 0 bytes/s, 0 not 15744 bytes, 0:00:00"));
}

void TestCaptureLogic::writesTheViewersBytesWhole()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string frame("\x01\x0A\x0D\x1A\xFE\x0A", 6);
    const std::string path = dir.filePath("live_0.kvr").toStdString();
    const FrameWriteResult r = writeWholeFrameFile(path, frame);
    QVERIFY2(r.saved(), r.reason.c_str());
    QCOMPARE(r.bytesWritten, std::size_t(8));
    // 0x0A becomes 0x0D 0x0A; every other byte, 0x0D and 0x1A included, stays.
    QCOMPARE(fileBytes(dir.filePath("live_0.kvr")),
             QByteArray("\x01\x0D\x0A\x0D\x1A\xFE\x0D\x0A", 8));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {"live_0.kvr"});
}

void TestCaptureLogic::neverReplacesOrFollowsAName()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile user(dir.filePath("theirs.txt"));
    QVERIFY(user.open(QIODevice::WriteOnly));
    user.write("keep");
    user.close();

    // A file and a link already under the name: both stay as they are.
    QVERIFY(QFile::copy(dir.filePath("theirs.txt"), dir.filePath("live_0.kvr")));
    QVERIFY(QFile::link(dir.filePath("theirs.txt"), dir.filePath("live_1.kvr")));
    for (const char *name : {"live_0.kvr", "live_1.kvr"}) {
        const FrameWriteResult r
            = writeWholeFrameFile(dir.filePath(name).toStdString(), std::string(15744, '\x41'));
        QVERIFY(!r.saved());
        QCOMPARE(r.error, EEXIST);
        QCOMPARE(fileBytes(dir.filePath(name)), QByteArray("keep"));
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 3);
}

void TestCaptureLogic::aReadOnlyFolderLeavesNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0555) == 0);
    FrameWriteResult r;
    {
        WithoutDacOverride asUser; // as root, a read-only folder refuses only without it
        if (::geteuid() == 0 && !asUser.isActive())
            QSKIP("running as root without a way to drop CAP_DAC_OVERRIDE");
        r = writeWholeFrameFile(dir.filePath("live_0.kvr").toStdString(), "frame");
    }
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    QVERIFY(!r.saved());
    QCOMPARE(r.error, EACCES);
    QCOMPARE(r.reason, std::string("Permission denied"));
    QVERIFY(QDir(dir.path())
                .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

QTEST_GUILESS_MAIN(TestCaptureLogic)
#include "tst_capturelogic.moc"
