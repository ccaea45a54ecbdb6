/*
 * Tests how system serial records and by-id links merge into an ordered PortEntry list, how a
 * selection is kept, and which by-id links count as serial terminals. It also checks what a pick's
 * PortTarget points at, how DeviceTrace follows link chains, and when returnedSince judges a lost
 * device back. Most cases build real links, a fifo and a pseudo-terminal in temporary folders. The
 * returnedSince rows instead edit hand-made FileStamp values, so each change is isolated from the
 * file system.
 */
#include "camera/DeviceTrace.h"
#include "camera/PortList.h"
#include "camera/PortTarget.h"
#include "tests/support/PtyPeer.h"

#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <utility>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Names are kept in list order, so one comparison checks both which entries exist and how they are
// sorted.
QStringList namesOf(const std::vector<PortEntry> &entries)
{
    QStringList names;
    for (const PortEntry &entry : entries)
        names << QString::fromStdString(entry.name);
    return names;
}

// How a trace taken while waiting differs from the one taken at the open.
enum Change { Nothing, NewNode, NewLink, LinkGone, NodeGone };

} // namespace

// The device list after COM1 ... COM4: merging the system's records with by-id links, its
// order, and which device a pick stands for after a replug.
class TestPortList : public QObject
{
    Q_OBJECT

private slots:
    void mergesRecordsAndLinks()
    {
        // Two records share /dev/ttyUSB2 and one has no path. The result has one ttyUSB2 entry,
        // with the first record's description, and no entry for the empty path.
        const std::vector<SerialDeviceInfo> records {
            {"/dev/ttyS0", "", "", ""},
            {"/dev/ttyUSB10", "CP2102", "Silicon Labs", "0001"},
            {"/dev/ttyACM0", "Camera CDC", "Kelvra", ""},
            {"/dev/ttyUSB2", "FT232R USB UART", "FTDI", "A50285BI"},
            {"/dev/ttyUSB2", "duplicate", "", ""},
            {"", "no path", "", ""},
        };
        // Two links name ttyUSB2, and the one kept, aaa-second-link-same-device, sorts before the
        // other. The link to /dev/pts/7 has no record but still becomes an entry carrying its link
        // name.
        const std::vector<ByIdLink> links {
            {"usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "/dev/ttyUSB2"},
            {"aaa-second-link-same-device", "/dev/ttyUSB2"},
            {"usb-Made_Up-if00", "/dev/pts/7"}, // not a device the system lists
        };
        const std::vector<PortEntry> entries = mergePortEntries(records, links);

        // USB adapters in natural order, CDC, others, then the built-in UART.
        QCOMPARE(namesOf(entries),
                 QStringList({"ttyUSB2", "ttyUSB10", "ttyACM0", "pts/7", "ttyS0"}));
        QCOMPARE(entries[0].description, std::string("FT232R USB UART"));
        QCOMPARE(entries[0].byIdName, std::string("aaa-second-link-same-device"));
        QCOMPARE(entries[3].devicePath, std::string("/dev/pts/7"));
        QCOMPARE(entries[3].byIdName, std::string("usb-Made_Up-if00"));
        // ttyUSB10 has no link, so its by-id name stays empty.
        QVERIFY(entries[1].byIdName.empty());

        // Details join description, manufacturer and serial with a middle dot. An entry known only
        // from a link shows its link name, and ttyS0, which has no fields, gives an empty string.
        QCOMPARE(portEntryDetails(entries[1]), std::string("CP2102 · Silicon Labs · serial 0001"));
        QCOMPARE(portEntryDetails(entries[3]), std::string("by-id usb-Made_Up-if00"));
        QCOMPARE(portEntryDetails(entries[4]), std::string());
        // Only a /dev/ prefix is stripped; a path elsewhere stays whole.
        QCOMPARE(portEntryName("/dev/ttyUSB0"), std::string("ttyUSB0"));
        QCOMPARE(portEntryName("/tmp/dev/x"), std::string("/tmp/dev/x"));
    }

    void keepsTheChoiceWhileItExists()
    {
        // keptSelection returns the index of the name, or 0, the first item, once the name is
        // gone.
        const std::vector<std::string> items {"COM1", "COM2", "COM3", "COM4", "ttyUSB0"};
        QCOMPARE(keptSelection("ttyUSB0", items), 4);
        QCOMPARE(keptSelection("COM3", items), 2);
        QCOMPARE(keptSelection("ttyACM0", items), 0); // gone: back to COM1
    }

    // The by-id folder may hold links to anything; only serial terminals are devices.
    void listsSerialTerminalsOnly()
    {
        QTemporaryDir dir;
        const fs::path root = dir.path().toStdString();
        const fs::path byId = root / "by-id";
        fs::create_directories(byId);
        fs::create_directories(root / "folder");
        std::ofstream((root / "file").string()) << "not a device";
        QVERIFY(::mkfifo((root / "fifo").c_str(), 0600) == 0);
        PtyPeer pty;
        QVERIFY(pty.isValid());
        // The links point at a regular file, a folder, a fifo, two character devices that are not
        // serial lines, a missing file and the pseudo-terminal. Only the last may survive
        // readByIdLinks.
        for (const auto &[name, target] : std::vector<std::pair<std::string, fs::path>> {
                 {"usb-File", root / "file"},
                 {"usb-Folder", root / "folder"},
                 {"usb-Fifo", root / "fifo"},
                 {"usb-Null", "/dev/null"},
                 {"usb-Tty", "/dev/tty"},
                 {"usb-Gone", root / "gone"},
                 {"usb-Camera", pty.slavePath().toStdString()},
             })
            fs::create_symlink(target, byId / name);

        const std::vector<ByIdLink> links = readByIdLinks(byId);
        QCOMPARE(links.size(), std::size_t(1));
        QCOMPARE(links[0].name, std::string("usb-Camera"));
        // The kept target is the device path the link resolves to.
        QCOMPARE(links[0].target, pty.slavePath().toStdString());
        QVERIFY(!isSerialTerminal("/dev/null"));
        QVERIFY(isSerialTerminal(pty.slavePath().toStdString()));
    }

    // What each pick stands for, and where its name starts.
    void picksKeepTheirName()
    {
        QTemporaryDir dir;
        const fs::path ports = fs::path(dir.path().toStdString()) / "ports";
        // This by-id folder is never created, because start only composes a path from it.
        const fs::path byId = "/by-id";
        fs::create_directories(ports);
        // The link's target need not exist; what matters is that COM2 is a link at the time of the
        // pick.
        fs::create_symlink("/dev/ttyUSB7", ports / "COM2");
        const std::vector<PortEntry> entries {
            {"ttyUSB0", "/dev/ttyUSB0", "", "", "", "usb-Camera-if00"},
            {"ttyS0", "/dev/ttyS0", "", "", "", ""},
        };

        // An entry with a by-id name is targeted through that name in the by-id folder.
        const PortTarget byName = PortTarget::forPick("ttyUSB0", entries, ports);
        QCOMPARE(byName.kind, PortTarget::Kind::ById);
        QCOMPARE(byName.start(ports, byId), byId / "usb-Camera-if00");
        // Without a by-id name, the device path itself is the target.
        const PortTarget path = PortTarget::forPick("ttyS0", entries, ports);
        QCOMPARE(path.kind, PortTarget::Kind::DevicePath);
        QCOMPARE(path.start(ports, byId), fs::path("/dev/ttyS0"));

        // A linked COMn is its link, even once the link is gone: never the fallback port.
        const PortTarget linked = PortTarget::forPick("COM2", entries, ports);
        QCOMPARE(linked.kind, PortTarget::Kind::ComName);
        QVERIFY(!linked.fallback);
        fs::remove(ports / "COM2");
        // Once the link is removed, start still returns the link's own path, so the pick never
        // drifts to another device.
        QCOMPARE(linked.start(ports, byId), ports / "COM2");
        QVERIFY(!linked.trace(ports, byId).present());
        // Without a link at the pick, COMn is its fallback device.
        const PortTarget bare = PortTarget::forPick("COM3", entries, ports);
        QVERIFY(bare.fallback);
        // Here COM3, which has no link, falls back to /dev/ttyS2.
        QCOMPARE(bare.start(ports, byId), fs::path("/dev/ttyS2"));
    }

    // A trace follows links to the device at the end.
    void traceFollowsLinks()
    {
        QTemporaryDir dir;
        const fs::path root = dir.path().toStdString();
        PtyPeer pty;
        QVERIFY(pty.isValid());
        // The chain is COM1, a relative link to byid, and byid, an absolute link to the pty slave.
        fs::create_symlink(pty.slavePath().toStdString(), root / "byid");
        fs::create_symlink("byid", root / "COM1"); // relative, through another link
        // Two links pointing at each other never reach a device, and such a trace must not count
        // as present.
        fs::create_symlink("loopB", root / "loopA");
        fs::create_symlink("loopA", root / "loopB");
        fs::create_symlink(root / "gone", root / "dangling");

        const DeviceTrace trace = DeviceTrace::follow(root / "COM1");
        // There is one stamp per link walked: COM1 and byid.
        QCOMPARE(trace.links.size(), std::size_t(2));
        QCOMPARE(trace.devicePath, pty.slavePath().toStdString());
        QVERIFY(trace.present() && trace.pseudoTerminal);
        // /dev/null is present but is not a pseudo-terminal.
        QVERIFY(DeviceTrace::follow("/dev/null").present());
        QVERIFY(!DeviceTrace::follow("/dev/null").pseudoTerminal);
        QVERIFY(!DeviceTrace::follow(root / "loopA").present());
        const DeviceTrace dangling = DeviceTrace::follow(root / "dangling");
        QVERIFY(!dangling.present());
        // A dangling link still records the path it pointed at.
        QCOMPARE(dangling.devicePath, (root / "gone").string());

        // The same name made again is another link.
        fs::remove(root / "COM1");
        // Remaking COM1 with the same target gives it a new stamp, so the traces differ and
        // returnedSince sees a return. Tracing it twice without a change does not.
        fs::create_symlink("byid", root / "COM1");
        const DeviceTrace again = DeviceTrace::follow(root / "COM1");
        QVERIFY(again.links != trace.links);
        QVERIFY(returnedSince(trace, again));
        QVERIFY(!returnedSince(again, DeviceTrace::follow(root / "COM1")));
    }

    // Which traces show the lost device returned.
    void returnedOnlyWhenMadeAgain_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("pseudoTerminal");
        QTest::addColumn<bool>("returned");
        QTest::newRow("nothing changed") << int(Nothing) << false << false;
        QTest::newRow("nothing changed, pty") << int(Nothing) << true << false;
        QTest::newRow("new device node under the same link") << int(NewNode) << false << true;
        // For a pseudo-terminal, a new node under the same link does not count, because pty
        // numbers are reused. Only a remade link does.
        QTest::newRow("pty number reused under the same link") << int(NewNode) << true << false;
        QTest::newRow("link made again") << int(NewLink) << false << true;
        QTest::newRow("link made again, pty") << int(NewLink) << true << true;
        // Losing the link or the node means the device is absent, and neither counts as a return.
        QTest::newRow("link gone") << int(LinkGone) << false << false;
        QTest::newRow("device node gone") << int(NodeGone) << false << false;
    }
    void returnedOnlyWhenMadeAgain()
    {
        QFETCH(int, change);
        QFETCH(bool, pseudoTerminal);
        QFETCH(bool, returned);
        DeviceTrace lost;
        // The lost trace has one link stamp and one node stamp. The last value of a stamp is its
        // change time, which the NewNode case moves from 500 to 9000.
        lost.links = {FileStamp {true, 1, 10, 1000}};
        lost.devicePath = "/dev/pts/7";
        lost.node = FileStamp {true, 2, 20, 500};
        lost.characterDevice = true;
        lost.pseudoTerminal = pseudoTerminal;
        // now starts as a copy of lost, so each case differs only in the fields it sets.
        DeviceTrace now = lost;
        switch (Change(change)) {
        case NewNode:
            now.node.changedNs = 9000;
            break;
        case NewLink:
            // The remade link differs from the old one in the last two stamp values.
            now.links[0] = FileStamp {true, 1, 11, 9000};
            break;
        case LinkGone:
            now.links.clear();
            // A default FileStamp marks the node as missing here, together with characterDevice
            // set to false.
            now.node = FileStamp {};
            now.characterDevice = false;
            break;
        case NodeGone:
            now.node = FileStamp {};
            now.characterDevice = false;
            break;
        case Nothing:
            break;
        }
        QCOMPARE(returnedSince(lost, now), returned);
    }
};

QTEST_MAIN(TestPortList)
#include "tst_portlist.moc"
