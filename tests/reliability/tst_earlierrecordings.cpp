#include "tests/reliability/LiveWindow.h"

#include <QDir>
#include <QFile>
#include <QTest>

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
