/*
 * Checks the texts PortAdvice builds when a port may not be opened, is held by another process or
 * sends nothing, and how LineStats turns counts into rates and a tooltip. Each case passes plain
 * values to a function and compares the whole string, so any change of wording must be made in the
 * expected texts here too.
 */
#include "camera/LineStats.h"
#include "camera/PortAdvice.h"

#include <QTest>

// The texts that tell the user what to do about a port, and the line's health.
class TestPortAdvice : public QObject
{
    Q_OBJECT

private slots:
    void permissionRemedy_data()
    {
        // The three flags say whether the device's group may open it, whether the user is in the
        // group file, and whether this login already has the group; each row shows which remedy a
        // combination picks.
        QTest::addColumn<bool>("groupMayOpen");
        QTest::addColumn<bool>("inGroupFile");
        QTest::addColumn<bool>("inThisLogin");
        QTest::addColumn<QString>("expected");
        QTest::newRow("not in the group")
            << true << false << false
            << "The device belongs to the group uucp: join it with sudo usermod -aG uucp $USER, "
               "then log out and in again.";
        QTest::newRow("joined after this login began")
            << true << true << false
            << "You were added to the group uucp after this login began: log out and in again.";
        QTest::newRow("in the group already")
            << true << true << true
            << "The device belongs to the group uucp, which this login has; check its "
               "permissions with ls -l /dev/ttyUSB0.";
        // When the group may not open the device, the text speaks of the owner and a udev rule
        // instead of joining the group.
        QTest::newRow("group has no access")
            << false << false << false
            << "Only the owner of /dev/ttyUSB0 may open it; its group uucp has no access. Run as "
               "its owner, or give a group access with a udev rule.";
    }
    void permissionRemedy()
    {
        QFETCH(bool, groupMayOpen);
        QFETCH(bool, inGroupFile);
        QFETCH(bool, inThisLogin);
        QFETCH(QString, expected);
        // The fields are given in order: device path, group name, then the three flags. Reordering
        // GroupAccess would swap the flags without any error.
        const PortAdvice::GroupAccess access {"/dev/ttyUSB0", "uucp", groupMayOpen, inGroupFile,
                                              inThisLogin};
        QCOMPARE(QString::fromStdString(PortAdvice::permissionRemedy(access)), expected);
    }

    void busyRemedy_data()
    {
        QTest::addColumn<QStringList>("holders"); // processes 101, 102, ...
        QTest::addColumn<QStringList>("suspects");
        QTest::addColumn<QString>("expected");
        const QStringList six(6, "minicom");
        // A holder that has been seen is named, and the suspect in the same row is not mentioned.
        QTest::newRow("holder seen") << QStringList {"minicom"} << QStringList({"brltty"})
                                     << "It is held by minicom (process 101); close that and try "
                                        "again.";
        // With six holders, the first four are named with their process ids and the other two are
        // counted as "2 more".
        QTest::newRow("many holders") << six << QStringList()
                                      << "It is held by minicom (process 101), minicom (process "
                                         "102), minicom (process 103), minicom (process 104) and 2 "
                                         "more; close that and try again.";
        // The simulator holds its own pseudo-terminal whoever has the line.
        QTest::newRow("simulator and a recorder")
            << QStringList {"kelvra-camsim", "kelvra-capture"} << QStringList()
            << "It is held by kelvra-capture (process 102); close that and try again.";
        QTest::newRow("simulator alone")
            << QStringList {"kelvra-camsim"} << QStringList()
            << "It is held by kelvra-camsim (process 101); close that and try again.";
        // With no holder seen, a running suspect gets its own stop command.
        QTest::newRow("brltty runs") << QStringList() << QStringList({"brltty"})
                                     << "brltty (the braille display service) is running and may "
                                        "have taken the port: stop it with sudo systemctl stop "
                                        "brltty, or remove the brltty package.";
        QTest::newRow("ModemManager runs")
            << QStringList() << QStringList({"ModemManager"})
            << "ModemManager is running and may be probing the port: stop it with sudo systemctl "
               "stop ModemManager.";
        QTest::newRow("nothing known") << QStringList() << QStringList()
                                       << "Another program holds it; fuser -v /dev/ttyACM0 shows "
                                          "which.";
    }
    void busyRemedy()
    {
        QFETCH(QStringList, holders);
        QFETCH(QStringList, suspects);
        QFETCH(QString, expected);
        std::vector<PortAdvice::Holder> seen;
        // The i-th name gets process id 101 + i, which gives the numbers in the expected texts.
        for (int i = 0; i < holders.size(); ++i)
            seen.push_back({101 + i, holders[i].toStdString()});
        std::vector<std::string> running;
        for (const QString &s : suspects)
            running.push_back(s.toStdString());
        QCOMPARE(QString::fromStdString(PortAdvice::busyRemedy("/dev/ttyACM0", seen, running)),
                 expected);
    }

    void silentPortNotice()
    {
        const std::vector<PortEntry> others {
            {"ttyUSB0", "/dev/ttyUSB0", "FT232R USB UART", "FTDI", "", ""},
            {"ttyACM0", "/dev/ttyACM0", "", "", "", ""},
        };
        // The pick and the path differ, so the path follows in brackets. Other ports show their
        // description in brackets only when it is not empty.
        QCOMPARE(PortAdvice::silentPortNotice("COM1", "/dev/ttyS0", others),
                 std::string("No data from COM1 (/dev/ttyS0). Is the camera on another port? "
                             "Found: ttyUSB0 (FT232R USB UART), ttyACM0"));
        // A pick that is the path itself is written once, and with no other ports the question is
        // about power and connection.
        QCOMPARE(PortAdvice::silentPortNotice("/dev/ttyS0", "/dev/ttyS0", {}),
                 std::string("No data from /dev/ttyS0. Is the camera switched on and connected "
                             "to this port?"));
    }

    void lineStats()
    {
        LineStats stats;
        // Times are in milliseconds. The window from 1000 to 3000 is 2 s, so 31540 bytes give
        // 15770 bytes/s and 3 frames give 1.5 frames/s.
        stats.reset(1000);
        stats.addBytes(15745 * 2 + 50);
        stats.addFrame(15744);
        stats.addFrame(15744);
        stats.addFrame(49); // a lost byte or a wrong speed shows here
        stats.sample(3000);
        QCOMPARE(stats.bytesPerSecond(), (15745.0 * 2 + 50) / 2);
        QCOMPARE(stats.framesPerSecond(), 1.5);
        stats.sample(3000); // too soon: keeps its rates
        QCOMPARE(stats.framesPerSecond(), 1.5);
        // Bytes per second print as a whole number and frames per second with one decimal. The
        // last line counts frames whose length is not 15744.
        QCOMPARE(stats.tooltip("/dev/ttyUSB0", "FT232R USB UART"),
                 std::string("/dev/ttyUSB0 (FT232R USB UART)\n15770 bytes/s, 1.5 frames/s\n"
                             "Frames received: 3\nFrames not 15744 bytes long: 1"));
        stats.sample(4000); // a quiet second
        // A second with no bytes or frames drops both rates to zero, while the totals stay. With
        // an empty description only the path is shown.
        QCOMPARE(stats.tooltip("/dev/pts/3", ""),
                 std::string("/dev/pts/3\n0 bytes/s, 0.0 frames/s\nFrames received: 3\n"
                             "Frames not 15744 bytes long: 1"));
    }
};

QTEST_MAIN(TestPortAdvice)
#include "tst_portadvice.moc"
