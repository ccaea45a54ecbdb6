/*
 * Checks the parsing and playback of numbered frame series. parseMovieSeries turns one chosen path
 * into a prefix and a last frame number. frameName, next and previous walk frames 0 to lastFrame
 * as a loop. scanMovieFolder counts which of those numbered files exist on disk. MoviePosition
 * holds the shown frame, the pause flag and a speed in doublings, and turns them into a pause
 * length and a status line.
 */
#include "frames/MoviePosition.h"
#include "frames/MovieSeries.h"

#include <QtTest>

#include <cstdio>

#include <limits>

// Each data-driven slot pairs with a _data slot that supplies its rows, so QtTest runs the slot
// once per row.
class TestMovieSeries : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void cycle_data();
    void cycle();
    void cycleAtLargestNumber();
    void folderScan_data();
    void folderScan();
    void folderScanOfAMissingFolder();
    void speedBounds();
    void positionLine_data();
    void positionLine();
};

// From these rows, the prefix is the chosen path up to and including the last "live_" in the file
// name. Digits must follow it, the match is case sensitive, and the number must fit a signed
// 32-bit int: 2147483647 parses and 2147483648 does not.
void TestMovieSeries::parse_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("lastFrame");

    QTest::newRow("one digit") << "live_5.kvr" << true << "live_" << 5;
    QTest::newRow("two digits") << "/rec/live_12.kvr" << true << "/rec/live_" << 12;
    QTest::newRow("three digits") << "live_123.kvr" << true << "live_" << 123;
    QTest::newRow("leading zero") << "./live_03.kvr" << true << "./live_" << 3;
    QTest::newRow("zero") << "live_00.kvr" << true << "live_" << 0;
    QTest::newRow("no extension") << "live_7" << true << "live_" << 7;
    QTest::newRow("text before live_") << "rec/run1_live_3.kvr" << true << "rec/run1_live_" << 3;
    QTest::newRow("folder named live_x") << "live_x/live_4.kvr" << true << "live_x/live_" << 4;
    QTest::newRow("largest number") << "live_2147483647.kvr" << true << "live_" << 2147483647;

    QTest::newRow("upper case") << "LIVE_12.kvr" << false << "" << 0;
    QTest::newRow("no live_") << "frozen_3.kvr" << false << "" << 0;
    QTest::newRow("no digit") << "live_.kvr" << false << "" << 0;
    QTest::newRow("letter after live_") << "live_x.kvr" << false << "" << 0;
    QTest::newRow("minus one") << "live_-1.kvr" << false << "" << 0;
    // "live_" only in a folder name does not count, because the file name itself must carry the
    // pattern.
    QTest::newRow("live_ only in folder") << "rec/live_7/other.kvr" << false << "" << 0;
    QTest::newRow("folder path only") << "rec/live_7/" << false << "" << 0;
    QTest::newRow("above 32 bits") << "live_2147483648.kvr" << false << "" << 0;
    QTest::newRow("very long number") << "live_99999999999999999999999.kvr" << false << "" << 0;
}

void TestMovieSeries::parse()
{
    QFETCH(QString, chosen);
    QFETCH(bool, valid);
    QFETCH(QString, prefix);
    QFETCH(int, lastFrame);

    // Parsing works only on the string, so no file needs to exist for these rows.
    const std::optional<MovieSeries> series = parseMovieSeries(chosen.toStdString());
    QCOMPARE(series.has_value(), valid);
    if (!valid)
        return;
    QCOMPARE(QString::fromStdString(series->prefix), prefix);
    QCOMPARE(series->lastFrame, lastFrame);
}

