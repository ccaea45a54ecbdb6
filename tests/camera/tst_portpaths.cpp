/*
 * Data-driven tests of two functions: resolvePortDevice, which turns a port name into a device
 * path given a port folder, and portFolder, which derives that folder from HOME and
 * XDG_CONFIG_HOME. Each resolve row builds a fresh temporary folder and may plant a symlink named
 * after the port. It then compares the result with an expected path whose leading "@" stands for
 * that folder. The folder rows set both variables through ScopedEnv, which puts back their earlier
 * state when the test function returns, so no row leaks into another.
 */
#include "camera/PortPaths.h"

#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

namespace fs = std::filesystem;

// Sets or clears an environment variable for one scope, restoring it afterwards.
class ScopedEnv
{
public:
    // A null value unsets the variable instead of setting it empty, keeping the "unset" and
    // "empty" rows distinct. The old presence and bytes are read before anything changes.
    ScopedEnv(const char *name, const QByteArray *value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        // Restores by the recorded presence, not by whether m_old is empty, so a variable that was
        // set to an empty string comes back set.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Holds the caller's pointer, not a copy; the tests pass string literals, which outlive the
    // object.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

class TestPortPaths : public QObject
{
    Q_OBJECT

private slots:
    void resolvesPortNames_data();
    void resolvesPortNames();
    void folderFollowsXdgConfigHome_data();
    void folderFollowsXdgConfigHome();
};

void TestPortPaths::resolvesPortNames_data()
{
    QTest::addColumn<QString>("link"); // the link COMn's target, empty for no link
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected"); // "@" stands for the port folder

    QTest::newRow("absolute link") << "/dev/pts/7"
                                   << "COM1"
                                   << "/dev/pts/7";
    // A relative target is read against the port folder, not the working directory:
    // folder/../devices/tty9 normalises to <tmp>/devices/tty9.
    QTest::newRow("relative link, relative to the folder") << "../devices/tty9"
                                                           << "COM2"
                                                           << "@/../devices/tty9";
    // No existence check: a link to a missing device still yields its target.
    QTest::newRow("dangling link names its target") << "/nonexistent/ttyX"
                                                    << "COM3"
                                                    << "/nonexistent/ttyX";
    // With no link, COMn maps to /dev/ttyS(n-1): COM1 to ttyS0, COM4 to ttyS3, COM12 to ttyS11.
    QTest::newRow("no link: first standard port") << ""
                                                  << "COM1"
                                                  << "/dev/ttyS0";
    QTest::newRow("no link: port four") << ""
                                        << "COM4"
                                        << "/dev/ttyS3";
    QTest::newRow("no link: two digits") << ""
                                         << "COM12"
                                         << "/dev/ttyS11";
    QTest::newRow("a path is taken as it stands") << ""
                                                  << "/dev/ttyUSB0"
                                                  << "/dev/ttyUSB0";
    QTest::newRow("a list entry lies under /dev") << ""
                                                  << "ttyUSB0"
                                                  << "/dev/ttyUSB0";
    QTest::newRow("a list entry in a subfolder") << ""
                                                 << "pts/5"
                                                 << "/dev/pts/5";
    // COM0 has no ttyS number, so it falls to the plain-name rule and gets /dev/ prefixed like
    // ttyUSB0.
    QTest::newRow("COM0 is no port name") << ""
                                          << "COM0"
                                          << "/dev/COM0";
}

void TestPortPaths::resolvesPortNames()
{
    QFETCH(QString, link);
    QFETCH(QString, name);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const fs::path folder = fs::path(dir.path().toStdString()) / "ports";
    fs::create_directories(folder);
    // The link is named after the port, so a COMn name is looked up through it before any default
    // mapping applies.
    if (!link.isEmpty())
        fs::create_symlink(link.toStdString(), folder / name.toStdString());

    // mid(2) drops "@/", and lexically_normal removes the ".." without touching the disk, so the
    // expected path needn't exist.
    const std::string want = expected.startsWith('@')
        ? (folder / expected.mid(2).toStdString()).lexically_normal().string()
        : expected.toStdString();
    QCOMPARE(resolvePortDevice(name.toStdString(), folder), want);
}

void TestPortPaths::folderFollowsXdgConfigHome_data()
{
    QTest::addColumn<QByteArray>("xdg"); // "-" for unset
    QTest::addColumn<QString>("expected");

    QTest::newRow("XDG_CONFIG_HOME set") << QByteArray("/cfg") << "/cfg/kelvra23/ports";
    // Unset, empty and relative values all fall back to HOME plus .config, with HOME fixed at
    // /home/u below.
    QTest::newRow("XDG_CONFIG_HOME unset") << QByteArray("-") << "/home/u/.config/kelvra23/ports";
    QTest::newRow("XDG_CONFIG_HOME empty") << QByteArray("") << "/home/u/.config/kelvra23/ports";
    QTest::newRow("XDG_CONFIG_HOME relative is ignored")
        << QByteArray("cfg") << "/home/u/.config/kelvra23/ports";
}

void TestPortPaths::folderFollowsXdgConfigHome()
{
    QFETCH(QByteArray, xdg);
    QFETCH(QString, expected);

    const QByteArray home("/home/u");
    ScopedEnv homeEnv("HOME", &home);
    // "-" becomes nullptr so ScopedEnv unsets the variable, while the empty row really sets it to
    // "".
    ScopedEnv xdgEnv("XDG_CONFIG_HOME", xdg == "-" ? nullptr : &xdg);
    QCOMPARE(QString::fromStdString(portFolder().string()), expected);
}

QTEST_APPLESS_MAIN(TestPortPaths)
#include "tst_portpaths.moc"
