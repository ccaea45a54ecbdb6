#pragma once

#include "camera/CameraLine.h"

#include <QByteArray>
#include <QString>

class FrameAssembler;
class QSocketNotifier;

// The serial link with the camera: 115200 baud, 8 data bits, no parity, 1 stop bit, raw,
// no flow control, DTR and RTS off while open. Every batch of received bytes is fed to the
// frame assembler given at construction, on the UI thread. UI thread only; no threads of its
// own (its socket notifiers run in the UI thread's event loop).
//
// The device is opened once, with one descriptor, and DTR and RTS are dropped right after
// that open, before anything else: the kernel raises both inside open() on a line whose speed
// is not 0, so a camera that resets on DTR sees one pulse as short as that system call, and
// none from the viewer afterwards.
//
// A kind of CameraLine: it opens at once or fails at once, and never emits opened() or
// openFailed().
class SerialLink : public CameraLine
{
    Q_OBJECT

public:
    static constexpr qint64 kReadBufferBytes = 16384; // bytes read from the port per batch

    explicit SerialLink(FrameAssembler &assembler, QObject *parent = nullptr);
    // Releases an open port at once: nothing is sent, nothing more is delivered.
    ~SerialLink() override;

    // "COM1".."COM4" or a device list entry (see PortPaths.h for the mapping); takes effect
    // at the next open. A non-empty device is opened instead of the mapped path (a device
    // found again after a replug); comName still names the port in messages.
    void setPortName(const QString &comName, const QString &device = QString()) override;
    QString portName() const override { return m_portName; }

    // Opens the device exclusively (an advisory lock and the tty's exclusive mode). On
    // failure throws std::runtime_error and stays closed:
    //   "Specified device not found (<path>)." when the device does not exist,
    //   "Can't open specified device <path> (Error <errno>, <strerror text>)" otherwise,
    //   also when another process holds the device or it is no terminal; for a refused
    //   permission or a busy device followed by ". " and the remedy (PortAdvice::openRemedy).
    // Opening an open link does nothing.
    void open() override;

    // Queues one byte for sending; on a closed link does nothing and reports nothing.
    void writeByte(char byte) override;

    // Sends the bytes written before it (bounded by kDrainTimeoutMs), hands over the bytes
    // that arrive during a pause of kClosePauseMs, then releases the device. Deliveries may run
    // inside close(), but no general event loop does (no user input is processed). On a
    // closed link it returns at once. The assembler's partial message stays.
    void close() override;

    bool isOpen() const override { return m_fd >= 0; }
    // The device path of the last open attempt ("/dev/pts/5"), empty before any.
    QString devicePath() const override { return m_devicePath; }
    QString lineSettings() const override { return QStringLiteral("115200, 8, None,1"); }

    // deviceLost(): the device went away while open (pseudo-terminal peer gone, adapter
    // pulled), with the port released and the partial message dropped.

private:
    enum class ReadResult { Data, Nothing, Lost };

    void onReadable();
    void onWritable();
    ReadResult readBatch();
    void sendPending();
    QString lossText(int errorNumber) const;
    void release();
    void configure(int fd);
    [[noreturn]] void failOpen(int errorNumber);

    FrameAssembler &m_assembler;
    QString m_portName = QStringLiteral("COM1");
    QString m_portDevice; // opened instead of m_portName's mapping when not empty
    QString m_openPortName; // the name the open port was opened under
    QString m_devicePath;
    int m_fd = -1;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QByteArray m_pending; // written, not yet taken by the device
    int m_lossErrno = 0; // errno of the read that found the device gone, 0 for an end of file
    bool m_closing = false;
};
