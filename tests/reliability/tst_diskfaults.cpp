#include "tests/reliability/LiveWindow.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/WithoutDacOverride.h"

#include <QFileInfo>
#include <QTest>

#include <memory>

#include <unistd.h>

namespace {

enum class DiskFault { ReadOnlyFolder, FullDisk, FolderDeleted };

QString liveName(int k)
{
    return QStringLiteral("live_%1.kvr").arg(k);
}

} // namespace

// The disk fails under a running recording: the folder turns read-only, the disk is full, or
// the folder is deleted. Frames keep showing, the files already written stay as they were,
// and the user hears about it once, with recording turned off.
class TestDiskFaults : public QObject
{
    Q_OBJECT

    LiveWindow live;

    void verifyRecorded(const QString &folder, int count)
    {
        for (int k = 0; k < count; ++k)
            QVERIFY2(LiveWindow::fileBytes(QDir(folder).filePath(liveName(k)))
                         == LiveWindow::recorded(LiveWindow::cameraFrame(k)),
                     qPrintable(liveName(k)));
    }

private slots:
    void initTestCase() { live.enter(); }
    void cleanupTestCase() { live.leave(); }
    void init() { live.open(); }
    void cleanup()
    {
        QFile::setPermissions(live.workPath("recording"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                  | QFileDevice::ExeOwner);
        live.close();
    }

    void recordingMeetsADiskFault_data()
    {
        QTest::addColumn<DiskFault>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder turns read-only") << DiskFault::ReadOnlyFolder << "Permission denied";
        QTest::newRow("disk full") << DiskFault::FullDisk << "No space left on device";
        QTest::newRow("folder deleted") << DiskFault::FolderDeleted << "No such file or directory";
    }

    void recordingMeetsADiskFault()
    {
        QFETCH(DiskFault, fault);
        QFETCH(QString, reason);
        constexpr int kBefore = 3; // frames recorded before the fault

        // Recording goes to a folder of its own, which the deletion can take away; a full disk
        // is a small file system of its own, filled up under the run.
        std::unique_ptr<SmallDisk> disk;
        QString folder = live.workPath("recording");
        if (fault == DiskFault::FullDisk) {
            disk = std::make_unique<SmallDisk>();
            if (!disk->isMounted())
                QSKIP(qPrintable(disk->why()));
            folder = disk->filePath("recording");
        }
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(QDir::setCurrent(folder));

        live.recordBox()->setChecked(true);
        live.startCamera();
        live.sendFrames(0, kBefore - 1);
        QCOMPARE(live.state.liveFrameCount, kBefore);
        if (fault == DiskFault::FullDisk)
            QVERIFY(disk->fill());

        QString kept = folder; // where the frames recorded so far are afterwards
        std::unique_ptr<WithoutDacOverride> asUser;
        if (fault == DiskFault::ReadOnlyFolder) {
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            if (::geteuid() == 0) {
                asUser = std::make_unique<WithoutDacOverride>();
                if (!asUser->isActive())
                    QSKIP("running as root and cannot drop CAP_DAC_OVERRIDE: a read-only "
                          "folder would not stop the writes");
            }
        } else if (fault == DiskFault::FolderDeleted) {
            // The user moves the recordings away and deletes the folder under the viewer.
            kept = live.workPath("kept");
            QVERIFY(QDir().mkdir(kept));
            for (int k = 0; k < kBefore; ++k)
                QVERIFY(QFile::rename(QDir(folder).filePath(liveName(k)),
                                      QDir(kept).filePath(liveName(k))));
            QVERIFY(QDir(folder).removeRecursively()); // the lock file goes with it
        }

        live.sendFrames(kBefore, kBefore + 2); // frames keep showing
        QTRY_COMPARE(live.prompts.errors.size(), 1);
        // The file is named where it was to go: its full path, or, once the folder is gone,
        // the name as the viewer gave it; never a path that points elsewhere.
        const QString target = QDir(folder).filePath(liveName(kBefore));
        const bool namesTarget = live.prompts.errors[0].contains(" " + target + ":")
            || (fault == DiskFault::FolderDeleted
                && live.prompts.errors[0].contains(" ./" + liveName(kBefore) + ":"));
        QVERIFY2(namesTarget && live.prompts.errors[0].contains(reason)
                     && live.prompts.errors[0].contains("Capture Live Stream"),
                 qPrintable(live.prompts.errors[0]));
        QVERIFY(!live.recordBox()->isChecked());
        QCOMPARE(live.state.liveFrameCount, kBefore);

        live.sendFrames(kBefore + 3, kBefore + 5); // still showing, nothing more to report
        QVERIFY(live.window->imagePresent);
        QCOMPARE(live.prompts.errors.size(), 1);
        QVERIFY(live.state.portOpen);
        asUser.reset();

        verifyRecorded(kept, kBefore);
        if (fault != DiskFault::FolderDeleted) {
            // Whole or absent: no part of the frame that met the fault, no temporary file.
            for (int k = kBefore; k <= kBefore + 5; ++k)
                QVERIFY(!QFile::exists(QDir(folder).filePath(liveName(k))));
            QCOMPARE(QDir(folder).entryList({"*.kvr*"}, QDir::Files | QDir::Hidden).size(),
                     kBefore);
        }
        if (fault == DiskFault::FullDisk) {
            // A frozen save meets the same full disk: an error, never the saved notice.
            live.click("btnCapt");
            QTRY_COMPARE(live.prompts.errors.size(), 2);
            QVERIFY2(live.prompts.errors[1].contains("frozen_0.kvr")
                         && live.prompts.errors[1].contains("No space left on device"),
                     qPrintable(live.prompts.errors[1]));
            QVERIFY(live.prompts.notices.filter("Image saved").isEmpty());
            QVERIFY(!QFile::exists(QDir(folder).filePath("frozen_0.kvr")));
        }
        QVERIFY(QDir::setCurrent(live.work->path())); // off the small disk before it goes
    }

    // A frozen save refused (a link planted under its name) leaves recording alone, and the
    // link and what it points at as they were.
    void refusedFrozenSaveLeavesRecordingAlone()
    {
        live.recordBox()->setChecked(true);
        live.startCamera();
        live.sendFrames(0, 1);
        live.click("btnCapt");
        QCOMPARE(live.prompts.notices, QStringList({"Image saved successfully!"}));
        QVERIFY(QFile::link("/dev/full", live.workPath("frozen_1.kvr")));

        live.click("btnCapt");
        QCOMPARE(live.prompts.errors.size(), 1);
        QVERIFY2(live.prompts.errors[0].contains("frozen_1.kvr")
                     && live.prompts.errors[0].contains("already taken"),
                 qPrintable(live.prompts.errors[0]));
        QCOMPARE(QFileInfo(live.workPath("frozen_1.kvr")).symLinkTarget(), QString("/dev/full"));
        QCOMPARE(live.prompts.notices.size(), 1);

        live.sendFrames(2, 3);
        QVERIFY(live.recordBox()->isChecked());
        QTRY_COMPARE(live.state.liveFrameCount, 4);
        verifyRecorded(live.work->path(), 4);

        live.click("btnCapt"); // the next save goes to a good file
        QCOMPARE(LiveWindow::fileBytes(live.workPath("frozen_2.kvr")),
                 LiveWindow::recorded(LiveWindow::cameraFrame(3)));
        QCOMPARE(live.prompts.notices.size(), 2);
        QCOMPARE(live.prompts.errors.size(), 1);
    }

    // An earlier run's files that cannot be moved aside (the folder is read-only) are never
    // written over: nothing is recorded or saved, and the error says why.
    void earlierFilesThatCannotMoveAreNotOverwritten()
    {
        const QByteArray earlier("an earlier run's frame");
        for (const QString &name : {liveName(0), liveName(1), QStringLiteral("frozen_0.kvr")}) {
            QFile f(live.workPath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(earlier);
        }
        QVERIFY(QFile::setPermissions(live.work->path(),
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        std::unique_ptr<WithoutDacOverride> asUser;
        if (::geteuid() == 0) {
            asUser = std::make_unique<WithoutDacOverride>();
            if (!asUser->isActive())
                QSKIP("running as root and cannot drop CAP_DAC_OVERRIDE");
        }
        live.recordBox()->setChecked(true);
        live.startCamera();
        live.sendFrames(0, 2);
        QTRY_COMPARE(live.prompts.errors.size(), 1);
        QVERIFY2(live.prompts.errors[0].contains("live_0.kvr")
                     && live.prompts.errors[0].contains("earlier")
                     && live.prompts.errors[0].contains("Permission denied")
                     && live.prompts.errors[0].contains("Capture Live Stream"),
                 qPrintable(live.prompts.errors[0]));
        QVERIFY(!live.recordBox()->isChecked());
        QCOMPARE(live.state.liveFrameCount, 0);
        QCOMPARE(live.window->statusText(3), QString("No frames loaded"));

        live.click("btnCapt");
        QCOMPARE(live.prompts.errors.size(), 2);
        QVERIFY2(live.prompts.errors[1].contains("frozen_0.kvr")
                     && live.prompts.errors[1].contains("Permission denied"),
                 qPrintable(live.prompts.errors[1]));
        QVERIFY(live.prompts.notices.isEmpty());
        asUser.reset();
        QVERIFY(QFile::setPermissions(live.work->path(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                          | QFileDevice::ExeOwner));
        for (const QString &name : {liveName(0), liveName(1), QStringLiteral("frozen_0.kvr")})
            QCOMPARE(LiveWindow::fileBytes(live.workPath(name)), earlier);
        QCOMPARE(QDir(live.work->path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 0);
    }
};

QTEST_MAIN(TestDiskFaults)
#include "tst_diskfaults.moc"
