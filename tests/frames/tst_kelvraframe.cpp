/*
 * Runs the built kelvra-frame tool as a child process and checks what it leaves on disk and on its
 * output streams. Each test starts in the fresh temporary folder that init makes, builds its own
 * frames from pictures with from-image, and then runs the command under test. snapshot records
 * every entry of a folder so the tests can prove a failed run changed nothing: bad usage and
 * failures must print one "kelvra-frame: " line and exit 2 or 1. Other tests cover round trips,
 * output type by suffix, symbolic link outputs, full disks, "-" as standard output, and file names
 * that are not UTF-8.
 */
#include "frames/FrameFile.h"
#include "tests/support/FrameToolRun.h"
#include "tests/support/SmallDisk.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <array>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The picture is 128 x 123, which is the 15744 pixels of a frame.
constexpr int kWidth = 128;
constexpr int kHeight = 123;

using Run = FrameToolRun;

Run runTool(const QStringList &arguments, const QString &workDir)
{
    return FrameToolRun::run(arguments, workDir);
}

// Every byte value, 0x00, 0x0A, 0x0D and 0xFF included, laid out so that a mirrored or
// shifted picture does not match.
QImage testPattern()
{
    // Grayscale8 stores one byte per pixel, so scanLine can be written as bytes.
    QImage image(kWidth, kHeight, QImage::Format_Grayscale8);
    // The mix of x * 7, y * 131 and (x * y) % 5 makes the values differ along both axes, so a
    // flipped or shifted picture would not match.
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x)
            image.scanLine(y)[x] = uchar((x * 7 + y * 131 + (x * y) % 5) % 256);
    }
    return image;
}

