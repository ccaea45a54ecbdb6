#include "app/FileNames.h"
#include "app/TfrmMain.h"
#include "app/ViewState.h"
#include "tests/support/FakePrompts.h"
#include "tests/support/WindowUnderTest.h"
#include "view/OpenGLAPPanel.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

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

// Every frame of these tests is 100 bytes of one value v, drawn in the grey (2v + 1) / 255.
constexpr int kFrameBytes = 100;
constexpr int kLive = 60; // the camera's frame
constexpr int kLoaded = 80; // the file Load Image reads
int movieValue(int k)
{
    return 20 + k;
}

} // namespace

// What the window says is what it shows: after each sequence around a paused movie, the
// caption, the movie's line, panel 4, the picture and a frozen save speak of the same frame;
// and a file named on the command line is named as Load Image names it. Each test starts with
// the movie live_0 ... live_3 of the working folder paused on live_2.
class TestShownFrame : public QObject, protected WindowUnderTest
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    QString previousDir;

    QString path(const QString &name) const { return dir->filePath(name); }
    void click(const char *name) { QTest::mouseClick(control<QPushButton>(name), Qt::LeftButton); }
    void viewKey(Qt::Key key)
    {
        window->view()->setFocus();
        QTest::keyClick(window->view(), key);
    }
    QString movieLine() const
    {
        const auto *line = control<QLabel>("moviePositionOverlay");
        return line->isVisible() ? line->text() : QString();
    }
    // The value the frame's points show, when they all show one (-1: no points at all, -2:
    // several). The points past the frame show value 0, the grey 0x010101.
    int pictureValue() const
    {
        const QImage image
            = window->view()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        QMap<QRgb, int> greys;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y) & 0xFFFFFF;
                if (p != 0 && p != 0xFF0000 && p != 0x010101)
                    ++greys[p];
            }
        if (greys.isEmpty())
            return -1;
        if (greys.size() != 1 || greys.first() < kFrameBytes - 10)
            return -2;
        return (qRed(greys.firstKey()) - 1) / 2;
    }

    // Caption, line, panel 4, picture and frozen save, checked together. value -1: nothing is
    // shown, and the save writes an empty file without the notice.
    void checkWindow(const QString &file, const QString &line, const QString &panel, int value)
    {
        QCOMPARE(window->windowTitle(),
                 file.isEmpty() ? QString("Kelvra 23") : "Kelvra 23   " + file + " opened");
        QCOMPARE(movieLine(), line);
        QCOMPARE(window->statusText(3), panel);
        QCOMPARE(pictureValue(), value);
        const int notices = prompts.notices.size();
        const QString saved = path(QStringLiteral("frozen_%1.kvr").arg(state.frozenFrameCount));
        click("btnCapt");
        QCOMPARE(readAll(saved), value < 0 ? QByteArray() : QByteArray(kFrameBytes, char(value)));
        QCOMPARE(prompts.notices.size(), notices + (value < 0 ? 0 : 1));
    }
    static QString pausedLine(int k)
    {
        return QStringLiteral("live_%1.kvr \u00B7 %2 / 4 \u00B7 paused \u00B7 1\u00D7")
            .arg(k)
            .arg(k + 1);
    }