// Numbers are written without the chosen name's leading zeros. The suffix after the digits is
// kept, so "live_00.kvr" plays as "live_0.kvr".
void TestMovieSeries::cycle_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("played"); // from the start, one loop and one frame more

    QTest::newRow("single frame") << "live_00.kvr" << QStringList {"live_0.kvr", "live_0.kvr"};
    // With lastFrame 2 there are three frames. Four names are played: 0, 1, 2, then a wrap back to
    // 0.
    QTest::newRow("three frames") << "d/run1_live_2.kvr"
                                  << QStringList {"d/run1_live_0.kvr", "d/run1_live_1.kvr",
                                                  "d/run1_live_2.kvr", "d/run1_live_0.kvr"};
    QTest::newRow("past nine, no leading zeros")
        << "live_10.kvr" << QStringList {"live_0.kvr", "live_1.kvr", "live_2.kvr",  "live_3.kvr",
                                         "live_4.kvr", "live_5.kvr", "live_6.kvr",  "live_7.kvr",
                                         "live_8.kvr", "live_9.kvr", "live_10.kvr", "live_0.kvr"};
}

void TestMovieSeries::cycle()
{
    QFETCH(QString, chosen);
    QFETCH(QStringList, played);

    const std::optional<MovieSeries> series = parseMovieSeries(chosen.toStdString());
    QVERIFY(series);
    QStringList names;
    std::int32_t k = 0;
    for (qsizetype i = 0; i < played.size(); ++i) {
        names << QString::fromStdString(series->frameName(k));
        k = series->next(k);
    }
    QCOMPARE(names, played);

    // Backwards the same loop: each frame's previous is the one it followed.
    std::int32_t j = 0;
    for (qsizetype i = 0; i < played.size(); ++i) {
        // previous must undo next for every step, including the wrap from lastFrame to 0.
        QCOMPARE(series->previous(series->next(j)), j);
        j = series->next(j);
    }
}

// At the int32 maximum, next and previous wrap without overflowing, and length is 64-bit because
// lastFrame + 1 does not fit in int32.
void TestMovieSeries::cycleAtLargestNumber()
{
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    const MovieSeries series {"live_", kMax};
    QCOMPARE(series.next(kMax - 1), kMax);
    QCOMPARE(series.next(kMax), 0);
    QCOMPARE(series.previous(0), kMax);
    QCOMPARE(series.length(), std::int64_t(kMax) + 1);
}

// Only numbers 0 to the chosen one count as present, and firstMissing is the lowest absent number.
// With files 0, 2 and 3 and chosen 3, present is 3 and firstMissing is 1.
void TestMovieSeries::folderScan_data()
{
    QTest::addColumn<QStringList>("files"); // in a fresh folder
    QTest::addColumn<QString>("chosen"); // relative to it
    QTest::addColumn<qint64>("present");
    QTest::addColumn<qint64>("firstMissing");

    QTest::newRow("whole") << QStringList {"live_0.kvr", "live_1.kvr", "live_2.kvr"} << "live_2.kvr"
                           << qint64(3) << qint64(3);
    QTest::newRow("a gap") << QStringList {"live_0.kvr", "live_2.kvr", "live_3.kvr"} << "live_3.kvr"
                           << qint64(3) << qint64(1);
    QTest::newRow("no first") << QStringList {"live_1.kvr"} << "live_1.kvr" << qint64(1)
                              << qint64(0);
    QTest::newRow("beyond the chosen number not counted")
        << QStringList {"live_0.kvr", "live_1.kvr", "live_2.kvr"} << "live_1.kvr" << qint64(2)
        << qint64(2);
    // Only "live_0.kvr" matches the series exactly. Choosing 9 gives length 10, present 1 and
    // firstMissing 1, so 9 are missing.
    QTest::newRow("other names not counted")
        << QStringList {"live_0.kvr",  "live_01.kvr",     "live_1.kvr.bak",
                        "xlive_1.kvr", "live_1.KVR",      "live_.kvr",
                        "live_1x.kvr", "run1_live_1.kvr", "live_99999999999.kvr"}
        << "live_9.kvr" << qint64(1) << qint64(1);
    // "live_2.kvr" lacks the "run1_" prefix, so it is not counted and frame 2 is first missing.
    QTest::newRow("text before live_")
        << QStringList {"run1_live_0.kvr", "run1_live_1.kvr", "live_2.kvr"} << "run1_live_2.kvr"
        << qint64(2) << qint64(2);
}

