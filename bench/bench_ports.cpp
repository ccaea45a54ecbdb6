// Port watch figures:
//  - the CPU the idle viewer uses while it watches for serial devices with a frame shown (the
//    whole process, Mesa's threads included; the X server's share is not counted);
//  - how long a device that appears takes to show in the port list (a pseudo-terminal linked
//    into a scratch by-id folder, from the link being made to the list holding the entry).
#include "EventWait.h"
#include "app/TfrmMain.h"
#include "app/ViewState.h"
#include "tests/support/FakePrompts.h"
#include "tests/support/PtyPeer.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

constexpr int kIdleSeconds = 10;
constexpr int kAppearRounds = 10;
constexpr int kListTimeoutMs = 10000;

double cpuSeconds()
{
    rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec)
        + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop for ms without polling, so that only the viewer's own work counts.
void idleFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir config;
    QTemporaryDir byId;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    qputenv("KELVRA_SERIAL_BY_ID", byId.path().toLocal8Bit());
    QApplication app(argc, argv);
    const int idleSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kIdleSeconds;

    ViewState state;
    FakePrompts prompts;
    TfrmMain window(state, prompts);
    window.show();
    waitFor([&] { return window.isVisible(); }, 5000);
    window.VaCapture1Message(std::string(15744, char(100))); // a frame on show
    idleFor(1000); // settle: first paints, fonts, GL set-up

    const double before = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    idleFor(idleSeconds * 1000);
    const double idleCpu = (cpuSeconds() - before) / (double(wall.elapsed()) / 1000.0);
    std::printf("ports.idle_watch_cpu_percent %.2f (target < 2)\n", idleCpu * 100.0);

    // Appearing devices: from the by-id link being made to the entry in the list.
    auto *list = window.findChild<QComboBox *>("cmbPort");
    std::vector<double> listedMs;
    for (int round = 0; round < kAppearRounds; ++round) {
        PtyPeer device;
        const QString name = device.slavePath().mid(int(std::strlen("/dev/")));
        const QString link = QDir(byId.path()).filePath(QStringLiteral("usb-Bench_%1").arg(round));
        QElapsedTimer clock;
        bool listed = false;
        QEventLoop loop;
        const auto check = [&] {
            if (!listed && list->findText(name) >= 0) {
                listed = true;
                listedMs.push_back(double(clock.nsecsElapsed()) / 1e6);
                loop.quit();
            }
        };
        const auto connection
            = QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, &loop, check);
        QTimer::singleShot(kListTimeoutMs, &loop, &QEventLoop::quit);
        clock.start();
        QFile::link(device.slavePath(), link);
        loop.exec();
        QObject::disconnect(connection);
        if (!listed) {
            std::fprintf(stderr, "a device was not listed within %d ms\n", kListTimeoutMs);
            return 1;
        }
        QFile::remove(link);
        device.hangUp();
        waitFor([&] { return list->findText(name) < 0; }, kListTimeoutMs);
        idleFor(200);
    }
    std::sort(listedMs.begin(), listedMs.end());
    std::printf("ports.device_listed_median_ms %.1f\n", listedMs[listedMs.size() / 2]);
    std::printf("ports.device_listed_max_ms %.1f (target < 1000)\n", listedMs.back());
    return 0;
}
