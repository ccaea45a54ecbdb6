#include "app/RememberedSettings.h"
#include "app/SettingsFile.h"
#include "app/TfrmMain.h"
#include "app/ViewSettings.h"
#include "app/ViewState.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/WindowUnderTest.h"
#include "tests/support/WithoutDacOverride.h"
#include "view/OpenGLAPPanel.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Frees a window stuck opening a FIFO (a writer waits for a reader, and a reader for a
// writer): if the watched code has not finished after kStallMs, it opens the FIFO both ways,
// which lets such an open return, and notes that it had to. Only a hang takes that long.
class FifoWatchdog
{
public:
    static constexpr auto kStallMs = std::chrono::milliseconds(20000);

    explicit FifoWatchdog(const QString &fifo)
        : m_fifo(QFile::encodeName(fifo))
        , m_thread([this] { watch(); })
    {
    }
    ~FifoWatchdog() { finish(); }
    // The watched code has finished; true when it needed freeing.
    bool finish()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join();
        return m_freed;
    }

private:
    void watch()
    {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, kStallMs, [this] { return m_done; }))
            return;
        m_freed = true;
        const int fd = ::open(m_fifo.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        m_wake.wait(lock, [this] { return m_done; });
        if (fd >= 0)
            ::close(fd);
    }

    QByteArray m_fifo;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::atomic<bool> m_freed {false};
    std::thread m_thread;
};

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
        QCOMPARE(state.flatImage, expected.flatImage);
        QVERIFY(!state.autoRotate);
        QVERIFY(!control<QCheckBox>("chkImage")->isChecked());
    }

    // Opens the port list and picks the entry at row with Enter, as the user does. (The last
    // row asks for a network port and shows the one given instead.)
    void pickInList(int row)
    {
        auto *ports = control<QComboBox>("cmbPort");
        ports->showPopup();
        QTRY_VERIFY(ports->view()->isVisible());
        ports->view()->setCurrentIndex(ports->model()->index(row, 0));
        QTest::keyClick(ports->view(), Qt::Key_Return);
        QTRY_VERIFY(!ports->view()->isVisible());
        if (row != ports->count() - 1)
            QCOMPARE(ports->currentIndex(), row);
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
        const SettingsValues full
            = toSettingsValues({"ttyUSB0", 3, 7, 2, true, ViewSettings::Position {-20, 300}, true,
                                "tcp://camera-pi:3001"});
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
        QTest::newRow("flat image 1") << with("view/flatImage", "1") << false;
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
        pickInList(2);
        control<QSlider>("trbPoint")->setValue(4);
        control<QSlider>("trbHeight")->setValue(9);
        control<QSlider>("trbBright")->setValue(3);
        window->view()->setFocus();
        QTest::keyClick(window->view(), Qt::Key_C);
        QVERIFY(state.colourMap);
        QTest::keyClick(window->view(), Qt::Key_V);
        QVERIFY(state.flatImage);
        const QPoint place = window->pos() + QPoint(-30, 20);
        window->move(place);
        QTRY_COMPARE(window->pos(), place);
        // Written once the changes pause.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(settingsPath()), 10000);
        QVERIFY(!settings->saveIfChanged());
        const QByteArray text = readAll(settingsPath());
        QVERIFY2(text.contains("port=COM3") && text.contains("pointSize=4")
                     && text.contains("colourMap=true") && text.contains("flatImage=true"),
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
        verifyStart(
            {"COM3", 4, 9, 3, true, ViewSettings::Position {place.x(), place.y()}, true, ""});
        QCOMPARE(window->pos(), place);
        QCOMPARE(window->size(), QSize(595, 775)); // the size stays the form's
    }

    // The network port given last comes back in the list at the next start, picked or not; the
    // list's last row only asks for one and is never remembered as a pick.
    void theLastNetworkPortComesBack()
    {
        QVERIFY(startWindow(settingsPath()));
        QComboBox *ports = control<QComboBox>("cmbPort");
        const auto pickRow = [&](int row) { pickInList(row); };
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

    // With the port box focused and the pointer over a loaded movie, the movie's keys reach the
    // movie; the port box keeps its entry. Only a pick in the open list, or a port that opened,
    // is kept for the next start: not an entry the keys moved to in the closed box.
    void portBoxAndTheMoviesKeys()
    {
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir->path()));
        for (int k = 0; k <= 3; ++k)
            QVERIFY(writeAll(dir->filePath(QStringLiteral("live_%1.kvr").arg(k)),
                             QByteArray(100, char(20 + k))));
        PtyPeer camera;
        QVERIFY(camera.isValid() && camera.linkAs(dir->filePath("kelvra23/ports"), "COM3"));
        QVERIFY(startWindow(settingsPath()));
        prompts.answers << dir->filePath("live_3.kvr");
        QTest::mouseClick(control<QPushButton>("btnMov"), Qt::LeftButton);
        auto *ports = control<QComboBox>("cmbPort");
        ports->setFocus();
        const auto *line = control<QLabel>("moviePositionOverlay");
        const QPointF at(256, 256);
        QEnterEvent enter(at, at, window->view()->mapToGlobal(at));
        QApplication::sendEvent(window->view(), &enter);
        const QList<std::pair<Qt::Key, QString>> keys {
            {Qt::Key_P, "live_0.kvr \u00B7 1 / 4 \u00B7 paused"},
            {Qt::Key_End, "live_3.kvr \u00B7 4 / 4 \u00B7 paused"},
            {Qt::Key_Home, "live_0.kvr \u00B7 1 / 4 \u00B7 paused"},
            {Qt::Key_Comma, "live_3.kvr \u00B7 4 / 4 \u00B7 paused"},
            {Qt::Key_Period, "live_0.kvr \u00B7 1 / 4 \u00B7 paused"},
            {Qt::Key_Space, "live_0.kvr \u00B7 1 / 4 \u00B7 1\u00D7"},
        };
        for (const auto &[key, shown] : keys) {
            QTest::keyClick(ports, key);
            QVERIFY2(line->text().startsWith(shown), qPrintable(line->text()));
            QCOMPARE(ports->currentText(), QString("COM1"));
            QVERIFY(!ports->view()->isVisible());
        }
        QTest::mouseClick(control<QPushButton>("btnMov"), Qt::LeftButton); // stops the movie

        // Without a movie End is the port box's again, and picks nothing for the next start.
        ports->setFocus();
        QTest::keyClick(ports, Qt::Key_End);
        QCOMPARE(ports->currentIndex(), ports->count() - 1);
        QTest::keyClick(ports, Qt::Key_Home);
        QTest::keyClick(ports, Qt::Key_Down);
        QTest::keyClick(ports, Qt::Key_Down);
        QCOMPARE(ports->currentText(), QString("COM3"));
        QVERIFY(!settings->saveIfChanged());
        QVERIFY(!QFile::exists(settingsPath()));

        // COM3 opened: kept.
        QTest::mouseClick(control<QPushButton>("btnStart"), Qt::LeftButton);
        QVERIFY2(prompts.errors.isEmpty(), qPrintable(prompts.errors.join('\n')));
        QVERIFY(state.portOpen);
        QVERIFY(!settings->saveIfChanged());
        QCOMPARE(RememberedSettings(settingsPath()).loaded().port, std::string("COM3"));
        QTest::mouseClick(control<QPushButton>("btnStart"), Qt::LeftButton);

        // A pick in the open list: kept.
        pickInList(1);
        QVERIFY(!settings->saveIfChanged());
        QCOMPARE(RememberedSettings(settingsPath()).loaded().port, std::string("COM2"));
        QDir::setCurrent(previous);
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

    // The file's text is the INI form QSettings reads and writes, byte for byte, so the files
    // of earlier versions read back and the text stays easy to edit.
    void fileTextIsQSettingsText_data()
    {
        QTest::addColumn<QString>("port");
        QTest::newRow("plain") << "ttyUSB0";
        QTest::newRow("network") << "tcp://camera.local:4001";
        QTest::newRow("non-ASCII letters") << "Grüße-Kamera";
        QTest::newRow("comma, semicolon, equals") << "a,b;c=d";
        QTest::newRow("spaces at the ends") << " lead and trail ";
        QTest::newRow("quote and backslash") << "say \"\\\"";
        QTest::newRow("at sign") << "@at";
        QTest::newRow("a tab, then a hex digit") << "tab\tF";
        QTest::newRow("a control byte, then hex digits") << "bell\x01"
                                                            "Fa9";
    }
    void fileTextIsQSettingsText()
    {
        QFETCH(QString, port);
        ViewSettings settings;
        settings.port = port.toStdString();
        settings.position = ViewSettings::Position {-310, 120};
        const SettingsValues values = toSettingsValues(settings);
        const QString path = dir->filePath("qt.conf");
        {
            QSettings file(path, QSettings::IniFormat);
            for (const auto &[key, value] : values)
                file.setValue(QString::fromStdString(key), QString::fromStdString(value));
        }
        const QByteArray qtText = readAll(path);
        QCOMPARE(QByteArray::fromStdString(SettingsFile::format(values)), qtText);
        const std::optional<SettingsValues> parsed = SettingsFile::parse(qtText.toStdString());
        QVERIFY(parsed);
        QCOMPARE(*parsed, values);
    }

    // A file larger than a few kilobytes (a million junk keys, say) is not read: it gives the
    // default start, as a damaged file does, and the next change replaces it.
    void anOversizedFileGivesTheDefaultStart_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("usable");
        const qint64 limit = qint64(SettingsFile::kMaxBytes);
        QTest::newRow("at the limit") << limit << true;
        QTest::newRow("one byte over") << limit + 1 << false;
        QTest::newRow("99 MB") << qint64(99) * 1000 * 1000 << false;
    }
    void anOversizedFileGivesTheDefaultStart()
    {
        QFETCH(qint64, size);
        QFETCH(bool, usable);
        const QByteArray values("[view]\npointSize=3\n");
        QVERIFY(QDir().mkpath(QFileInfo(settingsPath()).path()));
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (size < 100000) {
            // A comment line to the size, the values at the end.
            const QByteArray text = QByteArray(size - values.size() - 1, ';') + '\n' + values;
            QCOMPARE(file.write(text), size);
        } else {
            QCOMPARE(file.write(values), values.size());
            QVERIFY(file.resize(size)); // the rest is a hole of zeros
        }
        file.close();

        QVERIFY(startWindow(settingsPath()));
        QCOMPARE(state.pointSize, usable ? 3 : 1);
        control<QSlider>("trbHeight")->setValue(5);
        QVERIFY(!settings->saveIfChanged());
        QVERIFY(QFileInfo(settingsPath()).size() < 1000);
        QCOMPARE(RememberedSettings(settingsPath()).loaded().heightRatio, 5);
    }

    // Something at the name that is not a regular file is never opened: neither read at the
    // start nor written through at a change, and the window keeps answering. A FIFO would
    // hold an open() until another program opened it.
    void notARegularFileIsNeverOpened_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a FIFO") << "fifo";
        QTest::newRow("a link to a FIFO") << "link";
        QTest::newRow("a folder") << "folder";
    }
    void notARegularFileIsNeverOpened()
    {
        QFETCH(QString, kind);
        const QString folder = QFileInfo(settingsPath()).path();
        QVERIFY(QDir().mkpath(folder));
        const QString fifo = kind == "link" ? dir->filePath("pipe") : settingsPath();
        if (kind == "folder")
            QVERIFY(QDir().mkdir(settingsPath()));
        else
            QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        if (kind == "link")
            QVERIFY(QFile::link(fifo, settingsPath()));
        const auto kindOf = [this] {
            struct stat info
            {
            };
            ::lstat(QFile::encodeName(settingsPath()).constData(), &info);
            return info.st_mode & S_IFMT;
        };
        const auto before = kindOf();

        FifoWatchdog watchdog(fifo);
        QVERIFY(startWindow(settingsPath()));
        verifyStart(ViewSettings {});
        // The change is saved from the event loop, once the changes pause.
        control<QSlider>("trbHeight")->setValue(5);
        bool answered = false;
        QTimer::singleShot(2 * RememberedSettings::kSaveDelayMs, [&answered] { answered = true; });
        QTRY_VERIFY(answered);
        const std::optional<QString> failure = settings->saveIfChanged();
        QVERIFY(!watchdog.finish());
        QVERIFY(failure.has_value());
        QVERIFY2(failure->contains(kind == "link" ? "symbolic link" : "not a regular file"),
                 qPrintable(*failure));
        QCOMPARE(kindOf(), before);
        QVERIFY(window->isVisible());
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
