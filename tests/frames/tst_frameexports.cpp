/*
 * Exports a made-up frame with the frame tool and reads each output back with small parsers of the
 * test's own. PLY vertices, binary STL triangles and CSV values are compared point by point with
 * the picture the tool makes of the same frame. frameBytes builds the frames. exportFrame writes
 * frame.kvr into the test's folder, runs the export and then the picture command there, and
 * returns the picture in 8-bit grey. pixel maps a grid (column, row) to the picture with row 0 at
 * the bottom, and init gives each data row a fresh folder.
 */
#include "frames/FrameFile.h"
#include "tests/support/FrameToolRun.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace {

constexpr int kWidth = 128;
constexpr int kHeight = 123;
// 128 columns by 123 rows gives 15744 points, the vertex count the PLY header must state.
constexpr int kPoints = kWidth * kHeight;

// Pattern varies from point to point, Flat has one value everywhere, Short fills only the first
// 100 points, and LineFeeds puts 0x0A at every third point.
enum class Frame { Pattern, Flat, Short, LineFeeds };

// Frame bytes as the camera would send them (never 0x00). The pattern takes every other value
// at neighbouring points, so a mirrored, shifted or transposed output does not match.
std::string frameBytes(Frame kind)
{
    switch (kind) {
    case Frame::Pattern: {
        std::string bytes(kPoints, '\0');
        for (int i = 0; i < kPoints; ++i)
            bytes[std::size_t(i)] = char((i * 7 + (i / 128) * 3) % 255 + 1);
        return bytes;
    }
    case Frame::Flat:
        return std::string(kPoints, char(200));
    case Frame::Short:
        return std::string(100, char(90)); // the rest of the view shows zeros
    case Frame::LineFeeds: {
        std::string bytes(kPoints, char(250));
        for (int i = 0; i < kPoints; i += 3)
            bytes[std::size_t(i)] = '\n';
        return bytes;
    }
    }
    return {};
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // Returns an empty array on failure; callers then fail on the size or parse checks.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

float floatAt(const char *p)
{
    std::uint32_t bits = 0;
    // Reads four bytes as a little-endian float: the loop starts at p[3], so that byte ends up
    // highest and p[0] lowest, whatever the machine's own byte order.
    for (int i = 3; i >= 0; --i)
        bits = (bits << 8) | std::uint8_t(p[i]);
    return std::bit_cast<float>(bits);
}

std::uint32_t u32At(const char *p)
{
    // Same little-endian order for the unsigned triangle count; each byte passes through uint8_t
    // first so a negative char does not spread sign bits.
    return std::uint32_t(std::uint8_t(p[0])) | std::uint32_t(std::uint8_t(p[1])) << 8
        | std::uint32_t(std::uint8_t(p[2])) << 16 | std::uint32_t(std::uint8_t(p[3])) << 24;
}

using Vec = std::array<float, 3>;
// One STL facet: the stored normal, then the three corners in the file's order, which the winding
// checks depend on.
struct Triangle
{
    Vec normal;
    std::array<Vec, 3> v;
};

// A binary STL reader of its own: header, count, 50 bytes per triangle.
bool readStl(const QByteArray &file, std::vector<Triangle> &triangles)
{
    // 84 bytes is the 80-byte header plus the 4-byte triangle count.
    if (file.size() < 84)
        return false;
    const std::uint32_t count = u32At(file.constData() + 80);
    // The size must equal 84 + 50 × count exactly (two triangles make 184 bytes). A file starting
    // with "solid" is taken as text STL and refused.
    if (qsizetype(84 + 50 * std::size_t(count)) != file.size() || file.startsWith("solid"))
        return false;
    for (std::uint32_t t = 0; t < count; ++t) {
        // Each 50-byte record holds 12 floats (the normal, then corners at offsets 12, 24 and 36)
        // and a 2-byte attribute field that is not read.
        const char *p = file.constData() + 84 + 50 * std::size_t(t);
        Triangle tri;
        for (int k = 0; k < 3; ++k)
            tri.normal[std::size_t(k)] = floatAt(p + 4 * k);
        for (int corner = 0; corner < 3; ++corner) {
            for (int k = 0; k < 3; ++k)
                tri.v[std::size_t(corner)][std::size_t(k)] = floatAt(p + 12 + 12 * corner + 4 * k);
        }
        triangles.push_back(tri);
    }
    return true;
}

} // namespace

