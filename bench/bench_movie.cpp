// Movie pace: the time between movie steps over 40 steps of a recorded series, with the
// window showing each frame. Target: 250 ms +- 15 ms.
// The series' folder, looked at once when a movie starts: a folder of 100,000 series files.
// Target: well under a second.
#include "BenchWindow.h"
#include "EventWait.h"
#include "app/TfrmMain.h"
#include "app/ViewState.h"
#include "frames/FrameFile.h"
#include "frames/MovieSeries.h"
#include "tests/support/FakePrompts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The median of three looks at a folder of 100,000 empty series files, in ms; < 0: failed.
double folderScanMs()
{
    constexpr int kFiles = 100000;
    QTemporaryDir dir;
    for (int k = 0; k < kFiles; ++k) {
        QFile file(QDir(dir.path()).filePath(QStringLiteral("live_%1.kvr").arg(k)));
        if (!file.open(QIODevice::WriteOnly))
            return -1;
    }
    const std::optional<MovieSeries> series = parseMovieSeries(
        QDir(dir.path()).filePath(QStringLiteral("live_%1.kvr").arg(kFiles - 1)).toStdString());
    std::vector<double> times;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer clock;
        clock.start();
        const std::optional<MovieFolderScan> scan = scanMovieFolder(*series);
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (!scan || scan->present != kFiles)
            return -1;
    }
    std::sort(times.begin(), times.end());
    return times[1];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    constexpr int kSteps = 40;
    constexpr int kSeries = 10;

    QTemporaryDir dir;
    std::string frame(15744, char(60));
    for (int k = 0; k < kSeries; ++k) {
        std::fill(frame.begin(), frame.begin() + 2000, char(20 + k));
        const std::string name
            = QDir(dir.path()).filePath(QStringLiteral("live_%1.kvr").arg(k)).toStdString();
        if (!writeFrameFile(name, reinterpret_cast<const std::uint8_t *>(frame.c_str())).saved())
            return 1;
    }

    BenchWindow bench;
    if (!bench.show())
        return 1;
    TfrmMain &window = bench.window;
    FakePrompts &prompts = bench.prompts;

    std::vector<double> stamps;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&window, &QWidget::windowTitleChanged,
                     [&] { stamps.push_back(double(clock.nsecsElapsed()) / 1e6); });
    prompts.answers << QDir(dir.path()).filePath(QStringLiteral("live_%1.kvr").arg(kSeries - 1));
    window.findChild<QPushButton *>("btnMov")->click();
    // Blocks in the event loop: QTest::qWaitFor's naps between checks would hold the movie's
    // timer back by up to 10 ms and show up as deviations of the viewer's.
    if (!waitFor([&] { return int(stamps.size()) > kSteps; }, 30000))
        return 1;
    window.findChild<QPushButton *>("btnMov")->click();

    std::vector<double> gaps;
    for (std::size_t i = 1; i < stamps.size(); ++i)
        gaps.push_back(stamps[i] - stamps[i - 1]);
    if (gaps.size() < std::size_t(kSteps))
        return 1;
    std::sort(gaps.begin(), gaps.end());
    const double median = gaps[gaps.size() / 2];
    double worst = 0;
    for (double g : gaps)
        worst = std::max(worst, std::abs(g - 250.0));
    std::printf("movie.step_median_ms %.1f (target 250 +- 15)\n", median);
    std::printf("movie.step_worst_deviation_ms %.1f over %zu steps (min %.1f, max %.1f)\n", worst,
                gaps.size(), gaps.front(), gaps.back());

    const double scanMs = folderScanMs();
    if (scanMs < 0)
        return 1;
    std::printf("movie.folder_scan_100k_files_ms %.1f (target well under 1000)\n", scanMs);
    return 0;
}
