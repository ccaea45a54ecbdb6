#include "app/TfrmMain.h"
#include "app/ViewState.h"
#include "tests/support/FakePrompts.h"
#include "tests/support/WindowUnderTest.h"
#include "view/OpenGLAPPanel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Pixels of the view's picture in the colour rgb.
int countColour(const QImage &picture, QRgb rgb)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += (image.pixel(x, y) & 0xFFFFFF) == rgb;
    return count;
}

} // namespace

// Frozen saves, Load Image and movie playback, driven through the window's buttons with the
// file dialog answered by FakePrompts. Each test runs in a fresh working directory.
class TestFrameFilesWindow : public QObject, protected WindowUnderTest
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    QString previousDir;

    QPushButton *button(const char *name) const { return window->findChild<QPushButton *>(name); }
    void click(const char *name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    QString path(const QString &name) const { return dir->filePath(name); }
    // The bytes of a path's name, as the command line gives it.
    std::string fileName(const QString &name) const
    {
        return QFile::encodeName(path(name)).toStdString();
    }

    void writeSeries(int last, const QString &prefix = QStringLiteral("live_"))
    {
        for (int k = 0; k <= last; ++k)
            writeFile(path(prefix + QString::number(k) + ".kvr"), QByteArray(100, char(10 + k)));
    }

    // The movie's line over the view; empty while it is hidden.
    QString moviePosition() const
    {
        const auto *line = control<QLabel>("moviePositionOverlay");
        return line->isVisible() ? line->text() : QString();
    }
    // A key on the view, which has the focus as after a click on it.
    void viewKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        window->view()->setFocus();
        QTest::keyClick(window->view(), key, modifiers);
    }
    // Plays writeSeries(last) and pauses it on its first frame.
    void playPausedAtFirst(int last)
    {
        writeSeries(last);
        prompts.answers << path(QStringLiteral("live_%1.kvr").arg(last));
        click("btnMov");
        QVERIFY(state.moviePlaying);
        viewKey(Qt::Key_P);
        viewKey(Qt::Key_Home);
    }
    // The view shows frame k of writeSeries: its grey, (2v + 1) / 255 of its value v, and
    // the title, panel 3 and the buffer agree.
    void checkShown(int k)
    {
        QCOMPARE(window->windowTitle(),
                 "Kelvra 23   " + path(QStringLiteral("live_%1.kvr").arg(k)) + " opened");
        QCOMPARE(window->statusText(3), QStringLiteral("Frame: %1").arg(k));
        QCOMPARE((*window->displayBuffer)[0], std::uint8_t(10 + k));
        const QImage image
            = window->view()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        const int grey = 2 * (10 + k) + 1;
        int lit = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                lit += (image.pixel(x, y) & 0xFFFFFF) == QRgb(grey * 0x010101);
        QVERIFY2(lit >= 90, qPrintable(QString::number(lit)));
    }

