#pragma once

#include "app/ViewSettings.h"

#include <QObject>
#include <QPoint>
#include <QString>
#include <QTimer>

#include <optional>
#include <string>

class TfrmMain;
struct ViewState;

// The settings kept between runs in one file: the port picked, the network port used last, the
// three sliders, the colour map, relief or flat image, and the window's place on the screen
// (ViewSettings says what and how; SettingsFile reads and writes the file). A missing,
// unreadable or damaged file gives the defaults, which are the start of a first run; so does
// anything but a regular file (a FIFO, a device) and a file larger than SettingsFile::kMaxBytes,
// which are never read through. Nothing is written until something changes; then the whole
// file is written kSaveDelayMs after the last change and once more at the end (saveIfChanged),
// through a temporary file renamed into place, without opening what is at the name. A name that
// cannot be written (a read-only folder, a symbolic link, a FIFO or another thing that is not a
// regular file) is left as it is, and the failure is told once on stderr. Neither reading nor
// writing can block the window.
class RememberedSettings : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSaveDelayMs = 500;

    // The settings file: kelvra23.conf beside the port folder, in $XDG_CONFIG_HOME/kelvra23
    // (by default ~/.config/kelvra23).
    static QString defaultPath();

    // Reads the settings file at path.
    explicit RememberedSettings(const QString &path, QObject *parent = nullptr);

    const ViewSettings &loaded() const { return m_loaded; }

    // Before the window is shown: lists the network port remembered, selects the port
    // remembered when the list holds it, sets the sliders, the colour map and the view's mode,
    // and places the window when its place is on a screen (and the platform lets a window
    // choose its place). From then on follows the user's changes.
    void attach(TfrmMain &window, ViewState &state);

    // The settings as they stand: the port the user picked last in the open list or opened
    // last (also when it is not in the list now), the network port picked or opened last, the
    // sliders, the colour map, the view's mode and the window's last place.
    ViewSettings current() const;

    // Writes current() when it differs from what the file holds. Returns the failure, if any.
    std::optional<QString> saveIfChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void changed();
    void rememberPort(const QString &name);

    QString m_path;
    ViewSettings m_loaded;
    ViewSettings m_stored; // what the file holds; the defaults when it holds nothing usable
    std::string m_port;
    std::string m_networkPort;
    std::optional<ViewSettings::Position> m_position;
    bool m_placeable = true; // the platform lets a window choose and know its place
    std::optional<QPoint> m_placedAt; // where the window opened
    bool m_moved = false; // moved since it opened
    TfrmMain *m_window = nullptr;
    ViewState *m_state = nullptr;
    QTimer m_saveTimer;
    bool m_failureTold = false;
};
