#pragma once

#include "app/TfrmMain.h"
#include "app/ViewState.h"
#include "tests/support/FakePrompts.h"

#include <QTest>

#include <memory>

// The window the GUI tests drive: fresh shared state, prompts that never block, and the main
// window on top of them. A test class derives from it beside QObject and opens a window in
// its init().
class WindowUnderTest
{
protected:
    ViewState state;
    FakePrompts prompts;
    std::unique_ptr<TfrmMain> window;

    // A new window on new state, shown and exposed; false when the display never showed it.
    bool openWindow()
    {
        window.reset();
        state = ViewState();
        prompts = FakePrompts();
        window = std::make_unique<TfrmMain>(state, prompts);
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }

    // A control of the window by its object name; a missing one ends the test program.
    template<typename T> T *control(const char *name) const
    {
        T *found = window->findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
};
