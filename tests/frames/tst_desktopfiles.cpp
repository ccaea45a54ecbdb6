#include "tests/support/FrameToolRun.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <algorithm>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kMimeXml = QStringLiteral(KELVRA_SOURCE_DIR "/packaging/mime/kelvra23.xml");
const QString kThumbnailer
    = QStringLiteral(KELVRA_SOURCE_DIR "/packaging/mime/kelvra23.thumbnailer");
const QString kMimeType = QStringLiteral("application/x-kelvra-frame");

constexpr int kWidth = 128;
constexpr int kHeight = 123;
constexpr int kFrameBytes = kWidth * kHeight;

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A camera frame: values 1..254, no line feed (so the file holds the frame's bytes as they
// are), laid out so that a mirrored or shifted picture does not match.
QByteArray cameraFrame()
{
    QByteArray frame(kFrameBytes, '\0');
    for (int i = 0; i < kFrameBytes; ++i) {
        char value = char(1 + (i * 7 + i / kWidth * 13) % 254);
        frame[i] = value == '\n' ? char(0x0B) : value;
    }
    return frame;
}

// The grey the viewer's front view shows at picture pixel (x, y) of the frame: display index
// 128 (y + 1) - x, the zero after the frame at the top-left.
int expectedGrey(const QByteArray &frame, int x, int y)
{
    const int index = kWidth * (y + 1) - x;
    return index < frame.size() ? quint8(frame[index]) : 0;
}

// The thumbnailer's Exec line with its fields filled in, as a file manager runs it: the
// program from this build, %i the input, %o the output and %s the size.
QStringList execLine(const QString &input, const QString &output, int size)
{
    QFile file(kThumbnailer);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QRegularExpression exec(QStringLiteral("^Exec=(.*)$"),
                                  QRegularExpression::MultilineOption);
    const QString line = exec.match(QString::fromUtf8(file.readAll())).captured(1);
    QStringList words = line.split(' ', Qt::SkipEmptyParts);
    for (QString &word : words) {
        if (word == "%i")
            word = input;
        else if (word == "%o")
            word = output;
        else if (word == "%s")
            word = QString::number(size);
    }
    return words;
}

// Runs the thumbnailer's command; the first word is taken from this build's programs.
FrameToolRun runThumbnailer(const QStringList &command, const QString &workDir)
{
    if (command.value(0) != "kelvra-frame")
        return {};
    return FrameToolRun::run(command.mid(1), workDir);
}

} // namespace

