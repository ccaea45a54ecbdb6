#include "app/TfrmMain.h"
#include "app/ViewPictureSaver.h"
#include "app/ViewState.h"
#include "tests/support/FakePrompts.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/WindowUnderTest.h"
#include "tests/support/WithoutDacOverride.h"
#include "view/OpenGLAPPanel.h"
#include "view/ViewOverlay.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <unistd.h>

namespace {

enum class Fault { ReadOnlyFolder, NameTaken, LinkPlanted, FullDisk };

// Share of the picture's pixels for which want holds.
template<typename Want> double share(const QImage &picture, Want want)
{
    qint64 hits = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            hits += want(picture.pixel(x, y)) ? 1 : 0;
    }
    return double(hits) / (double(picture.width()) * picture.height());
}

} // namespace

// Ctrl+S saves the view's picture as view_n.png in the working folder.
class TestSaveView : public QObject, protected WindowUnderTest
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    QString previousDir;

    QString path(const QString &name) const { return dir->filePath(name); }
    void pressCtrlS() { QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier); }

    // The panel's framebuffer as the window shows it (opaque).
    QImage panelPicture() const
    {
        return window->view()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    }

private slots:
    void initTestCase() { previousDir = QDir::currentPath(); }
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir::setCurrent(dir->path()));
        QVERIFY(openWindow());
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    void cleanup()
    {
        window.reset();
        QFile::setPermissions(
            dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir::setCurrent(previousDir);
        dir.reset();
    }

    void savesThePanelsFramebuffer()
    {
        // A frame, turned, nearer and with large points: all of it must be in the picture.
        std::string frame(15744, char(60));
        for (std::size_t i = 0; i < frame.size(); i += 5)
            frame[i] = char(110);
        window->VaCapture1Message(frame);
        state.rotX = -30;
        state.rotY = 25;
        state.zoom = 10;
        state.pointSize = 3;
        state.heightRatio = 2;

        pressCtrlS();
        // Confirmed over the view, without a box to click away.
        auto *notice = control<ViewOverlay>("viewSavedNotice");
        QVERIFY(prompts.notices.isEmpty());
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->text(), QString("View saved as view_0.png"));
        QVERIFY(window->view()->rect().contains(notice->geometry()));
        const QImage saved(path("view_0.png"));
        QCOMPARE(saved.size(), window->view()->size());
        const QImage shown = panelPicture();
        QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), shown);
        // The relief in grey and the red axes, on black.
        QVERIFY(share(saved, [](QRgb p) { return qGreen(p) > 40 && qRed(p) == qGreen(p); }) > 0.02);
        QVERIFY(share(saved, [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 40; }) > 0.0005);

        // The next press is the next number, with the view as it is then.
        state.rotY = -40;
        pressCtrlS();
        QCOMPARE(notice->text(), QString("View saved as view_1.png"));
        const QImage second(path("view_1.png"));
        QCOMPARE(second.convertToFormat(QImage::Format_RGB32), panelPicture());
        QVERIFY(second != saved);
        QCOMPARE(state.viewPictureCount, 2);
        QVERIFY(prompts.errors.isEmpty());
        QVERIFY(prompts.notices.isEmpty());
        // It goes by itself after a few seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!notice->isVisible(), 10 * ViewPictureSaver::kNoticeMs);
    }

    void failureIsReported_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only folder") << Fault::ReadOnlyFolder << "Permission denied";
        QTest::newRow("name taken by a folder") << Fault::NameTaken << "already taken";
        QTest::newRow("name taken by a link") << Fault::LinkPlanted << "already taken";
        QTest::newRow("disk full") << Fault::FullDisk << "No space left on device";
    }

    // A picture that cannot be saved whole under its new name is an error, never "View saved
    // as": nothing is left behind, and nothing there is replaced or written through.
    void failureIsReported()
    {
        QFETCH(Fault, fault);
        QFETCH(QString, reason);

        std::unique_ptr<SmallDisk> disk;
        QString folder = dir->path();
        if (fault == Fault::FullDisk) {
            disk = std::make_unique<SmallDisk>();
            if (!disk->isMounted())
                QSKIP(qPrintable(disk->why()));
            folder = disk->path();
            QVERIFY(QDir::setCurrent(folder));
        }
        QString target = QDir(folder).filePath("view_0.png");
        std::unique_ptr<WithoutDacOverride> asUser;
        if (fault == Fault::ReadOnlyFolder) {
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            if (::geteuid() == 0) {
                asUser = std::make_unique<WithoutDacOverride>();
                if (!asUser->isActive())
                    QSKIP("running as root and cannot drop CAP_DAC_OVERRIDE");
            }
        } else {
            pressCtrlS(); // the run's first picture; then the next name is taken, or the disk full
            QCOMPARE(control<ViewOverlay>("viewSavedNotice")->text(),
                     QString("View saved as view_0.png"));
            target = QDir(folder).filePath("view_1.png");
            QFile precious(path("precious.txt"));
            QVERIFY(precious.open(QIODevice::WriteOnly));
            precious.write("the user's");
            precious.close();
            if (fault == Fault::NameTaken)
                QVERIFY(QDir(folder).mkdir("view_1.png"));
            else if (fault == Fault::LinkPlanted)
                QVERIFY(QFile::link(path("precious.txt"), target));
            else
                QVERIFY(disk->fill());
        }
        const QStringList existing = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden);

        pressCtrlS();
        asUser.reset();
        QVERIFY(prompts.notices.isEmpty());
        QVERIFY(!control<ViewOverlay>("viewSavedNotice")->isVisible());
        QCOMPARE(prompts.errors.size(), 1);
        QVERIFY2(prompts.errors[0].startsWith("Can't save " + target + ": ")
                     && prompts.errors[0].contains(reason),
                 qPrintable(prompts.errors[0]));
        QCOMPARE(state.viewPictureCount, fault == Fault::ReadOnlyFolder ? 1 : 2);
        // Nothing left behind: no picture, no temporary file; a link's target untouched.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden), existing);
        if (fault != Fault::ReadOnlyFolder) {
            QFile precious(path("precious.txt"));
            QVERIFY(precious.open(QIODevice::ReadOnly));
            QCOMPARE(precious.readAll(), QByteArray("the user's"));
        }
        QVERIFY(QDir::setCurrent(dir->path()));
    }

    // An earlier run's pictures are moved aside, whole, before this run's first picture.
    void earlierPicturesAreMovedAside()
    {
        QFile earlier(path("view_0.png"));
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier run's picture");
        earlier.close();

        pressCtrlS();
        // The move is news to the user, so it gets a box; the save itself a note over the view.
        QTRY_COMPARE(prompts.notices.size(), 1);
        QVERIFY2(prompts.notices[0].startsWith(
                     "The view_n.png files of an earlier run were moved to " + path("earlier-")),
                 qPrintable(prompts.notices[0]));
        QCOMPARE(control<ViewOverlay>("viewSavedNotice")->text(),
                 QString("View saved as view_0.png"));
        QVERIFY(!QImage(path("view_0.png")).isNull());
        const QStringList moved = QDir(dir->path()).entryList({"earlier-*"}, QDir::Dirs);
        QCOMPARE(moved.size(), 1);
        QFile kept(QDir(path(moved[0])).filePath("view_0.png"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("an earlier run's picture"));
    }
};

QTEST_MAIN(TestSaveView)
#include "tst_saveview.moc"
