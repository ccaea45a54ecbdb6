// Live camera figures:
//  - latency from the terminator of a frame being written on a real pseudo-terminal to that
//    frame being painted and handed to the screen (median and p99 over 200 frames);
//  - the sustained rate with kelvra-camsim --unpaced and recording on, and whether every
//    frame was recorded;
//  - the same with the histogram box shown, over the rate without it.
#include "BenchClock.h"
#include "BenchWindow.h"
#include "EventWait.h"
#include "app/TfrmMain.h"
#include "app/ViewState.h"
#include "frames/FrameFile.h"
#include "tests/support/FakePrompts.h"
#include "tests/support/PtyPeer.h"
#include "view/HistogramOverlay.h"
#include "view/OpenGLAPPanel.h"

#include <GL/gl.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(double(values.size()) * p))];
}

int latency(TfrmMain &window, const QString &portFolder)
{
    PtyPeer camera;
    if (!camera.linkAs(portFolder, "COM1"))
        return 1;
    window.findChild<QPushButton *>("btnStart")->click();
    if (!waitFor([&] { return camera.received() == "a"; }, 5000))
        return 1;

    // Painted: the frame's paint has finished (glFinish after the renderer). On screen: the
    // view's GL window has swapped its buffers.
    QElapsedTimer clock;
    qint64 sentAt = 0; // the terminator of the frame on its way, 0 once it is on screen
    qint64 lastSent = 0;
    qint64 paintedAt = 0;
    std::vector<double> painted, onScreen;
    QObject::connect(window.view(), &OpenGLAPPanel::glPaint, [&] {
        glFinish();
        paintedAt = clock.nsecsElapsed();
    });
    QObject::connect(window.view(), &OpenGLAPPanel::frameSwapped, [&] {
        if (!sentAt)
            return;
        painted.push_back(double(paintedAt - sentAt) / 1e6);
        onScreen.push_back(double(clock.nsecsElapsed() - sentAt) / 1e6);
        sentAt = 0;
    });
    clock.start();
    constexpr int kFrames = 200;
    // Faster than the camera's 1.4 s a frame, slower than the view paints at most (66/s).
    constexpr qint64 kFrameSpacingNs = 50'000'000;
    for (int i = 0; i < kFrames; ++i) {
        const qint64 due = lastSent + kFrameSpacingNs;
        waitFor([&] { return clock.nsecsElapsed() >= due; }, 1000);
        camera.send(QByteArray(15744, char(1 + i % 120))); // the body first; the viewer collects it
        if (!waitFor([&] { return window.frameAssembler().pendingSize() == 15744; }, 5000))
            return 1;
        sentAt = lastSent = clock.nsecsElapsed();
        camera.send(QByteArray(1, char(0xFF)));
        if (!waitFor([&] { return int(onScreen.size()) == i + 1; }, 5000))
            return 1;
    }
    window.findChild<QPushButton *>("btnStart")->click();
    std::printf("live.latency_to_painted_median_ms %.2f\n", percentile(painted, 0.5));
    std::printf("live.latency_to_painted_p99_ms %.2f (target <= 5)\n", percentile(painted, 0.99));
    std::printf("live.latency_to_screen_median_ms %.2f\n", percentile(onScreen, 0.5));
    std::printf("live.latency_to_screen_p99_ms %.2f (the view's window swapped)\n",
                percentile(onScreen, 0.99));
    return 0;
}

// One run of kelvra-camsim --unpaced into the viewer with recording on.
struct Sustained
{
    double fps = 0;
    double composesPerSecond = 0; // pictures of the view put on the screen
    int complete = 0; // frames recorded whole
    bool ok = false;
};
constexpr int kSustainedFrames = 600;

