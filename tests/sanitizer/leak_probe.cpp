// leak_probe MODE: shows the viewer's window until its view has drawn once, then ends. With a
// MODE other than "none" it leaks a block and a QObject on purpose, from this project's own
// code, in a place a leak of the viewer's could be:
//   main   in main(), after the event loop,
//   event  in a handler the event loop calls (Qt Core and Widgets below it on the stack),
//   paint  in the view's GL paint (Qt Gui, the window system's plugin and the GL window below).
// The sanitized build's leak check must report each, whatever scripts/lsan.supp hides of the
// libraries beneath; with "none" it must report nothing (tst_leakcheck).

#include "app/TfrmMain.h"
#include "app/ViewState.h"
#include "tests/support/FakePrompts.h"
#include "view/OpenGLAPPanel.h"

#include <QApplication>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// What was leaked last: written through volatile pointers so that the allocations are made,
// then forgotten, so that nothing refers to them any more.
void *volatile g_lastBlock = nullptr;
QObject *volatile g_lastObject = nullptr;

// A plain block, and a QObject without a parent: the object and its private data refer to
// each other, so that the leak check finds them as a cycle of "indirect" leaks, the kind a
// suppression that reaches them would hide.
[[gnu::noinline]] void leak(std::size_t size)
{
    char *block = new char[size];
    std::memset(block, 0x5a, size);
    g_lastBlock = block;
    g_lastBlock = nullptr;
    g_lastObject = new QObject;
    g_lastObject = nullptr;
}

// Each place leaks a block of its own size, so that a report tells which it was.
constexpr std::size_t kInMain = 4321;
constexpr std::size_t kInEvent = 4322;
constexpr std::size_t kInPaint = 4323;

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: leak_probe none|main|event|paint\n");
        return 2;
    }
    const std::string_view mode = argv[1];
    QApplication app(argc, argv);
    ViewState state;
    FakePrompts prompts;
    TfrmMain window(state, prompts);
    auto *view = window.findChild<OpenGLAPPanel *>(QStringLiteral("OpenGLAPPanel1"));
    if (!view) {
        std::fprintf(stderr, "leak_probe: the window has no view\n");
        return 1;
    }
    bool painted = false;
    QObject::connect(view, &OpenGLAPPanel::glPaint, &window, [&] {
        if (painted)
            return;
        painted = true;
        if (mode == "paint")
            leak(kInPaint);
        QTimer::singleShot(0, &window, [&] {
            if (mode == "event")
                leak(kInEvent);
            window.close();
        });
    });
    window.show();
    // The view draws within seconds; a hang ends the probe with an error instead.
    QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(1); });
    const int status = app.exec();
    if (!painted) {
        std::fprintf(stderr, "leak_probe: the view never drew\n");
        return 1;
    }
    if (mode == "main")
        leak(kInMain);
    return status;
}