// Every entry of a folder with what it holds: a file's bytes, a link's target, or its kind.
std::map<QString, QByteArray> snapshot(const QString &folder)
{
    // Keys are bare file names and entries are not followed into subfolders, so only the top level
    // is compared.
    std::map<QString, QByteArray> all;
    const QDir dir(folder);
    for (const QFileInfo &entry :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        QByteArray what;
        // The link test comes first because isDir and isFile follow the link; a link to a folder
        // would otherwise be recorded as a folder.
        if (entry.isSymLink()) {
            what = "link to " + entry.symLinkTarget().toUtf8();
        } else if (entry.isDir()) {
            what = "folder";
        } else if (entry.isFile()) {
            QFile file(entry.filePath());
            what = file.open(QIODevice::ReadOnly) ? file.readAll() : "unreadable";
        } else {
            what = "special";
        }
        // Comparing two snapshots catches an added, removed or retyped entry, as well as a changed
        // file or link target.
        all[entry.fileName()] = what;
    }
    return all;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

// Each slot runs the tool through runTool in m_dir, which init recreates before every test
// function.
class TestKelvraFrame : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void roundTripKeepsEveryPixel_data();
    void roundTripKeepsEveryPixel();
    void scalesOtherSizes();
    void badInputLeavesNoOutput_data();
    void badInputLeavesNoOutput();
    void versionAndHelp();
    void pictureTypeFollowsTheSuffix_data();
    void pictureTypeFollowsTheSuffix();
    void refusedOutputKeepsWhatWasThere_data();
    void refusedOutputKeepsWhatWasThere();
    void linkOutputIsReplacedNotFollowed();
    void standardOutputGetsTheWholeOutput_data();
    void standardOutputGetsTheWholeOutput();
    void namesThatAreNotUtf8();
    void fullDiskKeepsTheGoodFile_data();
    void fullDiskKeepsTheGoodFile();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestKelvraFrame::init()
{
    // Replacing the pointer deletes the previous folder, so files from one row never reach the
    // next.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestKelvraFrame::roundTripKeepsEveryPixel_data()
{
    QTest::addColumn<QString>("inputFormat");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("outputName");

    QTest::newRow("pgm in, pgm out") << "PGM"
                                     << "to-pgm"
                                     << "back.pgm";
    QTest::newRow("png in, png out") << "PNG"
                                     << "to-png"
                                     << "back.png";
}

void TestKelvraFrame::roundTripKeepsEveryPixel()
{
    QFETCH(QString, inputFormat);
    QFETCH(QString, command);
    QFETCH(QString, outputName);

    const QImage pattern = testPattern();
    const QString input = path("pattern." + inputFormat.toLower());
    // The format name picks the file type, so both PGM and PNG decoding are tried.
    QVERIFY(pattern.save(input, qPrintable(inputFormat)));

    const Run made = runTool({"from-image", input, path("pattern.kvr")}, m_dir->path());
    QVERIFY2(made.exitCode == 0, made.err.constData());
    const Run shown = runTool({command, path("pattern.kvr"), path(outputName)}, m_dir->path());
    QVERIFY2(shown.exitCode == 0, shown.err.constData());

    // What the viewer loads: the point of row r, column c reads index 15744 - 128r - c and is
    // drawn at x = c, y = 122 - r.
    std::array<std::uint8_t, kFrameBufferSize> buffer {};
    // The frame is read the way the viewer loads it; kFrameBufferSize comes from FrameFile.h.
    const FrameReadResult read = readFrameFile(path("pattern.kvr").toStdString(), buffer.data());
    QVERIFY2(read.ok(), read.reason.c_str());
    const QImage back(path(outputName));
    QCOMPARE(back.size(), QSize(kWidth, kHeight));
    for (int r = 0; r < kHeight; ++r) {
        for (int c = 0; c < kWidth; ++c) {
            // The pattern holds 0 and 255, which are expected as 1 and 254, so the clamp is tested
            // too. Row r is counted from the bottom: r = 0 is picture row 122.
            const int want = std::clamp(qGray(pattern.pixel(c, kHeight - 1 - r)), 1, 254);
            // r = 0 and c = 0 read index 15744, and r = 122 and c = 127 read 15744 - 15616 - 127 =
            // 1, so indices 1 to 15744 are checked.
            const int loaded = buffer[std::size_t(15744 - 128 * r - c)];
            const int pictured = qGray(back.pixel(c, kHeight - 1 - r));
            // The first mismatch fails with its position, the wanted value, and both the loaded
            // and the pictured value.
            if (loaded != want || pictured != want)
                QFAIL(qPrintable(QStringLiteral("row %1 column %2: want %3, loaded %4, pictured %5")
                                     .arg(r)
                                     .arg(c)
                                     .arg(want)
                                     .arg(loaded)
                                     .arg(pictured)));
        }
    }
}

void TestKelvraFrame::scalesOtherSizes()
{
    // A 400 x 300 picture has to be scaled to 128 x 123.
    QImage big(400, 300, QImage::Format_RGB32);
    big.fill(QColor(100, 100, 100));
    QVERIFY(big.save(path("big.png")));

    QVERIFY(runTool({"from-image", path("big.png"), path("big.kvr")}, m_dir->path()).exitCode == 0);
    const Run info = runTool({"info", path("big.kvr")}, m_dir->path());
    QCOMPARE(info.exitCode, 0);
    // One padding byte before the 15744 pixels; every value the grey of the image.
    QCOMPARE(info.out, QByteArray("bytes: 15745\nmin: 1\nmax: 100\nmean: 99.994\n"));
}

void TestKelvraFrame::badInputLeavesNoOutput_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");

    // The rows expect 1 when a file cannot be read, made or written, and 2 when the command line
    // itself is wrong.
    QTest::newRow("missing frame") << QStringList {"to-pgm", "absent.kvr", "out.pgm"} << 1;
    QTest::newRow("directory as frame") << QStringList {"to-png", "sub", "out.png"} << 1;
    QTest::newRow("over-long frame") << QStringList {"to-pgm", "long.kvr", "out.pgm"} << 1;
    QTest::newRow("over-long frame info") << QStringList {"info", "long.kvr"} << 1;
    QTest::newRow("not an image") << QStringList {"from-image", "notes.png", "out.kvr"} << 1;
    QTest::newRow("missing image") << QStringList {"from-image", "absent.png", "out.kvr"} << 1;
    QTest::newRow("output folder missing")
        << QStringList {"from-image", "good.png", "none/out.kvr"} << 1;
    QTest::newRow("unknown command") << QStringList {"to-bmp", "good.kvr", "out.bmp"} << 2;
    QTest::newRow("missing operand") << QStringList {"to-pgm", "good.kvr"} << 2;
    // Several inputs need --out, so a third operand is a usage error.
    QTest::newRow("three operands, no --out")
        << QStringList {"to-png", "good.kvr", "good.kvr", "out.png"} << 2;
    QTest::newRow("--out without input") << QStringList {"to-csv", "--out", "sub"} << 2;
    QTest::newRow("--out on info") << QStringList {"info", "good.kvr", "--out", "sub"} << 2;
    QTest::newRow("unknown picture suffix") << QStringList {"to-png", "good.kvr", "out.kvrx"} << 2;
    QTest::newRow("--scale on to-ply")
        << QStringList {"to-ply", "good.kvr", "out.ply", "--scale", "1"} << 2;
    QTest::newRow("height ratio below 1")
        << QStringList {"to-stl", "good.kvr", "out.stl", "--height-ratio", "0.5"} << 2;
    QTest::newRow("height ratio not a number")
        << QStringList {"to-ply", "good.kvr", "out.ply", "--height-ratio=4x"} << 2;
    QTest::newRow("base of 0") << QStringList {"to-stl", "good.kvr", "out.stl", "--base", "0"} << 2;
    QTest::newRow("option without value")
        << QStringList {"to-stl", "good.kvr", "out.stl", "--scale"} << 2;
    // The value is given once as a separate word and once after "=", so both spellings count as
    // the same option.
    QTest::newRow("option given twice")
        << QStringList {"to-stl", "good.kvr", "out.stl", "--base", "1", "--base=2"} << 2;
    QTest::newRow("export to a missing folder")
        << QStringList {"to-stl", "good.kvr", "none/out.stl"} << 1;
    QTest::newRow("no command") << QStringList {} << 2;
}

void TestKelvraFrame::badInputLeavesNoOutput()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);

    // Every row's files are made, so each row finds the inputs it names.
    QVERIFY(QDir(m_dir->path()).mkdir("sub"));
    QFile longFrame(path("long.kvr"));
    QVERIFY(longFrame.open(QIODevice::WriteOnly));
    // One byte more than kMaxFrameRead makes the frame over-long.
    longFrame.write(QByteArray(int(kMaxFrameRead) + 1, 'x'));
    longFrame.close();
    QFile notes(path("notes.png"));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("not a picture\n");
    notes.close();
    QImage good(kWidth, kHeight, QImage::Format_Grayscale8);
    good.fill(50);
    QVERIFY(good.save(path("good.png")));
    QVERIFY(runTool({"from-image", "good.png", "good.kvr"}, m_dir->path()).exitCode == 0);
    // The listing is taken after setup, so it differs only if the run itself adds an entry.
    const QStringList before = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden);

    const Run run = runTool(arguments, m_dir->path());
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.startsWith("kelvra-frame: "), run.err.constData());
    // Exactly one newline on standard error means the message is one line.
    QCOMPARE(run.err.count('\n'), 1);
    QVERIFY(run.out.isEmpty());
    // Nothing new in the folder: no output and no leftover temporary file.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden), before);
}