Sustained sustained(TfrmMain &window, ViewState &state, const QString &configDir,
                    const QString &workDir, int frames = kSustainedFrames)
{
    Sustained run;
    const int first = state.liveFrameCount; // the run's first file number
    QProcess sim;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", configDir);
    sim.setProcessEnvironment(env);
    sim.start(QStringLiteral(KELVRA_BIN_DIR "/kelvra-camsim"),
              {"--port", "COM2", "--unpaced", "--frames", QString::number(frames), "--seed", "3"});
    if (!sim.waitForReadyRead(5000))
        return run;
    window.findChild<QComboBox *>("cmbPort")->setCurrentText("COM2");
    window.findChild<QCheckBox *>("chkImage")->setChecked(true);
    QElapsedTimer clock;
    int composes = 0;
    const auto counting
        = QObject::connect(window.view(), &OpenGLAPPanel::frameSwapped, [&] { ++composes; });
    window.findChild<QPushButton *>("btnStart")->click();
    clock.start();
    const bool all = waitFor([&] { return state.liveFrameCount >= first + frames; }, 120000);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    QObject::disconnect(counting);
    window.findChild<QPushButton *>("btnStart")->click();
    sim.waitForFinished(5000);
    if (!all)
        return run;

    for (int i = first; i < first + frames; ++i) {
        std::array<std::uint8_t, kFrameBufferSize> buffer {};
        const std::string name
            = QDir(workDir).filePath(QStringLiteral("live_%1.kvr").arg(i)).toStdString();
        run.complete += readFrameFile(name, buffer.data()).bytesRead == 15744;
        QFile::remove(QString::fromStdString(name)); // the folder stays small for the next run
    }
    run.fps = frames / seconds;
    run.composesPerSecond = composes / seconds;
    run.ok = run.complete == frames;
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The unpaced rate with the histogram box shown against the same without it: kPairs runs of
// each in turn, longer than the plain figure's, so that the machine's other work falls on
// both alike, and the medians.
int withHistogram(TfrmMain &window, ViewState &state, const QString &configDir,
                  const QString &workDir)
{
    constexpr int kInspectFrames = 2000;
    auto *box = window.findChild<HistogramOverlay *>("histogramOverlay");
    // What one painting of the box costs: the figures worked out anew and the box drawn, into
    // a picture of its own (its paintings on the screen are paced by the window's paint rule).
    window.OpenGLAPPanel1KeyDown(ViewKeys::Command::Histogram);
    QImage drawn(box->size() * box->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    drawn.setDevicePixelRatio(box->devicePixelRatioF());
    constexpr int kPaintings = 200;
    const int painted = box->paintings();
    const BenchClock clock;
    for (int i = 0; i < kPaintings; ++i) {
        box->refresh();
        box->render(&drawn);
    }
    const double paintingCpu = clock.cpuElapsed() / kPaintings;
    window.OpenGLAPPanel1KeyDown(ViewKeys::Command::Histogram);
    if (box->paintings() - painted != kPaintings)
        return 1;
    std::vector<double> without;
    std::vector<double> with;
    int paintings = 0;
    double withSeconds = 0;
    // One run with the box or without it; false when a frame went missing.
    const auto measure = [&](bool shown) {
        if (shown)
            window.OpenGLAPPanel1KeyDown(ViewKeys::Command::Histogram);
        const int before = box->paintings();
        const Sustained run = sustained(window, state, configDir, workDir, kInspectFrames);
        if (shown) {
            paintings += box->paintings() - before;
            withSeconds += kInspectFrames / run.fps;
            window.OpenGLAPPanel1KeyDown(ViewKeys::Command::Histogram);
        }
        (shown ? with : without).push_back(run.fps);
        return run.ok && box->isHidden();
    };
    // In turn, and each pair in the other order than the last, so that neither gains from a
    // trend in the machine's load.
    constexpr int kPairs = 5;
    for (int i = 0; i < kPairs; ++i) {
        if (!measure(i % 2 == 0) || !measure(i % 2 != 0))
            return 1;
    }
    std::printf("inspect.unpaced_recorded_fps_with_histogram %.1f (median of %d; without: %.1f)\n",
                median(with), kPairs, median(without));
    std::printf("inspect.histogram_paintings_per_s %.1f (at most one per screen refresh)\n",
                paintings / withSeconds);
    std::printf(
        "inspect.histogram_painting_cpu_ms %.3f (drawn; %.1f %% of one core at that pace)\n",
        paintingCpu * 1e3, paintingCpu * paintings / withSeconds * 100);
    std::printf("inspect.unpaced_with_histogram_over_without %.2f (target >= 0.9)\n",
                median(with) / median(without));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    BenchFolders folders;
    BenchWindow bench;
    if (!bench.show())
        return 1;
    if (latency(bench.window, folders.ports()) != 0) {
        std::printf("live.latency FAILED\n");
        return 1;
    }
    const QString config = folders.config.path();
    const QString work = folders.work.path();
    const Sustained run = sustained(bench.window, bench.state, config, work);
    if (run.fps == 0)
        return 1;
    std::printf("live.unpaced_recorded_fps %.1f (target >= 300)\n", run.fps);
    std::printf("live.unpaced_composes_per_s %.1f (at most one per screen refresh)\n",
                run.composesPerSecond);
    std::printf("live.unpaced_frames_recorded %d of %d (%s)\n", run.complete, kSustainedFrames,
                run.ok ? "all" : "MISSING FRAMES");
    if (!run.ok)
        return 1;
    return withHistogram(bench.window, bench.state, config, work);
}
