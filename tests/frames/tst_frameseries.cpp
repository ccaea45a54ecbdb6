/*
 * Runs the built kelvra-frame tool on one mixed set of frame files and checks its series mode.
 * makeSeries writes four good frames and four failing inputs into the per-test temporary folder
 * that init replaces before each test. seriesConvertsEveryGoodFile then converts them all at once
 * with --out and checks three things: the failure lines on standard error, which must come in
 * natural order; that each output matches a single-file run; and that no extra entry is left
 * behind. progressBarOnATerminal repeats a smaller series with standard error on a pseudo-terminal
 * to see the redrawn bar. naturalOrder checks NaturalOrder::less directly on pairs of names.
 */
#include "frames/FrameFile.h"
#include "frames/NaturalOrder.h"
#include "tests/support/FrameToolRun.h"
#include "tests/support/PtyPeer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A file that cannot be opened gives an empty array, not an error, so callers compare contents
// directly.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Whole series: kelvra-frame to-* with several inputs and --out, and the natural order of
// their names.
class TestFrameSeries : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // m_dir is replaced before each test function, so every name resolves inside that test's own
    // empty folder.
    QString path(const QString &name) const { return m_dir->filePath(name); }

    // live_0, live_1, live_2 and live_10 are good; live_3 is a folder, live_12 too long and
    // live_20 missing; other/live_0 has the name of an output already made.
    void makeSeries()
    {
        // Each good frame is 15744 bytes of the single value 10 + k (10, 11, 12 and 20), so the
        // four outputs differ from one another.
        for (int k : {0, 1, 2, 10}) {
            const std::string frame(15744, char(10 + k));
            QVERIFY(writeFrameFile(path(QStringLiteral("live_%1.kvr").arg(k)).toStdString(),
                                   reinterpret_cast<const std::uint8_t *>(frame.c_str()))
                        .saved());
        }
        // A folder with a frame's name makes reading it fail with "Is a directory".
        QVERIFY(QDir(m_dir->path()).mkdir("live_3.kvr"));
        QFile tooLong(path("live_12.kvr"));
        QVERIFY(tooLong.open(QIODevice::WriteOnly));
        // One byte more than kMaxFrameRead gives the "frame longer than" failure.
        tooLong.write(QByteArray(int(kMaxFrameRead) + 1, 'x'));
        tooLong.close();
        QVERIFY(QDir(m_dir->path()).mkdir("other"));
        // This copy has the same base name as live_0.kvr, so its output name collides. live_0.kvr
        // sorts first ('l' before 'o'), converts first and keeps the name, and this one is
        // reported as not converted.
        QVERIFY(QFile::copy(path("live_1.kvr"), path("other/live_0.kvr")));
    }

    // Arguments in a shuffled order, as a shell glob would not give them.
    static QStringList seriesInputs()
    {
        // live_20.kvr is never created, which gives the "No such file" failure.
        return {"live_20.kvr", "other/live_0.kvr", "live_10.kvr", "live_3.kvr",
                "live_2.kvr",  "live_12.kvr",      "live_0.kvr",  "live_1.kvr"};
    }

