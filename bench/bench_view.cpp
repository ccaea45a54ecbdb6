// Relief view figures: the cost of one full-frame paint, batched against the point-by-point
// reference, and of the flat image of the same frame, and the CPU share of an idle and of an
// auto-rotating viewer. Needs a display (bench.sh runs it under Xvfb with Mesa's software
// renderer).
#include "BenchClock.h"
#include "BenchWindow.h"
#include "app/TfrmMain.h"
#include "app/ViewState.h"
#include "tests/support/FakePrompts.h"
#include "view/OpenGLAPPanel.h"

#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double paintCpu(TfrmMain &window, ReliefRenderer::Mode mode, int paints)
{
    window.renderer().setMode(mode);
    OpenGLAPPanel *view = window.view();
    view->makeCurrent();
    window.OpenGLAPPanel1Paint(); // warm-up: builds the arrays once
    glFinish();
    BenchClock clock;
    for (int i = 0; i < paints; ++i) {
        window.frameChanged(); // every paint draws a new frame: arrays rebuilt too
        window.OpenGLAPPanel1Paint();
        glFinish();
    }
    const double perPaint = clock.cpuElapsed() / paints;
    view->doneCurrent();
    return perPaint;
}

// The median of several runs of paintCpu: one run is a quarter of a second, short enough for
// the machine's other work to show in it.
double medianPaintCpu(TfrmMain &window, ReliefRenderer::Mode mode, int runs, int paints)
{
    std::vector<double> perPaint;
    for (int i = 0; i < runs; ++i)
        perPaint.push_back(paintCpu(window, mode, paints));
    std::sort(perPaint.begin(), perPaint.end());
    return perPaint[perPaint.size() / 2];
}

double cpuShareWhile(int milliseconds)
{
    // The viewer's own event loop alone: no polling by the benchmark adds to the figure.
    BenchClock clock;
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    return clock.cpuElapsed() / clock.wallElapsed();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;

    BenchWindow bench;
    if (!bench.show())
        return 1;
    TfrmMain &window = bench.window;
    ViewState &state = bench.state;

    // A full buffer of random pixels, shown as a live frame.
    std::string frame(kFrameBufferSize, '\0');
    QRandomGenerator random(1);
    for (char &byte : frame)
        byte = char(random.bounded(1, 255));
    window.VaCapture1Message(frame);
    state.brightDivisor = 2;

    const double reference = paintCpu(window, ReliefRenderer::Mode::PointByPoint, 20);
    const double batched = medianPaintCpu(window, ReliefRenderer::Mode::Batched, 5, 100);
    window.renderer().setMode(ReliefRenderer::Mode::PointByPoint);
    const QImage referencePicture = window.view()->grabFramebuffer();
    window.renderer().setMode(ReliefRenderer::Mode::Batched);
    const QImage batchedPicture = window.view()->grabFramebuffer();
    bool identical = referencePicture == batchedPicture;

    // The same with the colour map on: its arrays are built from the map's table.
    state.colourMap = true;
    const double batchedMap = medianPaintCpu(window, ReliefRenderer::Mode::Batched, 5, 100);
    window.renderer().setMode(ReliefRenderer::Mode::PointByPoint);
    const QImage referenceMapPicture = window.view()->grabFramebuffer();
    window.renderer().setMode(ReliefRenderer::Mode::Batched);
    identical = identical && referenceMapPicture == window.view()->grabFramebuffer();
    state.colourMap = false;

    std::printf("view.paint_reference_cpu_ms %.3f\n", reference * 1e3);
    std::printf("view.paint_batched_cpu_ms %.3f\n", batched * 1e3);
    std::printf("view.paint_speedup_vs_reference %.1fx (target >= 5x)\n", reference / batched);
    std::printf("view.paint_batched_colourmap_cpu_ms %.3f\n", batchedMap * 1e3);
    std::printf("view.paint_pictures_identical %s (grey and colour map)\n",
                identical ? "yes" : "NO");

    // The flat image of the same frames, drawn the same way: a new frame every picture.
    state.flatImage = true;
    const double flat = medianPaintCpu(window, ReliefRenderer::Mode::Batched, 5, 100);
    state.flatImage = false;
    std::printf("inspect.flat_paint_cpu_ms %.3f\n", flat * 1e3);
    std::printf("inspect.flat_over_relief_paint %.2f (view.paint_batched_cpu_ms of this run; "
                "target <= 1)\n",
                flat / batched);

    QTest::qWait(500); // let the refresh timer settle on the unchanged picture
    const double idle = cpuShareWhile(seconds * 1000);
    std::printf("view.idle_cpu_percent_of_one_core %.2f (target < 2)\n", idle * 100);

    window.findChild<QPushButton *>("btnTmr")->click();
    const double rotating = cpuShareWhile(seconds * 1000);
    // The floor: what the auto-rotation's paints alone cost, one per 33 ms step.
    constexpr double kStepsPerSecond = 1000.0 / 33.0;
    const double floor = batched * kStepsPerSecond;
    std::printf("view.autorotate_cpu_percent_of_one_core %.1f\n", rotating * 100);
    std::printf("view.paint_floor_cpu_percent_of_one_core %.1f (batched paint x %.1f/s)\n",
                floor * 100, kStepsPerSecond);
    std::printf("view.autorotate_over_floor %.2f (target <= 1.5)\n", rotating / floor);
    return identical ? 0 : 1;
}
