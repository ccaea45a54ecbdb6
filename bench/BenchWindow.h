#pragma once

#include "app/TfrmMain.h"
#include "app/ViewState.h"
#include "tests/support/FakePrompts.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// The viewer's window for a benchmark, with the shared state and the prompts it needs.
struct BenchWindow
{
    ViewState state;
    FakePrompts prompts;
    TfrmMain window {state, prompts};

    // Shows the window and waits until it is on the screen; false when it never gets there.
    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
};

// A fresh configuration folder (the viewer's port folder, "kelvra23/ports", is in it) and a
// fresh working folder, made current, for the frame files.
struct BenchFolders
{
    QTemporaryDir config;
    QTemporaryDir work;

    BenchFolders()
    {
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        QDir::setCurrent(work.path());
    }
    QString ports() const { return config.filePath(QStringLiteral("kelvra23/ports")); }
};
