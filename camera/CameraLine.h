#pragma once

#include <QObject>
#include <QString>

// A line to the camera, whatever carries it: a serial device (SerialLink) or a network port
// served by a serial-to-network server (NetworkLine). The window and kelvra-capture use this
// interface only, through CameraLink, which picks the kind from the port's name. Every kind
// feeds the bytes it receives to the frame assembler it was made with, on the UI thread, and
// follows the same rules:
//  - open() either fails at once (it throws std::runtime_error, whose text names the fix, and
//    the line stays closed), or opens at once (isOpen()), or starts connecting
//    (isConnecting()); a connection then ends in exactly one opened() or openFailed(), unless
//    close() abandons it first. Opening an open or connecting line does nothing.
//  - writeByte() on a line that is not open sends nothing and reports nothing.
//  - close() sends the bytes written before it (bounded by kDrainTimeoutMs), hands over the
//    bytes that arrive during a pause of kClosePauseMs, then releases the line; the assembler's
//    partial message stays. Closing a connecting line abandons the connection at once.
//  - a line that goes away while open (the device unplugged, the connection dropped) is
//    released, the assembler's partial message dropped (the rest of that frame never comes),
//    then deviceLost() is emitted, once.
// UI thread only.
class CameraLine : public QObject
{
    Q_OBJECT

public:
    // How long close() lets received bytes reach the assembler after the last write left.
    static constexpr int kClosePauseMs = 300;
    // Upper bound on waiting for written bytes to leave on close.
    static constexpr int kDrainTimeoutMs = 1000;

    using QObject::QObject;

    // The port to open at the next open(): "COM1".."COM4", a device list entry, a path, or
    // "tcp://HOST:PORT". A non-empty device is opened instead of what a serial port name maps
    // to (a device found again after a replug); name still names the port in messages.
    virtual void setPortName(const QString &name, const QString &device = QString()) = 0;
    virtual QString portName() const = 0;

    virtual void open() = 0;
    virtual void writeByte(char byte) = 0;
    virtual void close() = 0;

    virtual bool isOpen() const = 0;
    virtual bool isConnecting() const { return false; }
    // What the last open attempt opened or connects to: the device path ("/dev/pts/5") or the
    // network port ("tcp://camera-pi.local:3001"); empty before any.
    virtual QString devicePath() const = 0;
    // The line settings this side sets, as the port panel shows them after the name
    // ("115200, 8, None,1"); empty when the other end sets them (a network port's server).
    virtual QString lineSettings() const = 0;
    // The far end of an open line when there is one beyond devicePath ("192.168.1.20:3001",
    // the address a network port's name led to); empty otherwise.
    virtual QString peer() const { return QString(); }

signals:
    // A connection that open() started is up; nothing was sent yet.
    void opened();
    // A connection that open() started did not come about; the line is closed. reason names
    // the fix.
    void openFailed(const QString &reason);
    // The line went away while open (see above); emitted once per loss.
    void deviceLost(const QString &reason);
    // A batch of count bytes arrived and went to the assembler.
    void bytesArrived(qint64 count);
};
