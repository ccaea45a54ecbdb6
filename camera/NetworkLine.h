#pragma once

#include "camera/CameraLine.h"
#include "camera/NetworkAdvice.h"
#include "camera/NetworkPort.h"

#include <QAbstractSocket>
#include <QString>
#include <QTimer>

#include <string>

class FrameAssembler;
class QTcpSocket;

// The camera's line served over the network: a raw TCP connection to "tcp://HOST:PORT", the
// line's bytes both ways unchanged, as ser2net serves a serial line in its raw mode. The line
// settings are the server's (its configuration), so none are set here.
//
// A kind of CameraLine that connects asynchronously: open() checks the name (a bad one throws
// NetworkAdvice::badName) and starts connecting; opened() or openFailed() follows from the
// event loop, never inside open(). The connection counts as open once it has stayed up for
// kSettleMs: ser2net accepts a connection it cannot serve (its device missing, another client
// on it), sends a line of text and closes it at once, and that is an open that failed, with
// the server's words in the reason, not a camera that sent a few bytes and left. A connection
// that is neither up nor refused after kConnectTimeoutMs (name lookup included) fails.
//
// While open, what arrives is read in batches of at most kBatchBytes; Qt's buffer holds at
// most kReadBufferBytes, so a reader that falls behind holds the sender back through TCP.
// A connection that ends or fails while open is a loss (deviceLost), the bytes that came
// before the end delivered first. Keep-alive probes notice a peer that went away silently
// (the network gone) within about kKeepIdleS + kKeepIntervalS * kKeepCount seconds.
class NetworkLine : public CameraLine
{
    Q_OBJECT

public:
    static constexpr int kConnectTimeoutMs = 5000;
    static constexpr int kSettleMs = 500;
    static constexpr qint64 kBatchBytes = 16384;
    static constexpr qint64 kReadBufferBytes = 4 * kBatchBytes;
    static constexpr int kKeepIdleS = 5;
    static constexpr int kKeepIntervalS = 2;
    static constexpr int kKeepCount = 3;

    explicit NetworkLine(FrameAssembler &assembler, QObject *parent = nullptr);
    // Drops an open connection at once: nothing is sent, nothing more is delivered.
    ~NetworkLine() override;

    // name is "tcp://HOST:PORT"; device is not used.
    void setPortName(const QString &name, const QString &device = QString()) override;
    QString portName() const override { return m_portName; }

    void open() override;
    void writeByte(char byte) override;
    void close() override;

    bool isOpen() const override { return m_state == State::Open; }
    bool isConnecting() const override
    {
        return m_state == State::Connecting || m_state == State::Settling;
    }
    // "tcp://HOST:PORT" of the last open attempt, in its canonical form.
    QString devicePath() const override { return m_devicePath; }
    QString lineSettings() const override { return QString(); }
    // The address and port the name led to, while open: "192.168.1.20:3001".
    QString peer() const override { return m_peer; }

private:
    enum class State { Closed, Connecting, Settling, Open };

    void startConnecting(QTcpSocket *socket);
    void onConnected();
    void onSettled();
    void onReadyRead();
    void onEnded();
    void onTimeout();
    void readBatches();
    void fail(NetworkAdvice::Failure failure, const std::string &detail = {});
    void lose(const QString &detail);
    void release();
    void keepAlive();

    FrameAssembler &m_assembler;
    QString m_portName;
    NetworkPort m_port;
    QString m_devicePath;
    QString m_peer;
    QTcpSocket *m_socket = nullptr;
    QTimer m_timeout;
    QTimer m_settle;
    State m_state = State::Closed;
    bool m_closing = false;
};
