// The numbers of a frame without a window: FrameStats against values worked out by hand,
// kelvra-frame's CSV lines, and where the flat image puts each pixel and what its line says.
#include "frames/FrameStats.h"
#include "frames/StatsCsv.h"
#include "relief/FlatImage.h"

#include <QtTest>

#include <cmath>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;
// Both types are used as data table columns, so Qt's meta-type system must know them.
Q_DECLARE_METATYPE(Bytes)
Q_DECLARE_METATYPE(FlatImage::Layout)

namespace {

Bytes repeated(std::size_t count, std::uint8_t value)
{
    return Bytes(count, value);
}

// a is taken by value and returned with b appended, so the caller's vectors are left unchanged.
Bytes joined(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

// Each _data slot fills a table, and the slot of the same name runs once per row with QFETCH
// reading its columns.
class TestFrameStats : public QObject
{
    Q_OBJECT

private slots:
    void figuresWorkedOutByHand_data()
    {
        QTest::addColumn<Bytes>("frame");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<double>("mean");
        QTest::addColumn<double>("stddev");
        QTest::addColumn<int>("atTop");
        QTest::addColumn<double>("percent");
        QTest::addColumn<int>("tallest");
        // The csv column holds the fields after the name: pixels, min, max, mean, stddev and
        // at_top.
        QTest::addColumn<QString>("csv"); // the row of kelvra-frame stats, without its name

        // For an empty frame, min, max, mean and stddev are blank in the CSV row, while pixels and
        // at_top are 0.
        QTest::newRow("empty frame")
            << Bytes {} << 0 << 0 << 0.0 << 0.0 << 0 << 0.0 << 0 << ",0,,,,,0";
        // With one pixel the deviation is 0, and the tallest bin holds that single pixel.
        QTest::newRow("one pixel")
            << Bytes {7} << 7 << 7 << 7.0 << 0.0 << 0 << 0.0 << 1 << ",1,7,7,7.00,0.00,0";
        // A camera frame of one value, the top one: all of it clipped.
        QTest::newRow("one value, all at the top")
            << repeated(15744, 0xFE) << 254 << 254 << 254.0 << 0.0 << 15744 << 100.0 << 15744
            << ",15744,254,254,254.00,0.00,15744";
        // Deviations -1.5, -0.5, 0.5, 1.5: variance (2.25 + 0.25 + 0.25 + 2.25) / 4 = 1.25.
        QTest::newRow("1 2 3 4") << Bytes {4, 2, 3, 1} << 1 << 4 << 2.5 << std::sqrt(1.25) << 0
                                 << 0.0 << 1 << ",4,1,4,2.50,1.12,0";
        // 255 gives an at_top count of 0, so only 254 counts as at the top here, not 255. The
        // deviations are ±127.5, so stddev equals the mean.
        QTest::newRow("both ends") << Bytes {0, 255} << 0 << 255 << 127.5 << 127.5 << 0 << 0.0 << 1
                                   << ",2,0,255,127.50,127.50,0";
        // Mean 257 / 4 = 64.25; deviations -63.25 (three times) and 189.75: variance
        // (3 * 4000.5625 + 36005.0625) / 4 = 12001.6875.
        QTest::newRow("one of four at the top")
            << Bytes {1, 254, 1, 1} << 1 << 254 << 64.25 << std::sqrt(12001.6875) << 1 << 25.0 << 3
            << ",4,1,254,64.25,109.55,1";
        // The longest frame: half 10, half 20: mean 15, every deviation 5.
        QTest::newRow("16384 bytes")
            << joined(repeated(8192, 20), repeated(8192, 10)) << 10 << 20 << 15.0 << 5.0 << 0 << 0.0
            << 8192 << ",16384,10,20,15.00,5.00,0";
        // 3 of 15744 at the top (0.019 %): deviations 154 * 3 / 15744 and 154 * 15741 / 15744,
        // standard deviation 154 * sqrt(3 * 15741) / 15744 = 2.1256.
        QTest::newRow("three clipped in a camera frame")
            << joined(repeated(15741, 100), repeated(3, 0xFE)) << 100 << 254
            << (15741.0 * 100 + 3 * 254) / 15744 << std::sqrt(15741.0 * 3 * 154 * 154) / 15744 << 3
            << 300.0 / 15744 << 15741 << ",15744,100,254,100.03,2.13,3";
    }
    // Each row is checked against FrameStats' accessors and then against both forms of the CSV
    // row.
    void figuresWorkedOutByHand()
    {
        QFETCH(Bytes, frame);
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(double, mean);
        QFETCH(double, stddev);
        QFETCH(int, atTop);
        QFETCH(double, percent);
        QFETCH(int, tallest);
        QFETCH(QString, csv);

        const FrameStats stats(frame);
        QCOMPARE(stats.pixels(), frame.size());
        QCOMPARE(stats.empty(), frame.empty());
        QCOMPARE(int(stats.min()), min);
        QCOMPARE(int(stats.max()), max);
        // The mean and standard deviation are compared within 1e-9, not exactly, because the
        // values are floating point; the message shows the value obtained.
        QVERIFY2(std::abs(stats.mean() - mean) < 1e-9, qPrintable(QString::number(stats.mean())));
        QVERIFY2(std::abs(stats.stddev() - stddev) < 1e-9,
                 qPrintable(QString::number(stats.stddev(), 'g', 12)));
        QCOMPARE(int(stats.atTop()), atTop);
        QVERIFY(std::abs(stats.atTopPercent() - percent) < 1e-9);
        QCOMPARE(int(stats.tallestBin()), tallest);

        // The histogram counts every pixel once, at its value.
        FrameStats::Histogram expected {};
        for (const std::uint8_t v : frame)
            ++expected[v];
        QVERIFY(stats.histogram() == expected);

        // The row is the name followed by the csv column and a final newline. In the last table
        // row, 1574862 / 15744 = 100.0293 prints as 100.03.
        QCOMPARE(QString::fromStdString(StatsCsv::row("f.kvr", stats, false)),
                 "f.kvr" + csv + '\n');
        // With the histogram: the 256 counts follow, in value order.
        const QStringList fields
            = QString::fromStdString(StatsCsv::row("f.kvr", stats, true)).trimmed().split(',');
        // There are seven fixed fields and then the 256 histogram counts; trimmed removed the
        // newline, so the last count parses.
        QCOMPARE(fields.size(), 7 + 256);
        for (int v = 0; v < 256; ++v)
            QCOMPARE(fields[7 + v].toUInt(), expected[std::size_t(v)]);
    }

    // A default-constructed FrameStats must equal one built from no bytes.
    void theEmptyFrameIsTheDefault() { QVERIFY(FrameStats() == FrameStats(Bytes {})); }

    void csvHeaderAndNames()
    {
        // Without the histogram the header has exactly the seven fixed column names.
        QCOMPARE(StatsCsv::header(false), std::string("file,pixels,min,max,mean,stddev,at_top\n"));
        const std::string withHistogram = StatsCsv::header(true);
        // starts_with and ends_with are C++20 std::string members; the middle columns h3 to h253
        // are not spelled out.
        QVERIFY(withHistogram.starts_with("file,pixels,min,max,mean,stddev,at_top,h0,h1,h2,"));
        QVERIFY(withHistogram.ends_with(",h254,h255\n"));
        // Names that would break the columns are quoted, as spreadsheets read them.
        QCOMPARE(StatsCsv::field("live_3.kvr"), std::string("live_3.kvr"));
        // A comma, a double quote, a newline or a leading or trailing space forces quoting, and an
        // inner quote is doubled; a plain name stays as it is.
        QCOMPARE(StatsCsv::field("a,b.kvr"), std::string("\"a,b.kvr\""));
        QCOMPARE(StatsCsv::field("say \"hi\".kvr"), std::string("\"say \"\"hi\"\".kvr\""));
        QCOMPARE(StatsCsv::field("two\nlines"), std::string("\"two\nlines\""));
        QCOMPARE(StatsCsv::field(" spaced "), std::string("\" spaced \""));
        QCOMPARE(StatsCsv::fixed(2.5, 2), std::string("2.50"));
        // 99.9949 to two places gives 99.99, because the third decimal, 4, rounds down.
        QCOMPARE(StatsCsv::fixed(99.9949, 2), std::string("99.99"));
        QCOMPARE(StatsCsv::fixed(0.0, 3), std::string("0.000"));
    }

    // The picture at the largest whole scale that fits, centred; a view smaller than the
    // picture shrinks it.
    void layoutOfTheFlatImage_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<FlatImage::Layout>("layout");
        // The picture is 128 x 123, and scale 4 gives 512 x 492. The left edge is (577 - 512) / 2
        // = 32.5, shown as 32; the top is (577 - 492) / 2 = 42.5, shown as 42. Whole-scale offsets
        // round down.
        QTest::newRow("the design's 577 x 577") << 577 << 577 << FlatImage::Layout {4, 32, 42};
        // min(1154 / 128, 1154 / 123) = 9.01, so the scale is 9: left (1154 - 1152) / 2 = 1, top
        // (1154 - 1107) / 2 = 23.5, shown as 23.
        QTest::newRow("at 200 %") << 1154 << 1154 << FlatImage::Layout {9, 1, 23};
        QTest::newRow("1366 x 768, shorter") << 577 << 535 << FlatImage::Layout {4, 32, 21};
        // The height limits the scale: 300 / 123 gives 2. Then left is (1000 - 256) / 2 = 372 and
        // top is (300 - 246) / 2 = 27.
        QTest::newRow("wide and low") << 1000 << 300 << FlatImage::Layout {2, 372, 27};
        QTest::newRow("exactly the picture") << 128 << 123 << FlatImage::Layout {1, 0, 0};
        // Below scale 1 the scale is 64 / 128 = 0.5, and the top, (123 - 61.5) / 2 = 30.75, keeps
        // its fraction.
        QTest::newRow("smaller than the picture") << 64 << 123 << FlatImage::Layout {0.5, 0, 30.75};
        // A zero-sized view gives the default Layout.
        QTest::newRow("no view yet") << 0 << 0 << FlatImage::Layout {};
    }
    void layoutOfTheFlatImage()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(FlatImage::Layout, layout);
        // Layout is compared whole, so scale, left and top must all match.
        QVERIFY(FlatImage::layout(width, height) == layout);
    }