private slots:
    // Qt Test calls init before each test function, and the old folder goes when the pointer is
    // replaced.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void naturalOrder_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("numbers by value") << "live_2.kvr"
                                          << "live_10.kvr";
        // The first number has 20 digits and the second 21; both exceed 64 bits, so the order must
        // come from the digits, not from a parsed integer.
        QTest::newRow("beyond 64 bits") << "n99999999999999999999"
                                        << "n100000000000000000000";
        // The first numbers decide (2 before 10), even though the later ones would order the names
        // the other way.
        QTest::newRow("several numbers") << "run2_live_10"
                                         << "run10_live_2";
        // Both numbers have the value 1, so the tie is broken on the bytes, and '0' comes before
        // '1'.
        QTest::newRow("leading zeros, then bytes") << "a01"
                                                   << "a1";
        QTest::newRow("prefix first") << "live_"
                                      << "live_0";
        // 'L' is byte 0x4C and 'l' is 0x6C, so the letter decides before the digits 9 and 1 are
        // reached.
        QTest::newRow("letters by byte") << "Live_9"
                                         << "live_1";
        // The folder part is compared before the file name, so "a/" wins although 9 is more than
        // 1.
        QTest::newRow("folders") << "a/live_9.kvr"
                                 << "b/live_1.kvr";
    }

    void naturalOrder()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        // Together the three checks require an ordering that is asymmetric and irreflexive, as
        // sorting needs.
        QVERIFY(NaturalOrder::less(first.toStdString(), second.toStdString()));
        QVERIFY(!NaturalOrder::less(second.toStdString(), first.toStdString()));
        QVERIFY(!NaturalOrder::less(first.toStdString(), first.toStdString()));
    }

    void seriesConvertsEveryGoodFile_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("extension");
        // One row per output kind: the command is to-<kind> and the outputs carry the same suffix.
        for (const char *kind : {"png", "pgm", "ply", "stl", "csv"})
            QTest::newRow(kind) << QStringLiteral("to-%1").arg(kind) << kind;
    }

    void seriesConvertsEveryGoodFile()
    {
        QFETCH(QString, command);
        QFETCH(QString, extension);
        makeSeries();

        // The output folder is made, with its parents.
        const FrameToolRun run = FrameToolRun::run(QStringList {command} + seriesInputs()
                                                       + QStringList {"--out", "made/frames/"},
                                                   m_dir->path());
        // Four inputs fail, so the run exits 1 even though the other four convert.
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.out.isEmpty());
        // Piped: no progress bar, one line per failure, in natural order.
        const QList<QByteArray> lines = run.err.trimmed().split('\n');
        // The four failures are live_3, live_12, live_20 and other/live_0, in that natural order;
        // the good files print nothing.
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines[0].startsWith("kelvra-frame: live_3.kvr: Is a directory"), lines[0]);
        QVERIFY2(lines[1].startsWith("kelvra-frame: live_12.kvr: frame longer than"), lines[1]);
        QVERIFY2(lines[2].startsWith("kelvra-frame: live_20.kvr: No such file"), lines[2]);
        // The message must name the output that already exists, live_0.<extension>.
        QVERIFY2(lines[3].startsWith("kelvra-frame: other/live_0.kvr: not converted")
                     && lines[3].contains("live_0." + extension.toLatin1()),
                 lines[3]);

        // Each good file is converted as a single run converts it; nothing else is left.
        const QDir out(path("made/frames"));
        // single lives in the temporary folder, not in made/frames, so it is overwritten on each
        // pass and never shows in the listing below.
        QStringList expected;
        for (int k : {0, 1, 2, 10}) {
            const QString name = QStringLiteral("live_%1.").arg(k) + extension;
            expected << name;
            const QString single = path("single." + extension);
            QCOMPARE(FrameToolRun::run({command, QStringLiteral("live_%1.kvr").arg(k), single},
                                       m_dir->path())
                         .exitCode,
                     0);
            // If both files were missing, both would read as empty; the listing check below
            // catches a missing output.
            QVERIFY2(readAll(out.filePath(name)) == readAll(single), qPrintable(name));
        }
        // QDir::Name sorts by plain name, so live_10 comes before live_2 here, unlike the tool's
        // order.
        expected.sort();
        // Hidden entries are listed too, so a temporary file or folder left over would make the
        // lists differ.
        QCOMPARE(out.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                 expected);

        // Only good files: exit 0 and silence.
        const FrameToolRun good = FrameToolRun::run(
            {command, "live_1.kvr", "live_0.kvr", "--out", "good"}, m_dir->path());
        QCOMPARE(good.exitCode, 0);
        QVERIFY(good.err.isEmpty() && good.out.isEmpty());
        // Both inputs are good, so both outputs must be there.
        QCOMPARE(QDir(path("good")).entryList(QDir::Files).size(), 2);
    }

    void progressBarOnATerminal()
    {
        makeSeries();
        PtyPeer terminal;
        QVERIFY(terminal.isValid());
        QProcess process;
        process.setWorkingDirectory(m_dir->path());
        // With standard error on the slave side of a pseudo-terminal, the tool sees a terminal and
        // draws its bar.
        process.setStandardErrorFile(terminal.slavePath());
        // KELVRA_BIN_DIR must be defined by the build as the folder that holds the tool.
        process.start(QStringLiteral(KELVRA_BIN_DIR "/kelvra-frame"),
                      {"to-csv", "live_0.kvr", "live_3.kvr", "live_1.kvr", "--out", "csv"});
        QVERIFY(process.waitForFinished(FrameToolRun::kTimeoutMs));
        QCOMPARE(process.exitCode(), 1);
        // These are all the bytes the tool wrote to the terminal.
        const QByteArray shown = terminal.received();
        // The failure on a line of its own, the bar redrawn in place, ending full.
        QVERIFY2(shown.contains("\r\033[Kkelvra-frame: live_3.kvr: Is a directory\n"),
                 shown.constData());
        // The total counts all three inputs, including the failed one. A full bar is 40 '#'
        // characters, and "\r" redraws the bar in place.
        QVERIFY2(shown.endsWith("\r[" + QByteArray(40, '#') + "] 3/3\n"), shown.constData());
        // The first drawing shows no input done.
        QVERIFY(shown.contains("] 0/3"));
    }
};

// The main function creates a QCoreApplication, without a GUI, before running the slots.
QTEST_GUILESS_MAIN(TestFrameSeries)
#include "tst_frameseries.moc"
