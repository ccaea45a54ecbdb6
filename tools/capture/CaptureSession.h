#pragma once

#include "camera/CameraLink.h"
#include "camera/DeviceReturn.h"
#include "camera/FrameAssembler.h"
#include "camera/LineStats.h"
#include "camera/PortTarget.h"
#include "camera/PortWatcher.h"
#include "frames/RunFolder.h"
#include "tools/capture/CaptureOptions.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <string>

// One recording run of kelvra-capture, the viewer's live recording without its window:
//  - start() opens the port as the viewer does (CameraLink: a serial device at 115200 8N1,
//    DTR and RTS off, the lock, the same open errors; or a network port "tcp://HOST:PORT",
//    connected in the background, whose failure ends the run with exit code 1), then makes
//    the output folder, and sends 'a'; a port that cannot be opened leaves no folder behind;
//  - every frame the assembler cuts goes whole to <out>/live_n.kvr, n = 0, 1, ..., the bytes
//    the viewer stores; before the first write an earlier run's live files are moved aside
//    (EarlierSeries);
//  - it stops after the frame count, after the seconds, or on requestStop(): 'b' is sent, the
//    port closed after the viewer's pause (frames completed meanwhile are still written, up
//    to the count), and finished() reports the exit code: kExitNoFrames for a run that
//    recorded no frame;
//  - a device that vanishes, or a connection that drops, is reported in one line; with waiting
//    on, the same device is opened again when it returns, the same network port once it
//    answers again (DeviceReturn), and 'a' sent again, and the partial frame of the lost line
//    is dropped; with waiting off the run ends with exit code 1;
//  - a frame that cannot be written ends the run with exit code 1; the files already written
//    stay as they are;
//  - a port silent for kSilentMs after 'a' gets one line, the viewer's notice.
// UI thread only.
class CaptureSession : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSilentMs = 3000;
    static constexpr int kExitOk = 0;
    static constexpr int kExitFailure = 1;
    static constexpr int kExitNoFrames = 3; // the run ended well, but no frame was recorded

    explicit CaptureSession(const CaptureOptions &options, QObject *parent = nullptr);
    ~CaptureSession() override;

    // Opens the port, makes the output folder and sends 'a'. When the port cannot be opened,
    // emits problem() with the viewer's text (and remedy) and returns false; nothing was
    // written or made then. A folder that cannot be made closes the port and returns false.
    // A network port connects after start() returned true: when it does not, problem() and
    // finished(1) follow, nothing written or made either; the folder is made once it connects.
    bool start();
    // Ends the run after the current event: 'b', close, finished().
    void requestStop();

    std::uint64_t framesWritten() const { return m_written; }
    std::uint64_t oddFrames() const { return m_stats.oddFrames(); }
    // The status line for now (rates over the last second or more).
    std::string statusLine();
    // The final line: "N frames recorded in DIR (M not 15744 bytes)", DIR absolute.
    std::string summaryLine() const;
    // The note that an earlier run's files were moved aside, or empty when none were.
    const std::string &movedNote() const { return m_movedNote; }

signals:
    // One line for the user about a problem: always shown.
    void problem(const QString &line);
    // One line for the user that is only news: shown with the status line only.
    void note(const QString &line);
    // The run is over and the port closed.
    void finished(int exitCode);

private:
    void onOpened();
    void onOpenFailed(const QString &reason);
    void begin();
    std::string makeOutFolder() const; // empty when made, else the line that says why not
    void onFrame(const std::string &frame);
    void onDeviceLost(const QString &reason);
    void onReopened(const QString &devicePath, const DeviceTrace &trace);
    void onBytesArrived(qint64 count);
    void onSilent();
    void stop();
    void fail(const std::string &line);
    void arm();
    std::string fileName(std::uint64_t n) const;
    QString shownPortName() const;

    CaptureOptions m_options;
    FrameAssembler m_assembler; // before the link, which holds a reference to it
    CameraLink m_link;
    PortWatcher m_watcher;
    DeviceReturn m_return;
    RunFolder m_folder; // the output folder's lock and the earlier series moved aside
    PortTarget m_target;
    std::string m_devicePath;
    DeviceTrace m_opened; // what the port's name led to when it was last opened
    LineStats m_stats;
    QElapsedTimer m_clock;
    std::int64_t m_lastSampleMs = 0;
    QTimer m_silentTimer;
    QTimer m_stopTimer;
    std::uint64_t m_written = 0;
    std::string m_movedNote;
    int m_exitCode = kExitOk;
    bool m_heard = false;
    bool m_connecting = false; // start() began a connection that has not ended yet
    bool m_stopping = false;
    bool m_failed = false;
};
