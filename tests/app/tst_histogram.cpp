// The histogram and statistics box over the view (key I, L for its scale): its figures after a
// live frame from a real pseudo-terminal, a movie step and a load, how often it works them
// out, and where it sits on a short view and at 200 % (tst_histogram_200).
#include "app/TfrmMain.h"
#include "app/ViewState.h"
#include "frames/FrameFile.h"
#include "frames/FrameStats.h"
#include "tests/support/FakePrompts.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/WindowUnderTest.h"
#include "view/HistogramOverlay.h"
#include "view/OpenGLAPPanel.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>
#include <string>

namespace {

// count1 pixels of value1, then count2 of value2, ...
std::string frameOf(std::initializer_list<std::pair<int, int>> runs)
{
    std::string frame;
    for (const auto &[count, value] : runs)
        frame.append(std::size_t(count), char(value));
    return frame;
}

FrameStats statsOf(const std::string &frame)
{
    return FrameStats(
        std::span(reinterpret_cast<const std::uint8_t *>(frame.data()), frame.size()));
}

} // namespace

class TestHistogram : public QObject, protected WindowUnderTest
{
    Q_OBJECT

    QTemporaryDir config;
    std::unique_ptr<QTemporaryDir> work;
    QString previousDir;
    std::unique_ptr<PtyPeer> camera;