// The 3D and table exports of kelvra-frame, read back by readers of the test's own and checked
// against the to-png / to-pgm picture of the same frame, which is how the viewer shows it
// from the front: picture pixel (x, y) is the point at column x, row 122 - y.
class TestFrameExports : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString &name) const { return m_dir->filePath(name); }

    // Writes the frame, runs the export and the picture; returns the picture.
    QImage exportFrame(Frame kind, const QStringList &command, const QString &picture = "png")
    {
        const std::string bytes = frameBytes(kind);
        // QVERIFY expands to a return with no value, which a function returning QImage cannot
        // hold, so the check runs inside a lambda; a failure is still recorded for the test.
        [&] {
            QVERIFY(writeFrameFile(path("frame.kvr").toStdString(),
                                   reinterpret_cast<const std::uint8_t *>(bytes.c_str()))
                        .saved());
        }();
        // The export runs in the temporary folder so its relative file names land there; its error
        // output is printed only when it fails.
        const FrameToolRun made = FrameToolRun::run(command, m_dir->path());
        if (made.exitCode != 0)
            qWarning("%s", made.err.constData());
        const FrameToolRun shown
            = FrameToolRun::run({"to-" + picture, "frame.kvr", "frame." + picture}, m_dir->path());
        // A failed run of either command gives a null image, which every test checks first.
        if (made.exitCode != 0 || shown.exitCode != 0)
            return QImage();
        // Converted to Grayscale8 so each pixel is one byte and a scan line can be indexed by
        // column.
        return QImage(path("frame." + picture)).convertToFormat(QImage::Format_Grayscale8);
    }

    static int pixel(const QImage &picture, int column, int row)
    {
        // Rows count up from the bottom: row 0 is the picture's last scan line, 122, and row 122
        // is its first.
        return picture.constScanLine(kHeight - 1 - row)[column];
    }

