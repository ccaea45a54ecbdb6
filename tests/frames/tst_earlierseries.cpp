/*
 * Tests how EarlierSeries and RunFolder clear a run's folder before writing. isSeriesName decides
 * which names belong to a stem. prepare moves every match into one folder named from the moment
 * passed in, and reports ok, movedTo, error and reason; settled tells whether a stem needs no more
 * checking. Each test plants files in a QTemporaryDir, calls prepare with kNow or a later moment,
 * and then compares listings and contents. RunFolder adds a lock file, so a second run in the same
 * folder is refused.
 */
#include "frames/EarlierSeries.h"
#include "frames/MovieSeries.h"
#include "frames/RunFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// The moment is passed in rather than read from the clock, so folderName(kNow) gives the same name
// across the calls of one test, and a test can predict that name or occupy it in advance.
constexpr std::time_t kNow = 1'797'080'733; // any fixed moment

QByteArray bytesOf(int k)
{
    // The length 200 + k and the letter 'A' + k % 26 differ for each k from 0 to 11, so a file
    // moved under another's name or cut short fails the byte comparison; k = 11 gives 211 bytes of
    // 'L'.
    return QByteArray(200 + k, char('A' + k % 26));
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that can't be opened reads as the marker "<unreadable>", which no test expects, so a
    // missing file fails the comparison instead of matching an empty expectation.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QStringList entries(const QString &folder)
{
    // System keeps special files and links to them, such as the link to /dev/null planted below,
    // in the listing; sorting by name makes the expected lists fixed.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                                  QDir::Name);
}

} // namespace

