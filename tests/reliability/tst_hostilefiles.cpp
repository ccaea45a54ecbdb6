/*
 * Drives the viewer's Load Image and movie buttons through LiveWindow against an empty file, a
 * directory, two kinds of FIFO, /dev/zero, a sparse file, a PNG, a non-ASCII path, names planted
 * under the next live file and a gap in a movie series. Each file dialog takes its answer from
 * prompts.answers, so the path is queued before the button is clicked. A load is timed against
 * kMaxLoadMs, then the error prompts, window title and 16384-byte display buffer are checked.
 * verifyStillLoads ends most tests to show that the window still loads a good file afterwards.
 */
#include "tests/reliability/LiveWindow.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QTest>

#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The display buffer holds 16384 bytes, so a load delivers at most 16383 and keeps the last byte
// for the zero; the sparse row's 20000 'x' bytes are therefore expected as 16383 'x'.
constexpr int kMaxRead = 16383; // bytes a load may deliver; a zero always follows
// A load slower than this counts as a hang, such as blocking on a FIFO or reading /dev/zero
// without end.
constexpr qint64 kMaxLoadMs = 2000;

// QVERIFY and QCOMPARE return only from this helper, so a failed write is recorded while the
// caller goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The PNG signature itself contains "\r\n", which is why the data row turns the expected bytes to
// "\n" the way a load does.
QByteArray pngImage()
{
    QImage image(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 6, y * 8, (x ^ y) * 4));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The end of a FIFO that a writer holds open and never closes.
class HeldFifo
{
public:
    // Opening with O_RDWR makes this process both reader and writer, so the open does not wait for
    // a partner; the four bytes leave data pending in the pipe. On any failure m_fd stays -1 and
    // isValid is false.
    explicit HeldFifo(const QString &path)
    {
        if (::mkfifo(QFile::encodeName(path).constData(), 0600) == 0)
            m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (m_fd >= 0 && ::write(m_fd, "abc\n", 4) != 4) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    // The writer end goes away only here, so the test must keep the object alive until its load is
    // done.
    ~HeldFifo()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isValid() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace

// Load Image and the movie against files that are not what they should be. Each one either
// loads what the file rules give or shows one clear error naming the file, never hangs, and
// leaves the window fully usable.
class TestHostileFiles : public QObject
{
    Q_OBJECT

    LiveWindow live;

    // Loads path through the button, the dialog answered with it; returns how long it took.
    qint64 load(const QString &path)
    {
        live.prompts.answers << path;
        QElapsedTimer clock;
        clock.start();
        // The checks after load run without waiting, so they rely on the click having finished the
        // load; the elapsed time covers that whole call.
        live.click("btnLoad");
        return clock.elapsed();
    }

    // The frame must fill the front of the buffer and every remaining byte must be zero, e.g.
    // "good\nframe" is 10 bytes followed by 16374 zeros.
    void verifyShows(const QByteArray &frame)
    {
        QVERIFY(live.window->imagePresent);
        const std::uint8_t *shown = live.window->displayBuffer->data();
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(shown), frame.size()), frame);
        QCOMPARE(
            QByteArray(reinterpret_cast<const char *>(shown) + frame.size(), 16384 - frame.size()),
            QByteArray(16384 - frame.size(), '\0'));
    }

    // The window still loads a good file as if nothing had happened.
    void verifyStillLoads()
    {
        // Errors expected from an earlier step of the same test are counted first, so only new
        // ones fail the check.
        const qsizetype errors = live.prompts.errors.size();
        const QString good = live.workPath("good.kvr");
        // The CRLF in the file is expected to show as LF, which verifyShows checks below.
        writeFile(good, "good\r\nframe");
        load(good);
        QCOMPARE(live.window->windowTitle(), "Kelvra 23   " + good + " opened");
        verifyShows("good\nframe");
        QCOMPARE(live.prompts.errors.size(), errors);
    }

private slots:
    void initTestCase() { live.enter(); }
    void cleanupTestCase() { live.leave(); }
    void init() { live.open(); }
    void cleanup() { live.close(); }

    void hostileLoads_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("loaded"); // what the view gets, when the file loads
        QTest::addColumn<QString>("reason"); // what the error says, when it does not

