// Floods on a real pseudo-terminal: how fast the viewer takes 100 MiB (KELVRA_FLOOD_MB) of
// zeros, of terminators (one-byte frames, the worst case for per-frame work) and of random
// bytes, and the longest time its event loop was kept from running anything else meanwhile.
// tst_hostileinput checks the same floods for correctness, with only a stall bound on the gap.
#include "BenchWindow.h"
#include "EventWait.h"
#include "app/TfrmMain.h"
#include "app/ViewState.h"
#include "tests/support/FakePrompts.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/PtyWriter.h"
#include "tests/support/TickGapMeter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kWarmUpBytes = 8 * kMiB;
constexpr int kFloodTimeoutMs = 600000;
const QByteArray kSentinel = QByteArray("\xFF\x01"
                                        "END\xFF");
const std::string kSentinelTail = "\x01"
                                  "END";

std::uint64_t floodMiB()
{
    bool ok = false;
    const std::uint64_t mb = qEnvironmentVariable("KELVRA_FLOOD_MB").toULongLong(&ok);
    return ok && mb > 0 ? mb : 100;
}

// One flood through the open port; prints its figures under key. False if it did not finish.
bool flood(TfrmMain &window, PtyPeer &camera, const char *key, PtyWriter::Generator generator)
{
    const std::uint64_t bytes = floodMiB() * kMiB;
    QElapsedTimer clock;
    clock.start();
    TickGapMeter meter;
    PtyWriter writer(camera.masterFd(), std::move(generator));
    if (!waitFor([&] { return writer.bytesWritten() >= kWarmUpBytes || writer.finished(); },
                 kFloodTimeoutMs))
        return false;
    meter.start();
    if (!waitFor([&] { return writer.finished(); }, kFloodTimeoutMs) || writer.failed())
        return false;
    camera.send(kSentinel);
    if (!waitFor([&] { return window.frameText.ends_with(kSentinelTail); }, 30000))
        return false;
    const double seconds = double(clock.elapsed()) / 1000.0;
    meter.stop();
    std::printf("live.flood_%s_seconds %.1f\n", key, seconds);
    std::printf("live.flood_%s_mib_s %.1f\n", key, double(bytes) / double(kMiB) / seconds);
    std::printf("live.flood_%s_max_gap_ms %lld\n", key, static_cast<long long>(meter.maxGapMs()));
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    BenchFolders folders;
    BenchWindow bench;
    if (!bench.show())
        return 1;
    TfrmMain &window = bench.window;
    const QString ports = folders.ports();
    auto *start = window.findChild<QPushButton *>("btnStart");

    const std::uint64_t bytes = floodMiB() * kMiB;
    const struct
    {
        const char *key;
        PtyWriter::Generator generator;
    } floods[] = {
        {"00", PtyWriter::filled(0x00, bytes)},
        {"ff", PtyWriter::filled(0xFF, bytes)},
        {"random", PtyWriter::random(0x9E3779B97F4A7C15ULL, bytes)},
    };
    std::printf("live.flood_mib %llu\n", static_cast<unsigned long long>(floodMiB()));
    for (const auto &f : floods) {
        PtyPeer camera;
        if (!camera.linkAs(ports, "COM1"))
            return 1;
        start->click();
        if (!waitFor([&] { return camera.received() == "a"; }, 5000)) {
            std::printf("live.flood_%s FAILED to open the port\n", f.key);
            return 1;
        }
        if (!flood(window, camera, f.key, f.generator)) {
            std::printf("live.flood_%s FAILED\n", f.key);
            return 1;
        }
        start->click();
    }
    return 0;
}