void TestKelvraFrame::versionAndHelp()
{
    const Run version = runTool({"--version"}, m_dir->path());
    QCOMPARE(version.exitCode, 0);
    // KELVRA_VERSION must be defined by the build to match the tool's own version.
    QCOMPARE(version.out, QByteArray("kelvra-frame " KELVRA_VERSION "\n"));
    const Run help = runTool({"--help"}, m_dir->path());
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.contains("from-image"));

    // Output that cannot be written is a failure, not a silent success.
    for (const QStringList &arguments : {QStringList {"--help"}, QStringList {"--version"}}) {
        QProcess process;
        // On Linux, writes to /dev/full fail with ENOSPC, so the output cannot be written.
        process.setStandardOutputFile(QStringLiteral("/dev/full"));
        process.start(QStringLiteral(KELVRA_BIN_DIR "/kelvra-frame"), arguments);
        QVERIFY(process.waitForFinished(FrameToolRun::kTimeoutMs));
        // The exit code must be 1 even though --help and --version succeed otherwise.
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(process.readAllStandardError().contains("No space left on device"));
    }
}

void TestKelvraFrame::pictureTypeFollowsTheSuffix_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QByteArray>("format");

    QTest::newRow("to-png as .jpg") << "to-png"
                                    << "out.jpg" << QByteArray("jpeg");
    // ".PGM" in capitals must still select PGM.
    QTest::newRow("to-png as .PGM") << "to-png"
                                    << "out.PGM" << QByteArray("pgm");
    QTest::newRow("to-pgm as .png") << "to-pgm"
                                    << "out.png" << QByteArray("png");
    QTest::newRow("to-pgm as .bmp") << "to-pgm"
                                    << "out.bmp" << QByteArray("bmp");
    QTest::newRow("no suffix: the command's") << "to-pgm"
                                              << "out" << QByteArray("pgm");
}

