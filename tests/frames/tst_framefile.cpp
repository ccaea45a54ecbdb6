/*
 * Tests the frame file format and its reader and writer. writeFrameFile stores a frame up to its
 * first zero byte, writes each line feed as CR LF and refuses to replace an existing name,
 * reporting bytes written, error and reason. readFrameFile decodes a file into a kFrameBufferSize
 * buffer: it turns CR LF back into LF, stops at kMaxFrameRead bytes with truncated set and leaves
 * zeros after the frame. encodeFrame and decodeFrame do the same conversions in memory and are
 * checked against the file results; init gives each row a fresh folder.
 */
#include "frames/FrameFile.h"
#include "frames/WholeFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // An unreadable file reads as the marker "<unreadable>", which differs from every expected
    // content, including an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Truncate so that the row's bytes replace whatever the name held before.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray repeated(const char *pattern, int times)
{
    return QByteArray(pattern).repeated(times);
}

using Buffer = std::array<std::uint8_t, kFrameBufferSize>;

// A buffer full of stale bytes, so a read that forgets the terminator or the tail shows.
Buffer staleBuffer()
{
    Buffer buffer;
    buffer.fill(0xEE);
    return buffer;
}

// The buffer holds expected from index 0, then zeros to the end.
void verifyBuffer(const Buffer &buffer, const QByteArray &expected)
{
    const auto n = static_cast<std::size_t>(expected.size());
    // The first n bytes must equal expected, and every byte after them must be zero; the first
    // nonzero index is reported.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(buffer.data()), qsizetype(n)), expected);
    for (std::size_t i = n; i < buffer.size(); ++i) {
        if (buffer[i] != 0)
            QFAIL(qPrintable(QStringLiteral("byte %1 after the frame is not zero").arg(i)));
    }
}

} // namespace

class TestFrameFile : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void writeAndReadBack_data();
    void writeAndReadBack();
    void readFileBytes_data();
    void readFileBytes();
    void nullFrameLeavesEmptyFile();
    void readFailures_data();
    void readFailures();
    void writeFailures_data();
    void writeFailures();
    void fileNames();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFrameFile::init()
{
    // A fresh folder per test and data row keeps fixed names like frame.kvr from colliding.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestFrameFile::writeAndReadBack_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("onDisk");
    QTest::addColumn<QByteArray>("readBack");

    QByteArray everyByte;
    QByteArray everyByteOnDisk;
    // Covers bytes 1 to 255, skipping 0, which would end the frame. On disk only 0x0A gains a CR
    // before it, so 255 frame bytes take 256 bytes on disk.
    for (int b = 1; b <= 255; ++b) {
        everyByte.append(char(b));
        if (b == 0x0A)
            everyByteOnDisk.append('\r');
        everyByteOnDisk.append(char(b));
    }

    QTest::newRow("line feed") << QByteArray("a\nb") << QByteArray("a\r\nb") << QByteArray("a\nb");
    QTest::newRow("lone CR") << QByteArray("a\rb") << QByteArray("a\rb") << QByteArray("a\rb");
    // A CR LF already in the frame is written as CR CR LF and decodes back to CR LF: reading
    // consumes only a CR that directly precedes LF.
    QTest::newRow("CR before LF") << QByteArray("a\r\nb") << QByteArray("a\r\r\nb")
                                  << QByteArray("a\r\nb");
    QTest::newRow("CR as last byte")
        << QByteArray("ab\r") << QByteArray("ab\r") << QByteArray("ab\r");
    // 0x1A has no end-of-file meaning here and is stored and read like any other byte.
    QTest::newRow("0x1A is data") << QByteArray("a\x1A\nb") << QByteArray("a\x1A\r\nb")
                                  << QByteArray("a\x1A\nb");
    // Nothing from the first zero byte on is written.
    QTest::newRow("stops at first zero")
        << QByteArray("ab\0cd", 5) << QByteArray("ab") << QByteArray("ab");
    QTest::newRow("empty frame") << QByteArray("") << QByteArray() << QByteArray();
    QTest::newRow("every byte 1..255") << everyByte << everyByteOnDisk << everyByte;
    // kMaxFrameRead line feeds make the longest frame that reads back without truncation, even
    // though its file is twice that size.
    QTest::newRow("longest frame, all line feeds")
        << repeated("\n", int(kMaxFrameRead)) << repeated("\r\n", int(kMaxFrameRead))
        << repeated("\n", int(kMaxFrameRead));
}

