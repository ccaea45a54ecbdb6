#include "app/RememberedSettings.h"
#include "app/TfrmMain.h"
#include "app/ViewSettings.h"
#include "app/ViewState.h"
#include "tests/support/WindowUnderTest.h"
#include "tests/support/WithoutDacOverride.h"
#include "view/OpenGLAPPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

Q_DECLARE_METATYPE(SettingsValues)

// The settings kept between runs: the rules for what is read back, and a window that starts
// where the last one was left, through a settings file in a scratch folder.
class TestSettings : public QObject, protected WindowUnderTest
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<RememberedSettings> settings;

    QString settingsPath() const { return dir->filePath("kelvra23/kelvra23.conf"); }

    // A new window on new state, with the settings at path attached before it shows.
    bool startWindow(const QString &path)
    {
        settings.reset();
        window.reset();
        state = ViewState();
        prompts = FakePrompts();
        window = std::make_unique<TfrmMain>(state, prompts);
        settings = std::make_unique<RememberedSettings>(path);
        settings->attach(*window, state);
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }

    // What the window shows of the settings, compared with what it shows at a first start.
    void verifyStart(const ViewSettings &expected)
    {
        QCOMPARE(control<QComboBox>("cmbPort")->currentText().toStdString(), expected.port);
        QCOMPARE(control<QSlider>("trbPoint")->value(), expected.pointSize);
        QCOMPARE(control<QSlider>("trbHeight")->value(), expected.heightRatio);
        QCOMPARE(control<QSlider>("trbBright")->value(), expected.brightDivisor);
        QCOMPARE(control<QLabel>("lblSize")->text(), QString::number(expected.pointSize));
        QCOMPARE(control<QLabel>("lblHeight")->text(), QString::number(expected.heightRatio));
        QCOMPARE(control<QLabel>("lblBright")->text(), QString::number(expected.brightDivisor));
        QCOMPARE(state.pointSize, expected.pointSize);
        QCOMPARE(state.heightRatio, expected.heightRatio);
        QCOMPARE(state.brightDivisor, expected.brightDivisor);
        QCOMPARE(state.colourMap, expected.colourMap);
        QVERIFY(!state.autoRotate);
        QVERIFY(!control<QCheckBox>("chkImage")->isChecked());
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        // No port links of the user's: COM1 ... COM4 open their standard devices.
        qputenv("XDG_CONFIG_HOME", dir->path().toLocal8Bit());
    }
    void cleanup()
    {
        settings.reset();
        window.reset();
        dir.reset();
    }

    void storedValuesAreChecked_data()
    {
        QTest::addColumn<SettingsValues>("values");
        QTest::addColumn<bool>("usable"); // false: all defaults
        const SettingsValues full = toSettingsValues(
            {"ttyUSB0", 3, 7, 2, true, ViewSettings::Position {-20, 300}, "tcp://camera-pi:3001"});
        QTest::newRow("all set") << full << true;
        QTest::newRow("nothing stored") << SettingsValues {} << true;
        QTest::newRow("unknown keys ignored") << SettingsValues {{"later/thing", "x"}} << true;
        const auto with = [&](const std::string &key, const std::string &value) {
            SettingsValues changed = full;
            changed[key] = value;
            return changed;
        };
        const auto without = [&](const std::string &key) {
            SettingsValues changed = full;
            changed.erase(key);
            return changed;
        };
        QTest::newRow("point size 0") << with("view/pointSize", "0") << false;
        QTest::newRow("point size 11") << with("view/pointSize", "11") << false;
        QTest::newRow("height ratio 51") << with("view/heightRatio", "51") << false;
        QTest::newRow("darkness 6") << with("view/brightDivisor", "6") << false;
        QTest::newRow("a sign") << with("view/pointSize", "+3") << false;
        QTest::newRow("a leading zero") << with("view/pointSize", "03") << false;
        QTest::newRow("a fraction") << with("view/heightRatio", "7.5") << false;
        QTest::newRow("text") << with("view/heightRatio", "tall") << false;
        QTest::newRow("empty") << with("view/heightRatio", "") << false;
        QTest::newRow("colour map yes") << with("view/colourMap", "yes") << false;
        QTest::newRow("empty port") << with("camera/port", "") << false;
        QTest::newRow("port with a line feed") << with("camera/port", "COM1\nx") << false;
        QTest::newRow("port too long") << with("camera/port", std::string(256, 'a')) << false;
        QTest::newRow("network port without tcp://")
            << with("camera/networkPort", "camera-pi:3001") << false;
        QTest::newRow("network port not as written")
            << with("camera/networkPort", "tcp://Camera-Pi:03001") << false;
        QTest::newRow("network port 0") << with("camera/networkPort", "tcp://camera-pi:0") << false;
        QTest::newRow("no network port") << without("camera/networkPort") << true;
        QTest::newRow("x without y") << without("window/y") << false;
        QTest::newRow("far off") << with("window/x", "100001") << false;
        QTest::newRow("huge") << with("window/x", "99999999999") << false;
    }
    void storedValuesAreChecked()
    {
        QFETCH(SettingsValues, values);
        QFETCH(bool, usable);
        const ViewSettings read = fromSettingsValues(values);
        if (!usable) {
            QVERIFY(read == ViewSettings {});
            return;
        }
        // What is there comes back as written; what is not keeps its default.
        SettingsValues expected = toSettingsValues(ViewSettings {});
        for (const auto &[key, value] : values)
            if (!key.starts_with("later/"))
                expected[key] = value;
        QCOMPARE(toSettingsValues(read), expected);
    }

    // A first start is the usual start, and a run in which nothing changes writes nothing.
    void firstStartIsTheDefaultStartAndWritesNothing()
    {
        QVERIFY(startWindow(settingsPath()));
        verifyStart(ViewSettings {});
        QCOMPARE(window->size(), QSize(595, 775));
        const QRect screen = window->screen()->availableGeometry();
        QVERIFY(qAbs(window->frameGeometry().center().x() - screen.center().x()) <= 1);
        QTest::qWait(2 * RememberedSettings::kSaveDelayMs);
        QVERIFY(!settings->saveIfChanged());
        QVERIFY(!QFile::exists(settingsPath()));
        QVERIFY(!QFile::exists(QFileInfo(settingsPath()).path()));
    }

    void settingsComeBackAtTheNextStart()
    {
        QVERIFY(startWindow(settingsPath()));
        QComboBox *ports = control<QComboBox>("cmbPort");
        ports->setCurrentIndex(2);
        emit ports->activated(2); // as the user's pick
        control<QSlider>("trbPoint")->setValue(4);
        control<QSlider>("trbHeight")->setValue(9);
        control<QSlider>("trbBright")->setValue(3);
        window->view()->setFocus();
        QTest::keyClick(window->view(), Qt::Key_C);
        QVERIFY(state.colourMap);
        const QPoint place = window->pos() + QPoint(-30, 20);
        window->move(place);
        QTRY_COMPARE(window->pos(), place);
        // Written once the changes pause.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(settingsPath()), 10000);
        QVERIFY(!settings->saveIfChanged());
        const QByteArray text = readAll(settingsPath());
        QVERIFY2(text.contains("port=COM3") && text.contains("pointSize=4")
                     && text.contains("colourMap=true"),
                 text.constData());
        // A key alone is a change too.
        QTest::keyClick(window->view(), Qt::Key_C);
        QTRY_VERIFY_WITH_TIMEOUT(readAll(settingsPath()).contains("colourMap=false"), 10000);
        QTest::keyClick(window->view(), Qt::Key_C);
        QVERIFY(!settings->saveIfChanged());

        // Auto-rotation and recording are not kept.
        QTest::mouseClick(control<QPushButton>("btnTmr"), Qt::LeftButton);
        control<QCheckBox>("chkImage")->setChecked(true);
        QVERIFY(startWindow(settingsPath()));
        verifyStart({"COM3", 4, 9, 3, true, ViewSettings::Position {place.x(), place.y()}, ""});
        QCOMPARE(window->pos(), place);
        QCOMPARE(window->size(), QSize(595, 775)); // the size stays the form's
    }

    // The network port given last comes back in the list at the next start, picked or not; the
    // list's last row only asks for one and is never remembered as a pick.
    void theLastNetworkPortComesBack()
    {
        QVERIFY(startWindow(settingsPath()));
        QComboBox *ports = control<QComboBox>("cmbPort");
        const auto pickRow = [&](int row) {
            ports->setCurrentIndex(row);
            emit ports->activated(row); // as the user's pick
        };
        prompts.textAnswers = QStringList {"tcp://127.0.0.1:4001"};
        pickRow(ports->count() - 1);
        QCOMPARE(ports->currentText(), QString("tcp://127.0.0.1:4001"));
        prompts.textAnswers = QStringList {"[::1]:4002"};
        pickRow(ports->count() - 1);
        QCOMPARE(ports->currentText(), QString("tcp://[::1]:4002"));
        pickRow(1);
        QVERIFY(!settings->saveIfChanged());
        const QByteArray text = readAll(settingsPath());
        QVERIFY2(text.contains("port=COM2") && text.contains("networkPort=tcp://[::1]:4002"),
                 text.constData());

        pickRow(ports->count() - 1); // asks, and is cancelled: COM2 stays the pick
        QCOMPARE(ports->currentText(), QString("COM2"));
        QVERIFY(!settings->saveIfChanged());

        QVERIFY(startWindow(settingsPath()));
        ports = control<QComboBox>("cmbPort");
        QCOMPARE(ports->currentText(), QString("COM2"));
        QVERIFY(ports->findText("tcp://[::1]:4002") >= 0);
        QCOMPARE(ports->findText("tcp://127.0.0.1:4001"), -1); // only the last one is kept
        QCOMPARE(ports->itemText(ports->count() - 1), QString("Network port…"));
    }

    // A device remembered but not plugged in: the list shows COM1, and the device stays
    // remembered for a later start.
    void aMissingPortIsKept()
    {
        QVERIFY(QDir().mkpath(QFileInfo(settingsPath()).path()));
        QVERIFY(writeAll(settingsPath(), "[camera]\nport=ttyUSB97\n"));
        QVERIFY(startWindow(settingsPath()));
        QCOMPARE(control<QComboBox>("cmbPort")->currentText(), QString("COM1"));
        control<QSlider>("trbPoint")->setValue(2);
        QVERIFY(!settings->saveIfChanged());
        QVERIFY(readAll(settingsPath()).contains("port=ttyUSB97"));
    }

    void aDamagedFileGivesTheDefaultStart_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18);
        QTest::newRow("broken section") << QByteArray("[view\npointSize=3\n");
        QTest::newRow("values out of range") << QByteArray("[view]\npointSize=3\nheightRatio=99\n");
        QTest::newRow("a list") << QByteArray("[view]\npointSize=3,4\n");
        QTest::newRow("empty") << QByteArray();
    }
    void aDamagedFileGivesTheDefaultStart()
    {
        QFETCH(QByteArray, content);
        QVERIFY(QDir().mkpath(QFileInfo(settingsPath()).path()));
        QVERIFY(writeAll(settingsPath(), content));
        QVERIFY(startWindow(settingsPath()));
        verifyStart(ViewSettings {});
        QVERIFY(!settings->saveIfChanged());
        QCOMPARE(readAll(settingsPath()), content); // left alone until something changes

        // The next change replaces it by a whole, good file.
        control<QSlider>("trbHeight")->setValue(5);
        QVERIFY(!settings->saveIfChanged());
        QCOMPARE(RememberedSettings(settingsPath()).loaded().heightRatio, 5);
        QVERIFY(!readAll(settingsPath()).contains("pointSize=3,4"));
    }

    // A file that cannot be written is left as it is; the viewer carries on.
    void anUnwritableFileIsLeftAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("read-only folder") << "folder";
        QTest::newRow("a symbolic link") << "link";
    }
    void anUnwritableFileIsLeftAlone()
    {
        QFETCH(QString, kind);
        const QString folder = QFileInfo(settingsPath()).path();
        QVERIFY(QDir().mkpath(folder));
        const QByteArray mine("[view]\npointSize=6\n");
        const QString target = dir->filePath("mine.conf");
        if (kind == "link") {
            QVERIFY(writeAll(target, mine));
            QVERIFY(QFile::link(target, settingsPath()));
        }
        const WithoutDacOverride asAUser;
        QVERIFY(asAUser.isActive());
        if (kind == "folder")
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QVERIFY(startWindow(settingsPath()));
        if (kind != "link")
            verifyStart(ViewSettings {});
        control<QSlider>("trbHeight")->setValue(5);
        QVERIFY(settings->saveIfChanged().has_value());
        QVERIFY(window->isVisible());
        if (kind == "folder")
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                     QStringList());
        else if (kind == "link")
            QCOMPARE(readAll(target), mine);
        QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