void TestKelvraFrame::pictureTypeFollowsTheSuffix()
{
    QFETCH(QString, command);
    QFETCH(QString, output);
    QFETCH(QByteArray, format);

    QImage good(kWidth, kHeight, QImage::Format_Grayscale8);
    good.fill(50);
    QVERIFY(good.save(path("good.png")));
    QCOMPARE(runTool({"from-image", "good.png", "good.kvr"}, m_dir->path()).exitCode, 0);
    const Run run = runTool({command, "good.kvr", output}, m_dir->path());
    QVERIFY2(run.exitCode == 0, run.err.constData());

    QImageReader reader(path(output));
    // The reader must report the type from the content, not from the name's suffix.
    reader.setDecideFormatFromContent(true);
    // QImageReader names the formats in lowercase, so JPEG is "jpeg".
    QCOMPARE(reader.format(), format);
    QCOMPARE(reader.read().size(), QSize(kWidth, kHeight));
}

// Outputs that would lose what is there, and inputs that are no frame or picture, are
// refused with the reason; nothing in the folder changes.
void TestKelvraFrame::refusedOutputKeepsWhatWasThere_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("reason");

    QTest::newRow("empty frame file")
        << QStringList {"to-png", "empty.kvr", "out.png"} << "empty.kvr: the frame file is empty";
    QTest::newRow("output is the input")
        << QStringList {"to-csv", "good.kvr", "good.kvr"} << "good.kvr: is the input file";
    QTest::newRow("picture onto itself")
        << QStringList {"from-image", "good.png", "./good.png"} << "./good.png: is the input file";
    QTest::newRow("picture from a FIFO")
        << QStringList {"from-image", "pipe", "out.kvr"} << "pipe: not a regular file";
    QTest::newRow("output is a FIFO")
        << QStringList {"to-pgm", "good.kvr", "pipe"} << "pipe: not a regular file";
    QTest::newRow("output is a folder")
        << QStringList {"to-csv", "good.kvr", "sub"} << "sub: Is a directory";
    QTest::newRow("--out names a file") << QStringList {"to-png", "good.kvr", "--out", "notes.txt"}
                                        << "notes.txt: cannot make the folder: Not a directory";
    // Links to streams and devices are refused and stay; none of the machine's own is named.
    QTest::newRow("output links to standard output")
        << QStringList {"to-png", "good.kvr", "tostdout"}
        << "tostdout: a symbolic link to a stream (/proc/self/fd/1), not to a file";
    // From this row on only the start of the message is given; the test matches with startsWith.
    QTest::newRow("thumbnail links to standard output")
        << QStringList {"thumbnail", "good.kvr", "tostdout"}
        << "tostdout: a symbolic link to a stream";
    // tomystdout points at tostdout, which points at /proc/self/fd/1; the message names the link
    // the user gave.
    QTest::newRow("output links to a link to standard output")
        << QStringList {"to-csv", "good.kvr", "tomystdout"}
        << "tomystdout: a symbolic link to a stream";
    QTest::newRow("output links to a FIFO")
        << QStringList {"to-pgm", "good.kvr", "topipe"} << "topipe: a symbolic link to a FIFO";
    QTest::newRow("output links to /dev/null") << QStringList {"to-stl", "good.kvr", "tonull"}
                                               << "tonull: a symbolic link to a device (/dev/null)";
    // The series output, linked/good.csv, already exists as a link to /dev/null inside the --out
    // folder.
    QTest::newRow("series output links to /dev/null")
        << QStringList {"to-csv", "good.kvr", "--out", "linked"}
        << "linked/good.csv: a symbolic link to a device";
    // Messages that say what is wrong.
    QTest::newRow("thumbnail of a missing file") << QStringList {"thumbnail", "absent.kvr", "t.png"}
                                                 << "absent.kvr: No such file or directory";
    // loop1 and loop2 point at each other, so resolving them fails with ELOOP.
    QTest::newRow("thumbnail through a link loop") << QStringList {"thumbnail", "loop1", "t.png"}
                                                   << "loop1: Too many levels of symbolic links";
    // dangling points at "gone", which is never created.
    QTest::newRow("--out is a link to nothing")
        << QStringList {"to-png", "good.kvr", "--out", "dangling"}
        << "dangling: cannot make the folder: it is a symbolic link to nothing (gone)";
}