private slots:
    void initTestCase() { previousDir = QDir::currentPath(); }
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir::setCurrent(dir->path()));
        QVERIFY(openWindow());
    }
    void cleanup()
    {
        window.reset();
        QDir::setCurrent(previousDir);
        dir.reset();
    }

    void frozenSavesNumberFilesAndNotify()
    {
        // Before any frame: an empty file, no notice, and the counter still advances.
        click("btnCapt");
        QCOMPARE(QFileInfo(path("frozen_0.kvr")).size(), 0);
        QVERIFY(prompts.notices.isEmpty());

        window->VaCapture1Message(std::string("ab\ncd"));
        click("btnCapt");
        click("btnCapt");
        QCOMPARE(readAll(path("frozen_1.kvr")), QByteArray("ab\r\ncd"));
        QCOMPARE(readAll(path("frozen_2.kvr")), QByteArray("ab\r\ncd"));
        QCOMPARE(prompts.notices,
                 QStringList({"Image saved successfully!", "Image saved successfully!"}));
        QCOMPARE(state.frozenFrameCount, 3);
        QCOMPARE(state.frozenFileName, std::string("./frozen_2.kvr"));
        QVERIFY(prompts.errors.isEmpty());
    }

    void frozenSaveFailureIsReported()
    {
        click("btnCapt"); // no frame yet: an empty frozen_0.kvr, no notice
        // A link planted under the next name: never written through, never replaced.
        QVERIFY(QFile::link("/dev/full", path("frozen_1.kvr")));
        window->VaCapture1Message(std::string(50, 'x'));
        click("btnCapt");
        QVERIFY(prompts.notices.isEmpty());
        QCOMPARE(prompts.errors.size(), 1);
        QVERIFY2(prompts.errors[0].contains("frozen_1.kvr")
                     && prompts.errors[0].contains("already taken"),
                 qPrintable(prompts.errors[0]));
        QCOMPARE(QFileInfo(path("frozen_1.kvr")).symLinkTarget(), QString("/dev/full"));
        QCOMPARE(state.frozenFrameCount, 2);
    }

    void loadShowsTheFrameAndCancelClearsIt()
    {
        // A 15744-byte frame fills every point; the first point shows the zero after it.
        QByteArray frame(15744, char(100));
        frame[0] = char(7);
        writeFile(path("frame.kvr"), frame);
        prompts.answers << path("frame.kvr");
        click("btnLoad");
        QCOMPARE(prompts.dialogs.size(), 1);
        QCOMPARE(prompts.dialogs[0].title, QString("Select Image File"));
        QCOMPARE(prompts.dialogs[0].folder, dir->path());
        QCOMPARE(prompts.dialogs[0].filters,
                 QStringList({"Text Files (*.txt)", "Kelvra Data Files (*.kvr)", "All Files (*)"}));
        QCOMPARE(prompts.dialogs[0].selectedFilter, 1);
        QCOMPARE(window->windowTitle(), "Kelvra 23   " + path("frame.kvr") + " opened");
        QVERIFY(window->imagePresent);
        QCOMPARE(state.loadedFileName, path("frame.kvr").toStdString());
        QCOMPARE((*window->displayBuffer)[0], std::uint8_t(7));
        QCOMPARE((*window->displayBuffer)[15743], std::uint8_t(100));
        QCOMPARE((*window->displayBuffer)[15744], std::uint8_t(0));

        const QImage image
            = window->view()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        int lit = 0, zero = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                lit += (image.pixel(x, y) & 0xFFFFFF) == 0xC9C9C9; // grey 100: (2*100+1)/255
                zero += (image.pixel(x, y) & 0xFFFFFF) == 0x010101; // grey 0
            }
        QVERIFY2(lit > 15600, qPrintable(QString::number(lit)));
        QCOMPARE(zero, 1);

        // A frozen save writes the loaded frame.
        click("btnCapt");
        QCOMPARE(readAll(path("frozen_0.kvr")), frame);

        click("btnLoad"); // cancelled
        QCOMPARE(window->windowTitle(), QString("Kelvra 23"));
        QVERIFY(!window->imagePresent);
        QVERIFY(prompts.errors.isEmpty());
    }

    // A live frame that arrives while the load's dialog is open gives way to the loaded
    // frame: the view, the caption and a frozen save all show the file.
    void loadWhileTheCameraRunsSavesTheLoadedFrame()
    {
        window->VaCapture1Message(std::string("before"));
        writeFile(path("frame.kvr"), QByteArray("loaded"));
        prompts.answers << path("frame.kvr");
        prompts.duringDialog = [&] { window->VaCapture1Message(std::string("during")); };
        click("btnLoad");
        prompts.duringDialog = nullptr;
        QCOMPARE(window->windowTitle(), "Kelvra 23   " + path("frame.kvr") + " opened");
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(window->displayBuffer->data())),
                 QByteArray("loaded"));
        click("btnCapt");
        QCOMPARE(readAll(path("frozen_0.kvr")), QByteArray("loaded"));
        QCOMPARE(prompts.notices, QStringList({"Image saved successfully!"}));
        QVERIFY(prompts.errors.isEmpty());
    }

    void loadFailureShowsTheReason()
    {
        window->VaCapture1Message(std::string(50, 'x'));
        prompts.answers << path("missing.kvr");
        click("btnLoad");
        QCOMPARE(prompts.errors.size(), 1);
        QVERIFY(prompts.errors[0].contains("missing.kvr"));
        QVERIFY(prompts.errors[0].contains("No such file or directory"));
        QVERIFY(!window->imagePresent);
        QCOMPARE(window->windowTitle(), QString("Kelvra 23"));
    }

    // A file named on the command line opens as Load Image opens a chosen one, without asking.
    void commandLineFileOpensAsLoadImage()
    {
        const QByteArray frame(15744, char(100));
        writeFile(path("live_12.kvr"), frame);
        window->openFile(fileName("live_12.kvr"));
        QVERIFY(prompts.dialogs.isEmpty());
        QVERIFY(prompts.errors.isEmpty());
        QCOMPARE(window->windowTitle(), "Kelvra 23   " + path("live_12.kvr") + " opened");
        QVERIFY(window->imagePresent);
        const int lit = countColour(window->view()->grabFramebuffer(), 0xC9C9C9); // grey 100
        QVERIFY2(lit > 15600, qPrintable(QString::number(lit)));
        click("btnCapt");
        QCOMPARE(readAll(path("frozen_0.kvr")), frame);
    }

    // One that cannot be read gives Load Image's error for it; the window carries on.
    void commandLineFileFailureIsLoadImagesError_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << "missing.kvr";
        QTest::newRow("a folder") << "folder.kvr";
    }
    void commandLineFileFailureIsLoadImagesError()
    {
        QFETCH(QString, name);
        QVERIFY(QDir().mkdir(path("folder.kvr")));
        prompts.answers << path(name);
        click("btnLoad");
        QCOMPARE(prompts.errors.size(), 1);
        window->VaCapture1Message(std::string(50, 'x'));
        window->openFile(fileName(name));
        QCOMPARE(prompts.errors.size(), 2);
        QCOMPARE(prompts.errors[1], prompts.errors[0]);
        QVERIFY(prompts.errors[1].contains(name));
        QVERIFY(!window->imagePresent);
        QCOMPARE(window->windowTitle(), QString("Kelvra 23"));
        QVERIFY(window->isVisible());
    }

    // --movie plays the series the file ends, as Load Movie does after the dialog.
    void commandLineMoviePlaysAsLoadMovie()
    {
        writeSeries(2);
        window->playMovie(fileName("live_2.kvr"));
        QVERIFY(prompts.dialogs.isEmpty());
        QVERIFY(state.moviePlaying);
        QCOMPARE(button("btnMov")->text(), QString("Stop &Movie"));
        QCOMPARE(window->windowTitle(), "Kelvra 23   " + path("live_0.kvr") + " opened");
        QTRY_COMPARE_WITH_TIMEOUT(window->statusText(3), QString("Frame: 2"), 10000);
        click("btnMov"); // stops
        QVERIFY(!state.moviePlaying);
        QCOMPARE(button("btnMov")->text(), QString("Load &Movie"));

        writeFile(path("frame.kvr"), QByteArray("x"));
        window->playMovie(fileName("frame.kvr"));
        QCOMPARE(prompts.notices, QStringList({"Only live_xx.kvr format is allowed"}));
        QVERIFY(!state.moviePlaying);
        QCOMPARE(button("btnMov")->text(), QString("Load &Movie"));
        QVERIFY(prompts.errors.isEmpty());
    }

    void movieCyclesThroughTheSeries()
    {
        writeSeries(2);
        QStringList steps;
        connect(window.get(), &QWidget::windowTitleChanged, this,
                [&](const QString &title) { steps << title + " | " + window->statusText(3); });
        prompts.answers << path("live_2.kvr");
        click("btnMov");
        QCOMPARE(prompts.dialogs[0].filters, QStringList({"Kelvra Data Files (*.kvr)"}));
        QCOMPARE(button("btnMov")->text(), QString("Stop &Movie"));
        QVERIFY(state.moviePlaying);
        QTRY_VERIFY_WITH_TIMEOUT(steps.size() >= 5, 10000); // 1 s of steps; only a stall fails
        const QString opened = QStringLiteral("Kelvra 23   %1 opened | Frame: %2");
        for (int i = 0; i < 5; ++i)
            QCOMPARE(steps[i],
                     opened.arg(path(QStringLiteral("live_%1.kvr").arg(i % 3))).arg(i % 3));
        QCOMPARE((*window->displayBuffer)[0], std::uint8_t(10 + (steps.size() - 1) % 3));

        click("btnMov"); // stop: the last frame stays
        const QString last = window->windowTitle();
        QVERIFY(!state.moviePlaying);
        QCOMPARE(button("btnMov")->text(), QString("Load &Movie"));
        QVERIFY(window->imagePresent);
        QVERIFY(!window->findChild<QTimer *>("movieTimer")->isActive());
        QCOMPARE(window->windowTitle(), last);
        QVERIFY(prompts.errors.isEmpty());
    }

    void movieNameRule_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("plays");
        QTest::newRow("one digit") << "live_5.kvr" << true;
        QTest::newRow("leading zero") << "live_03.kvr" << true;
        QTest::newRow("other case") << "LIVE_5.kvr" << false;
        QTest::newRow("no live_") << "frozen_5.kvr" << false;
        QTest::newRow("no digit") << "live_x.kvr" << false;
    }
    void movieNameRule()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, plays);
        writeSeries(5);
        writeFile(path(chosen), QByteArray(10, 'z'));
        prompts.answers << path(chosen);
        click("btnMov");
        QCOMPARE(state.moviePlaying, plays);
        if (plays) {
            QCOMPARE(window->windowTitle(), "Kelvra 23   " + path("live_0.kvr") + " opened");
            QVERIFY(prompts.notices.isEmpty());
        } else {
            QCOMPARE(prompts.notices, QStringList({"Only live_xx.kvr format is allowed"}));
            QCOMPARE(button("btnMov")->text(), QString("Load &Movie"));
            // The button does what its caption says: the next click asks for a file again.
            prompts.answers << path("live_2.kvr");
            click("btnMov");
            QCOMPARE(prompts.dialogs.size(), 2);
            QVERIFY(state.moviePlaying);
            QCOMPARE(button("btnMov")->text(), QString("Stop &Movie"));
        }
        QVERIFY(prompts.errors.isEmpty());
    }

    void movieCancelClearsTheView()
    {
        window->VaCapture1Message(std::string(50, 'x'));
        click("btnMov"); // no answer queued: cancel
        QCOMPARE(window->windowTitle(), QString("Kelvra 23"));
        QVERIFY(!window->imagePresent);
        QVERIFY(!state.moviePlaying);
        QCOMPARE(button("btnMov")->text(), QString("Load &Movie"));
        click("btnMov"); // asks again
        QCOMPARE(prompts.dialogs.size(), 2);
    }

    // A movie pick that shows nothing, after a load: the title, the view and a frozen save
    // all agree that no frame is shown.
    void refusedMoviePickAfterALoadShowsNothing_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("errors");
        QTest::newRow("name without live_") << "other.kvr" << 0;
        QTest::newRow("first file missing") << "live_3.kvr" << 1;
    }
    void refusedMoviePickAfterALoadShowsNothing()
    {
        QFETCH(QString, chosen);
        QFETCH(int, errors);
        writeFile(path("frame.kvr"), QByteArray(100, 'a'));
        writeFile(path(chosen), QByteArray(100, 'b'));
        prompts.answers << path("frame.kvr");
        click("btnLoad");
        QCOMPARE(window->windowTitle(), "Kelvra 23   " + path("frame.kvr") + " opened");

        prompts.answers << path(chosen);
        click("btnMov");
        QCOMPARE(prompts.errors.size(), errors);
        QVERIFY(!state.moviePlaying);
        QCOMPARE(window->windowTitle(), QString("Kelvra 23"));
        QVERIFY(!window->imagePresent);
        click("btnCapt");
        QVERIFY(QFile::exists(path("frozen_0.kvr")));
        QCOMPARE(readAll(path("frozen_0.kvr")), QByteArray());
        QVERIFY(!prompts.notices.contains("Image saved successfully!"));
    }

    void movieStopsAtAMissingFile()
    {
        writeSeries(2);
        QVERIFY(QFile::remove(path("live_1.kvr")));
        prompts.answers << path("live_2.kvr");
        click("btnMov");
        QTRY_VERIFY(!state.moviePlaying);
        QCOMPARE(button("btnMov")->text(), QString("Load &Movie"));
        QCOMPARE(prompts.errors.size(), 1);
        QVERIFY2(prompts.errors[0].contains("live_1.kvr")
                     && prompts.errors[0].contains("No such file"),
                 qPrintable(prompts.errors[0]));
        QCOMPARE(window->windowTitle(), "Kelvra 23   " + path("live_0.kvr") + " opened");
        // live_0 stays on screen: the panel names it and a frozen save writes it.
        QCOMPARE(window->statusText(3), QString("Frame: 0"));
        QCOMPARE((*window->displayBuffer)[0], std::uint8_t(10));
        click("btnCapt");
        QCOMPARE(readAll(path("frozen_0.kvr")), QByteArray(100, '\n').replace("\n", "\r\n"));
        QCOMPARE(prompts.notices, QStringList({"Image saved successfully!"}));
    }

    // A short live frame after a movie step shows nothing of the step's frame past its end,
    // also once the movie has stopped and the next short frame comes.
    void shortLiveFramesAfterMovieStepsShowOnlyThemselves()
    {
        writeFile(path("live_0.kvr"), QByteArray(15744, 'm'));
        writeFile(path("live_1.kvr"), QByteArray(15744, 'n'));
        prompts.answers << path("live_1.kvr");
        click("btnMov");
        window->VaCapture1Message(std::string("ab"));
        QTRY_COMPARE(window->statusText(3), QString("Frame: 1")); // the next step came
        click("btnMov"); // stop
        QVERIFY(!state.moviePlaying);
        window->VaCapture1Message(std::string("cd"));
        const FrameBuffer &shown = *window->displayBuffer;
        QCOMPARE(shown[0], std::uint8_t('c'));
        QCOMPARE(shown[1], std::uint8_t('d'));
        QCOMPARE(std::count(shown.begin() + 2, shown.end(), std::uint8_t(0)),
                 std::ptrdiff_t(shown.size() - 2));
        click("btnCapt");
        QCOMPARE(readAll(path("frozen_0.kvr")), QByteArray("cd"));
    }

    // Paused, the frame, its title and its line stay; a frozen save writes it; P or Space on
    // the view plays on.
    void pauseHoldsTheFrame()
    {
        writeSeries(3);
        prompts.answers << path("live_3.kvr");
        click("btnMov");
        QCOMPARE(moviePosition(), QString("live_0.kvr \u00B7 1 / 4 \u00B7 1\u00D7"));
        QSignalSpy titles(window.get(), &QWidget::windowTitleChanged);
        QVERIFY(titles.wait(5000)); // live_1 comes
        viewKey(Qt::Key_P);
        checkShown(1);
        QCOMPARE(moviePosition(), QString("live_1.kvr \u00B7 2 / 4 \u00B7 paused \u00B7 1\u00D7"));
        QVERIFY(!control<QTimer>("movieTimer")->isActive());
        QVERIFY(!titles.wait(1000)); // four steps' time without one
        click("btnCapt");
        QCOMPARE(readAll(path("frozen_0.kvr")), QByteArray(100, char(11)));
        QCOMPARE(button("btnMov")->text(), QString("Stop &Movie"));

        viewKey(Qt::Key_Space);
        QVERIFY(!moviePosition().contains("paused"));
        QVERIFY(titles.wait(5000));
        checkShown(2);
        viewKey(Qt::Key_P);
        QVERIFY(moviePosition().contains("paused"));
        QVERIFY(prompts.errors.isEmpty());

        click("btnMov"); // still stops it, from pause too
        QVERIFY(!state.moviePlaying);
        QCOMPARE(moviePosition(), QString());
        QCOMPARE(button("btnMov")->text(), QString("Load &Movie"));
    }

    void stepsWrapAndJump_data()
    {
        QTest::addColumn<QList<int>>("keys"); // from frame 0 of live_0 ... live_3, paused
        QTest::addColumn<int>("shown");
        QTest::newRow("next") << QList<int> {Qt::Key_Period} << 1;
        QTest::newRow("next past the last wraps") << QList<int>(4, Qt::Key_Period) << 0;
        QTest::newRow("previous of the first wraps") << QList<int> {Qt::Key_Comma} << 3;
        QTest::newRow("back twice") << QList<int> {Qt::Key_Comma, Qt::Key_Comma} << 2;
        QTest::newRow("end") << QList<int> {Qt::Key_End} << 3;
        QTest::newRow("end, then next") << QList<int> {Qt::Key_End, Qt::Key_Period} << 0;
        QTest::newRow("there and back")
            << QList<int> {Qt::Key_Period, Qt::Key_Period, Qt::Key_Comma} << 1;
        QTest::newRow("end, then home") << QList<int> {Qt::Key_End, Qt::Key_Home} << 0;
    }
    void stepsWrapAndJump()
    {
        QFETCH(QList<int>, keys);
        QFETCH(int, shown);
        playPausedAtFirst(3);
        for (int key : keys)
            viewKey(Qt::Key(key));
        checkShown(shown);
        QCOMPARE(moviePosition(),
                 QStringLiteral("live_%1.kvr \u00B7 %2 / 4 \u00B7 paused \u00B7 1\u00D7")
                     .arg(shown)
                     .arg(shown + 1));
        click("btnCapt");
        // frame 0 is all 0x0A bytes, which the file stores as CR LF pairs
        QCOMPARE(readAll(path("frozen_0.kvr")),
                 QByteArray(100, char(10 + shown)).replace("\n", "\r\n"));
        QVERIFY(prompts.errors.isEmpty());
    }

    // A step while the movie plays pauses it; Home and End keep it playing, from there.
    void stepPausesJumpPlaysOn()
    {
        writeSeries(3);
        prompts.answers << path("live_3.kvr");
        click("btnMov");
        viewKey(Qt::Key_End);
        checkShown(3);
        QVERIFY(control<QTimer>("movieTimer")->isActive());
        QSignalSpy titles(window.get(), &QWidget::windowTitleChanged);
        QVERIFY(titles.wait(5000));
        checkShown(0); // played on from the end
        viewKey(Qt::Key_Period);
        checkShown(1);
        QVERIFY(moviePosition().contains("paused"));
        titles.clear();
        QVERIFY(!titles.wait(1000));
    }

    // Each ] doubles the speed up to 4x, each [ halves it down to a quarter; the pause after a
    // step follows, and the steps that come in a while never outrun it.
    void speedDoublesAndHalvesWithinBounds()
    {
        writeSeries(3);
        prompts.answers << path("live_3.kvr");
        click("btnMov");
        auto *timer = control<QTimer>("movieTimer");
        QSignalSpy titles(window.get(), &QWidget::windowTitleChanged);

        for (int i = 0; i < 3; ++i)
            viewKey(Qt::Key_BracketRight);
        QVERIFY(moviePosition().endsWith(" \u00B7 4\u00D7"));
        QVERIFY(titles.wait(5000));
        QVERIFY2(timer->interval() >= 42 && timer->interval() <= 63,
                 qPrintable(QString::number(timer->interval())));
        titles.clear();
        // At a quarter of the pause, eight steps take 0.5 s; ten times that catches a stall.
        QTRY_VERIFY_WITH_TIMEOUT(titles.size() >= 8, 5000);

        for (int i = 0; i < 5; ++i)
            viewKey(Qt::Key_BracketLeft);
        QVERIFY(moviePosition().endsWith(" \u00B7 \u00BC\u00D7"));
        QVERIFY(titles.wait(10000));
        QVERIFY2(timer->interval() >= 980 && timer->interval() <= 1000,
                 qPrintable(QString::number(timer->interval())));
        titles.clear();
        QVERIFY(!titles.wait(800)); // a step takes a second now, never less

        viewKey(Qt::Key_BracketRight);
        QVERIFY(moviePosition().endsWith(" \u00B7 \u00BD\u00D7"));
        QVERIFY(prompts.errors.isEmpty());
    }

    // Without a movie, or with Alt held, the keys do nothing.
    void movieKeysActOnlyOnALoadedMovie()
    {
        const QList<Qt::Key> keys {
            Qt::Key_P,    Qt::Key_Space, Qt::Key_Period,       Qt::Key_Comma,
            Qt::Key_Home, Qt::Key_End,   Qt::Key_BracketRight, Qt::Key_BracketLeft};
        for (Qt::Key key : keys)
            viewKey(key);
        QCOMPARE(window->windowTitle(), QString("Kelvra 23"));
        QCOMPARE(moviePosition(), QString());
        QVERIFY(!state.moviePlaying);

        playPausedAtFirst(3);
        for (Qt::Key key : keys)
            viewKey(key, Qt::AltModifier);
        checkShown(0);
        QVERIFY(moviePosition().endsWith("paused \u00B7 1\u00D7"));

        // A slider has the focus and the pointer is over the view: Space acts as P does.
        auto *slider = control<QSlider>("trbPoint");
        slider->setFocus();
        QEnterEvent enter(QPointF(256, 256), QPointF(256, 256),
                          window->view()->mapToGlobal(QPointF(256, 256)));
        QApplication::sendEvent(window->view(), &enter);
        QTest::keyClick(slider, Qt::Key_Space);
        QVERIFY(!moviePosition().contains("paused"));
        QTest::keyClick(slider, Qt::Key_P);
        QVERIFY(moviePosition().contains("paused"));

        // Once the movie is stopped they do nothing again.
        click("btnMov");
        const QString title = window->windowTitle();
        for (Qt::Key key : keys)
            viewKey(key);
        QCOMPARE(window->windowTitle(), title);
        QCOMPARE(moviePosition(), QString());
        QVERIFY(prompts.errors.isEmpty());
    }

    // A step onto a missing file stops the movie with its error, as playing onto it does.
    void stepOntoAMissingFileStops()
    {
        playPausedAtFirst(3);
        QVERIFY(QFile::remove(path("live_3.kvr")));
        viewKey(Qt::Key_Comma);
        QVERIFY(!state.moviePlaying);
        QCOMPARE(prompts.errors.size(), 1);
        QVERIFY2(prompts.errors[0].contains("live_3.kvr"), qPrintable(prompts.errors[0]));
        QCOMPARE(moviePosition(), QString());
        checkShown(0);
    }

    // The line is over the view, not in its pictures: Ctrl+S saves the frame without it.
    void positionLineStaysOutOfPictures()
    {
        window->activateWindow(); // Ctrl+S is a shortcut of the active window
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        playPausedAtFirst(3);
        const auto *line = control<QLabel>("moviePositionOverlay");
        QVERIFY(line->isVisible());
        QVERIFY(window->view()->rect().contains(line->geometry()));
        QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(QFileInfo::exists(path("view_0.png")));
        QVERIFY(prompts.notices.isEmpty()); // confirmed over the view, not in a box
        const QImage saved = QImage(path("view_0.png")).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(saved, window->view()->grabFramebuffer().convertToFormat(QImage::Format_RGB32));
        int boxPixels = 0; // the line's background, rgb(24, 30, 38)
        for (int y = line->y(); y < line->y() + line->height(); ++y)
            for (int x = line->x(); x < line->x() + line->width(); ++x)
                boxPixels += (saved.pixel(x, y) & 0xFFFFFF) == 0x181E26;
        QCOMPARE(boxPixels, 0);
    }

    // The line counts the series' files its folder lacks, from one look at the start.
    void positionCountsMissingFiles()
    {
        writeSeries(5);
        QVERIFY(QFile::remove(path("live_4.kvr")));
        QVERIFY(QFile::remove(path("live_2.kvr")));
        prompts.answers << path("live_5.kvr");
        click("btnMov");
        QCOMPARE(moviePosition(),
                 QString("live_0.kvr \u00B7 1 / 6 \u00B7 1\u00D7 \u00B7 2 missing"));
        click("btnMov");
    }

    void closingTheWindowEndsPlayback()
    {
        writeSeries(1);
        prompts.answers << path("live_1.kvr");
        click("btnMov");
        QVERIFY(state.moviePlaying);
        QVERIFY(window->close());
        QVERIFY(!state.moviePlaying);
        QVERIFY(!window->findChild<QTimer *>("movieTimer")->isActive());
    }

    void everythingWorksWhileTheMoviePlays()
    {
        writeSeries(1);
        prompts.answers << path("live_1.kvr");
        click("btnMov");
        window->VaCapture1Message(std::string("live"));
        QCOMPARE(window->frameText, std::string("live"));
        click("btnCapt"); // saves the live frame, the current one
        QCOMPARE(readAll(path("frozen_0.kvr")), QByteArray("live"));
        window->view()->setFocus(); // a click on it then zooms
        QTest::mouseClick(window->view(), Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(state.zoom, -10.0f);
        QTRY_COMPARE(window->statusText(3), QString("Frame: 1")); // still stepping
        QVERIFY(state.moviePlaying);
    }
};

QTEST_MAIN(TestFrameFilesWindow)
#include "tst_framefiles_window.moc"
