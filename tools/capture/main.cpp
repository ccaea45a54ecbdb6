// kelvra-capture: records the camera's frames as live_n.kvr files, without a window.

#include "camera/StopSignals.h"
#include "tools/capture/CaptureOptions.h"
#include "tools/capture/CaptureSession.h"

#include <QCoreApplication>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr const char *kProgram = "kelvra-capture";
constexpr int kExitUsage = 2;
constexpr int kStatusIntervalMs = 250; // the status line changes at most four times a second
constexpr const char *kClearLine = "\r\033[K";

// Standard output is buffered: a full disk or a closed pipe shows only at the flush. Returns
// status, or a failure with one line on stderr when what was printed did not get out.
int checkedStdout(int status, const char *what)
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return status;
    std::fprintf(stderr, "%s: can't write %s to standard output: %s\n", kProgram, what,
                 std::strerror(errno));
    return CaptureSession::kExitFailure;
}

} // namespace

int main(int argc, char *argv[])
{
    // A closed pipe on standard output must not end a recording: the write that finds it
    // fails with EPIPE instead, and the summary reports it.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const std::optional<CaptureOptions> options = CaptureOptions::parse(args, error);
    if (!options) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, error.c_str(), kProgram);
        return kExitUsage;
    }
    if (options->help) {
        std::fputs(CaptureOptions::usage().c_str(), stdout);
        return checkedStdout(CaptureSession::kExitOk, "the help");
    }
    if (options->version) {
        std::printf("%s %s\n", kProgram, KELVRA_VERSION);
        return checkedStdout(CaptureSession::kExitOk, "the version");
    }

    QCoreApplication app(argc, argv);
    StopSignals stopSignals;
    if (!stopSignals.isValid()) {
        std::fprintf(stderr, "%s: can't set up the stop signals: %s\n", kProgram,
                     std::strerror(errno));
        return CaptureSession::kExitFailure;
    }

    const bool statusShown = !options->quiet && ::isatty(STDERR_FILENO);
    const auto print = [statusShown](const QString &line) {
        std::fprintf(stderr, "%s%s\n", statusShown ? kClearLine : "", qPrintable(line));
    };

    CaptureSession session(*options);
    QObject::connect(&session, &CaptureSession::problem, print);
    if (statusShown) // quiet or in a log: the final line and problems only
        QObject::connect(&session, &CaptureSession::note, print);
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &session,
                     &CaptureSession::requestStop);

    QTimer statusTimer;
    statusTimer.setInterval(kStatusIntervalMs);
    QObject::connect(&statusTimer, &QTimer::timeout, [&session] {
        std::fprintf(stderr, "%s%s", kClearLine, session.statusLine().c_str());
        std::fflush(stderr);
    });
    QObject::connect(&session, &CaptureSession::finished, [&](int exitCode) {
        statusTimer.stop();
        if (statusShown)
            std::fputs(kClearLine, stderr);
        if (exitCode == CaptureSession::kExitOk || exitCode == CaptureSession::kExitNoFrames) {
            std::printf("%s\n", session.summaryLine().c_str());
            // Told on stderr only beside the status line; a log or a script learns it here.
            if (!statusShown && !session.movedNote().empty())
                std::printf("%s\n", session.movedNote().c_str());
            exitCode = checkedStdout(exitCode, "the summary");
        }
        std::fflush(stdout);
        app.exit(exitCode);
    });

    if (!session.start())
        return CaptureSession::kExitFailure;
    if (statusShown)
        statusTimer.start();
    return app.exec();
}