void TestKelvraFrame::refusedOutputKeepsWhatWasThere()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, reason);

    // Every fixture is made for every row, so each row's run meets the same folder.
    QImage good(kWidth, kHeight, QImage::Format_Grayscale8);
    good.fill(50);
    QVERIFY(good.save(path("good.png")));
    QCOMPARE(runTool({"from-image", "good.png", "good.kvr"}, m_dir->path()).exitCode, 0);
    writeFile(path("empty.kvr"), {});
    writeFile(path("notes.txt"), "notes");
    QVERIFY(QDir(m_dir->path()).mkdir("sub"));
    // mkfifo makes a named pipe, with read and write permission for the owner only.
    QCOMPARE(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
    // /proc/self is resolved by whichever process follows the link, so for the tool it means its
    // own standard output.
    QVERIFY(QFile::link("/proc/self/fd/1", path("tostdout")));
    // A relative target resolves in the link's own folder, which makes a chain of two links.
    QVERIFY(QFile::link("tostdout", path("tomystdout")));
    QVERIFY(QFile::link("pipe", path("topipe")));
    QVERIFY(QFile::link("/dev/null", path("tonull")));
    QVERIFY(QDir(m_dir->path()).mkdir("linked"));
    QVERIFY(QFile::link("/dev/null", path("linked/good.csv")));
    QVERIFY(QFile::link("loop2", path("loop1")));
    QVERIFY(QFile::link("loop1", path("loop2")));
    QVERIFY(QFile::link("gone", path("dangling")));
    const auto before = snapshot(m_dir->path());

    const Run run = runTool(arguments, m_dir->path()); // a hang gives -1
    // Every row is a refusal, and the run exits 1.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.startsWith("kelvra-frame: " + reason.toUtf8()), run.err.constData());
    // Files, link targets and kinds must all be unchanged after the run.
    QVERIFY(snapshot(m_dir->path()) == before);
}

// An output name that is a symbolic link gets the output in place of the link; the file the
// link pointed at is not touched.
void TestKelvraFrame::linkOutputIsReplacedNotFollowed()
{
    QImage good(kWidth, kHeight, QImage::Format_Grayscale8);
    good.fill(50);
    QVERIFY(good.save(path("good.png")));
    QCOMPARE(runTool({"from-image", "good.png", "good.kvr"}, m_dir->path()).exitCode, 0);
    writeFile(path("precious.txt"), "the user's");
    // The link target is absolute, so following it would overwrite precious.txt.
    QVERIFY(QFile::link(path("precious.txt"), path("out.pgm")));
    QVERIFY(QDir(m_dir->path()).mkdir("series"));
    QVERIFY(QFile::link(path("precious.txt"), path("series/good.csv")));

    QCOMPARE(runTool({"to-pgm", "good.kvr", "out.pgm"}, m_dir->path()).exitCode, 0);
    // The same rule must hold for an output made inside a --out folder.
    QCOMPARE(runTool({"to-csv", "good.kvr", "--out", "series"}, m_dir->path()).exitCode, 0);
    for (const QString &out : {QStringLiteral("out.pgm"), QStringLiteral("series/good.csv")}) {
        const QFileInfo info(path(out));
        // Both names must now be regular files, not links.
        QVERIFY2(info.isFile() && !info.isSymLink(), qPrintable(out));
    }
    // The grey 50 of the source picture must come through.
    QCOMPARE(QImage(path("out.pgm")).pixel(0, 0), QColor(50, 50, 50).rgb());
    QCOMPARE(snapshot(m_dir->path())["precious.txt"], QByteArray("the user's"));
}

