/*
 * Checks the capture tool's command-line parsing and its summary and status texts by calling them
 * directly, without starting a process. Each `_data` slot fills a table whose rows the slot of the
 * same name runs one by one. `CaptureOptions::parse` gives an empty result and fills the error
 * string on a bad line, so the test only dereferences it after checking it.
 */
#include "tools/capture/CaptureOptions.h"
#include "tools/capture/CaptureText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <vector>

using Args = std::vector<std::string>;
// Registers the argument list as a metatype so `QTest::addColumn` can carry argv-style rows.
Q_DECLARE_METATYPE(Args)

class TestCaptureLogic : public QObject
{
    Q_OBJECT

private slots:
    void parsesTheCommandLine_data();
    void parsesTheCommandLine();
    void refusesABadCommandLine_data();
    void refusesABadCommandLine();
    void texts();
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

    // An empty command line gives the defaults: port COM1, output folder ".", not quiet, waiting
    // on.
    QTest::newRow("defaults") << Args {} << "COM1" << 0ull << 0.0 << "." << false << true;
    QTest::newRow("all, separate values")
        << Args {"--port", "pts/3", "--frames", "1000",    "--seconds",
                 "2.5",    "--out", "run1",     "--quiet", "--no-wait"}
        << "pts/3" << 1000ull << 2.5 << "run1" << true << false;
    // "--out=a=b" yields "a=b", so only the first '=' separates an option from its value.
    QTest::newRow("values after =")
        << Args {"--port=/dev/ttyUSB0", "--frames=1", "--seconds=60", "--out=a=b"} << "/dev/ttyUSB0"
        << 1ull << 60.0 << "a=b" << false << true;
    // "-q" is accepted as a short form of `--quiet`.
    QTest::newRow("by-id name") << Args {"--port", "usb-FTDI_FT232R_A50285BI-if00-port0", "-q"}
                                << "usb-FTDI_FT232R_A50285BI-if00-port0" << 0ull << 0.0 << "."
                                << true << true;
}

void TestCaptureLogic::parsesTheCommandLine()
{
    QFETCH(Args, args);
    std::string error;
    const auto o = CaptureOptions::parse(args, error);
    // Stops the row here on a failed parse and prints the parser's error, before `o` is
    // dereferenced below.
    QVERIFY2(o, error.c_str());
    QFETCH(QString, port);
    QFETCH(qulonglong, frames);
    QFETCH(double, seconds);
    QFETCH(QString, out);
    QCOMPARE(QString::fromStdString(o->port), port);
    // `value_or` turns an option that was not given into the column's 0.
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
    // Refused because `--seconds` allows at most 2073600.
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
    // Only the start of the message is compared, so the quoted value after it may change freely.
    QVERIFY2(QString::fromStdString(text).startsWith(error), text.c_str());
}

void TestCaptureLogic::texts()
{
    QCOMPARE(CaptureText::summaryLine(1000, "/home/u/run1", 3),
             std::string("1000 frames recorded in /home/u/run1 (3 not 15744 bytes)"));
    // Worked example: 5.84 shows as 5.8, 91932.7 is cut to 91932 rather than rounded, and 3723999
    // ms is 3723 s, shown as 1:02:03.
    QCOMPARE(CaptureText::statusLine(12, 5.84, 91932.7, 1, 3723999),
             std::string("12 frames, 5.8 frames/s, 91932 bytes/s, 1 not 15744 bytes, 1:02:03"));
    // All zeros still give one decimal for the rate and a full 0:00:00 time.
    QCOMPARE(CaptureText::statusLine(0, 0.0, 0.0, 0, 0),
             std::string("0 frames, 0.0 frames/s, 0 bytes/s, 0 not 15744 bytes, 0:00:00"));
}

QTEST_GUILESS_MAIN(TestCaptureLogic)
#include "tst_capturelogic.moc"
