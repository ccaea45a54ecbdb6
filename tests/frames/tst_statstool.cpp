// kelvra-frame stats (and info, which shares its reading and figures) run as a program on
// frame files, against figures worked out here from the bytes written.
#include "frames/FrameFile.h"
#include "tests/support/FrameToolRun.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <cmath>
#include <vector>

namespace {

// The row kelvra-frame stats should print for a frame of these bytes, worked out directly.
QByteArray expectedRow(const QString &name, const QByteArray &frame, bool histogram)
{
    const auto n = frame.size();
    QByteArray row = name.toUtf8() + ',' + QByteArray::number(n) + ',';
    std::array<int, 256> counts {};
    for (const char c : frame)
        ++counts[std::size_t(static_cast<unsigned char>(c))];
    if (n == 0) {
        row += ",,,,";
    } else {
        int lo = 255, hi = 0;
        double sum = 0;
        for (int v = 0; v < 256; ++v) {
            if (counts[std::size_t(v)] == 0)
                continue;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            sum += double(v) * counts[std::size_t(v)];
        }
        const double mean = sum / double(n);
        double squares = 0;
        for (const char c : frame)
            squares += std::pow(static_cast<unsigned char>(c) - mean, 2);
        row += QByteArray::number(lo) + ',' + QByteArray::number(hi) + ','
            + QByteArray::number(mean, 'f', 2) + ','
            + QByteArray::number(std::sqrt(squares / double(n)), 'f', 2) + ',';
    }
    row += QByteArray::number(counts[254]);
    if (histogram) {
        for (const int count : counts)
            row += ',' + QByteArray::number(count);
    }
    return row + '\n';
}

const QByteArray kHeader = "file,pixels,min,max,mean,stddev,at_top\n";

} // namespace