        QByteArray png = pngImage();
        png.replace("\r\n", "\n");
        // An empty file loads with no error, and the whole buffer stays zero.
        QTest::newRow("empty file") << "empty" << QByteArray() << QString();
        QTest::newRow("directory") << "directory" << QByteArray() << "Is a directory";
        QTest::newRow("FIFO without writer") << "fifo" << QByteArray() << "Is a FIFO";
        QTest::newRow("FIFO with a writer that never closes")
            << "heldFifo" << QByteArray() << "Is a FIFO";
        // The path is the row's kind itself; endless zeros must still finish within kMaxLoadMs.
        QTest::newRow("/dev/zero") << "/dev/zero" << QByteArray() << QString();
        QTest::newRow("1 GiB sparse file") << "sparse" << QByteArray(kMaxRead, 'x') << QString();
        QTest::newRow("PNG image") << "png" << png.left(kMaxRead) << QString();
        // This expected value is replaced in hostileLoads with the UTF-8 bytes of the same text.
        QTest::newRow("spaces and non-ASCII letters in the path")
            << "unicode" << QByteArray("Grüße\nzeile") << QString();
    }

    void hostileLoads()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, loaded);
        QFETCH(QString, reason);

        QString path = live.workPath("file.kvr");
        // Declared outside the branches so that the held writer outlives the load below.
        std::unique_ptr<HeldFifo> fifo;
        if (kind == "empty") {
            writeFile(path, QByteArray());
        } else if (kind == "directory") {
            QVERIFY(QDir().mkdir(path));
        } else if (kind == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == "heldFifo") {
            fifo = std::make_unique<HeldFifo>(path);
            QVERIFY(fifo->isValid());
        } else if (kind == "sparse") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(QByteArray(20000, 'x')), qint64(20000));
            // Extending to 1 GiB adds a hole that reads as zeros; only the leading 'x' bytes can
            // reach the buffer.
            QVERIFY(f.resize(qint64(1) << 30)); // the rest is a hole
        } else if (kind == "png") {
            path = live.workPath("picture.png");
            writeFile(path, pngImage());
        } else if (kind == "unicode") {
            QVERIFY(QDir(live.work->path()).mkpath("Meine Aufnahmen/Größe 2"));
            path = live.workPath("Meine Aufnahmen/Größe 2/Bild ü 1.kvr");
            writeFile(path, QStringLiteral("Grüße\r\nzeile").toUtf8());
            loaded = QStringLiteral("Grüße\nzeile").toUtf8();
        } else {
            // Rows such as "/dev/zero" name an existing path directly.
            path = kind;
        }

        const qint64 loadMs = load(path);
        QVERIFY2(loadMs < kMaxLoadMs, qPrintable(QString::number(loadMs)));
        // An empty reason means the row expects a successful load.
        if (reason.isEmpty()) {
            QVERIFY2(live.prompts.errors.isEmpty(), qPrintable(live.prompts.errors.join('\n')));
            QCOMPARE(live.window->windowTitle(), "Kelvra 23   " + path + " opened");
            verifyShows(loaded);
        } else {
            QCOMPARE(live.prompts.errors.size(), 1);
            QVERIFY2(live.prompts.errors[0].contains(path)
                         && live.prompts.errors[0].contains(reason),
                     qPrintable(live.prompts.errors[0]));
            // A failed load leaves the bare title and no image.
            QCOMPARE(live.window->windowTitle(), QString("Kelvra 23"));
            QVERIFY(!live.window->imagePresent);
        }
        verifyStillLoads();
    }

    // Something planted under the next live name during a run (a link to the user's file, a
    // FIFO, a folder) is never written through or replaced: recording stops with one error
    // that says the name is taken, and frames keep showing.
    void plantedLiveNameIsLeftAlone_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::newRow("link to a file") << "link";
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("folder") << "folder";
    }
    void plantedLiveNameIsLeftAlone()
    {
        QFETCH(QString, planted);
        const QString precious = live.workPath("precious.txt");
        writeFile(precious, "the user's");
        live.recordBox()->setChecked(true);
        live.startCamera();
        // Frames 0 and 1 are recorded as live_0 and live_1, so live_2 is the next name the
        // recorder will use.
        live.sendFrames(0, 1);
        const QString next = live.workPath("live_2.kvr");
        if (planted == "link")
            QVERIFY(QFile::link(precious, next));
        else if (planted == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(next).constData(), 0600), 0);
        else
            QVERIFY(QDir().mkdir(next));

        // Frame 2 meets the planted name; frames 3 and 4 arrive after recording has stopped.
        live.sendFrames(2, 4);
        QTRY_COMPARE(live.prompts.errors.size(), 1);
        QVERIFY2(live.prompts.errors[0].contains(next + ": the name is already taken")
                     && live.prompts.errors[0].contains("Capture Live Stream"),
                 qPrintable(live.prompts.errors[0]));
        QVERIFY(!live.recordBox()->isChecked());
        // The count stays at the two frames written before the planted name, although frame 4 is
        // still shown.
        QCOMPARE(live.state.liveFrameCount, 2);
        QCOMPARE(LiveWindow::fileBytes(precious), QByteArray("the user's"));
        const QFileInfo info(next);
        // A FIFO is accepted as long as it was not replaced by a regular file.
        QVERIFY(planted == "link"         ? info.isSymLink()
                    : planted == "folder" ? info.isDir()
                                          : !info.isFile());
        QCOMPARE(live.window->frameText, LiveWindow::cameraFrame(4).toStdString());
    }

    void movieStopsAtAHole()
    {
        const QString folder = live.workPath("Film ä 1");
        QVERIFY(QDir().mkpath(folder));
        // Two hundred bytes of 'A', 'B' and 'D' for live_0, live_1 and live_3.
        for (const int k : {0, 1, 3}) // live_2 is missing
            writeFile(folder + QStringLiteral("/live_%1.kvr").arg(k),
                      QByteArray(200, char('A' + k)));

        // Choosing the last file selects the series, and play starts from live_0, so it reaches
        // the missing live_2 after two frames.
        live.prompts.answers << folder + "/live_3.kvr";
        live.click("btnMov");
        QTRY_VERIFY(!live.state.moviePlaying);
        QCOMPARE(live.prompts.errors.size(), 1);
        QVERIFY2(live.prompts.errors[0].contains(folder + "/live_2.kvr")
                     && live.prompts.errors[0].contains("No such file"),
                 qPrintable(live.prompts.errors[0]));
        // The button text returning to its load caption shows that the movie stopped rather than
        // paused.
        QCOMPARE(live.button("btnMov")->text(), QString("Load &Movie"));
        // The last frame that played stays on screen.
        QCOMPARE(live.window->windowTitle(), "Kelvra 23   " + folder + "/live_1.kvr opened");
        // live_1 was the last frame to play, and 'A' + 1 gives its 'B' bytes.
        verifyShows(QByteArray(200, 'B'));
        verifyStillLoads();
    }
};

QTEST_MAIN(TestHostileFiles)
#include "tst_hostilefiles.moc"