    // Pixel edges: a square covers [left + x * scale, left + (x + 1) * scale).
    void pixelUnderAPoint_data()
    {
        QTest::addColumn<double>("vx");
        QTest::addColumn<double>("vy");
        QTest::addColumn<int>("x"); // -1: off the picture
        QTest::addColumn<int>("y");
        // 577 x 577: scale 4, the picture from (32, 42) to (544, 534), exclusive.
        QTest::newRow("top-left corner") << 32.0 << 42.0 << 0 << 0;
        // 35.9 is still below the next edge, 32 + 4 = 36.
        QTest::newRow("last device pixel of the first square") << 35.9 << 45.9 << 0 << 0;
        QTest::newRow("next square") << 36.0 << 46.0 << 1 << 1;
        // (288 - 32) / 4 = 64 and (288 - 42) / 4 = 61.5, which gives pixel 61.
        QTest::newRow("the middle") << 288.0 << 288.0 << 64 << 61;
        // (543.9 - 32) / 4 = 127.97 and (533.9 - 42) / 4 = 122.97 give the last pixel, 127, 122.
        QTest::newRow("bottom-right corner") << 543.9 << 533.9 << 127 << 122;
        QTest::newRow("left of it") << 31.9 << 100.0 << -1 << -1;
        QTest::newRow("above it") << 100.0 << 41.9 << -1 << -1;
        // 32 + 128 * 4 = 544 is the exclusive right edge, so it is off the picture.
        QTest::newRow("right of it") << 544.0 << 100.0 << -1 << -1;
        QTest::newRow("below it") << 100.0 << 534.0 << -1 << -1;
        QTest::newRow("far outside") << -500.0 << 9000.0 << -1 << -1;
        // A NaN coordinate must give no pixel rather than a bad index.
        QTest::newRow("not a number") << std::nan("") << 100.0 << -1 << -1;
    }
    void pixelUnderAPoint()
    {
        QFETCH(double, vx);
        QFETCH(double, vy);
        QFETCH(int, x);
        QFETCH(int, y);
        // pixelAt's result tests false when the point is off the picture.
        const auto pixel = FlatImage::pixelAt(FlatImage::layout(577, 577), vx, vy);
        if (x < 0)
            QVERIFY(!pixel);
        else
            QVERIFY(pixel == (FlatImage::Pixel {x, y}));
        // With the default layout no point maps to a pixel.
        QVERIFY(!FlatImage::pixelAt(FlatImage::Layout {}, 0, 0)); // no view, no pixels
    }