private slots:
    void init()
    {
        // A fresh folder for every test function and data row, so the output of one row can't
        // satisfy the next.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void plyHoldsTheRelief_data()
    {
        QTest::addColumn<Frame>("frame");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<float>("ratio");
        // The ratio is 4 when no option is given; the option is accepted both as "--height-ratio
        // 1" and as "--height-ratio=2.5".
        QTest::newRow("default ratio 4") << Frame::Pattern << QStringList {} << 4.0f;
        QTest::newRow("ratio 1, tallest")
            << Frame::Pattern << QStringList {"--height-ratio", "1"} << 1.0f;
        QTest::newRow("fractional ratio")
            << Frame::Pattern << QStringList {"--height-ratio=2.5"} << 2.5f;
        QTest::newRow("short frame, zeros after")
            << Frame::Short << QStringList {"--height-ratio", "50"} << 50.0f;
    }

    void plyHoldsTheRelief()
    {
        QFETCH(Frame, frame);
        QFETCH(QStringList, options);
        QFETCH(float, ratio);

        const QImage picture
            = exportFrame(frame, QStringList {"to-ply", "frame.kvr", "out.ply"} + options);
        QVERIFY(!picture.isNull());
        const QByteArray ply = readAll(path("out.ply"));
        // The header ends at the first "end_header\n", and raw vertex data follows it.
        const qsizetype headerEnd = ply.indexOf("end_header\n");
        QVERIFY(headerEnd > 0);
        QList<QByteArray> header = ply.left(headerEnd).split('\n');
        header.removeLast(); // after the last line end
        // Comments may come and go; the rest is the contract.
        header.removeIf([](const QByteArray &line) { return line.startsWith("comment "); });
        // Binary little-endian, 15744 vertices of three floats and three colour bytes, and no
        // other elements such as faces; the order of the lines is part of the check.
        QCOMPARE(header,
                 QList<QByteArray>({"ply", "format binary_little_endian 1.0",
                                    "element vertex 15744", "property float x", "property float y",
                                    "property float z", "property uchar red",
                                    "property uchar green", "property uchar blue"}));
        const char *data = ply.constData() + headerEnd + qsizetype(strlen("end_header\n"));
        // Each vertex takes 15 bytes (3 × 4 + 3), and the data must end exactly after the last
        // one.
        QCOMPARE(ply.size() - (data - ply.constData()), qsizetype(kPoints) * 15);

        std::set<std::pair<int, int>> places;
        for (int k = 0; k < kPoints; ++k) {
            const char *v = data + 15 * k;
            const float x = floatAt(v), y = floatAt(v + 4), z = floatAt(v + 8);
            const int red = std::uint8_t(v[12]), green = std::uint8_t(v[13]),
                      blue = std::uint8_t(v[14]);
            // Positions are whole numbers centred on the grid: x from -64 to 63 is column - 64,
            // and y from -62 to 60 is row - 62.
            QVERIFY(x == std::round(x) && x >= -64 && x <= 63);
            QVERIFY(y == std::round(y) && y >= -62 && y <= 60);
            places.insert({int(x), int(y)});
            // The colour is the picture's grey in all three channels, and z is that grey divided
            // by the ratio: grey 200 at the default ratio 4 gives z 50, and the Short frame's zero
            // points give z 0.
            const int shown = pixel(picture, int(x) + 64, int(y) + 62);
            if (red != shown || green != shown || blue != shown || z != float(shown) / ratio)
                QFAIL(qPrintable(QStringLiteral("vertex %1 at (%2, %3): colour %4 %5 %6, z %7; "
                                                "the picture shows %8")
                                     .arg(k)
                                     .arg(x)
                                     .arg(y)
                                     .arg(red)
                                     .arg(green)
                                     .arg(blue)
                                     .arg(z)
                                     .arg(shown)));
        }
        QCOMPARE(int(places.size()), kPoints); // every point once
    }

    void stlIsAClosedSolid_data()
    {
        QTest::addColumn<Frame>("frame");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<float>("ratio");
        QTest::addColumn<float>("scale");
        QTest::addColumn<float>("base");
        // The defaults are ratio 4, scale 0.5 and base 2; options may be written with a space or
        // with an equals sign.
        QTest::newRow("defaults") << Frame::Pattern << QStringList {} << 4.0f << 0.5f << 2.0f;
        QTest::newRow("all options")
            << Frame::Pattern << QStringList {"--height-ratio", "1", "--scale", "2", "--base=0.5"}
            << 1.0f << 2.0f << 0.5f;
        // A flat frame gives a top at one height, so the solid is a box whose volume can be
        // checked exactly.
        QTest::newRow("flat frame, thinnest base")
            << Frame::Flat << QStringList {"--height-ratio", "50", "--base", "0.1"} << 50.0f << 0.5f
            << 0.1f;
        QTest::newRow("short frame, mostly zeros")
            << Frame::Short << QStringList {"--scale", "0.01"} << 4.0f << 0.01f << 2.0f;
    }

    void stlIsAClosedSolid()
    {
        QFETCH(Frame, frame);
        QFETCH(QStringList, options);
        QFETCH(float, ratio);
        QFETCH(float, scale);
        QFETCH(float, base);

        const QImage picture
            = exportFrame(frame, QStringList {"to-stl", "frame.kvr", "out.stl"} + options);
        QVERIFY(!picture.isNull());
        std::vector<Triangle> triangles;
        QVERIFY(readStl(readAll(path("out.stl")), triangles));
        // Two per grid cell on top, two per edge segment in the walls, one in the base.
        QCOMPARE(triangles.size(), std::size_t(2 * 127 * 122 + 3 * (2 * 127 + 2 * 122)));

        // Each directed edge once, and its reverse once: every edge in exactly two triangles,
        // the two walking it in opposite directions (one consistent orientation).
        std::map<Vec, int> ids;
        // Vertices are matched by exact coordinates: emplace only inserts a position not yet seen,
        // giving it the next free id, so a corner shared by several triangles maps to one id.
        auto id = [&](const Vec &v) { return ids.emplace(v, int(ids.size())).first->second; };
        std::set<std::pair<int, int>> directed;
        double volume = 0;
        for (const Triangle &t : triangles) {
            const int a = id(t.v[0]), b = id(t.v[1]), c = id(t.v[2]);
            // Three distinct ids rule out a triangle collapsed onto a repeated corner.
            QVERIFY(a != b && b != c && c != a);
            for (const auto &edge : {std::pair {a, b}, std::pair {b, c}, std::pair {c, a}})
                QVERIFY2(directed.insert(edge).second, "an edge walked twice the same way");
            // Winding and normal agree: the normal points to where the corners run
            // counter-clockwise, so with positive volume it points outward.
            const auto &p = t.v[0], &q = t.v[1], &r = t.v[2];
            const double ux = q[0] - p[0], uy = q[1] - p[1], uz = q[2] - p[2];
            const double vx = r[0] - p[0], vy = r[1] - p[1], vz = r[2] - p[2];
            const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
            const double length = std::sqrt(cx * cx + cy * cy + cz * cz);
            QVERIFY(length > 0);
            // The cross product (q - p) × (r - p) follows the winding; its dot product with the
            // stored normal, divided by its length, is their cosine for a unit normal, so above
            // 0.999 means they point the same way.
            const double agree = (cx * t.normal[0] + cy * t.normal[1] + cz * t.normal[2]) / length;
            QVERIFY2(agree > 0.999, "a normal against the winding");
            // p · (q × r) / 6 is the signed volume of the tetrahedron from the origin to the
            // triangle; summed over a closed surface it gives the enclosed volume, positive when
            // the faces wind outward.
            volume += (double(p[0]) * (double(q[1]) * r[2] - double(q[2]) * r[1])
                       - double(p[1]) * (double(q[0]) * r[2] - double(q[2]) * r[0])
                       + double(p[2]) * (double(q[0]) * r[1] - double(q[1]) * r[0]))
                / 6;
        }
        for (const auto &[from, to] : directed)
            QVERIFY2(directed.count({to, from}) == 1, "an edge of one triangle only");

        // The top surface is the picture: vertex (x, y) above the base is the point at column
        // x / scale + 64, row y / scale + 62, at the height its brightness gives.
        double expectedVolume = 0;
        int topVertices = 0;
        for (const auto &[v, unused] : ids) {
            // Positions are divided by scale and rounded back to grid indices; with the default
            // 0.5, x = -32 is column 0 and y = 30 is row 122.
            const int column = int(std::lround(v[0] / scale)) + 64;
            const int row = int(std::lround(v[1] / scale)) + 62;
            // Base vertices are checked too, so the base covers no more than the grid's footprint.
            QVERIFY(column >= 0 && column < kWidth && row >= 0 && row < kHeight);
            if (v[2] == 0.0f)
                continue; // the base
            ++topVertices;
            // The defaults turn grey 200 into 2 + 200 / 4 × 0.5 = 27; the tolerance is relative
            // above 1 and absolute below.
            const float want = base + float(pixel(picture, column, row)) / ratio * scale;
            QVERIFY2(std::abs(v[2] - want) <= 1e-4f * std::max(1.0f, want),
                     qPrintable(QStringLiteral("column %1 row %2: z %3, want %4")
                                    .arg(column)
                                    .arg(row)
                                    .arg(v[2])
                                    .arg(want)));
            if (frame == Frame::Flat)
                expectedVolume = double(127 * scale) * (122 * scale) * want;
        }
        // Every base in the data rows is above zero, so all 15744 grid points sit above z = 0 and
        // are counted as top vertices.
        QCOMPARE(topVertices, kPoints);
        // A positive volume shows the faces wind outward, and together with the normal check this
        // means the normals point out.
        QVERIFY(volume > 0);
        if (frame == Frame::Flat)
            QVERIFY(std::abs(volume - expectedVolume) < 1e-4 * expectedVolume);
    }

    void csvIsThePicturesPixels_data()
    {
        QTest::addColumn<Frame>("frame");
        QTest::addColumn<QString>("picture");
        // Both picture formats are compared, and the LineFeeds frame shows that 0x0A bytes come
        // out as values within their line, since the line count must still be 123.
        QTest::newRow("camera frame against pgm") << Frame::Pattern << "pgm";
        QTest::newRow("line feeds in the frame") << Frame::LineFeeds << "pgm";
        QTest::newRow("short frame against png") << Frame::Short << "png";
    }

    void csvIsThePicturesPixels()
    {
        QFETCH(Frame, frame);
        QFETCH(QString, picture);

        const QImage image = exportFrame(frame, {"to-csv", "frame.kvr", "out.csv"}, picture);
        QVERIFY(!image.isNull());
        const QByteArray csv = readAll(path("out.csv"));
        // Lines end with LF only, the last one included, so chopping one byte and splitting gives
        // exactly the rows.
        QVERIFY(csv.endsWith('\n') && !csv.contains('\r'));
        const QList<QByteArray> lines = csv.chopped(1).split('\n');
        QCOMPARE(lines.size(), kHeight);
        // Plain decimals only: 0, or up to three digits with no leading zero and no sign.
        const QRegularExpression decimal(QStringLiteral("^(0|[1-9][0-9]{0,2})$"));
        for (int y = 0; y < kHeight; ++y) {
            const QList<QByteArray> values = lines[y].split(',');
            QCOMPARE(values.size(), kWidth);
            for (int x = 0; x < kWidth; ++x) {
                QVERIFY2(decimal.match(QString::fromLatin1(values[x])).hasMatch(),
                         values[x].constData());
                // CSV line y is compared with picture scan line y directly, with no flip, unlike
                // the PLY check that goes through pixel.
                if (values[x].toInt() != image.constScanLine(y)[x])
                    QFAIL(qPrintable(QStringLiteral("line %1 value %2: %3, the picture %4")
                                         .arg(y)
                                         .arg(x)
                                         .arg(values[x].constData())
                                         .arg(image.constScanLine(y)[x])));
            }
        }
    }
};

// Runs without a GUI application object; the test only loads pictures into QImage.
QTEST_GUILESS_MAIN(TestFrameExports)
#include "tst_frameexports.moc"