// The file type of frame files and the previews file managers make of them, checked the way
// the desktop's own tools read the installed files.
class TestDesktopFiles : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void fileTypeIsKnownBySuffix()
    {
        const QString data = m_dir->filePath("data");
        QVERIFY(QDir().mkpath(data + "/mime/packages"));
        QVERIFY(QFile::copy(kMimeXml, data + "/mime/packages/kelvra23.xml"));
        QProcess update;
        // The scratch folder is the only data folder, so nothing else is read or noted.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", data);
        env.insert("XDG_DATA_DIRS", data);
        update.setProcessEnvironment(env);
        update.start("update-mime-database", {data + "/mime"});
        QVERIFY(update.waitForFinished(30000));
        QCOMPARE(update.exitCode(), 0);
        QCOMPARE(update.readAllStandardError(), QByteArray()); // no warning about the file

        QFile globs(data + "/mime/globs2");
        QVERIFY(globs.open(QIODevice::ReadOnly));
        QVERIFY(globs.readAll().contains("50:application/x-kelvra-frame:*.kvr\n"));

        // A Qt file manager's view of it.
        qputenv("XDG_DATA_HOME", data.toLocal8Bit());
        qputenv("XDG_DATA_DIRS", data.toLocal8Bit());
        const QMimeDatabase mimes;
        const QMimeType type
            = mimes.mimeTypeForFile("/nowhere/live_12.kvr", QMimeDatabase::MatchExtension);
        QCOMPARE(type.name(), kMimeType);
        QCOMPARE(type.comment(), QStringLiteral("Kelvra 23 camera frame"));
        QCOMPARE(type.iconName(), QStringLiteral("kelvra23"));
    }

    void thumbnailFitsTheSize_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("scale"); // picture pixels per frame pixel, 0: smaller
        QTest::newRow("normal, 128") << 128 << 1;
        QTest::newRow("large, 256") << 256 << 2;
        QTest::newRow("x-large, 512") << 512 << 4;
        QTest::newRow("between, 200") << 200 << 1;
        QTest::newRow("small, 64") << 64 << 0;
    }
    void thumbnailFitsTheSize()
    {
        QFETCH(int, size);
        QFETCH(int, scale);
        const QByteArray frame = cameraFrame();
        const QString input = m_dir->filePath("live_12.kvr");
        QVERIFY(writeFile(input, frame));
        const QString output = m_dir->filePath("thumb.png");
        const FrameToolRun run = runThumbnailer(execLine(input, output, size), m_dir->path());
        QVERIFY2(run.exitCode == 0, run.err.constData());

        QImageReader reader(output);
        QCOMPARE(reader.format(), QByteArray("png"));
        const QImage picture = reader.read();
        QVERIFY(picture.width() <= size && picture.height() <= size);
        if (scale == 0) {
            QCOMPARE(picture.width(), size);
            QCOMPARE(picture.height(), kHeight * size / kWidth);
            return;
        }
        QCOMPARE(picture.size(), QSize(kWidth * scale, kHeight * scale));
        for (const QPoint pixel : {QPoint(0, 0), QPoint(1, 0), QPoint(127, 0), QPoint(5, 60),
                                   QPoint(0, 122), QPoint(127, 122)}) {
            const QPoint at = pixel * scale + QPoint(scale - 1, scale - 1);
            QCOMPARE(qGray(picture.pixel(at)), expectedGrey(frame, pixel.x(), pixel.y()));
        }
    }

    void notAFrameGivesNoThumbnail_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a picture renamed") << "png";
        QTest::newRow("empty") << "empty";
        QTest::newRow("too long for a frame") << "long";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("missing") << "missing";
    }
    void notAFrameGivesNoThumbnail()
    {
        QFETCH(QString, kind);
        const QString input = m_dir->filePath("odd.kvr");
        if (kind == "png") {
            QImage image(kWidth, kHeight, QImage::Format_Grayscale8);
            image.fill(100);
            QVERIFY(image.save(input, "PNG"));
        } else if (kind == "empty") {
            QVERIFY(writeFile(input, {}));
        } else if (kind == "long") {
            QVERIFY(writeFile(input, QByteArray(20000, 'x')));
        } else if (kind == "folder") {
            QVERIFY(QDir().mkdir(input));
        }
        const QStringList before = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden);
        const QString output = m_dir->filePath("thumb.png");
        const FrameToolRun run = runThumbnailer(execLine(input, output, 128), m_dir->path());
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.err.startsWith("kelvra-frame: " + input.toLocal8Bit() + ": "));
        QVERIFY(!QFile::exists(output));
        // Nothing written elsewhere either, no temporary file left behind.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden), before);
    }

    // The two ways a file manager's thumbnail service reads the output: Xfce's tumbler makes
    // the output file first, holds it open, runs the command, then reads the picture back
    // through its own handle (a file renamed over the name never reaches it); GNOME's factory
    // reads the output by its name once the command has ended. Both get the picture.
    void thumbnailReachesEachKindOfReader_data()
    {
        QTest::addColumn<bool>("heldOpen");
        QTest::addColumn<bool>("isFrame");
        QTest::newRow("made and held open first (tumbler)") << true << true;
        QTest::newRow("read by name after the end (GNOME)") << false << true;
        QTest::newRow("held open, not a frame") << true << false;
    }
    void thumbnailReachesEachKindOfReader()
    {
        QFETCH(bool, heldOpen);
        QFETCH(bool, isFrame);
        const QByteArray frame = cameraFrame();
        const QString input = m_dir->filePath("live_12.kvr");
        QVERIFY(writeFile(input, isFrame ? frame : QByteArray(20000, 'x')));
        const QString output = m_dir->filePath("tumbler-XYZ123.png");
        int held = -1;
        if (heldOpen) {
            held = ::open(QFile::encodeName(output).constData(),
                          O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            QVERIFY(held >= 0);
        }
        const FrameToolRun run = runThumbnailer(execLine(input, output, 256), m_dir->path());

        QByteArray png;
        if (heldOpen) {
            char buffer[65536];
            for (ssize_t n; (n = ::pread(held, buffer, sizeof buffer, png.size())) > 0;)
                png.append(buffer, n);
            ::close(held);
        } else {
            QFile file(output);
            QVERIFY(file.open(QIODevice::ReadOnly));
            png = file.readAll();
        }
        if (!isFrame) {
            QCOMPARE(run.exitCode, 1);
            QCOMPARE(png, QByteArray()); // left as the reader made it
            return;
        }
        QVERIFY2(run.exitCode == 0, run.err.constData());
        const QImage picture = QImage::fromData(png, "PNG");
        QCOMPARE(picture.size(), QSize(2 * kWidth, 2 * kHeight));
        QCOMPARE(qGray(picture.pixel(11, 21)), expectedGrey(frame, 5, 10));
        // Nothing else was left in the folder.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({"live_12.kvr", "tumbler-XYZ123.png"}));
    }

    // Xfce's thumbnail service itself makes the preview: tumbler, asked over D-Bus on a bus
    // of the test's own, finds the thumbnailer entry and the file type in a scratch data
    // folder, runs the command, and puts the picture into a scratch thumbnail cache.
    void tumblerMakesTheThumbnail()
    {
        const QStringList tumblerd = QDir("/usr/lib").entryList({"*-linux-gnu*"}, QDir::Dirs);
        const bool installed
            = std::any_of(tumblerd.begin(), tumblerd.end(), [](const QString &folder) {
                  return QFileInfo::exists("/usr/lib/" + folder + "/tumbler-1/tumblerd");
              });
        if (!installed || QStandardPaths::findExecutable("dbus-run-session").isEmpty()
            || QStandardPaths::findExecutable("dbus-send").isEmpty())
            QSKIP("tumbler or the D-Bus tools are not installed");

        const QString data = m_dir->filePath("data");
        QVERIFY(QDir().mkpath(data + "/mime/packages"));
        QVERIFY(QDir().mkpath(data + "/thumbnailers"));
        QVERIFY(QFile::copy(kMimeXml, data + "/mime/packages/kelvra23.xml"));
        QVERIFY(QFile::copy(kThumbnailer, data + "/thumbnailers/kelvra23.thumbnailer"));
        QProcess update;
        update.start("update-mime-database", {data + "/mime"});
        QVERIFY(update.waitForFinished(30000));
        const QByteArray frame = cameraFrame();
        const QString input = m_dir->filePath("live_12.kvr");
        QVERIFY(writeFile(input, frame));
        const QByteArray uri = QUrl::fromLocalFile(input).toEncoded();
        const QString cache = m_dir->filePath("cache");
        const QString thumbnail = cache + "/thumbnails/normal/"
            + QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex() + ".png";

        // The bus's services, tumbler among them, start with this environment: this build's
        // kelvra-frame first on the path, the scratch folders for data, cache and settings.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", QStringLiteral(KELVRA_BIN_DIR ":") + env.value("PATH"));
        env.insert("HOME", m_dir->path());
        env.insert("XDG_DATA_HOME", data);
        env.insert("XDG_DATA_DIRS", data + ":/usr/share");
        env.insert("XDG_CACHE_HOME", cache);
        env.insert("XDG_CONFIG_HOME", m_dir->filePath("config"));
        QProcess bus;
        bus.setProcessEnvironment(env);
        bus.setProcessChannelMode(QProcess::MergedChannels); // shown only on a failure
        // The session lasts until the test closes its input.
        bus.start(
            "dbus-run-session",
            {"--", "sh", "-c",
             "dbus-send --session --print-reply --dest=org.freedesktop.thumbnails.Thumbnailer1"
             " /org/freedesktop/thumbnails/Thumbnailer1"
             " org.freedesktop.thumbnails.Thumbnailer1.Queue array:string:\"$0\""
             " array:string:application/x-kelvra-frame string:normal string:default"
             " uint32:0 >/dev/null && exec cat >/dev/null",
             QString::fromLatin1(uri)});
        QVERIFY(bus.waitForStarted(30000));
        QTRY_VERIFY_WITH_TIMEOUT(!QImage(thumbnail).isNull() || bus.state() == QProcess::NotRunning,
                                 60000);
        bus.closeWriteChannel();
        QVERIFY(bus.waitForFinished(30000));
        const QImage picture(thumbnail);
        QVERIFY2(picture.size() == QSize(kWidth, kHeight), bus.readAll().constData());
        QCOMPARE(qGray(picture.pixel(5, 10)), expectedGrey(frame, 5, 10));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_MAIN(TestDesktopFiles)
#include "tst_desktopfiles.moc"