// On a full disk every command fails with the reason and the good file it would have
// replaced keeps every byte; no temporary file stays behind.
void TestKelvraFrame::fullDiskKeepsTheGoodFile_data()
{
    QTest::addColumn<QStringList>("arguments"); // OUT stands for the output on the full disk
    QTest::addColumn<QString>("output");

    QTest::newRow("to-pgm") << QStringList {"to-pgm", "good.kvr", "OUT"} << "good.pgm";
    QTest::newRow("to-png") << QStringList {"to-png", "good.kvr", "OUT"} << "good.png";
    // OUT is replaced by a path ending in .jpg, so to-png writes JPEG because of the suffix.
    QTest::newRow("to-png, .jpg") << QStringList {"to-png", "good.kvr", "OUT"} << "good.jpg";
    QTest::newRow("to-csv") << QStringList {"to-csv", "good.kvr", "OUT"} << "good.csv";
    QTest::newRow("from-image") << QStringList {"from-image", "good.png", "OUT"} << "good.kvr";
    QTest::newRow("--out series") << QStringList {"to-png", "good.kvr", "--out", "OUT"}
                                  << "series/good.png";
}

void TestKelvraFrame::fullDiskKeepsTheGoodFile()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, output);
    SmallDisk disk;
    // The test is skipped with the disk's own reason when it cannot be mounted.
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.why()));

    QVERIFY(testPattern().save(path("good.png")));
    QCOMPARE(runTool({"from-image", "good.png", "good.kvr"}, m_dir->path()).exitCode, 0);
    const QString out = disk.filePath(output);
    // For the series row OUT becomes the folder, while out stays the file the run makes inside it.
    arguments.replaceInStrings("OUT", output.startsWith("series/") ? disk.filePath("series") : out);

    // A first run on the empty disk must succeed, so a good file exists to be replaced.
    QCOMPARE(runTool(arguments, m_dir->path()).exitCode, 0);
    QFile good(out);
    QVERIFY(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    // The file is closed while the second run replaces it and opened again afterwards.
    good.close();
    QVERIFY(!bytes.isEmpty());
    QVERIFY(disk.fill());
    // The snapshot is taken after filling, so it holds whatever fill added. For the series row
    // only the folder is listed, and the good file inside it is checked below.
    const auto before = snapshot(disk.path());

    const Run run = runTool(arguments, m_dir->path());
    QCOMPARE(run.exitCode, 1);
    // The message must name the output file that could not be written.
    QVERIFY2(run.err.contains(QFile::encodeName(out) + ": No space left on device"),
             run.err.constData());
    QVERIFY(snapshot(disk.path()) == before);
    // The file is opened afresh, so the current file at that path is what is read.
    QVERIFY(good.open(QIODevice::ReadOnly));
    QCOMPARE(good.readAll(), bytes);
}

// "-" as the output: the whole picture, model or table on standard output, as the same command
// writes it to a file; a standard output that cannot take it is a failure.
void TestKelvraFrame::standardOutputGetsTheWholeOutput_data()
{
    QTest::addColumn<QStringList>("arguments"); // OUT stands for the output
    QTest::newRow("to-csv") << QStringList {"to-csv", "good.kvr", "OUT"};
    QTest::newRow("to-png") << QStringList {"to-png", "good.kvr", "OUT"};
    QTest::newRow("to-pgm") << QStringList {"to-pgm", "good.kvr", "OUT"};
    QTest::newRow("to-stl") << QStringList {"to-stl", "good.kvr", "OUT", "--scale", "0.2"};
    QTest::newRow("from-image") << QStringList {"from-image", "good.png", "OUT"};
    // The --size option comes before the operands here.
    QTest::newRow("thumbnail") << QStringList {"thumbnail", "--size", "64", "good.kvr", "OUT"};
}