class TestStatsTool : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    QString path(const QString &name) const { return m_dir->filePath(name); }
    FrameToolRun run(const QStringList &arguments) const
    {
        return FrameToolRun::run(arguments, m_dir->path());
    }
    // Writes frame as the viewer does, so that a load reads back exactly frame.
    void writeFrame(const QString &name, const QByteArray &frame) const
    {
        QVERIFY(writeFrameFile(path(name).toStdString(),
                               reinterpret_cast<const std::uint8_t *>(frame.constData()))
                    .error
                == 0);
    }
    void writeRaw(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void oneRowPerFileInTheOrderGiven()
    {
        // A camera frame with line feeds (stored as CR LF, read back as LF) and clipped
        // pixels, a short one, and the empty file a frozen save makes before any frame.
        QByteArray camera(15744, '\0');
        for (int i = 0; i < camera.size(); ++i)
            camera[i] = char(1 + (i * 13) % 254);
        camera[10] = '\n';
        const QByteArray shortFrame = QByteArray(300, char(200)) + QByteArray(17, char(254));
        writeFrame("camera.kvr", camera);
        writeFrame("short.kvr", shortFrame);
        writeFrame("frozen_0.kvr", QByteArray());
        writeFrame("a, \"quoted\" name.kvr", shortFrame);

        const FrameToolRun stats
            = run({"stats", "short.kvr", "camera.kvr", "frozen_0.kvr", "a, \"quoted\" name.kvr"});
        QCOMPARE(stats.exitCode, 0);
        QCOMPARE(stats.err, QByteArray());
        QCOMPARE(stats.out,
                 kHeader + expectedRow("short.kvr", shortFrame, false)
                     + expectedRow("camera.kvr", camera, false)
                     + expectedRow("frozen_0.kvr", QByteArray(), false)
                     + expectedRow("\"a, \"\"quoted\"\" name.kvr\"", shortFrame, false));
        QVERIFY(stats.out.contains("\nshort.kvr,317,200,254,202.90,12.17,17\n"));
        QVERIFY(stats.out.contains("\nfrozen_0.kvr,0,,,,,0\n"));

        // --histogram, before or after the files: the 256 counts after the figures.
        const FrameToolRun withCounts = run({"stats", "--histogram", "camera.kvr"});
        QCOMPARE(withCounts.exitCode, 0);
        QVERIFY(withCounts.out.startsWith(kHeader.chopped(1) + ",h0,h1,h2,"));
        QCOMPARE(withCounts.out.split('\n')[1] + '\n', expectedRow("camera.kvr", camera, true));
        QCOMPARE(run({"stats", "camera.kvr", "--histogram"}).out, withCounts.out);
    }

    // A whole series as the shell's glob lists it, one row each, in that order.
    void aSeries()
    {
        QByteArray expected = kHeader;
        std::vector<QByteArray> frames;
        for (int k = 0; k < 12; ++k) {
            QByteArray frame(15744, char(20 + k));
            for (int i = 0; i < k * 100; ++i)
                frame[i] = char(254); // more clipped pixels in each later frame
            writeFrame(QStringLiteral("live_%1.kvr").arg(k), frame);
            frames.push_back(frame);
        }
        QStringList glob = QDir(m_dir->path()).entryList({"live_*.kvr"}, QDir::Files, QDir::Name);
        QCOMPARE(glob.first(), QString("live_0.kvr"));
        QCOMPARE(glob[2], QString("live_10.kvr")); // the shell's order, not the numbers'
        for (const QString &name : glob)
            expected
                += expectedRow(name, frames[std::size_t(name.mid(5).chopped(4).toInt())], false);
        const FrameToolRun stats = run(QStringList {"stats"} + glob);
        QCOMPARE(stats.exitCode, 0);
        QCOMPARE(stats.out, expected);
        QVERIFY(stats.out.endsWith("\nlive_9.kvr,15744,29,254,41.86,52.24,900\n"));
    }

    // Files that are not frames get a line on stderr each, naming them and why; the others
    // are still reported, and the exit status is 1.
    void filesThatAreNotFrames()
    {
        writeFrame("good.kvr", QByteArray(50, char(9)));
        writeRaw("zero.kvr", QByteArray("ab\0cd", 5));
        writeRaw("long.kvr", QByteArray(20000, char(7)));
        QVERIFY(QDir(m_dir->path()).mkdir("folder.kvr"));
        const FrameToolRun stats = run(
            {"stats", "missing.kvr", "good.kvr", "zero.kvr", "folder.kvr", "long.kvr", "good.kvr"});
        QCOMPARE(stats.exitCode, 1);
        const QByteArray row = expectedRow("good.kvr", QByteArray(50, char(9)), false);
        QCOMPARE(stats.out, kHeader + row + row);
        QCOMPARE(stats.err,
                 QByteArray("kelvra-frame: missing.kvr: No such file or directory\n"
                            "kelvra-frame: zero.kvr: holds a 0x00 byte, not a frame\n"
                            "kelvra-frame: folder.kvr: Is a directory\n"
                            "kelvra-frame: long.kvr: frame longer than 16383 bytes\n"));
    }

    void usage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no file") << QStringList {"stats"};
        QTest::newRow("only the option") << QStringList {"stats", "--histogram"};
        QTest::newRow("the option with a value") << QStringList {"stats", "--histogram=1", "a"};
        QTest::newRow("the option twice")
            << QStringList {"stats", "--histogram", "--histogram", "a"};
        QTest::newRow("the option on info") << QStringList {"info", "a", "--histogram"};
        QTest::newRow("--out on stats") << QStringList {"stats", "a", "--out", "d"};
    }
    void usage()
    {
        QFETCH(QStringList, arguments);
        const FrameToolRun stats = run(arguments);
        QCOMPARE(stats.exitCode, 2);
        QCOMPARE(stats.out, QByteArray());
    }

    // info reads and counts the same way, and prints as it always did.
    void infoAsBefore()
    {
        writeFrame("frame.kvr", QByteArray(3, char(10)) + QByteArray(1, char(41)));
        QCOMPARE(run({"info", "frame.kvr"}).out,
                 QByteArray("bytes: 4\nmin: 10\nmax: 41\nmean: 17.750\n"));
        writeFrame("empty.kvr", QByteArray());
        QCOMPARE(run({"info", "empty.kvr"}).out, QByteArray("bytes: 0\nmin: -\nmax: -\nmean: -\n"));
    }
};

QTEST_GUILESS_MAIN(TestStatsTool)
#include "tst_statstool.moc"