void TestFrameFile::writeAndReadBack()
{
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, onDisk);
    QFETCH(QByteArray, readBack);
    const QString file = path("frame.kvr");

    const FrameWriteResult written = writeFrameFile(
        file.toStdString(), reinterpret_cast<const std::uint8_t *>(frame.constData()));
    // A successful write has error 0, counts the bytes on disk rather than the frame bytes, and
    // counts as saved only if at least one byte went out; encodeFrame must produce the same bytes
    // as the file.
    QCOMPARE(written.error, 0);
    QCOMPARE(written.bytesWritten, std::size_t(onDisk.size()));
    QCOMPARE(written.saved(), !onDisk.isEmpty());
    QCOMPARE(readAll(file), onDisk);
    QCOMPARE(QByteArray::fromStdString(encodeFrame(frame.toStdString())), onDisk);

    Buffer buffer = staleBuffer();
    const FrameReadResult read = readFrameFile(file.toStdString(), buffer.data());
    QVERIFY2(read.ok(), read.reason.c_str());
    QVERIFY(!read.truncated);
    QCOMPARE(read.bytesRead, std::size_t(readBack.size()));
    verifyBuffer(buffer, readBack);
}

void TestFrameFile::readFileBytes_data()
{
    QTest::addColumn<QByteArray>("onDisk");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("truncated");

    // upToLimit leaves room for exactly one more decoded byte.
    const QByteArray upToLimit(int(kMaxFrameRead) - 1, 'x');
    QTest::newRow("empty file") << QByteArray() << QByteArray() << false;
    // The first CR has no LF after it and stays, while the CR LF that follows becomes LF.
    QTest::newRow("lone CR before a pair") << QByteArray("\r\r\n") << QByteArray("\r\n") << false;
    QTest::newRow("exactly the limit")
        << QByteArray(int(kMaxFrameRead), 'x') << QByteArray(int(kMaxFrameRead), 'x') << false;
    QTest::newRow("over the limit")
        << QByteArray(20000, 'x') << QByteArray(int(kMaxFrameRead), 'x') << true;
    // The CR LF at the limit still decodes to one LF, the limit-th byte; the y after it is dropped
    // and the read is flagged truncated.
    QTest::newRow("pair at the limit") << upToLimit + "\r\ny" << upToLimit + "\n" << true;
    // A lone CR is kept as the limit-th byte, and the y after it is dropped.
    QTest::newRow("lone CR at the limit") << upToLimit + "\ry" << upToLimit + "\r" << true;
    // kMaxFrameRead + 1 pairs decode to kMaxFrameRead line feeds and set truncated.
    QTest::newRow("pairs over the limit")
        << repeated("\r\n", int(kMaxFrameRead) + 1) << repeated("\n", int(kMaxFrameRead)) << true;
}

void TestFrameFile::readFileBytes()
{
    QFETCH(QByteArray, onDisk);
    QFETCH(QByteArray, expected);
    QFETCH(bool, truncated);
    const QString file = path("raw.kvr");
    writeAll(file, onDisk);

    Buffer buffer = staleBuffer();
    const FrameReadResult read = readFrameFile(file.toStdString(), buffer.data());
    QVERIFY2(read.ok(), read.reason.c_str());
    QCOMPARE(read.bytesRead, std::size_t(expected.size()));
    QCOMPARE(read.truncated, truncated);
    verifyBuffer(buffer, expected);

    Buffer decoded = staleBuffer();
    // decodeFrame on the raw bytes must return the same count and leave the same buffer, zero tail
    // included, so in-memory decoding and the file reader agree.
    QCOMPARE(decodeFrame(onDisk.toStdString(), decoded.data()), read.bytesRead);
    QVERIFY(decoded == buffer);
}

void TestFrameFile::nullFrameLeavesEmptyFile()
{
    const QString file = path("frozen_0.kvr");
    // A null frame still creates the file, empty, with error 0 and saved false.
    const FrameWriteResult written = writeFrameFile(file.toStdString(), nullptr);
    QCOMPARE(written.bytesWritten, std::size_t(0));
    QCOMPARE(written.error, 0);
    QVERIFY(!written.saved());
    QVERIFY(QFile::exists(file));
    QCOMPARE(QFileInfo(file).size(), qint64(0));

    // A file already there is never replaced, not even by nothing.
    const QString older = path("frozen_1.kvr");
    writeAll(older, "an older frame");
    // Writing over "an older frame" fails with EEXIST, and the file keeps its 14 bytes.
    QCOMPARE(writeFrameFile(older.toStdString(), nullptr).error, EEXIST);
    QCOMPARE(QFileInfo(older).size(), qint64(14));
}

