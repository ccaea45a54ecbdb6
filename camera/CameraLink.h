#pragma once

#include "camera/CameraLine.h"

class FrameAssembler;
class NetworkLine;
class SerialLink;

// The camera's line as the window and kelvra-capture hold it: a CameraLine that opens the kind
// of line its port name asks for, a network line for "tcp://HOST:PORT" and a serial link for
// everything else, and passes every call and signal on to it. The kind is chosen at each
// open(), so one object serves a serial port and then a network port. UI thread only.
class CameraLink : public CameraLine
{
    Q_OBJECT

public:
    explicit CameraLink(FrameAssembler &assembler, QObject *parent = nullptr);
    // Releases an open line at once: nothing is sent, nothing more is delivered.
    ~CameraLink() override;

    void setPortName(const QString &name, const QString &device = QString()) override;
    QString portName() const override { return m_portName; }

    void open() override;
    void writeByte(char byte) override;
    void close() override;

    bool isOpen() const override;
    bool isConnecting() const override;
    QString devicePath() const override;
    QString lineSettings() const override;
    QString peer() const override;

private:
    void adopt(CameraLine *line);

    SerialLink *m_serial;
    NetworkLine *m_network;
    CameraLine *m_active; // the kind opened last, serial before any
    QString m_portName = QStringLiteral("COM1");
    QString m_device;
};
