#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// The camera at the far end of a network port, in-process: a server on 127.0.0.1 that serves
// one connection at a time, as ser2net serves a line in its raw mode. It runs in the test's
// event loop, like the line under test.
class TcpPeer
{
public:
    // Listens on a free port (or port).
    explicit TcpPeer(quint16 port = 0)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] { onConnection(); });
        listen(port);
    }
    // A socket still connected when the server goes emits disconnected() from inside its own
    // destructor, when it is no longer a QTcpSocket: nothing of ours may hear it then.
    ~TcpPeer()
    {
        if (m_client)
            QObject::disconnect(m_client, nullptr, nullptr, nullptr);
    }
    TcpPeer(const TcpPeer &) = delete;
    TcpPeer &operator=(const TcpPeer &) = delete;

    bool listen(quint16 port = 0)
    {
        if (!m_server.listen(QHostAddress::LocalHost, port))
            return false;
        m_port = m_server.serverPort();
        return true;
    }
    // Nothing listens any more; a connection served stays.
    void stopListening() { m_server.close(); }

    quint16 port() const { return m_port; }
    QString portName() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(m_port); }

    // What new connections are told before they are closed at once, as ser2net turns one away
    // ("Port already in use\r\n"); empty: they are served.
    QByteArray refusal;
    int connections = 0; // accepted so far, turned away or served

    bool connected() const
    {
        return m_client && m_client->state() == QAbstractSocket::ConnectedState;
    }

    // Everything the line has sent on the connection served (or the last one).
    QByteArray received()
    {
        if (m_client)
            m_received += m_client->readAll();
        return m_received;
    }
    void clearReceived()
    {
        received();
        m_received.clear();
    }

    // Sends bytes on the connection served, letting the event loop run until they are out.
    bool send(const QByteArray &bytes, int timeoutMs = 20000)
    {
        if (!connected())
            return false;
        m_client->write(bytes);
        QElapsedTimer t;
        t.start();
        while (m_client && m_client->bytesToWrite() > 0 && !t.hasExpired(timeoutMs))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return m_client && m_client->bytesToWrite() == 0;
    }

    // Ends the connection served, as a server that stops does.
    void hangUp()
    {
        if (m_client) {
            received();
            m_client->disconnectFromHost();
        }
    }

private:
    void onConnection()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++connections;
            if (!refusal.isEmpty()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                socket->write(refusal);
                socket->disconnectFromHost();
                continue;
            }
            m_received.clear();
            m_client = socket;
            // What came before the end stays readable here after the socket has gone.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                if (m_client == socket)
                    m_received += socket->readAll();
                socket->deleteLater();
            });
        }
    }

    QTcpServer m_server;
    quint16 m_port = 0;
    QPointer<QTcpSocket> m_client;
    QByteArray m_received;
};

// A port on 127.0.0.1 that takes connections and never completes them: its listen queue is
// full (a backlog of one, and one connection in it that is never accepted), so the system
// drops the next ones' first packet and they wait, as for a machine that does not answer.
class SilentListener
{
public:
    // On a free port, or on port (one that a server used a moment ago).
    explicit SilentListener(quint16 port = 0)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int reuse = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        socklen_t length = sizeof address;
        if (m_listener < 0
            || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0
            || ::listen(m_listener, 0) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        // The one connection the queue holds.
        m_filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (m_filler >= 0
            && (::connect(m_filler, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
                || errno == EINPROGRESS))
            m_valid = true;
    }
    ~SilentListener()
    {
        for (const int fd : {m_filler, m_listener}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    SilentListener(const SilentListener &) = delete;
    SilentListener &operator=(const SilentListener &) = delete;

    bool isValid() const { return m_valid; }
    QString portName() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(m_port); }
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    int m_filler = -1;
    quint16 m_port = 0;
    bool m_valid = false;
};
