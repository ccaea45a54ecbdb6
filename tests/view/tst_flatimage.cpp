// The flat image (key V) read back pixel for pixel, and the line that names the pixel under
// the pointer. Runs again at 200 % (tst_flatimage_200): everything is worked out in device
// pixels from the view's own size.
#include "app/TfrmMain.h"
#include "app/ViewState.h"
#include "relief/FlatImage.h"
#include "relief/PointCloud.h"
#include "tests/support/FakePrompts.h"
#include "tests/support/WindowUnderTest.h"
#include "view/OpenGLAPPanel.h"
#include "view/ViewOverlay.h"

#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <map>
#include <string>

namespace {

constexpr QRgb kBlack = qRgb(0, 0, 0);
constexpr QRgb kRed = qRgb(255, 0, 0);

// A frame of the given length whose every byte differs from its neighbours in both
// directions, values 1..255 (a live frame holds no 0x00).
std::string pattern(std::size_t length, int seed = 0)
{
    std::string frame(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        frame[i] = char(1 + (i * 7 + (i / 128) * 13 + std::size_t(seed) * 31) % 255);
    return frame;
}

QRgb colourOf(std::uint8_t v, int divisor, bool colourMap)
{
    const ColourMap::Rgb c = PointCloud::colourOf(v, divisor, colourMap);
    return qRgb(c.r, c.g, c.b);
}

} // namespace

class TestFlatImage : public QObject, protected WindowUnderTest
{
    Q_OBJECT

    OpenGLAPPanel *view() const { return window->view(); }
    ViewOverlay *valueLine() const { return control<ViewOverlay>("valueOverlay"); }
    qreal ratio() const { return view()->devicePixelRatioF(); }

    QImage picture() const
    {
        return view()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    }
    void flat(bool on)
    {
        if (state.flatImage != on)
            window->OpenGLAPPanel1KeyDown(ViewKeys::Command::FlatImage);
        QCOMPARE(state.flatImage, on);
    }
    void moveTo(QPoint at)
    {
        QMouseEvent move(QEvent::MouseMove, at, view()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view(), &move);
    }
    // The flat image the display buffer should give: every device pixel of the view.
    QImage expectedPicture(std::size_t length, int divisor, bool colourMap) const
    {
        const QImage drawn = picture();
        const FlatImage::Layout layout = FlatImage::layout(drawn.width(), drawn.height());
        QImage expected(drawn.size(), QImage::Format_RGB32);
        expected.fill(kBlack);
        const std::uint8_t *buffer = window->displayBuffer->data();
        for (int py = 0; py < expected.height(); ++py) {
            for (int px = 0; px < expected.width(); ++px) {
                // The square whose area holds the device pixel's centre.
                const auto pixel = FlatImage::pixelAt(layout, px + 0.5, py + 0.5);
                if (!pixel)
                    continue;
                const std::size_t index = FlatImage::displayIndex(pixel->x, pixel->y);
                if (index < length)
                    expected.setPixel(px, py, colourOf(buffer[index], divisor, colourMap));
            }
        }
        return expected;
    }

private slots:
    void init() { QVERIFY(openWindow()); }
    void cleanup() { window.reset(); }

    void pixelsReadBack_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("divisor");
        QTest::addColumn<bool>("colourMap");
        QTest::newRow("grey, divisor 1: 128 and more black") << 15744 << 1 << false;
        QTest::newRow("grey, divisor 2") << 15744 << 2 << false;
        QTest::newRow("colour map, divisor 1") << 15744 << 1 << true;
        QTest::newRow("colour map, divisor 3") << 15744 << 3 << true;
        QTest::newRow("short frame: the rest black") << 1000 << 2 << false;
        QTest::newRow("short frame, colour map") << 5000 << 1 << true;
        QTest::newRow("longest frame: every pixel a value") << 16384 << 2 << true;
    }
    void pixelsReadBack()
    {
        QFETCH(int, length);
        QFETCH(int, divisor);
        QFETCH(bool, colourMap);
        state.brightDivisor = divisor;
        state.colourMap = colourMap;
        window->VaCapture1Message(pattern(std::size_t(length)));
        flat(true);
        const QImage drawn = picture();
        // Square pixels at a whole scale, centred on black, no smoothing, and each pixel the
        // colour the relief gives its value.
        const FlatImage::Layout layout = FlatImage::layout(drawn.width(), drawn.height());
        QCOMPARE(layout.scale, std::floor(std::min(drawn.width() / 128.0, drawn.height() / 123.0)));
        QVERIFY(drawn == expectedPicture(std::size_t(length), divisor, colourMap));
    }