void TestFrameFile::readFailures_data()
{
    QTest::addColumn<QString>("name"); // inside the test folder, or absolute
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("bytes");

    // Each row gives the expected errno and reason text; a failed read reports 0 bytes and still
    // leaves the whole buffer zero.
    QTest::newRow("missing file") << "absent.kvr" << ENOENT << "No such file or directory" << 0;
    QTest::newRow("directory") << "." << EISDIR << "Is a directory" << 0;
    // A FIFO gets EINVAL with a reason of the reader's own rather than the system's text.
    QTest::newRow("FIFO without writer") << "pipe" << EINVAL << "Is a FIFO, not a frame file" << 0;
    // /dev/zero never ends: the read stops at kMaxFrameRead bytes, all zero, with no error; the
    // truncated flag is not checked here.
    QTest::newRow("endless device") << "/dev/zero" << 0 << "" << int(kMaxFrameRead);
}

void TestFrameFile::readFailures()
{
    QFETCH(QString, name);
    QFETCH(int, error);
    QFETCH(QString, reason);
    QFETCH(int, bytes);
    if (name == "pipe")
        QCOMPARE(::mkfifo(path(name).toLocal8Bit().constData(), 0600), 0);
    // Absolute names such as /dev/zero are used as they are; other names go into the test folder.
    const QString file = name.startsWith('/') ? name : path(name);

    Buffer buffer = staleBuffer();
    const FrameReadResult read = readFrameFile(file.toStdString(), buffer.data());
    QCOMPARE(read.error, error);
    QCOMPARE(QString::fromStdString(read.reason), reason);
    QCOMPARE(read.bytesRead, std::size_t(bytes));
    verifyBuffer(buffer, QByteArray(bytes, '\0'));
}

void TestFrameFile::writeFailures_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("error");

    QTest::newRow("missing folder") << "missingFolder" << ENOENT;
    QTest::newRow("link to a device at the name") << "fullDevice" << EEXIST;
    QTest::newRow("FIFO at the name") << "fifo" << EEXIST;
    QTest::newRow("read-only folder") << "readOnlyFolder" << EACCES;
}

void TestFrameFile::writeFailures()
{
    QFETCH(QString, setup);
    QFETCH(int, error);

    QString file = path("live_0.kvr");
    if (setup == "missingFolder") {
        file = path("no/such/folder/live_0.kvr");
    } else if (setup == "fullDevice") {
        if (!QFile::exists("/dev/full"))
            QSKIP("no /dev/full here");
        // The link is not followed: the write reports the name as taken instead of writing through
        // to /dev/full.
        QVERIFY(QFile::link("/dev/full", file));
    } else if (setup == "fifo") {
        // A FIFO at the name is likewise a taken name.
        QCOMPARE(::mkfifo(file.toLocal8Bit().constData(), 0600), 0);
    } else if (setup == "readOnlyFolder") {
        // Root ignores the folder's write permission, so this row is skipped for root; otherwise
        // the folder is made read and search only.
        if (::geteuid() == 0)
            QSKIP("root writes into read-only folders");
        QVERIFY(
            QFile::setPermissions(m_dir->path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }

    // 15744 bytes of 'k': a full frame with no zero byte and no line feed.
    const QByteArray frame(15744, 'k');
    const FrameWriteResult written = writeFrameFile(
        file.toStdString(), reinterpret_cast<const std::uint8_t *>(frame.constData()));
    // Write permission is restored before any check runs, so a failed check can't leave a folder
    // the temporary directory is unable to remove.
    QFile::setPermissions(m_dir->path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(!written.saved());
    QCOMPARE(written.error, error);
    // EEXIST carries the fixed text WholeFile::kNameTaken, and every other error carries the
    // system's strerror text.
    QCOMPARE(written.reason,
             error == EEXIST ? std::string(WholeFile::kNameTaken)
                             : std::string(std::strerror(error)));
}

void TestFrameFile::fileNames()
{
    // Names are relative to the current folder, with the number in plain decimal and no padding.
    QCOMPARE(liveFileName(0), std::string("./live_0.kvr"));
    QCOMPARE(liveFileName(1234), std::string("./live_1234.kvr"));
    QCOMPARE(frozenFileName(7), std::string("./frozen_7.kvr"));
}

// Runs the slots without any application object, since nothing here needs one.
QTEST_APPLESS_MAIN(TestFrameFile)
#include "tst_framefile.moc"
