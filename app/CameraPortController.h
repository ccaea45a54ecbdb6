#pragma once

#include "camera/DeviceTrace.h"
#include "camera/LineStats.h"
#include "camera/PortTarget.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class CameraLine;
class DeviceReturn;
class PortWatcher;
class QComboBox;
class PortComboBox;
class QLabel;
class UiPrompts;
class ViewOverlay;

// The camera port: opening and closing it on the button's clicks, and
//  - the port list: COM1 ... COM4, then the devices present, following plug-in and unplug,
//    then the network ports ("tcp://HOST:PORT") added, and last "Network port...", which asks
//    for HOST:PORT through UiPrompts (the one box it shows) and adds the port to the list;
//  - connecting to a network port in the background: the port panel reads
//    "<port>: connecting" meanwhile, close() abandons it, and openFailed() tells the window
//    when it did not come about;
//  - the notice over the view when an opened port sends nothing for kSilentMs after 'a';
//  - waiting for a vanished device or a dropped connection and opening it again when it
//    returns (DeviceReturn, as kelvra-capture does: the same device only, and only one that
//    returned; a network port is tried at most once a second). While it waits for a
//    device picked from the list, and after giving up until another entry is chosen, the list keeps
//    that device, greyed, as "<name> (unplugged)"; a click on it tries that device again;
//  - the line's health in the port panel's tooltip, updated every kStatsIntervalMs.
// The window keeps the button's toggle and caption and hands it every frame. It reads the port
// through the CameraLine interface, whatever kind of line it is. UI thread only.
class CameraPortController : public QObject
{
    Q_OBJECT

public:
    static constexpr int kComPorts = 4; // COM1 ... COM4 come first in the list
    static constexpr int kSilentMs = 3000;
    static constexpr int kStatsIntervalMs = 1000;
    static constexpr int kMaxVisibleRows = 10;

    CameraPortController(PortComboBox *portList, QLabel *portPanel, QWidget *view, CameraLine &link,
                         UiPrompts &prompts, QObject *parent = nullptr);
    ~CameraPortController() override;

    // Opens the port under the name picked (an "(unplugged)" entry: the device it stands for),
    // shows "<picked>, 115200, 8, None,1" in the port panel (a network port: its name alone,
    // its server sets the line) and sends 'a'. A network port connects first, in the
    // background ("<picked>: connecting"); it ends in the same texts and 'a', or in
    // openFailed(). Throws, with the port closed and nothing changed, when it cannot be opened
    // at all; the text names the fix.
    void open(const QString &picked);
    // Sends 'b', closes the port and shows "Port Closed"; also ends a wait for the device and
    // abandons a connection under way.
    void close();
    // The open port's device vanished (the link has released it): wait for it to return.
    void waitForDevice();
    bool isWaiting() const { return m_waiting; }
    bool isConnecting() const { return m_connecting; }

    // Adds the network port name ("tcp://HOST:PORT", canonical) to the list before the last
    // row, unless it is there already; the selection stays.
    void addNetworkPort(const QString &name);

    // A frame of length bytes reached the window.
    void frameReceived(std::size_t length) { m_stats.addFrame(length); }

    // The list text of a device kept while it is unplugged: "ttyUSB0 (unplugged)".
    static QString unpluggedText(const QString &name);
    // The list's last row, which asks for a network port: "Network port…".
    static QString networkRowText();

signals:
    // A connection that open() started did not come about; the port is closed again and the
    // panel reads "Port Closed". reason names the fix.
    void openFailed(const QString &reason);

private:
    // One row of the list after COM1 ... COM4.
    struct Row
    {
        QString text;
        QString devicePath;
        QString details;
        QString toolTip;
        bool unplugged = false;
        bool operator==(const Row &) const = default;
    };

    std::vector<Row> wantedRows() const;
    void updateList();
    void onDevicesChanged();
    void onBytesArrived(qint64 count);
    void showSilentNotice();
    void hideNotice();
    void onReopened(const QString &devicePath, const DeviceTrace &trace);
    void onLinkOpened();
    void onLinkOpenFailed(const QString &reason);
    void lineOpened();
    void onActivated(int index);
    void askNetworkPort();
    void armLine(const QString &shownName);
    void updateTooltip();
    void stopLine();

    PortComboBox *m_portList;
    QLabel *m_portPanel;
    CameraLine &m_link;
    UiPrompts &m_prompts;
    PortWatcher *m_watcher;
    ViewOverlay *m_notice;
    DeviceReturn *m_return;

    QTimer m_silentTimer;
    QTimer m_statsTimer;
    QElapsedTimer m_clock;

    bool m_open = false; // the port is open (or waited for) under m_target
    bool m_waiting = false;
    bool m_connecting = false; // open() started a connection that has not ended yet
    bool m_heard = false; // a byte arrived since 'a'
    PortTarget m_target;
    QString m_picked; // the list text open() was given
    bool m_pickedAgain = false; // it was an "(unplugged)" entry
    QString m_lastPick; // the last row picked other than "Network port…"
    std::vector<QString> m_networkPorts; // listed before the last row, in the order added
    DeviceTrace m_openTrace; // what the target led to when it was last opened
    std::optional<PortTarget> m_unplugged; // listed as "<picked> (unplugged)"
    std::string m_devicePath; // the device open now, or last
    LineStats m_stats;
};
