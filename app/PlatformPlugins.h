#pragma once

#include <QString>

// Qt's platform plugins as the toolkit will find them, asked before it starts, so that a
// missing one can be told to the user instead of ending the process.
class PlatformPlugins
{
public:
    // Whether a platform plugin for key ("wayland", "xcb"; as QT_QPA_PLATFORM names it) is in
    // the folders Qt looks in: QT_QPA_PLATFORM_PLUGIN_PATH, and "platforms" in each entry of
    // QT_PLUGIN_PATH and in Qt's own plugin folder. Reads the plugins' metadata; loads none.
    static bool installed(const QString &key);
};
