#include "app/DisplayCheck.h"
#include "app/WindowFit.h"
#include "app/WorkFolder.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>

// What start-up decides before the window exists: its size on the screen, the folder it
// works in, and whether there is a display at all.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void clientSizeFitsTheScreen_data()
    {
        QTest::addColumn<int>("availableHeight");
        QTest::addColumn<int>("frameTop");
        QTest::addColumn<int>("frameBottom");
        QTest::addColumn<int>("clientHeight");
        QTest::newRow("large screen") << 1024 << 30 << 4 << 775;
        QTest::newRow("exactly enough") << 809 << 30 << 4 << 775;
        QTest::newRow("one pixel short") << 808 << 30 << 4 << 774;
        QTest::newRow("1366 x 768, assumed frame") << 768 << 32 << 4 << 732;
        QTest::newRow("1366 x 768 with a panel") << 740 << 37 << 5 << 698;
        QTest::newRow("no frame at all") << 768 << 0 << 0 << 768;
        QTest::newRow("tiny screen: the view keeps 200") << 300 << 30 << 4 << 775 - 379;
    }
    void clientSizeFitsTheScreen()
    {
        QFETCH(int, availableHeight);
        QFETCH(int, frameTop);
        QFETCH(int, frameBottom);
        QFETCH(int, clientHeight);
        const WindowFit::Size size
            = WindowFit::clientSize({1366, availableHeight}, {4, frameTop, 4, frameBottom});
        QCOMPARE(size.width, 595); // the control panels need the whole width
        QCOMPARE(size.height, clientHeight);
    }

    void desktopFolder_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("folder");
        QTest::newRow("pictures folder") << "/home/u/Bilder"
                                         << "/home/u/Bilder/Kelvra 23";
        QTest::newRow("tool missing") << ""
                                      << "/home/u/Pictures/Kelvra 23";
        QTest::newRow("no pictures folder set: home") << "/home/u"
                                                      << "/home/u/Pictures/Kelvra 23";
        QTest::newRow("home with a slash") << "/home/u/"
                                           << "/home/u/Pictures/Kelvra 23";
        QTest::newRow("relative answer") << "Pictures"
                                         << "/home/u/Pictures/Kelvra 23";
    }
    void desktopFolder()
    {
        QFETCH(QString, answer);
        QFETCH(QString, folder);
        QCOMPARE(QString::fromStdString(
                     WorkFolder::forDesktop(answer.toStdString(), "/home/u").string()),
                 folder);
    }

    void desktopFolderIsMadeAndEntered()
    {
        const QString previous = QDir::currentPath();
        QTemporaryDir home;
        const std::filesystem::path folder = WorkFolder::forDesktop("", home.path().toStdString());
        QVERIFY(!WorkFolder::enter(folder));
        QCOMPARE(QDir::currentPath(), home.filePath("Pictures/Kelvra 23"));
        QVERIFY(!WorkFolder::enter(folder)); // already there: fine

        const std::optional<std::string> refused = WorkFolder::enter("/proc/kelvra/x");
        QVERIFY(refused);
        QVERIFY2(QString::fromStdString(*refused).startsWith("/proc/kelvra/x: "), refused->c_str());
        QCOMPARE(QDir::currentPath(), home.filePath("Pictures/Kelvra 23"));
        QDir::setCurrent(previous);
    }

    void displayCheck_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<QString>("problem"); // empty: fine
        QTest::newRow("nothing set") << ""
                                     << ""
                                     << ""
                                     << "no display found (DISPLAY and "
                                        "WAYLAND_DISPLAY are not set)";
        QTest::newRow("offscreen needs none") << "offscreen"
                                              << ""
                                              << ""
                                              << "";
        QTest::newRow("xcb without DISPLAY") << "xcb"
                                             << ""
                                             << "wayland-0"
                                             << "no display found for the platform xcb "
                                                "(DISPLAY is not set)";
        QTest::newRow("wayland only") << ""
                                      << ""
                                      << "wayland-0"
                                      << "";
        QTest::newRow("remote X is trusted") << "xcb"
                                             << "otherhost:0"
                                             << ""
                                             << "";
        QTest::newRow("local X with no server") << ""
                                                << ":4711"
                                                << ""
                                                << "no X server answers on display :4711";
    }
    void displayCheck()
    {
        QFETCH(QString, platform);
        QFETCH(QString, display);
        QFETCH(QString, wayland);
        QFETCH(QString, problem);
        const std::optional<std::string> found = DisplayCheck::problem(
            {platform.toStdString(), display.toStdString(), wayland.toStdString()});
        QCOMPARE(QString::fromStdString(found.value_or("")), problem);
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