    void sameColourAsTheRelief_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("divisor");
        QTest::addColumn<bool>("colourMap");
        QTest::newRow("grey 100") << 100 << 1 << false;
        QTest::newRow("grey 200 at divisor 1: black") << 200 << 1 << false;
        QTest::newRow("grey 200 at divisor 2") << 200 << 2 << false;
        QTest::newRow("grey 127: white") << 127 << 1 << false;
        QTest::newRow("map 77 at divisor 3") << 77 << 3 << true;
        QTest::newRow("map 255") << 255 << 1 << true;
    }
    void sameColourAsTheRelief()
    {
        QFETCH(int, value);
        QFETCH(int, divisor);
        QFETCH(bool, colourMap);
        state.brightDivisor = divisor;
        state.colourMap = colourMap;
        state.pointSize = 4;
        window->VaCapture1Message(std::string(16384, char(value)));
        // The relief's points, all of one colour: the most frequent colour but the axes'.
        std::map<QRgb, int> counts;
        const QImage relief = picture();
        for (int y = 0; y < relief.height(); ++y)
            for (int x = 0; x < relief.width(); ++x)
                ++counts[relief.pixel(x, y)];
        counts.erase(kRed);
        counts.erase(kBlack | 0xFF000000);
        QRgb reliefColour = kBlack;
        int most = 0;
        for (const auto &[colour, n] : counts)
            if (n > most)
                reliefColour = colour, most = n;
        QVERIFY(most == 0 || most > 10000);

        flat(true);
        const QImage image = picture();
        QCOMPARE(image.pixel(image.rect().center()) & 0xFFFFFF, reliefColour & 0xFFFFFF);
    }

    // Turn, zoom, height ratio and point size do not apply; the pointer turns nothing and
    // the clicks and the wheel zoom nothing; R still resets.
    void onlyTheFrameAndItsColoursCount()
    {
        window->VaCapture1Message(pattern(15744));
        flat(true);
        const QImage start = picture();
        state.rotX = 30;
        state.rotY = -70;
        state.zoom = 40;
        state.heightRatio = 1;
        state.pointSize = 9;
        QCOMPARE(picture(), start);
        moveTo(QPoint(10, 10));
        QTest::mouseClick(view(), Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(state.rotX, 30.0f);
        QCOMPARE(state.zoom, 40.0f);
        window->OpenGLAPPanel1KeyDown(ViewKeys::Command::Reset);
        QCOMPARE(state.rotX, 0.0f);
        QCOMPARE(state.zoom, -20.0f);
        // The colour map and the divisor do apply.
        state.brightDivisor = 2;
        QVERIFY(picture() != start);

        flat(false); // the relief again, and the pointer turns it
        moveTo(QPoint(300, 200));
        QCOMPARE(state.rotY, 44.0f);
        QVERIFY(picture() != start);
    }

    // The line names the pixel under the pointer and its value, the same the picture shows
    // there; off the picture, nothing.
    void valueLineFollowsThePointer_data()
    {
        QTest::addColumn<int>("across"); // 0 before the left edge, 1 the first pixel, 2 the
        QTest::addColumn<int>("down"); // middle, 3 the last, 4 past the edge; same down
        QTest::addColumn<int>("x"); // the pixel named, -1: no line
        QTest::addColumn<int>("y");
        QTest::newRow("top-left pixel") << 1 << 1 << 0 << 0;
        QTest::newRow("top-right pixel") << 3 << 1 << 127 << 0;
        QTest::newRow("bottom-right pixel") << 3 << 3 << 127 << 122;
        QTest::newRow("bottom-left pixel: the zero after the frame") << 1 << 3 << 0 << 122;
        QTest::newRow("the middle") << 2 << 2 << -2 << -2; // named, wherever the scale puts it
        QTest::newRow("left of the picture") << 0 << 2 << -1 << -1;
        QTest::newRow("above it") << 2 << 0 << -1 << -1;
        QTest::newRow("right of it") << 4 << 2 << -1 << -1;
        QTest::newRow("below it") << 2 << 4 << -1 << -1;
        QTest::newRow("the view's corner") << 0 << 0 << -1 << -1;
    }
    void valueLineFollowsThePointer()
    {
        QFETCH(int, across);
        QFETCH(int, down);
        QFETCH(int, x);
        QFETCH(int, y);
        window->VaCapture1Message(pattern(15744));
        flat(true);
        const QImage drawn = picture();
        const FlatImage::Layout layout = FlatImage::layout(drawn.width(), drawn.height());
        // Logical points whose device pixel is the first or last inside an edge, or the
        // nearest outside it.
        const auto probe = [&](int where, double start, double length, int middle) {
            const double end = start + length;
            switch (where) {
            case 0:
                return int(std::ceil(start / ratio())) - 1;
            case 1:
                return int(std::ceil(start / ratio()));
            case 2:
                return middle;
            case 3:
                return int(std::ceil(end / ratio())) - 1;
            default:
                return int(std::ceil(end / ratio()));
            }
        };
        const QPoint at(probe(across, layout.left, layout.width(), view()->width() / 2),
                        probe(down, layout.top, layout.height(), view()->height() / 2));
        moveTo(at);
        if (x == -1) {
            QVERIFY(!valueLine()->isVisible());
            return;
        }
        QTRY_VERIFY(valueLine()->isVisible());
        const QString line = valueLine()->text();
        const QStringList parts = line.split(QStringLiteral("  "));
        QCOMPARE(parts.size(), 3);
        const int shownX = parts[0].mid(2).toInt();
        const int shownY = parts[1].mid(2).toInt();
        if (x >= 0) {
            QCOMPARE(shownX, x);
            QCOMPARE(shownY, y);
        } else if (ratio() == 1.0) {
            QCOMPARE(line.left(11), QString("x 64  y 61 "));
        }
        // What the line says is what the picture shows under the pointer.
        const std::size_t index = FlatImage::displayIndex(shownX, shownY);
        const QRgb under = drawn.pixel(QPoint(qRound(at.x() * ratio()), qRound(at.y() * ratio())));
        if (index >= 15744) {
            QCOMPARE(parts[2], QString("beyond the frame"));
            QCOMPARE(under & 0xFFFFFF, kBlack & 0xFFFFFF);
            return;
        }
        const std::uint8_t value = window->displayBuffer->at(index);
        QCOMPARE(parts[2], QString("value %1").arg(value));
        QCOMPARE(under & 0xFFFFFF, colourOf(value, 1, false) & 0xFFFFFF);

        // A new frame shows in the line at once, the pointer resting.
        window->VaCapture1Message(pattern(15744, 5));
        const std::uint8_t next = window->displayBuffer->at(index);
        QVERIFY(next != value);
        QTRY_COMPARE(valueLine()->text().section(QStringLiteral("  "), 2),
                     QString("value %1").arg(next));
        // Leaving the view, or the relief again, takes the line away.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(view(), &leave);
        QVERIFY(!valueLine()->isVisible());
        moveTo(at);
        QVERIFY(valueLine()->isVisible());
        flat(false);
        QVERIFY(!valueLine()->isVisible());
    }

    // Ctrl+S saves the flat image as it is drawn, without the line over it.
    void savedPictureIsTheFlatImage()
    {
        QTemporaryDir work;
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work.path()));
        window->VaCapture1Message(pattern(15744));
        flat(true);
        moveTo(view()->rect().center());
        QVERIFY(valueLine()->isVisible());
        window->actSaveViewExecute();
        QDir::setCurrent(previous);
        QVERIFY2(prompts.errors.isEmpty(), qPrintable(prompts.errors.join('\n')));
        const QImage saved(work.filePath("view_0.png"));
        QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), picture());
    }
};

QTEST_MAIN(TestFlatImage)
#include "tst_flatimage.moc"
