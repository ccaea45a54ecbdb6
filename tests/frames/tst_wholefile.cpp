#include "frames/FrameFile.h"
#include "frames/LockFile.h"
#include "frames/WholeFile.h"
#include "tests/support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                  | QDir::NoDotAndDotDot);
}

// What is at the name before the write. The links lead to things in the scratch folder, to
// /dev/null and to /proc/self/fd/1; nothing of the machine's own /dev is ever named as output.
enum class AtName {
    Nothing,
    File,
    LinkToFile,
    DanglingLink,
    Folder,
    Fifo,
    LinkToFifo,
    LinkToDevice,
    LinkToStream,
    LinkToLinkToStream,
    LinkLoop,
};

using Existing = WholeFile::Existing;

std::uint64_t inodeOf(const QString &path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

} // namespace

// Files are written whole or not at all, never through a link, and the viewer's own names
// never over anything.
class TestWholeFile : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    QString path(const QString &name) const { return dir->filePath(name); }

    // Puts what at "out" (a link's target is "target", holding "the user's").
    void plant(AtName what)
    {
        writeFile(path("target"), "the user's");
        switch (what) {
        case AtName::Nothing:
            break;
        case AtName::File:
            writeFile(path("out"), "the user's");
            break;
        case AtName::LinkToFile:
            QVERIFY(QFile::link(path("target"), path("out")));
            break;
        case AtName::DanglingLink:
            QVERIFY(QFile::link(path("missing"), path("out")));
            break;
        case AtName::Folder:
            QVERIFY(QDir(dir->path()).mkdir("out"));
            break;
        case AtName::Fifo:
            QCOMPARE(::mkfifo(QFile::encodeName(path("out")).constData(), 0600), 0);
            break;
        case AtName::LinkToFifo:
            QCOMPARE(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
            QVERIFY(QFile::link(path("pipe"), path("out")));
            break;
        case AtName::LinkToDevice:
            QVERIFY(QFile::link("/dev/null", path("out")));
            break;
        case AtName::LinkToStream:
            QVERIFY(QFile::link("/proc/self/fd/1", path("out")));
            break;
        case AtName::LinkToLinkToStream:
            QVERIFY(QFile::link("/proc/self/fd/1", path("stdout")));
            QVERIFY(QFile::link("stdout", path("out")));
            break;
        case AtName::LinkLoop:
            QVERIFY(QFile::link("loop", path("out")));
            QVERIFY(QFile::link("out", path("loop")));
            break;
        }
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }

    void whatIsAtTheName_data()
    {
        QTest::addColumn<AtName>("what");
        QTest::addColumn<Existing>("existing");
        QTest::addColumn<int>("error");
        // Kept: the viewer's own numbered files.
        QTest::newRow("keep: free name") << AtName::Nothing << Existing::Keep << 0;
        QTest::newRow("keep: a file") << AtName::File << Existing::Keep << EEXIST;
        QTest::newRow("keep: a link") << AtName::LinkToFile << Existing::Keep << EEXIST;
        QTest::newRow("keep: a dangling link") << AtName::DanglingLink << Existing::Keep << EEXIST;
        QTest::newRow("keep: a folder") << AtName::Folder << Existing::Keep << EEXIST;
        QTest::newRow("keep: a FIFO") << AtName::Fifo << Existing::Keep << EEXIST;
        // Replaced: outputs the user names; a link only when it leads to a file or nothing.
        QTest::newRow("replace: free name") << AtName::Nothing << Existing::Replace << 0;
        QTest::newRow("replace: a file") << AtName::File << Existing::Replace << 0;
        QTest::newRow("replace: a link") << AtName::LinkToFile << Existing::Replace << 0;
        QTest::newRow("replace: a dangling link") << AtName::DanglingLink << Existing::Replace << 0;
        QTest::newRow("replace: a folder") << AtName::Folder << Existing::Replace << EISDIR;
        QTest::newRow("replace: a FIFO") << AtName::Fifo << Existing::Replace << EINVAL;
        QTest::newRow("replace: a link to a FIFO")
            << AtName::LinkToFifo << Existing::Replace << EINVAL;
        QTest::newRow("replace: a link to /dev/null")
            << AtName::LinkToDevice << Existing::Replace << EINVAL;
        QTest::newRow("replace: a link to /proc/self/fd/1")
            << AtName::LinkToStream << Existing::Replace << EINVAL;
        QTest::newRow("replace: a link to a link to /proc/self/fd/1")
            << AtName::LinkToLinkToStream << Existing::Replace << EINVAL;
        QTest::newRow("replace: a link loop") << AtName::LinkLoop << Existing::Replace << ELOOP;
        // A thumbnail's output: a regular file is written into, the rest as for Replace.
        QTest::newRow("into: free name") << AtName::Nothing << Existing::WriteIntoRegular << 0;
        QTest::newRow("into: a file") << AtName::File << Existing::WriteIntoRegular << 0;
        QTest::newRow("into: a link") << AtName::LinkToFile << Existing::WriteIntoRegular << 0;
        QTest::newRow("into: a FIFO") << AtName::Fifo << Existing::WriteIntoRegular << EINVAL;
        QTest::newRow("into: a link to /proc/self/fd/1")
            << AtName::LinkToStream << Existing::WriteIntoRegular << EINVAL;
    }

    void whatIsAtTheName()
    {
        QFETCH(AtName, what);
        QFETCH(Existing, existing);
        QFETCH(int, error);
        plant(what);
        const QStringList before = entries(dir->path());
        const std::uint64_t inode = inodeOf(path("out"));

        const WholeFile::Result written = WholeFile::write(
            QFile::encodeName(path("out")).toStdString(), "new bytes", existing, false);
        QCOMPARE(written.error, error);
        QVERIFY(!written.reason.empty() || error == 0);
        // A link's target is never written, whatever happens.
        QCOMPARE(readFile(path("target")), QByteArray("the user's"));
        if (error != 0) {
            QCOMPARE(entries(dir->path()), before); // no temporary file left, the link in place
            QCOMPARE(inodeOf(path("out")), inode);
            return;
        }
        const QFileInfo out(path("out"));
        QVERIFY(out.isFile() && !out.isSymLink());
        QCOMPARE(readFile(path("out")), QByteArray("new bytes"));
        QCOMPARE(entries(dir->path()).size(), before.size() + (what == AtName::Nothing ? 1 : 0));
        // Only a thumbnail's file is written into, so that a reader holding it sees the bytes.
        const bool into = existing == Existing::WriteIntoRegular && what == AtName::File;
        QCOMPARE(inodeOf(path("out")) == inode, into);
    }

    // A file written into shrinks to what is written: nothing of the old bytes stays after.
    void writtenIntoHoldsExactlyTheBytes()
    {
        writeFile(path("out"), QByteArray(5000, 'o'));
        QFile held(path("out"));
        QVERIFY(held.open(QIODevice::ReadOnly));
        QVERIFY(WholeFile::write(QFile::encodeName(path("out")).toStdString(), "picture",
                                 Existing::WriteIntoRegular, true)
                    .ok());
        QCOMPARE(held.readAll(), QByteArray("picture"));
    }

    // The temporary files of killed writers go; a running writer's, and other hidden files,
    // stay.
    void leftoversOfKilledWritersAreRemoved()
    {
        const pid_t gone = ::fork();
        if (gone == 0)
            ::_exit(0);
        QVERIFY(gone > 0);
        QCOMPARE(::waitpid(gone, nullptr, 0), gone);
        const QString dead = QStringLiteral(".live_3.kvr.part-%1-7").arg(gone);
        const QString alive = QStringLiteral(".live_4.kvr.part-%1-0").arg(::getpid());
        const QString parent = QStringLiteral(".live_5.kvr.part-1-0"); // init runs
        for (const QString &name : {dead, alive, parent, QStringLiteral(".notes"),
                                    QStringLiteral(".x.part-9-9-9"), QStringLiteral("live_0.kvr")})
            writeFile(path(name), "bytes");
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral(".d.part-%1-1").arg(gone)));

        QCOMPARE(WholeFile::removeLeftovers(QFile::encodeName(dir->path()).toStdString()),
                 std::size_t(1));
        QStringList expected {alive,        parent,
                              ".notes",     ".x.part-9-9-9",
                              "live_0.kvr", QStringLiteral(".d.part-%1-1").arg(gone)};
        expected.sort();
        QStringList left = entries(dir->path());
        left.removeAll("target");
        left.sort();
        QCOMPARE(left, expected);
    }

    // A name near the file system's limit still gets its file: the temporary name fits too.
    void longNameIsWritten()
    {
        const QString name = path(QString(250, 'n'));
        const WholeFile::Result written = WholeFile::write(
            QFile::encodeName(name).toStdString(), "bytes", WholeFile::Existing::Keep, false);
        QVERIFY2(written.ok(), written.reason.c_str());
        QCOMPARE(readFile(name), QByteArray("bytes"));
        QCOMPARE(entries(dir->path()).size(), 1);
    }

    // On a full disk nothing is left: a new name stays free, an old file keeps its bytes.
    void fullDiskLeavesWhatWasThere_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("a new frame file") << false;
        QTest::newRow("an output over a good file") << true;
    }

    void fullDiskLeavesWhatWasThere()
    {
        QFETCH(bool, replace);
        SmallDisk disk;
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.why()));
        writeFile(disk.filePath("good"), "a good file");
        QVERIFY(disk.fill());
        const QStringList before = entries(disk.path());
        const QString name = disk.filePath(replace ? "good" : "live_0.kvr");

        const std::string frame(15744, 'k');
        if (replace) {
            const WholeFile::Result written = WholeFile::write(
                QFile::encodeName(name).toStdString(), frame, WholeFile::Existing::Replace, true);
            QCOMPARE(written.error, ENOSPC);
        } else {
            const FrameWriteResult written
                = writeFrameFile(QFile::encodeName(name).toStdString(),
                                 reinterpret_cast<const std::uint8_t *>(frame.c_str()));
            QVERIFY(!written.saved());
            QCOMPARE(written.error, ENOSPC);
            QCOMPARE(written.reason, std::string("No space left on device"));
        }
        QCOMPARE(entries(disk.path()), before);
        QCOMPARE(readFile(disk.filePath("good")), QByteArray("a good file"));
    }

    // Two holders never share a lock; a planted link is not followed; the file goes with the
    // holder that releases it, and a killed holder's record is handed to the next one.
    void lockFileHasOneHolder()
    {
        const std::string lock = QFile::encodeName(path(".lock")).toStdString();
        LockFile first;
        std::string previous = "stale";
        QVERIFY(first.acquire(lock, &previous).ok());
        QCOMPARE(previous, std::string());
        QVERIFY(first.record("first\n1\n").ok());

        LockFile second;
        const LockFile::Result refused = second.acquire(lock);
        QVERIFY(refused.heldByOther);
        QCOMPARE(refused.holder, std::string("first\n1\n"));
        QVERIFY(!second.held());

        first.release();
        QVERIFY(!QFile::exists(path(".lock")));
        QVERIFY(second.acquire(lock).ok());
        second.release();

        writeFile(path(".lock"), "killed\n2\n"); // left by a holder that never released it
        QVERIFY(first.acquire(lock, &previous).ok());
        QCOMPARE(previous, std::string("killed\n2\n"));
        first.release();

        QVERIFY(QFile::link(path("target"), path(".lock")));
        writeFile(path("target"), "the user's");
        const LockFile::Result viaLink = first.acquire(lock);
        QCOMPARE(viaLink.error, ELOOP);
        QVERIFY(!first.held());
        QCOMPARE(readFile(path("target")), QByteArray("the user's"));
        QVERIFY(QFileInfo(path(".lock")).isSymLink());
    }
};

QTEST_APPLESS_MAIN(TestWholeFile)
#include "tst_wholefile.moc"
