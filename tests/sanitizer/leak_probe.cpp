// leak_probe MODE: shows the viewer's window until its view has drawn once, then ends. With a
// MODE other than "none" it leaks one block on purpose, from this project's own code, in a
// place a leak of the viewer's could be:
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
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// The last block leaked: written through a volatile pointer so that the allocation is made,
// then forgotten, so that nothing refers to the block any more.
void *volatile g_lastBlock = nullptr;

[[gnu::noinline]] void leak(std::size_t size)
{
    char *block = new char[size];
    std::memset(block, 0x5a, size);
    g_lastBlock = block;
    g_lastBlock = nullptr;
}

// One function per place, each with its own size, so that a report tells which it was.
[[gnu::noinline]] void leakFromMain()
{
    leak(4321);
}
[[gnu::noinline]] void leakFromEvent()
{
    leak(4322);
}
[[gnu::noinline]] void leakFromPaint()
{
    leak(4323);
}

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
            leakFromPaint();
        QTimer::singleShot(0, &window, [&] {
            if (mode == "event")
                leakFromEvent();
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
        leakFromMain();
    return status;
}
