#include "app/AppSkin.h"
#include "app/DisplayCheck.h"
#include "app/FileNames.h"
#include "app/HandlerGuard.h"
#include "app/PlatformPlugins.h"
#include "app/QtUiPrompts.h"
#include "app/RememberedSettings.h"
#include "app/TextFormat.h"
#include "app/TfrmMain.h"
#include "app/ViewState.h"
#include "app/WorkFolder.h"
#include "camera/StopSignals.h"

#include <QApplication>
#include <QDir>
#include <QIcon>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr std::string_view kUsage
    = "Usage: kelvra23 [--desktop] [FILE.kvr | --movie live_N.kvr]\n"
      "       kelvra23 --help | --version\n"
      "Shows the frames of a serial grey-scale camera as a 3D relief. The window has all the\n"
      "controls; frame files are kept in the working directory.\n"
      "\n"
      "  FILE.kvr            show this frame file at start, as Load Image does\n"
      "\n"
      "Options:\n"
      "  --movie live_N.kvr  play live_0.kvr ... live_N.kvr at start, as Load Movie does\n"
      "  --desktop           work in \"Kelvra 23\" in the pictures folder (the desktop\n"
      "                      menu's way)\n"
      "  --help              show this help\n"
      "  --version           show the version\n";

// The sizes of the icon in the resource, as rendered from the SVG.
constexpr std::array kIconSizes {16, 32, 48, 64, 128, 256};

struct Arguments
{
    bool desktop = false;
    std::string file; // to show at start: the bytes of its name, absolute and clean
    bool movie = false; // file ends a series to play
    std::optional<int> exitNow; // answered already (help, version, a bad option)
};

// Writes text to stdout; a full disk or a closed pipe makes it a failure.
int printOut(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "kelvra23: cannot write to standard output: %s\n",
                     std::strerror(errno));
        return kExitFailure;
    }
    return kExitOk;
}

int usageError(const std::string &message)
{
    std::fprintf(stderr, "kelvra23: %s\n", message.c_str());
    std::fwrite(kUsage.data(), 1, kUsage.size(), stderr);
    return kExitUsage;
}

// Reads the command line before any window system is needed, so that --help and --version
// work without a display. A file name is made absolute here, before --desktop changes the
// working folder.
Arguments readArguments(int argc, char *argv[])
{
    Arguments result;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool isOption = !optionsEnded && arg.size() > 1 && arg[0] == '-';
        if (!isOption || arg == "--movie") {
            if (!result.file.empty()) {
                result.exitNow = usageError("one file at most");
                return result;
            }
            result.movie = isOption;
            if (isOption && ++i == argc) {
                result.exitNow = usageError("--movie needs the last file of a series");
                return result;
            }
            result.file = FileNames::absoluteCleanPath(argv[i]);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--version") {
            result.exitNow = printOut("kelvra23 " KELVRA_VERSION "\n");
            return result;
        }
        if (arg == "--help" || arg == "-h") {
            result.exitNow = printOut(kUsage);
            return result;
        }
        if (arg == "--desktop") {
            result.desktop = true;
            continue;
        }
        result.exitNow = usageError("unknown option '" + std::string(arg) + "'");
        return result;
    }
    return result;
}

QIcon applicationIcon()
{
    QIcon icon;
    for (const int size : kIconSizes)
        icon.addFile(QStringLiteral(":/icons/kelvra23-%1.png").arg(size), QSize(size, size));
    return icon;
}

// Started from the desktop menu: "Kelvra 23" in the pictures folder. Returns what went wrong.
std::optional<std::string> enterDesktopFolder()
{
    const char *home = std::getenv("HOME");
    if (!home || !*home)
        return std::string("no home folder (HOME is not set)");
    return WorkFolder::enter(WorkFolder::forDesktop(WorkFolder::askPicturesFolder(), home));
}

} // namespace

int main(int argc, char *argv[])
{
    const Arguments arguments = readArguments(argc, argv);
    if (arguments.exitNow)
        return *arguments.exitNow;

    // Without a display, or on Wayland without Qt's plugin for it, the toolkit would abort;
    // one plain line says what to do instead.
    DisplayCheck::Environment environment = DisplayCheck::current();
    environment.waylandPlugin = PlatformPlugins::installed(QStringLiteral("wayland"));
    const DisplayCheck::Verdict display = DisplayCheck::check(environment);
    if (display.problem) {
        std::fprintf(stderr, "kelvra23: %s\n", display.problem->c_str());
        return kExitFailure;
    }
    if (display.note)
        std::fprintf(stderr, "kelvra23: %s\n", display.note->c_str());
    const std::optional<std::string> folderProblem
        = arguments.desktop ? enterDesktopFolder() : std::nullopt;

    // The shared state exists, with its initial values, before the window.
    static ViewState viewState;
    // The options are ours, not the toolkit's; it gets only the platform start-up chose.
    std::string platform = display.platform;
    std::array<char *, 4> qtArgv {argv[0], nullptr, nullptr, nullptr};
    int qtArgc = 1;
    if (!platform.empty()) {
        static char platformOption[] = "-platform";
        qtArgv[qtArgc++] = platformOption;
        qtArgv[qtArgc++] = platform.data();
    }
    QApplication app(qtArgc, qtArgv.data());
    QApplication::setApplicationName(QStringLiteral("kelvra23"));
    // An empty display name keeps Qt from appending it to the window caption.
    QApplication::setApplicationDisplayName(QString());
    QApplication::setApplicationVersion(QStringLiteral(KELVRA_VERSION));
    QApplication::setWindowIcon(applicationIcon());
    // Message boxes and file dialogs share the window's dark skin.
    QApplication::setPalette(AppSkin::palette(QApplication::palette()));
    QtUiPrompts prompts;
    try {
        TfrmMain frmMain(viewState, prompts);
        // Where the user left it: port, sliders, colour map and place, before it shows.
        RememberedSettings settings(RememberedSettings::defaultPath());
        settings.attach(frmMain, viewState);
        prompts.setParentWidget(&frmMain);
        // Ctrl+C, SIGTERM and SIGHUP end the viewer as closing its window does: every window
        // closes, an open box included, then the settings are saved and the folder's lock is
        // removed on the way out.
        StopSignals stopSignals;
        QObject::connect(&stopSignals, &StopSignals::stopRequested, &frmMain,
                         [] { QApplication::closeAllWindows(); });
        frmMain.show();
        if (folderProblem) {
            const std::string text = "Can't work in the pictures folder (" + *folderProblem
                + "); frame files go to " + QDir::currentPath().toStdString();
            HandlerGuard::reportLater(&frmMain, prompts, text);
        }
        // Once the window is on the screen, as if the user had picked the file.
        if (!arguments.file.empty()) {
            QMetaObject::invokeMethod(
                &frmMain,
                [&frmMain, &arguments] {
                    if (arguments.movie)
                        frmMain.playMovie(arguments.file);
                    else
                        frmMain.openFile(arguments.file);
                },
                Qt::QueuedConnection);
        }
        const int status = app.exec();
        settings.saveIfChanged(); // a change of the last moments
        return status;
    } catch (const std::exception &error) {
        HandlerGuard::report(prompts, error.what());
    } catch (...) {
        HandlerGuard::report(prompts, std::string());
    }
    return 1;
}