    HistogramOverlay *box() const { return control<HistogramOverlay>("histogramOverlay"); }
    QString path(const QString &name) const { return work->filePath(name); }
    void key(ViewKeys::Command command) { window->OpenGLAPPanel1KeyDown(command); }
    void click(const char *button)
    {
        QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton);
    }
    void writeFrame(const QString &name, const std::string &frame)
    {
        QFile::remove(path(name));
        QVERIFY(writeFrameFile(path(name).toStdString(),
                               reinterpret_cast<const std::uint8_t *>(frame.c_str()))
                    .saved());
    }
    // The box has painted the figures of frame.
    void shows(const std::string &frame)
    {
        const FrameStats want = statsOf(frame);
        QTRY_VERIFY2(box()->shownStats() == want,
                     qPrintable(box()->shownLines().join(' ') + " wanted "
                                + QString::number(want.pixels()) + " pixels"));
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        previousDir = QDir::currentPath();
    }
    void cleanupTestCase() { QDir::setCurrent(previousDir); }
    void init()
    {
        work = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir::setCurrent(work->path()));
        camera = std::make_unique<PtyPeer>();
        QVERIFY(camera->isValid());
        QVERIFY(camera->linkAs(config.filePath("kelvra23/ports"), "COM1"));
        QVERIFY(openWindow());
    }
    void cleanup()
    {
        window.reset();
        camera.reset();
        QDir::setCurrent(previousDir);
        work.reset();
    }

    void figuresFollowLiveMovieAndLoad()
    {
        QVERIFY(!box()->isVisible());
        key(ViewKeys::Command::Histogram);
        QVERIFY(box()->isVisible());
        // No frame yet: no pixels, no figures.
        QTRY_VERIFY(box()->paintings() > 0);
        QCOMPARE(
            box()->shownLines(),
            QStringList({"Histogram, linear scale (L)", "pixels", "0", "mean", "\u2013", "min",
                         "\u2013", "std dev", "\u2013", "max", "\u2013", "at 254 (top)", "0"}));

        // A live frame through the camera line. 15000 at 50, 700 at 100, 44 at the top: mean
        // (750000 + 70000 + 11176) / 15744 = 52.79; 44 / 15744 = 0.28 %.
        click("btnStart");
        QTRY_COMPARE(camera->received(), QByteArray("a"));
        const std::string live = frameOf({{15000, 50}, {700, 100}, {44, 254}});
        QVERIFY(camera->send(QByteArray::fromStdString(live) + char(0xFF)));
        shows(live);
        const double mean = 831176.0 / 15744;
        const double variance = (15000 * std::pow(50 - mean, 2) + 700 * std::pow(100 - mean, 2)
                                 + 44 * std::pow(254 - mean, 2))
            / 15744;
        QCOMPARE(box()->shownLines().mid(1),
                 QStringList({"pixels", "15744", "mean", "52.79", "min", "50", "std dev",
                              QString::number(std::sqrt(variance), 'f', 2), "max", "254",
                              "at 254 (top)", "44 \u00b7 0.28 %"}));
        click("btnStart");

        // A movie step, and the next one with the '.' key.
        const std::string first = frameOf({{5000, 30}, {1, 31}});
        const std::string second = frameOf({{200, 200}, {20, 254}, {3, 9}});
        writeFrame("live_0.kvr", first);
        writeFrame("live_1.kvr", second);
        prompts.answers << path("live_1.kvr");
        click("btnMov");
        key(ViewKeys::Command::PlayPause);
        key(ViewKeys::Command::FirstFrame);
        shows(first);
        key(ViewKeys::Command::NextFrame);
        shows(second);
        click("btnMov"); // stops the movie

        // A load; a cancelled one clears the view and the figures with it.
        const std::string loaded = frameOf({{123, 77}, {4, 78}});
        writeFrame("frozen_0.kvr", loaded);
        prompts.answers << path("frozen_0.kvr");
        click("btnLoad");
        shows(loaded);
        click("btnLoad"); // no answer: cancelled
        shows(std::string());
        QVERIFY2(prompts.errors.isEmpty(), qPrintable(prompts.errors.join('\n')));

        key(ViewKeys::Command::Histogram);
        QVERIFY(!box()->isVisible());
    }

    void scaleSaysWhich()
    {
        window->VaCapture1Message(frameOf({{100, 3}, {10000, 4}}));
        key(ViewKeys::Command::Histogram);
        QTRY_COMPARE(box()->shownLines().first(), QString("Histogram, linear scale (L)"));
        key(ViewKeys::Command::LogScale);
        QVERIFY(box()->logScale());
        QTRY_COMPARE(box()->shownLines().first(), QString("Histogram, logarithmic scale (L)"));
        // The scale is kept while the box is hidden.
        key(ViewKeys::Command::Histogram);
        key(ViewKeys::Command::Histogram);
        QVERIFY(box()->logScale());
        key(ViewKeys::Command::LogScale);
        QTRY_COMPARE(box()->shownLines().first(), QString("Histogram, linear scale (L)"));
    }

    // Frames that come faster than the screen refreshes are counted once per painting of the
    // box, not once per frame: a burst of 300 frames between two turns of the event loop
    // costs a painting or two, and the box shows the last frame.
    void figuresWorkedOutPerPaintingNotPerFrame()
    {
        int worked = 0;
        box()->setSource([&] {
            ++worked;
            const std::span<const std::uint8_t> frame = window->imagePresent
                ? std::span(reinterpret_cast<const std::uint8_t *>(window->frameText.data()),
                            window->frameText.size())
                : std::span<const std::uint8_t>();
            return FrameStats(frame);
        });
        key(ViewKeys::Command::Histogram);
        window->VaCapture1Message(frameOf({{15744, 1}}));
        shows(frameOf({{15744, 1}}));
        const int before = worked;
        std::string frame;
        for (int i = 0; i < 300; ++i) {
            frame = frameOf({{15744 - i, 2 + i % 250}, {i, 254}});
            window->VaCapture1Message(frame);
        }
        shows(frame);
        QVERIFY2(worked - before <= 3, qPrintable(QString::number(worked - before)));
    }

    // On a laptop's 1366 x 768 screen the view is shorter; the box stays inside it, clear of
    // its centre, of the help card and of the value line. The same at 200 %.
    void fitsAShortView()
    {
        window->fitToScreen(QRect(0, 0, 1366, 768));
        QTRY_VERIFY(window->view()->height() < 577);
        window->VaCapture1Message(frameOf({{15744, 90}}));
        key(ViewKeys::Command::FlatImage);
        key(ViewKeys::Command::Help);
        key(ViewKeys::Command::Histogram);
        QMouseEvent move(QEvent::MouseMove, QPointF(200, 200),
                         window->view()->mapToGlobal(QPointF(200, 200)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(window->view(), &move);
        const auto *help = control<QWidget>("helpOverlay");
        const auto *line = control<QWidget>("valueOverlay");
        QTRY_VERIFY(line->isVisible());
        const QRect view = window->view()->rect();
        const QRect boxArea = box()->geometry();
        qInfo() << "view" << view.size() << "box" << boxArea << "help" << help->geometry() << "line"
                << line->geometry();
        QVERIFY(view.contains(boxArea));
        QVERIFY(!boxArea.contains(view.center()));
        QVERIFY(!boxArea.intersects(help->geometry()));
        QVERIFY(!boxArea.intersects(line->geometry()));
        QVERIFY(boxArea.width() >= box()->sizeHint().width());
        QCOMPARE(boxArea.height(), box()->sizeHint().height());
        // Placed again and again, it keeps its size.
        for (int i = 0; i < 10; ++i) {
            key(ViewKeys::Command::Histogram);
            key(ViewKeys::Command::Histogram);
        }
        QCOMPARE(box()->geometry(), boxArea);
    }
};

QTEST_MAIN(TestHistogram)
#include "tst_histogram.moc"