private slots:
    void initTestCase() { previousDir = QDir::currentPath(); }
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir::setCurrent(dir->path()));
        QVERIFY(openWindow());
        for (int k = 0; k <= 3; ++k)
            writeFile(path(QStringLiteral("live_%1.kvr").arg(k)),
                      QByteArray(kFrameBytes, char(movieValue(k))));
        writeFile(path("frame.kvr"), QByteArray(kFrameBytes, char(kLoaded)));
        prompts.answers << path("live_3.kvr");
        click("btnMov");
        viewKey(Qt::Key_P);
        viewKey(Qt::Key_Home);
        viewKey(Qt::Key_Period);
        viewKey(Qt::Key_Period);
        checkWindow(path("live_2.kvr"), pausedLine(2), "Frame: 2", movieValue(2));
    }
    void cleanup()
    {
        QVERIFY2(prompts.errors.isEmpty(), qPrintable(prompts.errors.join('\n')));
        window.reset();
        QDir::setCurrent(previousDir);
        dir.reset();
    }

    // Each sequence, then a step with '.', which always shows its frame (live_3), in the
    // folder it is in by then.
    void pausedMovieSequences_data()
    {
        QTest::addColumn<QString>("sequence");
        QTest::addColumn<QString>("file"); // under the working folder; empty: none
        QTest::addColumn<QString>("panel");
        QTest::addColumn<int>("value");
        QTest::newRow("live frames come") << "live"
                                          << ""
                                          << "No frames loaded" << kLive;
        QTest::newRow("Load Image cancelled") << "cancel"
                                              << ""
                                              << "No frames loaded" << -1;
        QTest::newRow("Load Image") << "load"
                                    << "frame.kvr"
                                    << "No frames loaded" << kLoaded;
        QTest::newRow("a recording moves the series aside") << "record"
                                                            << ""
                                                            << "Frame: 0" << kLive;
    }
    void pausedMovieSequences()
    {
        QFETCH(QString, sequence);
        QFETCH(QString, file);
        QFETCH(QString, panel);
        QFETCH(int, value);
        if (sequence == "live") {
            for (int i = 0; i < 3; ++i)
                window->VaCapture1Message(std::string(kFrameBytes, char(kLive)));
        } else if (sequence == "cancel") {
            click("btnLoad");
        } else if (sequence == "load") {
            prompts.answers << path("frame.kvr");
            click("btnLoad");
        } else if (sequence == "record") {
            control<QCheckBox>("chkImage")->setChecked(true);
            window->VaCapture1Message(std::string(kFrameBytes, char(kLive)));
            QTRY_COMPARE(prompts.notices.size(), 2); // where the earlier files went
        }
        checkWindow(file.isEmpty() ? QString() : path(file), QString(), panel, value);
        QCOMPARE(control<QPushButton>("btnMov")->text(), QString("Stop &Movie"));

        viewKey(Qt::Key_Period);
        QString folder = dir->path();
        if (sequence == "record") {
            const QStringList moved = QDir(folder).entryList({"earlier-*"}, QDir::Dirs);
            QCOMPARE(moved.size(), 1);
            folder = QDir(folder).filePath(moved.first());
            QCOMPARE(readAll(path("live_0.kvr")), QByteArray(kFrameBytes, char(kLive)));
        }
        checkWindow(QDir(folder).filePath("live_3.kvr"), pausedLine(3), "Frame: 3", movieValue(3));
    }

    // A paused movie that is played again shows its next frame, and says so.
    void playingOnAfterALiveFrame()
    {
        window->VaCapture1Message(std::string(kFrameBytes, char(kLive)));
        QCOMPARE(movieLine(), QString());
        QSignalSpy titles(window.get(), &QWidget::windowTitleChanged);
        viewKey(Qt::Key_P);
        QVERIFY(titles.wait(5000));
        QCOMPARE(window->windowTitle(), "Kelvra 23   " + path("live_3.kvr") + " opened");
        QCOMPARE(movieLine(), QString("live_3.kvr \u00B7 4 / 4 \u00B7 1\u00D7"));
        QCOMPARE(window->statusText(3), QString("Frame: 3"));
        QCOMPARE(pictureValue(), movieValue(3));
        click("btnMov"); // stops; the last frame stays, and so do the caption and panel 4
        QCOMPARE(movieLine(), QString());
        QTRY_COMPARE(window->statusText(3), QString("Frame: 3"));
        QVERIFY(window->windowTitle().endsWith("live_3.kvr opened"));
    }

    // A file named on the command line is named in the caption as Load Image names the same
    // file: by the clean absolute path, where ".." after a link is the folder the system finds.
    void commandLinePathsAreNamedAsLoadImageNamesThem_data()
    {
        QTest::addColumn<QString>("argument"); // from the working folder, which @ names
        QTest::addColumn<QString>("file"); // what the file dialog gives for the same file
        QTest::addColumn<int>("value"); // the frame's
        QTest::newRow("./") << "./frame.kvr"
                            << "frame.kvr" << kLoaded;
        QTest::newRow("../ and ./") << "../@/./frame.kvr"
                                    << "frame.kvr" << kLoaded;
        QTest::newRow("doubled slashes") << "sub//frame.kvr"
                                         << "sub/frame.kvr" << kLoaded + 1;
        QTest::newRow(".. after a link") << "jump/../frame.kvr"
                                         << "elsewhere/frame.kvr" << kLoaded + 2;
        QTest::newRow("a movie, ../ and ./") << "../@/./live_3.kvr"
                                             << "live_0.kvr" << -1;
    }
    void commandLinePathsAreNamedAsLoadImageNamesThem()
    {
        QFETCH(QString, argument);
        QFETCH(QString, file);
        QFETCH(int, value);
        QVERIFY(QDir().mkpath("sub") && QDir().mkpath("elsewhere/inner"));
        QVERIFY(QFile::link("elsewhere/inner", "jump"));
        writeFile(path("sub/frame.kvr"), QByteArray(kFrameBytes, char(kLoaded + 1)));
        writeFile(path("elsewhere/frame.kvr"), QByteArray(kFrameBytes, char(kLoaded + 2)));
        // The folder as the system names it, as a file dialog started in it does.
        const QString chosen = QDir(QDir::currentPath()).filePath(file);
        const std::string named = FileNames::absoluteCleanPath(
            FileNames::toFileName(argument.replace("@", QDir(QDir::currentPath()).dirName())));
        if (value < 0) {
            window->playMovie(named); // the series live_0 ... live_3, from its first
            QCOMPARE(window->windowTitle(), "Kelvra 23   " + chosen + " opened");
            return;
        }
        prompts.answers << chosen;
        click("btnLoad");
        const QString loaded = window->windowTitle();
        QCOMPARE(loaded, "Kelvra 23   " + chosen + " opened");
        window->openFile(named);
        QCOMPARE(window->windowTitle(), loaded);
        QCOMPARE(pictureValue(), value);
    }
};

QTEST_MAIN(TestShownFrame)
#include "tst_shownframe.moc"
