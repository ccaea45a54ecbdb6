// The two ways of drawing the view, side by side in one run, in a window of the viewer's size
// (595 x 775, the view at 577 x 577, a status text that changes with every picture):
//  - widget: a QOpenGLWidget (bench only, the product's former panel), which paints into a
//    framebuffer object that Qt then composes with the rest of the window;
//  - window: the product's OpenGLAPPanel, a GL window of its own in
//    QWidget::createWindowContainer, which paints straight into that window and swaps only it.
// Each turns a full random frame at 30 pictures a second; printed per candidate: the process's
// CPU share (llvmpipe's threads included; the X server's own copy is not) and the time from
// asking for a picture to its buffer swap, median and p99. (A native QOpenGLWidget, a third
// way, fails on Qt 6.4's xcb: its compose cannot make the context current on the child.)
#include "BenchClock.h"
#include "EventWait.h"
#include "app/ViewState.h"
#include "view/OpenGLAPPanel.h"
#include "view/ReliefRenderer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kWindowWidth = 595;
constexpr int kWindowHeight = 775;
constexpr int kViewSide = 577;
constexpr int kTickMs = 33;

struct Scene
{
    ViewState state;
    ReliefRenderer renderer;
    std::array<std::uint8_t, 16384> buffer {};

    Scene()
    {
        QRandomGenerator random(1);
        for (std::size_t i = 0; i < 15744; ++i)
            buffer[i] = std::uint8_t(random.bounded(1, 255));
        state.brightDivisor = 2;
    }
    void paint() { renderer.paint(state.relief(), state.pixelCursor, buffer.data(), true, 1); }
};

// Candidate B: a QOpenGLWidget, which Qt composes with the rest of the window after each paint.
class ComposedView : public QOpenGLWidget
{
public:
    explicit ComposedView(Scene &scene, QWidget *parent)
        : QOpenGLWidget(parent)
        , m_scene(scene)
    {
        QSurfaceFormat format = QSurfaceFormat::defaultFormat();
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        format.setDepthBufferSize(24);
        format.setAlphaBufferSize(8);
        setFormat(format);
        setUpdateBehavior(QOpenGLWidget::NoPartialUpdate);
    }

protected:
    void initializeGL() override { m_scene.renderer.init(); }
    void resizeGL(int w, int h) override { m_scene.renderer.resize(w, h); }
    void paintGL() override { m_scene.paint(); }

private:
    Scene &m_scene;
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(double(values.size()) * p))];
}

struct Figures
{
    double cpuPercent = 0, medianMs = 0, p99Ms = 0;
};

// Runs the 30/s turn for the given time; paint asks for one picture, swaps are counted by the
// candidate's swap signal through swappedAt.
Figures turn(QWidget &window, Scene &scene, QLabel &status, const std::function<void()> &paint,
             std::vector<double> &latencies, QElapsedTimer &asked, int seconds)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return {};
    QTest::qWait(300);
    latencies.clear();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        scene.state.rotX += 1;
        scene.state.rotY += 1;
        status.setText(
            QStringLiteral("X=%1 Y=%2 Z=-20").arg(scene.state.rotX).arg(scene.state.rotY));
        asked.start();
        paint();
    });
    BenchClock clock;
    tick.start(kTickMs);
    waitFor([] { return false; }, seconds * 1000);
    tick.stop();
    Figures f;
    f.cpuPercent = 100.0 * clock.cpuElapsed() / clock.wallElapsed();
    f.medianMs = percentile(latencies, 0.5);
    f.p99Ms = percentile(latencies, 0.99);
    window.hide();
    return f;
}

QLabel *statusIn(QWidget &window)
{
    auto *status = new QLabel(&window);
    status->setGeometry(0, kWindowHeight - 20, kWindowWidth, 20);
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<double> latencies;
    QElapsedTimer asked;
    const auto swapped = [&] { latencies.push_back(double(asked.nsecsElapsed()) / 1e6); };

    Figures widget, window;
    {
        Scene scene;
        QWidget top;
        top.resize(kWindowWidth, kWindowHeight);
        QLabel *status = statusIn(top);
        auto *view = new ComposedView(scene, &top);
        view->setGeometry(9, 4, kViewSide, kViewSide);
        QObject::connect(view, &QOpenGLWidget::frameSwapped, swapped);
        widget = turn(
            top, scene, *status, [&] { view->repaint(); }, latencies, asked, seconds);
    }
    {
        Scene scene;
        QWidget top;
        top.resize(kWindowWidth, kWindowHeight);
        QLabel *status = statusIn(top);
        auto *view = new OpenGLAPPanel(&top);
        view->setGeometry(9, 4, kViewSide, kViewSide);
        QObject::connect(view, &OpenGLAPPanel::glInit, [&] { scene.renderer.init(); });
        QObject::connect(view, &OpenGLAPPanel::glResize,
                         [&](int w, int h) { scene.renderer.resize(w, h); });
        QObject::connect(view, &OpenGLAPPanel::glPaint, [&] { scene.paint(); });
        QObject::connect(view, &OpenGLAPPanel::frameSwapped, swapped);
        window = turn(
            top, scene, *status, [&] { view->paintNow(); }, latencies, asked, seconds);
    }
    std::printf("view.direct_widget_turn_cpu_percent_of_one_core %.1f\n", widget.cpuPercent);
    std::printf("view.direct_widget_to_swap_median_ms %.2f\n", widget.medianMs);
    std::printf("view.direct_widget_to_swap_p99_ms %.2f\n", widget.p99Ms);
    std::printf("view.direct_window_turn_cpu_percent_of_one_core %.1f\n", window.cpuPercent);
    std::printf("view.direct_window_to_swap_median_ms %.2f\n", window.medianMs);
    std::printf("view.direct_window_to_swap_p99_ms %.2f\n", window.p99Ms);
    return widget.cpuPercent > 0 && window.cpuPercent > 0 ? 0 : 1;
}
