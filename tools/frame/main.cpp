// kelvra-frame: converts .kvr frame files to pictures, 3D models and value tables, makes frames
// from pictures, and describes them. Whole series convert in one run with --out.

#include "frames/CsvWriter.h"
#include "frames/FrameFile.h"
#include "frames/FrameStats.h"
#include "frames/NaturalOrder.h"
#include "frames/PlyWriter.h"
#include "frames/StatsCsv.h"
#include "frames/StlWriter.h"
#include "frames/WholeFile.h"
#include "tools/frame/FrameImage.h"
#include "tools/frame/FrameOutput.h"
#include "tools/frame/FrameToolOptions.h"
#include "tools/frame/SeriesProgress.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr std::string_view kUsage
    = "Usage: kelvra-frame COMMAND ARGS\n"
      "\n"
      "Commands:\n"
      "  to-pgm IN.kvr OUT.pgm     the frame as the viewer shows it, 128 x 123 grey (PGM)\n"
      "  to-png IN.kvr OUT.png     the same picture as PNG\n"
      "                            (for both, OUT's suffix picks the type: .jpg, .bmp...)\n"
      "  to-ply IN.kvr OUT.ply     the relief as a coloured point cloud (binary PLY)\n"
      "  to-stl IN.kvr OUT.stl     the relief as a closed solid for printing (binary STL, mm)\n"
      "  to-csv IN.kvr OUT.csv     123 lines of 128 brightness values, the picture's pixels\n"
      "  from-image IN OUT.kvr     a frame that loads as IN (PNG, PGM, JPEG...), scaled to\n"
      "                            128 x 123 grey with values limited to 1..254\n"
      "  thumbnail IN.kvr OUT.png  a PNG of the picture no larger than --size pixels either\n"
      "                            way, for file managers; exit status 1 and no file when IN\n"
      "                            is not a frame\n"
      "  info IN.kvr               byte count, min, max and mean of the frame\n"
      "  stats IN.kvr...           one CSV line per frame: file,pixels,min,max,mean,stddev,\n"
      "                            at_top (pixels at 254); a file that is not a frame gets a\n"
      "                            line on stderr, the others are still reported, exit 1\n"
      "  --help                    this text\n"
      "  --version                 the version\n"
      "\n"
      "Options:\n"
      "  --out DIR                 every to-*: convert any number of frames into DIR, each\n"
      "                            named after its input (live_3.kvr -> DIR/live_3.png)\n"
      "  --height-ratio R          to-ply, to-stl: height = brightness / R, 1..50 (default 4)\n"
      "  --scale MM                to-stl: millimetres per pixel, 0.01..100 (default 0.5)\n"
      "  --base MM                 to-stl: base thickness in mm, 0.1..100 (default 2)\n"
      "  --size N                  thumbnail: the longest side at most, 1..4096 (default 128)\n"
      "  --histogram               stats: the 256 counts h0..h255 after the figures\n"
      "\n"
      "OUT may be - for standard output: the picture, model or table is written there\n"
      "whole. A file OUT replaces a regular file or a symbolic link to one; a link to\n"
      "anything else (a terminal, a pipe, /dev/stdout) is refused and left in place.\n"
      "Outputs are written whole or not at all. Exit status: 0 done, 1 failed, 2 usage.\n";

// A failure to report as one line on stderr.
struct Failure
{
    std::string message;
};

std::string text(const QString &s)
{
    return s.toLocal8Bit().toStdString();
}

// The display buffer a load makes of the file: decoded bytes, a zero, zeros after.
std::array<std::uint8_t, kFrameBufferSize> loadFrame(const std::string &path, std::size_t *count)
{
    std::array<std::uint8_t, kFrameBufferSize> buffer {};
    const FrameReadResult result = readFrameFile(path, buffer.data());
    if (!result.ok())
        throw Failure {path + ": " + result.reason};
    if (result.truncated)
        throw Failure {path + ": frame longer than " + std::to_string(kMaxFrameRead) + " bytes"};
    *count = result.bytesRead;
    return buffer;
}

// Stat of a path, following links; false when there is nothing there.
bool statOf(const std::string &path, struct stat *info)
{
    return ::stat(path.c_str(), info) == 0;
}

