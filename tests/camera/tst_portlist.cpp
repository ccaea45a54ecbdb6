#include "camera/PortList.h"
#include "camera/PortTarget.h"

#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

QStringList namesOf(const std::vector<PortEntry> &entries)
{
    QStringList names;
    for (const PortEntry &entry : entries)
        names << QString::fromStdString(entry.name);
    return names;
}

} // namespace

// The device list after COM1 ... COM4: merging the system's records with by-id links, its
// order, and finding a picked device again after a replug.
class TestPortList : public QObject
{
    Q_OBJECT

private slots:
    void mergesRecordsAndLinks()
    {
        const std::vector<SerialDeviceInfo> records {
            {"/dev/ttyS0", "", "", ""},
            {"/dev/ttyUSB10", "CP2102", "Silicon Labs", "0001"},
            {"/dev/ttyACM0", "Camera CDC", "Kelvra", ""},
            {"/dev/ttyUSB2", "FT232R USB UART", "FTDI", "A50285BI"},
            {"/dev/ttyUSB2", "duplicate", "", ""},
            {"", "no path", "", ""},
        };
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
        QVERIFY(entries[1].byIdName.empty());

        QCOMPARE(portEntryDetails(entries[1]), std::string("CP2102 · Silicon Labs · serial 0001"));
        QCOMPARE(portEntryDetails(entries[3]), std::string("by-id usb-Made_Up-if00"));
        QCOMPARE(portEntryDetails(entries[4]), std::string());
        QCOMPARE(portEntryName("/dev/ttyUSB0"), std::string("ttyUSB0"));
        QCOMPARE(portEntryName("/tmp/dev/x"), std::string("/tmp/dev/x"));
    }

    void keepsTheChoiceWhileItExists()
    {
        const std::vector<std::string> items {"COM1", "COM2", "COM3", "COM4", "ttyUSB0"};
        QCOMPARE(keptSelection("ttyUSB0", items), 4);
        QCOMPARE(keptSelection("COM3", items), 2);
        QCOMPARE(keptSelection("ttyACM0", items), 0); // gone: back to COM1
    }

    // The picked device is found again only under its own name, wherever that points now.
    void findsThePickedDeviceAgain()
    {
        QTemporaryDir dir;
        const fs::path root = dir.path().toStdString();
        const fs::path ports = root / "ports";
        const fs::path byId = root / "by-id";
        fs::create_directories(ports);
        fs::create_directories(byId);
        const fs::path deviceA = root / "deviceA";
        const fs::path deviceB = root / "deviceB";
        std::ofstream(deviceA.string()) << "";
        std::ofstream(deviceB.string()) << "";

        const std::vector<PortEntry> entries {
            {"ttyUSB0", "/dev/ttyUSB0", "", "", "", "usb-Camera-if00"},
            {"ttyS0", "/dev/ttyS0", "", "", "", ""},
        };
        const PortTarget byName = PortTarget::forPick("ttyUSB0", entries);
        QCOMPARE(byName.kind, PortTarget::Kind::ById);
        QVERIFY(!byName.locate(ports, byId)); // not back yet
        fs::create_symlink("../deviceB", byId / "usb-Other-if00"); // another device
        QVERIFY(!byName.locate(ports, byId));
        fs::create_symlink("../deviceA", byId / "usb-Camera-if00");
        QCOMPARE(byName.locate(ports, byId).value_or(""), deviceA.string());

        const PortTarget com = PortTarget::forPick("COM2", entries);
        QCOMPARE(com.kind, PortTarget::Kind::ComName);
        fs::create_symlink(root / "gone", ports / "COM2");
        QVERIFY(!com.locate(ports, byId)); // its link points at nothing
        fs::remove(ports / "COM2");
        fs::create_symlink(deviceB, ports / "COM2");
        QCOMPARE(com.locate(ports, byId).value_or(""), deviceB.string());

        const PortTarget path = PortTarget::forPick("ttyS0", entries);
        QCOMPARE(path.kind, PortTarget::Kind::DevicePath);
        QCOMPARE(path.key, std::string("/dev/ttyS0"));
    }
};

QTEST_MAIN(TestPortList)
#include "tst_portlist.moc"