void TestKelvraFrame::standardOutputGetsTheWholeOutput()
{
    QFETCH(QStringList, arguments);
    QVERIFY(testPattern().save(path("good.png")));
    QCOMPARE(runTool({"from-image", "good.png", "good.kvr"}, m_dir->path()).exitCode, 0);
    QStringList toFile = arguments;
    toFile.replaceInStrings("OUT", "output"); // no suffix: the command's own type
    QCOMPARE(runTool(toFile, m_dir->path()).exitCode, 0);
    QFile file(path("output"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray expected = file.readAll();
    file.close();
    // The file is removed before the snapshot, so a stdout run that made "output" or "-" would
    // change the folder.
    QVERIFY(QFile::remove(path("output")));
    const auto before = snapshot(m_dir->path());

    QStringList toStdout = arguments;
    toStdout.replaceInStrings("OUT", "-");
    const Run run = runTool(toStdout, m_dir->path());
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // The bytes on standard output must equal the file the same command wrote.
    QCOMPARE(run.out, expected);
    QVERIFY(run.err.isEmpty());
    QVERIFY(snapshot(m_dir->path()) == before); // no file named "-"
    if (arguments.first() == "thumbnail" || arguments.first() == "to-png")
        QVERIFY(!QImage::fromData(run.out, "PNG").isNull());

    QProcess full;
    full.setWorkingDirectory(m_dir->path());
    // /dev/full makes every write to standard output fail with ENOSPC.
    full.setStandardOutputFile(QStringLiteral("/dev/full"));
    full.start(QStringLiteral(KELVRA_BIN_DIR "/kelvra-frame"), toStdout);
    QVERIFY(full.waitForFinished(FrameToolRun::kTimeoutMs));
    QCOMPARE(full.exitCode(), 1);
    // The message must be this exact line, with "standard output" in place of a file name.
    QCOMPARE(full.readAllStandardError(),
             QByteArray("kelvra-frame: standard output: No space left on device\n"));
}

// Names are the bytes the user gives, UTF-8 or not: a frame named with bytes 0xFF 0xFE gets
// its thumbnail, converts under its own name in a series, and is read by from-image.
void TestKelvraFrame::namesThatAreNotUtf8()
{
    QVERIFY(testPattern().save(path("good.png")));
    QCOMPARE(runTool({"from-image", "good.png", "good.kvr"}, m_dir->path()).exitCode, 0);
    // encodeName gives the folder path as the bytes the system uses, so the raw name bytes can be
    // appended.
    const QByteArray folder = QFile::encodeName(m_dir->path()) + '/';
    const QByteArray name = "bad\xff\xfename";
    // The files are renamed through the C library because the name is kept as raw bytes, not as a
    // QString.
    QCOMPARE(::rename(folder + "good.kvr", folder + name + ".kvr"), 0);
    QCOMPARE(::rename(folder + "good.png", folder + name + ".png"), 0);

    // The names reach the tool as bytes through the shell; QProcess would pass UTF-8 only.
    QProcess shell;
    shell.setWorkingDirectory(m_dir->path());
    // In sh -c, $0 is the first argument after the script, here the tool's path. printf with \377
    // and \376 rebuilds the same two bytes, and set -e stops at the first failing command.
    shell.start("sh",
                {"-c",
                 "set -e; n=$(printf 'bad\\377\\376name'); tool=$0;"
                 "$tool thumbnail \"$n.kvr\" thumb.png;"
                 "$tool to-png \"$n.kvr\" --out series;"
                 "$tool to-csv \"$n.kvr\" \"$n.csv\";"
                 "$tool from-image \"$n.png\" \"$n.copy.kvr\"",
                 QStringLiteral(KELVRA_BIN_DIR "/kelvra-frame")});
    QVERIFY(shell.waitForFinished(FrameToolRun::kTimeoutMs));
    QVERIFY2(shell.exitCode() == 0, shell.readAllStandardError().constData());

    // Without --size, the thumbnail here is 128 x 123.
    QCOMPARE(QImage(path("thumb.png")).size(), QSize(kWidth, kHeight));
    // The stat buffer is zero-initialised before each stat call fills it.
    struct stat info
    {
    };
    // Each output must exist as a non-empty regular file.
    for (const QByteArray &made :
         {folder + "series/" + name + ".png", folder + name + ".csv", folder + name + ".copy.kvr"})
        QVERIFY2(::stat(made.constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0,
                 made.constData());
    // QTemporaryDir cannot name files that are not UTF-8.
    for (const QByteArray &made :
         {folder + "series/" + name + ".png", folder + name + ".csv", folder + name + ".copy.kvr",
          folder + name + ".kvr", folder + name + ".png"})
        ::unlink(made.constData());
}

// The main function creates a QCoreApplication, without a GUI, before running the slots.
QTEST_GUILESS_MAIN(TestKelvraFrame)
#include "tst_kelvraframe.moc"