// An output that is the input itself (the same name, or another name of the same file) is
// refused: writing it would lose the input.
void refuseInputAsOutput(const std::string &in, const std::string &out)
{
    if (FrameOutput::isStandardOutput(out))
        return;
    struct stat input
    {
    };
    struct stat output
    {
    };
    if (statOf(in, &input) && statOf(out, &output) && input.st_dev == output.st_dev
        && input.st_ino == output.st_ino)
        throw Failure {out + ": is the input file " + in + "; not written over"};
}

// The output whole or not at all: standard output for "-"; otherwise a complete file, on
// disk, replaces a regular file or a link to one (the link itself, never its target), and
// anything else is left alone. A thumbnail writes into a regular file already there
// (WholeFile::Existing::WriteIntoRegular).
void writeBytes(const std::string &path, std::string_view bytes,
                WholeFile::Existing existing = WholeFile::Existing::Replace)
{
    const WholeFile::Result written = FrameOutput::write(path, bytes, existing);
    if (!written.ok()) {
        if (FrameOutput::isStandardOutput(path))
            throw Failure {written.reason};
        throw Failure {path + ": " + written.reason};
    }
}

// The picture type a to-png or to-pgm output gets: the one its suffix names, or the
// command's own when it has none. An unknown suffix is refused rather than given data of
// another type.
QByteArray pictureFormat(const std::string &command, const std::string &out)
{
    const QByteArray suffix = QByteArray::fromStdString(FrameOutput::suffixOf(out));
    if (suffix.isEmpty() || FrameOutput::isStandardOutput(out))
        return QByteArray::fromStdString(exportExtension(command));
    const QList<QByteArray> known = QImageWriter::supportedImageFormats();
    if (!known.contains(suffix))
        throw UsageError(out + ": no picture type is named ." + suffix.toStdString()
                         + "; use .png, .pgm or another of: " + known.join(' ').toStdString());
    return suffix;
}

// Writes the picture to out as a whole file of the given picture type.
void writePicture(const QImage &picture, const QByteArray &format, const std::string &out,
                  WholeFile::Existing existing = WholeFile::Existing::Replace)
{
    QByteArray encoded;
    QBuffer device(&encoded);
    QImageWriter writer(&device, format);
    if (!device.open(QIODevice::WriteOnly) || !writer.write(picture))
        throw Failure {out + ": " + text(writer.errorString())};
    writeBytes(out, std::string_view(encoded.constData(), std::size_t(encoded.size())), existing);
}

// Stops with the reason when in is not a regular file: missing, a link to nothing or in a
// loop, a folder, a FIFO (which would wait for a writer), a device or a socket.
void requireRegularFile(const std::string &in)
{
    struct stat info
    {
    };
    if (!statOf(in, &info))
        throw Failure {in + ": " + std::strerror(errno)};
    if (S_ISDIR(info.st_mode))
        throw Failure {in + ": Is a directory"};
    if (!S_ISREG(info.st_mode))
        throw Failure {in + ": not a regular file (a FIFO, a device or a socket)"};
}

// Converts one frame file with a to-* command; format is the picture type for to-png/to-pgm.
void exportFrame(const FrameToolOptions &options, const std::string &in, const std::string &out,
                 const QByteArray &format)
{
    std::size_t count = 0;
    const auto buffer = loadFrame(in, &count);
    if (count == 0)
        throw Failure {in + ": the frame file is empty; there is nothing to convert"};
    refuseInputAsOutput(in, out);
    const std::string &command = options.command;
    if (command == "to-ply") {
        writeBytes(out, PlyWriter::encode(buffer.data(), options.heightRatio));
    } else if (command == "to-stl") {
        writeBytes(out, StlWriter::encode(buffer.data(), options.stl));
    } else if (command == "to-csv") {
        writeBytes(out, CsvWriter::encode(buffer.data()));
    } else {
        writePicture(FrameImage::toImage(buffer.data()), format, out);
    }
}

void fromImage(const std::string &in, const std::string &out)
{
    requireRegularFile(in);
    refuseInputAsOutput(in, out);

    // Opened by its bytes: a name that is not UTF-8 would not survive a QString.
    const int fd = ::open(in.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw Failure {in + ": " + std::strerror(errno)};
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw Failure {in + ": " + text(file.errorString())};
    }
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (image.isNull())
        throw Failure {in + ": not a readable image (" + text(reader.errorString()) + ")"};
    writeBytes(out, encodeFrame(FrameImage::toFrame(image)));
}

