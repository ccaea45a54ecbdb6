// kelvra-frame on a series: 1000 frames to PNG in one run with --out, against 1000 separate
// runs of the single form, measured one after the other in the same run. Target: the series
// at least 5 times faster. The frame count can be given as the first argument.
#include "frames/FrameFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kDefaultFrames = 1000;
constexpr int kTimeoutMs = 600000;
const QString kTool = QStringLiteral(KELVRA_BIN_DIR "/kelvra-frame");

// Succeeds only when the tool finishes within kTimeoutMs, exits normally and returns 0; a start
// failure, timeout, crash or non-zero exit all count as failure.
bool runTool(const QStringList &arguments, const QString &workDir)
{
    QProcess process;
    process.setWorkingDirectory(workDir);
    process.start(kTool, arguments);
    return process.waitForFinished(kTimeoutMs) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // An unreadable file yields an empty array rather than an error, so the check below must
    // reject empty results itself.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // std::atoi gives 0 for a non-numeric argument, so such input ends the run with 1.
    const int frames = argc > 1 ? std::atoi(argv[1]) : kDefaultFrames;
    if (frames < 1)
        return 1;

    QTemporaryDir dir;
    const QDir work(dir.path());
    work.mkdir("separate");
    QStringList names;
    for (int k = 0; k < frames; ++k) {
        // Every byte lands in 1..254 and none is zero: the fill is 1 + k % 200 and every seventh
        // byte 1 + (i/7 + k) % 254, e.g. k = 0, i = 7 gives 2.
        std::string frame(15744, char(1 + k % 200));
        for (std::size_t i = 0; i < frame.size(); i += 7)
            frame[i] = char(1 + (i / 7 + std::size_t(k)) % 254);
        const QString name = QStringLiteral("live_%1.kvr").arg(k);
        if (!writeFrameFile(work.filePath(name).toStdString(),
                            reinterpret_cast<const std::uint8_t *>(frame.c_str()))
                 .saved())
            return 1;
        names << name;
    }

    QElapsedTimer clock;
    clock.start();
    // The file names are relative, so both the series run and each single run use the temporary
    // folder as working directory.
    if (!runTool(QStringList {"to-png"} + names + QStringList {"--out", "series"}, dir.path()))
        return 1;
    const double seriesSeconds = double(clock.nsecsElapsed()) / 1e9;

    clock.restart();
    for (int k = 0; k < frames; ++k) {
        if (!runTool({"to-png", names[k], QStringLiteral("separate/live_%1.png").arg(k)},
                     dir.path()))
            return 1;
    }
    const double separateSeconds = double(clock.nsecsElapsed()) / 1e9;

    // Both ways make the same pictures.
    for (int k = 0; k < frames; ++k) {
        const QString png = QStringLiteral("live_%1.png").arg(k);
        const QByteArray series = readAll(work.filePath("series/" + png));
        // Without the isEmpty test, a PNG missing from both folders would compare equal and pass.
        if (series.isEmpty() || series != readAll(work.filePath("separate/" + png)))
            return 1;
    }

    std::printf("frametool.series_png_%d_s %.2f (one run with --out)\n", frames, seriesSeconds);
    std::printf("frametool.separate_png_%d_s %.2f (one run per frame)\n", frames, separateSeconds);
    // Above 1 means the series form is faster, e.g. 50 s separate over 8 s series prints 6.2.
    std::printf("frametool.series_speedup %.1f (target >= 5)\n", separateSeconds / seriesSeconds);
    return 0;
}
