#include "frames/RunFolder.h"
#include "tests/reliability/LiveWindow.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <unistd.h>

namespace {

QString liveName(int k)
{
    return QStringLiteral("live_%1.kvr").arg(k);
}

// Every file of a folder with its bytes, by name.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        files.insert(name, LiveWindow::fileBytes(QDir(folder).filePath(name)));
    return files;
}

} // namespace

// Two runs of the viewer in one folder: the second numbers its files from 0 again, and every
// byte the first run recorded or saved is still on disk afterwards, in one folder beside them.
class TestEarlierRecordings : public QObject
{
    Q_OBJECT

    LiveWindow live;

    // One run: records frames first..last, saves the frame on screen twice, and closes.
    void recordRun(int first, int last)
    {
        live.recordBox()->setChecked(true);
        live.startCamera();
        live.sendFrames(first, last);
        QTRY_COMPARE(live.state.liveFrameCount, last - first + 1);
        live.click("btnCapt");
        live.click("btnCapt");
    }

    // The window closes and a new one opens in the same folder: a new run.
    void newRun()
    {
        const QString folder = QDir::currentPath();
        live.window.reset();
        live.replaceCamera();
        live.state = ViewState();
        live.prompts = ModalPrompts();
        live.window = std::make_unique<TfrmMain>(live.state, live.prompts);
        live.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(live.window.get()));
        QCOMPARE(QDir::currentPath(), folder);
    }

private slots:
    void initTestCase() { live.enter(); }
    void cleanupTestCase() { live.leave(); }
    void init() { live.open(); }
    void cleanup() { live.close(); }

    void secondRunKeepsEveryByteOfTheFirst()
    {
        constexpr int kFirstRun = 6; // frames of the first run, more than the second records
        recordRun(0, kFirstRun - 1);
        QVERIFY(live.prompts.errors.isEmpty());
        const QMap<QString, QByteArray> first = snapshot(live.work->path());
        QCOMPARE(first.size(), kFirstRun + 2);
        QVERIFY(live.prompts.notices.size() == 2); // the saves; nothing was there to move

        newRun();
        recordRun(100, 102);
        QVERIFY2(live.prompts.errors.isEmpty(), qPrintable(live.prompts.errors.join('\n')));

        // This run's files carry its own frames under the same names as ever.
        QCOMPARE(live.window->statusText(3), QString("Frame: 2"));
        for (int k = 0; k < 3; ++k)
            QCOMPARE(LiveWindow::fileBytes(live.workPath(liveName(k))),
                     LiveWindow::recorded(LiveWindow::cameraFrame(100 + k)));
        QVERIFY(!QFile::exists(live.workPath(liveName(3))));
        QCOMPARE(LiveWindow::fileBytes(live.workPath("frozen_1.kvr")),
                 LiveWindow::recorded(LiveWindow::cameraFrame(102)));

        // The first run is whole, in one folder beside them, and the user was told where.
        const QStringList moved
            = QDir(live.work->path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(moved.size(), 1);
        QVERIFY(moved[0].startsWith("earlier-"));
        const QString earlier = live.workPath(moved[0]);
        QCOMPARE(snapshot(earlier), first);
        QTRY_COMPARE(live.prompts.notices.size(), 4); // two moves, two saves
        QCOMPARE(live.prompts.notices.filter(moved[0]).size(), 2);
        QVERIFY(live.prompts.notices.filter(moved[0])[0].contains(earlier));

        // The moved series plays as a movie from its new folder.
        live.click("btnStart");
        live.prompts.answers << QDir(earlier).filePath(liveName(kFirstRun - 1));
        QStringList captions;
        connect(live.window.get(), &QWidget::windowTitleChanged, this,
                [&](const QString &title) { captions << title; });
        live.click("btnMov");
        QTRY_VERIFY_WITH_TIMEOUT(captions.size() >= kFirstRun + 1, 10000);
        for (int k = 0; k <= kFirstRun; ++k)
            QCOMPARE(captions[k],
                     "Kelvra 23   " + QDir(earlier).filePath(liveName(k % kFirstRun)) + " opened");
        live.click("btnMov");
        QVERIFY(live.prompts.errors.isEmpty());
    }

    // Another program records in the folder (it holds the folder's lock): this run records
    // and saves nothing, says which process holds the folder, and moves none of its files.
    void secondRecorderInTheFolderIsRefused()
    {
        RunFolder other(live.work->path().toStdString(), "kelvra23");
        QVERIFY(other.prepare("live_", ".kvr").ok());
        QFile first(live.workPath(liveName(0)));
        QVERIFY(first.open(QIODevice::WriteOnly));
        first.write("the other run's frame");
        first.close();
        const QMap<QString, QByteArray> before = snapshot(live.work->path());

        live.recordBox()->setChecked(true);
        live.startCamera();
        live.sendFrames(0, 2);
        QTRY_COMPARE(live.prompts.errors.size(), 1);
        const QString holder = "another kelvra23 (process " + QString::number(::getpid()) + ")";
        QVERIFY2(live.prompts.errors[0].contains(holder)
                     && live.prompts.errors[0].contains("Capture Live Stream"),
                 qPrintable(live.prompts.errors[0]));
        QVERIFY(!live.recordBox()->isChecked());
        live.click("btnCapt");
        QCOMPARE(live.prompts.errors.size(), 2);
        QVERIFY2(live.prompts.errors[1].contains(holder), qPrintable(live.prompts.errors[1]));
        QCOMPARE(snapshot(live.work->path()), before);
        QCOMPARE(QDir(live.work->path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 0);
    }

    // A movie of the working folder's series plays on from the folder the series is moved to
    // when recording starts.
    void movieFollowsItsSeriesWhenRecordingStarts()
    {
        constexpr int kLast = 3;
        for (int k = 0; k <= kLast; ++k) {
            QFile file(live.workPath(liveName(k)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(LiveWindow::recorded(LiveWindow::cameraFrame(50 + k)));
        }
        QStringList captions;
        connect(live.window.get(), &QWidget::windowTitleChanged, this,
                [&](const QString &title) { captions << title; });
        live.prompts.answers << live.workPath(liveName(kLast));
        live.click("btnMov");
        QVERIFY(live.state.moviePlaying);

        live.recordBox()->setChecked(true);
        live.startCamera();
        live.sendFrames(0, 0); // moves the earlier series aside
        const QStringList moved
            = QDir(live.work->path()).entryList({"earlier-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(moved.size(), 1);
        const QString earlier = live.workPath(moved[0]);
        // A whole loop from the new folder, with no error.
        QTRY_VERIFY_WITH_TIMEOUT(captions.filter(earlier).size() >= kLast + 1, 10000);
        QVERIFY2(live.prompts.errors.isEmpty(), qPrintable(live.prompts.errors.join('\n')));
        QVERIFY(live.state.moviePlaying);
        live.click("btnMov");
        QCOMPARE(LiveWindow::fileBytes(live.workPath(liveName(0))),
                 LiveWindow::recorded(LiveWindow::cameraFrame(0)));
    }

    void runWithoutEarlierFilesSeesNoDifference()
    {
        QFile other(live.workPath("notes.txt"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        recordRun(0, 2);
        QCOMPARE(live.prompts.notices,
                 QStringList({"Image saved successfully!", "Image saved successfully!"}));
        QCOMPARE(QDir(live.work->path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 0);
        QCOMPARE(QDir(live.work->path()).entryList(QDir::Files).size(), 3 + 2 + 1);
    }
};

QTEST_MAIN(TestEarlierRecordings)
#include "tst_earlierrecordings.moc"