// The scale of a thumbnail fitting size: down smoothly, or up by whole pixels, which keeps the
// frame's pixels sharp.
QImage fitThumbnail(const QImage &picture, int size)
{
    if (size < picture.width()) {
        const int height = std::max(1, picture.height() * size / picture.width());
        return picture.scaled(size, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    const int factor = size / picture.width();
    if (factor == 1)
        return picture;
    return picture.scaled(picture.width() * factor, picture.height() * factor,
                          Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// The frame of a frame file: a regular file of 0..kMaxFrameRead decoded bytes without 0x00,
// which no frame holds. Anything else throws a Failure naming the file and why.
std::array<std::uint8_t, kFrameBufferSize> frameOf(const std::string &in, std::size_t *count)
{
    requireRegularFile(in);
    const auto buffer = loadFrame(in, count);
    const auto end = buffer.begin() + std::ptrdiff_t(*count);
    if (std::find(buffer.begin(), end, 0) != end)
        throw Failure {in + ": holds a 0x00 byte, not a frame"};
    return buffer;
}

// A file manager's preview. Only a frame gets one, and not an empty one. Anything else fails
// before OUT is touched.
void thumbnail(const std::string &in, const std::string &out, int size)
{
    std::size_t count = 0;
    const auto buffer = frameOf(in, &count);
    if (count == 0)
        throw Failure {in + ": empty, not a frame"};
    refuseInputAsOutput(in, out);
    // The one output written into a file already there: the program that asked for the
    // thumbnail may have made it and read it back through its own handle.
    writePicture(fitThumbnail(FrameImage::toImage(buffer.data()), size), "png", out,
                 WholeFile::Existing::WriteIntoRegular);
}

// info: the bytes a load reads from the file, zeros included, and their statistics.
void describe(const std::string &in)
{
    std::size_t count = 0;
    const auto buffer = loadFrame(in, &count);
    const FrameStats stats(std::span(buffer.data(), count));
    std::printf("bytes: %zu\n", stats.pixels());
    if (stats.empty()) {
        std::printf("min: -\nmax: -\nmean: -\n");
        return;
    }
    std::printf("min: %u\nmax: %u\nmean: %s\n", unsigned(stats.min()), unsigned(stats.max()),
                StatsCsv::fixed(stats.mean(), 3).c_str());
}

// stats: one CSV line per frame, in the order given, the statistics the viewer's histogram
// box shows of it. A file that is not a frame gets its line on stderr, and the rest are still
// reported. Returns the exit status.
int frameStats(const FrameToolOptions &options)
{
    std::fputs(StatsCsv::header(options.histogram).c_str(), stdout);
    bool allFrames = true;
    for (const std::string &in : options.inputs) {
        try {
            std::size_t count = 0;
            const auto buffer = frameOf(in, &count);
            const FrameStats stats(std::span(buffer.data(), count));
            std::fputs(StatsCsv::row(in, stats, options.histogram).c_str(), stdout);
        } catch (const Failure &failure) {
            std::fflush(stdout); // the lines before it come first on a shared terminal
            std::fprintf(stderr, "kelvra-frame: %s\n", failure.message.c_str());
            allFrames = false;
        }
    }
    return allFrames ? 0 : kExitFailure;
}

// One file of a series: where it goes, and the failure when it has one.
struct SeriesJob
{
    std::string in;
    std::string out;
    std::string failure; // empty when converted
    bool done = false;
};

// Converts the jobs not yet done on a few threads and reports them in their order as they
// complete: one line per failure, the progress bar meanwhile. Each output is committed to
// disk (WholeFile syncs it) before it takes its name; the threads overlap those waits, so a
// series does not go at the pace of one disk sync after another.
void runSeriesJobs(const FrameToolOptions &options, const QByteArray &format,
                   std::vector<SeriesJob> &jobs, SeriesProgress &progress)
{
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<std::size_t> next {0};
    auto work = [&] {
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            std::string failure;
            {
                const std::lock_guard lock(mutex);
                if (jobs[i].done)
                    continue;
            }
            try {
                exportFrame(options, jobs[i].in, jobs[i].out, format);
            } catch (const Failure &error) {
                failure = error.message;
            } catch (const std::exception &error) {
                failure = jobs[i].in + ": " + error.what();
            }
            const std::lock_guard lock(mutex);
            jobs[i].failure = std::move(failure);
            jobs[i].done = true;
            finished.notify_one();
        }
    };
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t count = std::min<std::size_t>(jobs.size(), std::clamp(2 * cores, 2u, 8u));
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < count; ++t)
        threads.emplace_back(work);

    for (std::size_t i = 0; i < jobs.size(); ++i) {
        std::string failure;
        {
            std::unique_lock lock(mutex);
            finished.wait(lock, [&] { return jobs[i].done; });
            failure = jobs[i].failure;
        }
        if (!failure.empty())
            progress.fail("kelvra-frame: " + failure);
        progress.update(i + 1);
    }
    for (std::thread &thread : threads)
        thread.join();
}

// Every input into options.outDir, in natural order; one line per file that fails, and the
// rest still converted. Returns the exit status.
int exportSeries(const FrameToolOptions &options)
{
    std::vector<std::string> inputs = options.inputs;
    NaturalOrder::sort(inputs);
    const std::string extension = exportExtension(options.command);
    if (const std::string problem = FrameOutput::prepareFolder(*options.outDir); !problem.empty()) {
        std::fprintf(stderr, "kelvra-frame: %s: %s\n", options.outDir->c_str(), problem.c_str());
        return kExitFailure;
    }

    std::vector<SeriesJob> jobs(inputs.size());
    std::map<std::string, std::string> outputs; // output path -> the input it is made from
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        SeriesJob &job = jobs[i];
        job.in = inputs[i];
        // Names stay the bytes the user gave: one that is not UTF-8 is kept as it is.
        job.out = FrameOutput::seriesOutput(*options.outDir, job.in, extension);
        // Two inputs of the same name from different folders would overwrite each other.
        const auto [earlier, isNew]
            = outputs.emplace(std::filesystem::path(job.out).lexically_normal().string(), job.in);
        if (!isNew) {
            job.failure
                = job.in + ": not converted, " + job.out + " is the output of " + earlier->second;
            job.done = true;
        }
    }

    SeriesProgress progress(stderr, jobs.size(), ::isatty(STDERR_FILENO) == 1);
    progress.update(0);
    runSeriesJobs(options, QByteArray::fromStdString(extension), jobs, progress);
    progress.finish();
    const bool allDone = std::all_of(jobs.begin(), jobs.end(),
                                     [](const SeriesJob &job) { return job.failure.empty(); });
    return allDone ? 0 : kExitFailure;
}

int run(const FrameToolOptions &options)
{
    const std::string &command = options.command;
    if (isExportCommand(command) && options.series())
        return exportSeries(options);
    if (command == "stats")
        return frameStats(options);
    const std::string &in = options.inputs.front();
    if (command == "info")
        describe(in);
    else if (command == "from-image")
        fromImage(in, options.output);
    else if (command == "thumbnail")
        thumbnail(in, options.output, options.thumbnailSize);
    else if (command == "to-png" || command == "to-pgm")
        exportFrame(options, in, options.output, pictureFormat(command, options.output));
    else
        exportFrame(options, in, options.output, QByteArray());
    return 0;
}

// Standard output is buffered: a full disk or a closed pipe shows only at the flush. Reports
// it and turns a success into a failure.
int checkedStdout(int status)
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return status;
    const int error = errno;
    std::fprintf(stderr, "kelvra-frame: standard output: %s\n",
                 error != 0 ? std::strerror(error) : "write failed");
    return status == 0 ? kExitFailure : status;
}

int usageError(const std::string &message)
{
    std::fprintf(stderr, "kelvra-frame: %s (try --help)\n", message.c_str());
    return kExitUsage;
}

} // namespace

int main(int argc, char **argv)
{
    // The application object gives the image plugins (JPEG) their search path.
    QCoreApplication app(argc, argv);

    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
        return checkedStdout(0);
    }
    if (!args.empty() && args[0] == "--version") {
        std::printf("kelvra-frame %s\n", KELVRA_VERSION);
        return checkedStdout(0);
    }

    try {
        const FrameToolOptions options = parseFrameToolOptions(args);
        return checkedStdout(run(options));
    } catch (const UsageError &error) {
        return usageError(error.what());
    } catch (const Failure &failure) {
        std::fprintf(stderr, "kelvra-frame: %s\n", failure.message.c_str());
        return checkedStdout(kExitFailure);
    }
}