    // Pixel (x, y) shows the byte the relief draws at row 122 - y, column x; past the frame's
    // end it is black and has no value.
    void pixelsAndTheirLine()
    {
        // The values run 1 to 251 and are never zero, so a pixel drawn past the frame's end cannot
        // pass for a real value.
        std::vector<std::uint8_t> buffer(16384, 0);
        for (std::size_t i = 0; i < buffer.size(); ++i)
            buffer[i] = std::uint8_t(1 + i % 251);
        const std::size_t length = 15744; // a camera frame: index 15744 is the zero after it
        // The four values fit 128 * (y + 1) - x: (0, 0) gives 128, (127, 0) gives 1, (0, 122)
        // gives 15744 and (64, 61) gives 7872.
        QCOMPARE(FlatImage::displayIndex(0, 0), std::size_t(128));
        QCOMPARE(FlatImage::displayIndex(127, 0), std::size_t(1));
        QCOMPARE(FlatImage::displayIndex(0, 122), std::size_t(15744));
        QCOMPARE(FlatImage::displayIndex(64, 61), std::size_t(128 * 62 - 64));

        // Red is v and green 255 - v, so every value has its own colour, and a wrong index shows.
        PointCloud::ColourTable colours {};
        for (int v = 0; v < 256; ++v)
            colours[std::size_t(v)] = {std::uint8_t(v), std::uint8_t(255 - v), 7};
        std::vector<std::uint8_t> rgb;
        FlatImage::build(buffer.data(), length, colours, rgb);
        // That is three bytes per pixel, stored row by row, 128 pixels wide.
        QCOMPARE(rgb.size(), std::size_t(128 * 123 * 3));
        for (int y = 0; y < 123; ++y) {
            for (int x = 0; x < 128; ++x) {
                const std::size_t index = FlatImage::displayIndex(x, y);
                const std::uint8_t *p = rgb.data() + (std::size_t(y) * 128 + std::size_t(x)) * 3;
                // Index 15744 equals length, so the pixel at (0, 122) must be the default, black
                // colour.
                const ColourMap::Rgb want
                    = index < length ? colours[buffer[index]] : ColourMap::Rgb {};
                QVERIFY2(p[0] == want.r && p[1] == want.g && p[2] == want.b,
                         qPrintable(QString("pixel %1, %2").arg(x).arg(y)));
            }
        }
        // Index 7872 holds 1 + 7872 % 251 = 92; the fields are separated by two spaces.
        QCOMPARE(FlatImage::valueLine({64, 61}, buffer.data(), length),
                 "x 64  y 61  value " + std::to_string(1 + (128 * 62 - 64) % 251));
        QCOMPARE(FlatImage::valueLine({0, 122}, buffer.data(), length),
                 std::string("x 0  y 122  beyond the frame"));
        // With a length of 0 even index 1 lies past the end.
        QCOMPARE(FlatImage::valueLine({127, 0}, buffer.data(), 0),
                 std::string("x 127  y 0  beyond the frame"));
    }
};

// No application object is created, since this file starts no process.
QTEST_APPLESS_MAIN(TestFrameStats)
#include "tst_framestats.moc"