// The files of an earlier run are moved aside, whole, before a new run first writes its own.
class TestEarlierSeries : public QObject
{
    Q_OBJECT

private slots:
    // A series name is the stem, then one or more decimal digits, then ".kvr", matched exactly and
    // case by case: leading zeros pass, while an empty number, a sign, another case, a longer
    // extension or text before the stem do not.
    void namesOfTheSeries_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("inSeries");
        QTest::newRow("first") << "live_0.kvr" << true;
        QTest::newRow("large") << "live_123.kvr" << true;
        QTest::newRow("leading zero") << "live_03.kvr" << true;
        QTest::newRow("no number") << "live_.kvr" << false;
        QTest::newRow("other case") << "LIVE_1.kvr" << false;
        QTest::newRow("other kind") << "frozen_1.kvr" << false;
        QTest::newRow("longer extension") << "live_1.kvrx" << false;
        QTest::newRow("sign") << "live_-1.kvr" << false;
        QTest::newRow("prefixed") << "run1_live_1.kvr" << false;
    }
    void namesOfTheSeries()
    {
        QFETCH(QString, name);
        QFETCH(bool, inSeries);
        // With no extension given, the rows show that ".kvr" is the one matched.
        QCOMPARE(EarlierSeries::isSeriesName("live_", name.toStdString()), inSeries);
    }

    void folderWithoutEarlierFilesIsLeftAlone()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("frozen_0.kvr"), "x");
        writeFile(dir.filePath("notes.txt"), "x");
        EarlierSeries live(dir.path().toStdString());
        const std::string stem = "live_";
        // With nothing of the series present, prepare succeeds and makes no folder (movedTo stays
        // empty), yet still marks the stem settled; files of other stems stay where they are.
        const EarlierSeries::Result result = live.prepare(stem, kNow);
        QVERIFY(result.ok());
        QVERIFY(result.movedTo.empty());
        QVERIFY(live.settled(stem));
        QCOMPARE(entries(dir.path()), QStringList({"frozen_0.kvr", "notes.txt"}));
    }

    void earlierSeriesMovesWholeAndStillPlays()
    {
        QTemporaryDir dir;
        // Files 0 to 11 with distinct contents, followed by entries that match the pattern in
        // other ways; each of these must move too.
        for (int k = 0; k <= 11; ++k)
            writeFile(dir.filePath(QStringLiteral("live_%1.kvr").arg(k)), bytesOf(k));
        // live_03.kvr is a different name from live_3.kvr, so both exist and both move.
        writeFile(dir.filePath("live_03.kvr"), "odd");
        writeFile(dir.filePath("frozen_0.kvr"), "frozen");
        QVERIFY(QDir(dir.path()).mkdir("live_99.kvr")); // a folder would block the run's write
        writeFile(dir.filePath("view_0.png"), "a picture"); // another kind stays
        QVERIFY(QFile::link("/dev/null", dir.filePath("live_50.kvr"))); // a link moves as a link

        EarlierSeries live(dir.path().toStdString());
        const std::string stem = "live_";
        const EarlierSeries::Result result = live.prepare(stem, kNow);
        QVERIFY2(result.ok(), result.reason.c_str());
        // prepare must have used folderName(kNow), whose form is earlier-YYYY-MM-DD_HH-MM-SS built
        // from the moment passed in.
        const QString moved = QString::fromStdString(EarlierSeries::folderName(kNow));
        QCOMPARE(QString::fromStdString(result.movedTo), moved);
        QVERIFY(moved.contains(
            QRegularExpression("^earlier-\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}$")));

        // Only the new folder and the two files of other stems stay at the top; the name sort puts
        // "earlier-" before "frozen_" and "view_".
        QCOMPARE(entries(dir.path()), QStringList({moved, "frozen_0.kvr", "view_0.png"}));
        const QString into = dir.filePath(moved);
        // Fifteen entries moved: the twelve numbered files, live_03.kvr, the live_99.kvr directory
        // and the live_50.kvr link.
        QCOMPARE(entries(into).size(), 15);
        QVERIFY(QFileInfo(QDir(into).filePath("live_99.kvr")).isDir());
        for (int k = 0; k <= 11; ++k)
            QCOMPARE(readAll(QDir(into).filePath(QStringLiteral("live_%1.kvr").arg(k))),
                     bytesOf(k));
        QCOMPARE(readAll(QDir(into).filePath("live_03.kvr")), QByteArray("odd"));
        // The link moves as itself, still pointing to /dev/null, rather than as a copy of what it
        // points to.
        QCOMPARE(QFileInfo(QDir(into).filePath("live_50.kvr")).symLinkTarget(),
                 QString("/dev/null"));

        // The moved series is found from its new folder as a movie.
        const std::optional<MovieSeries> series
            = parseMovieSeries(QDir(into).filePath("live_11.kvr").toStdString());
        // Given live_11.kvr, parseMovieSeries names frame 0 in the same folder, which holds only
        // if the whole series moved together.
        QVERIFY(series);
        QCOMPARE(QString::fromStdString(series->frameName(0)), QDir(into).filePath("live_0.kvr"));

        // Once settled, the run's own files are its own: nothing more moves.
        writeFile(dir.filePath("live_0.kvr"), "this run");
        // An empty movedTo at a later moment shows that prepare looks no further once the stem is
        // settled, so the run's new live_0.kvr stays put.
        QVERIFY(live.prepare(stem, kNow + 5).movedTo.empty());
        QVERIFY(QFile::exists(dir.filePath("live_0.kvr")));
    }

    void takenFolderNameGetsANumber()
    {
        QTemporaryDir dir;
        const QString base = QString::fromStdString(EarlierSeries::folderName(kNow));
        // The folder for kNow already exists and holds a file, so the move must pick another name
        // rather than merge into it.
        QVERIFY(QDir(dir.path()).mkdir(base));
        writeFile(dir.filePath(base + "/keep.kvr"), "earlier still");
        writeFile(dir.filePath("frozen_0.kvr"), "frozen");
        EarlierSeries frozen(dir.path().toStdString());
        const std::string stem = "frozen_";
        const EarlierSeries::Result result = frozen.prepare(stem, kNow);
        QVERIFY2(result.ok(), result.reason.c_str());
        // The first free name is the base with "-2" appended, and the older folder keeps only its
        // own file.
        QCOMPARE(QString::fromStdString(result.movedTo), base + "-2");
        QCOMPARE(readAll(dir.filePath(base + "-2/frozen_0.kvr")), QByteArray("frozen"));
        QCOMPARE(entries(dir.filePath(base)), QStringList({"keep.kvr"}));
    }

    void bothKindsOfARunShareOneFolder()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("live_0.kvr"), "live");
        writeFile(dir.filePath("frozen_0.kvr"), "frozen 0");
        writeFile(dir.filePath("frozen_1.kvr"), "frozen 1");
        EarlierSeries run(dir.path().toStdString());
        // live_ moves first and creates the run's folder; its name is kept so the folder can be
        // found again.
        const EarlierSeries::Result live = run.prepare("live_", kNow);
        QVERIFY2(live.ok(), live.reason.c_str());
        const QString into = dir.filePath(QString::fromStdString(live.movedTo));

        // A file the user dropped into that folder meanwhile is never replaced: the move
        // is undone and tried again at the next write.
        writeFile(into + "/frozen_1.kvr", "dropped");
        // Both frozen files stay unchanged in the top folder, not just the clashing one, so a
        // clash never leaves the series split between two folders.
        const EarlierSeries::Result blocked = run.prepare("frozen_", kNow + 60);
        QCOMPARE(blocked.error, EEXIST);
        QCOMPARE(readAll(into + "/frozen_1.kvr"), QByteArray("dropped"));
        QCOMPARE(readAll(dir.filePath("frozen_0.kvr")), QByteArray("frozen 0"));
        QCOMPARE(readAll(dir.filePath("frozen_1.kvr")), QByteArray("frozen 1"));

        QVERIFY(QFile::remove(into + "/frozen_1.kvr"));
        // With the clash removed, the frozen files join the same folder even though the moment is
        // a minute later: the object reuses the folder its first move made.
        const EarlierSeries::Result frozen = run.prepare("frozen_", kNow + 60);
        QVERIFY2(frozen.ok(), frozen.reason.c_str());
        QCOMPARE(frozen.movedTo, live.movedTo);
        QCOMPARE(entries(into), QStringList({"frozen_0.kvr", "frozen_1.kvr", "live_0.kvr"}));
        // After both stems have moved, the top folder holds nothing but that one folder.
        QCOMPARE(entries(dir.path()), QStringList({QString::fromStdString(live.movedTo)}));
    }

    void failedMoveMovesNothingAndIsTriedAgain()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("live_0.kvr"), "earlier 0");
        writeFile(dir.filePath("live_1.kvr"), "earlier 1");
        // Every name the move may use is taken by a file.
        const QString base = QString::fromStdString(EarlierSeries::folderName(kNow));
        writeFile(dir.filePath(base), "");
        for (int n = 2; n <= 100; ++n)
            writeFile(dir.filePath(base + "-" + QString::number(n)), "");

        EarlierSeries live(dir.path().toStdString());
        const std::string stem = "live_";
        const EarlierSeries::Result result = live.prepare(stem, kNow);
        // The failure reports errno EEXIST with the system's text for it and leaves the stem
        // unsettled, so the next prepare tries again; both files stay where they were.
        QVERIFY(!result.ok());
        QCOMPARE(result.error, EEXIST);
        QVERIFY2(QString::fromStdString(result.reason).contains("File exists"),
                 result.reason.c_str());
        QVERIFY(!live.settled(stem));
        QCOMPARE(readAll(dir.filePath("live_0.kvr")), QByteArray("earlier 0"));
        QCOMPARE(readAll(dir.filePath("live_1.kvr")), QByteArray("earlier 1"));

        // The next write tries again, and a free name lets it through.
        const EarlierSeries::Result again = live.prepare(stem, kNow + 1);
        QVERIFY2(again.ok(), again.reason.c_str());
        QCOMPARE(readAll(dir.filePath(QString::fromStdString(again.movedTo) + "/live_1.kvr")),
                 QByteArray("earlier 1"));
    }

    // View pictures number like the frame files and move aside the same way.
    void picturesOfAnEarlierRunMoveAside()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("view_0.png"), "earlier picture");
        writeFile(dir.filePath("view_0.png.txt"), "not a picture of the series");
        EarlierSeries run(dir.path().toStdString());
        // This overload takes the extension as its own argument, so ".png" files form a series the
        // same way; view_0.png.txt has an extra suffix and is not part of it.
        const EarlierSeries::Result result = run.prepare("view_", ".png", kNow);
        QVERIFY2(result.ok(), result.reason.c_str());
        const QString into = QString::fromStdString(result.movedTo);
        // Only view_0.png.txt stays beside the new folder.
        QCOMPARE(entries(dir.path()), QStringList({into, "view_0.png.txt"}));
        QCOMPARE(readAll(dir.filePath(into + "/view_0.png")), QByteArray("earlier picture"));
    }

    // One run at a time writes numbered files in a folder: a second is refused, told which
    // program and process holds it, and moves nothing of the first.
    void secondRunInTheFolderIsRefused()
    {
        QTemporaryDir dir;
        // The first run is held in a unique_ptr so the test can end it, releasing its lock,
        // partway through.
        auto first = std::make_unique<RunFolder>(dir.path().toStdString(), "kelvra23");
        QVERIFY(first->prepare("live_", ".kvr", kNow).ok());
        // prepare takes the lock as it runs, and locked() confirms the lock is held before the
        // second run tries.
        QVERIFY(first->locked());
        writeFile(dir.filePath("live_0.kvr"), "first run");

        RunFolder second(dir.path().toStdString(), "kelvra23");
        // Both runs live in this process, so the pid the reason names is the test's own.
        const RunFolder::Result refused = second.prepare("live_", ".kvr", kNow + 1);
        QVERIFY(!refused.ok());
        const QString reason = QString::fromStdString(refused.reason);
        QVERIFY2(reason.contains("another kelvra23 (process " + QString::number(::getpid()) + ")"),
                 qPrintable(reason));
        // The refused run moved nothing: the first run's live_0.kvr is still at the top.
        QCOMPARE(entries(dir.path()), QStringList({"live_0.kvr"}));

        // When the first run ends, its lock file goes, and the next run takes the folder.
        first.reset();
        QVERIFY(!QFile::exists(dir.filePath(RunFolder::kLockName)));
        // The same object that was refused can try again and now succeeds, moving the first run's
        // live_0.kvr aside as an earlier series.
        const RunFolder::Result next = second.prepare("live_", ".kvr", kNow + 2);
        QVERIFY2(next.ok(), next.reason.c_str());
        QCOMPARE(readAll(dir.filePath(QString::fromStdString(next.movedTo) + "/live_0.kvr")),
                 QByteArray("first run"));
    }

    // A link planted under the lock file's name is not followed: the run refuses the folder.
    void plantedLockLinkRefusesTheFolder()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("precious.txt"), "the user's");
        // The lock name is made a link to a user file, so opening the lock through the link would
        // reach precious.txt.
        QVERIFY(QFile::link(dir.filePath("precious.txt"), dir.filePath(RunFolder::kLockName)));
        RunFolder run(dir.path().toStdString());
        // This RunFolder is given no program name, and the refusal is checked only by the start of
        // its reason.
        const RunFolder::Result refused = run.prepare("frozen_", ".kvr", kNow);
        QVERIFY2(QString::fromStdString(refused.reason).startsWith("can't lock the folder"),
                 refused.reason.c_str());
        // Afterwards the target is unchanged and the link itself is still there, neither followed
        // nor removed.
        QCOMPARE(readAll(dir.filePath("precious.txt")), QByteArray("the user's"));
        QVERIFY(QFileInfo(dir.filePath(RunFolder::kLockName)).isSymLink());
    }

    void goneFolderIsLeftToTheWrite()
    {
        // A folder that does not exist has nothing to move, so prepare reports success and leaves
        // any error to the write that follows.
        EarlierSeries live("/nonexistent/kelvra-folder");
        const std::string stem = "live_";
        QVERIFY(live.prepare(stem, kNow).ok());
    }
};

// QTEST_MAIN creates the application object and runs each private slot in turn, each data row
// separately.
QTEST_MAIN(TestEarlierSeries)
#include "tst_earlierseries.moc"