void TestMovieSeries::folderScan()
{
    QFETCH(QStringList, files);
    QFETCH(QString, chosen);
    QFETCH(qint64, present);
    QFETCH(qint64, firstMissing);

    QTemporaryDir dir;
    for (const QString &name : files) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // A subfolder sits beside the files, and the expected counts show it is not taken for a frame.
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    const std::optional<MovieSeries> series = parseMovieSeries(dir.filePath(chosen).toStdString());
    QVERIFY(series);
    const std::optional<MovieFolderScan> scan = scanMovieFolder(*series);
    QVERIFY(scan);
    QCOMPARE(scan->present, present);
    QCOMPARE(scan->firstMissing, firstMissing);
    // missing is derived as length minus present, whatever the gaps look like.
    QCOMPARE(scan->missing(*series), series->length() - present);
}

// The path parses, but the scan of a folder that does not exist yields no result rather than zero
// counts.
void TestMovieSeries::folderScanOfAMissingFolder()
{
    QTemporaryDir dir;
    const std::optional<MovieSeries> series
        = parseMovieSeries(dir.filePath("gone/live_3.kvr").toStdString());
    QVERIFY(series);
    QVERIFY(!scanMovieFolder(*series));
}

// A fresh position plays at the base pace. Two faster steps reach kFastest, which quarters the
// pause (250000 to 62500). Four slower steps from there reach kSlowest, which quadruples it (to
// 1000000). At either bound, faster or slower returns false.
void TestMovieSeries::speedBounds()
{
    MoviePosition position;
    QCOMPARE(position.pauseUs(250000), 250000);
    QVERIFY(position.faster());
    QVERIFY(position.faster());
    QVERIFY(!position.faster());
    QCOMPARE(position.doublings, MoviePosition::kFastest);
    QCOMPARE(position.pauseUs(250000), 62500);
    for (int i = 0; i < 4; ++i)
        QVERIFY(position.slower());
    QVERIFY(!position.slower());
    QCOMPARE(position.doublings, MoviePosition::kSlowest);
    QCOMPARE(position.pauseUs(250000), 1000000);
}

// shown is zero-based and printed one higher, so 12 shows as "13 / 240". Doublings map to a speed
// factor: -2 is ¼×, -1 is ½×, 1 is 2× and 2 is 4×. "paused" appears only while paused, and "N
// missing" only when missing is above zero. Parts are joined by a middle dot.
void TestMovieSeries::positionLine_data()
{
    QTest::addColumn<int>("shown");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<int>("doublings");
    QTest::addColumn<qint64>("missing");
    QTest::addColumn<QString>("line");

    QTest::newRow("paused, twice the speed")
        << 12 << true << 1 << qint64(0)
        << QString("live_12.kvr \u00B7 13 / 240 \u00B7 paused \u00B7 2\u00D7");
    QTest::newRow("playing at its pace")
        << 0 << false << 0 << qint64(0) << QString("live_12.kvr \u00B7 1 / 240 \u00B7 1\u00D7");
    QTest::newRow("a quarter") << 0 << false << -2 << qint64(0)
                               << QString("live_12.kvr \u00B7 1 / 240 \u00B7 \u00BC\u00D7");
    QTest::newRow("a half, files missing")
        << 0 << true << -1 << qint64(3)
        << QString("live_12.kvr \u00B7 1 / 240 \u00B7 paused \u00B7 \u00BD\u00D7 \u00B7 3 missing");
    QTest::newRow("four times") << 0 << false << 2 << qint64(0)
                                << QString("live_12.kvr \u00B7 1 / 240 \u00B7 4\u00D7");
}

void TestMovieSeries::positionLine()
{
    QFETCH(int, shown);
    QFETCH(bool, paused);
    QFETCH(int, doublings);
    QFETCH(qint64, missing);
    QFETCH(QString, line);

    MoviePosition position;
    position.shown = shown;
    position.paused = paused;
    position.doublings = doublings;
    // The file name and frame count are passed in, not stored in the position.
    QCOMPARE(QString::fromStdString(position.line("live_12.kvr", 240, missing)), line);
}

// No application object is created, since these checks need no event loop or GUI.
QTEST_APPLESS_MAIN(TestMovieSeries)
#include "tst_movieseries.moc"
