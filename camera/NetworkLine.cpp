#include "camera/NetworkLine.h"

#include "camera/FrameAssembler.h"

#include <QDeadlineTimer>
#include <QNetworkProxy>
#include <QTcpSocket>

#include <array>
#include <stdexcept>
#include <utility>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

NetworkLine::NetworkLine(FrameAssembler &assembler, QObject *parent)
    : CameraLine(parent)
    , m_assembler(assembler)
{
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(kConnectTimeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, &NetworkLine::onTimeout);
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &NetworkLine::onSettled);
}

NetworkLine::~NetworkLine()
{
    release();
}

void NetworkLine::setPortName(const QString &name, const QString &)
{
    m_portName = name;
}

void NetworkLine::open()
{
    if (m_state != State::Closed)
        return;
    const std::optional<NetworkPort> port = NetworkPort::parse(m_portName.toStdString());
    if (!port)
        throw std::runtime_error(NetworkAdvice::badName(m_portName.toStdString()));
    m_port = *port;
    m_devicePath = QString::fromStdString(m_port.name());

    auto *socket = new QTcpSocket(this);
    // The line's bytes go straight to the server: never through a proxy.
    socket->setProxy(QNetworkProxy::NoProxy);
    socket->setReadBufferSize(kReadBufferBytes);
    connect(socket, &QTcpSocket::connected, this, &NetworkLine::onConnected);
    connect(socket, &QTcpSocket::readyRead, this, &NetworkLine::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &NetworkLine::onEnded);
    connect(socket, &QTcpSocket::errorOccurred, this, &NetworkLine::onEnded);
    m_socket = socket;
    m_state = State::Connecting;
    m_timeout.start();
    // From the event loop: a refusal that the system reports at once must not reach the
    // caller inside open(), before it has taken note that a connection is under way.
    QTimer::singleShot(0, socket, [this, socket] { startConnecting(socket); });
}

void NetworkLine::startConnecting(QTcpSocket *socket)
{
    if (socket != m_socket || m_state != State::Connecting)
        return;
    socket->connectToHost(QString::fromStdString(m_port.host), m_port.port);
}

void NetworkLine::onConnected()
{
    if (m_state != State::Connecting)
        return;
    m_timeout.stop();
    keepAlive();
    m_state = State::Settling;
    m_settle.start();
}

void NetworkLine::onSettled()
{
    if (m_state != State::Settling)
        return;
    m_state = State::Open;
    m_peer
        = QStringLiteral("%1:%2").arg(m_socket->peerAddress().toString()).arg(m_socket->peerPort());
    emit opened();
    // What came while settling (a camera still streaming from before) goes to the assembler
    // now, after the receiver knows the line is open.
    readBatches();
}

void NetworkLine::onReadyRead()
{
    readBatches(); // nothing while connecting or settling: the bytes wait in the socket
}

void NetworkLine::readBatches()
{
    while (m_state == State::Open && m_socket && m_socket->bytesAvailable() > 0) {
        const QByteArray bytes = m_socket->read(kBatchBytes);
        if (bytes.isEmpty())
            break;
        emit bytesArrived(bytes.size());
        m_assembler.feed(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                         static_cast<std::size_t>(bytes.size()));
    }
}

void NetworkLine::onEnded()
{
    if (!m_socket)
        return;
    const QAbstractSocket::SocketError error = m_socket->error();
    switch (m_state) {
    case State::Closed:
        return;
    case State::Connecting:
        switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            fail(NetworkAdvice::Failure::Refused);
            return;
        case QAbstractSocket::HostNotFoundError:
            fail(NetworkAdvice::Failure::UnknownHost);
            return;
        case QAbstractSocket::SocketTimeoutError:
            fail(NetworkAdvice::Failure::TimedOut);
            return;
        case QAbstractSocket::RemoteHostClosedError:
            break;
        default:
            fail(NetworkAdvice::Failure::Other, m_socket->errorString().toStdString());
            return;
        }
        [[fallthrough]];
    case State::Settling:
        // Closed at once: the server turned the connection away, and said why.
        fail(NetworkAdvice::Failure::TurnedAway,
             NetworkAdvice::serverSays(m_socket->readAll().toStdString()));
        return;
    case State::Open:
        if (m_closing)
            return; // close() is under way and sees the end itself
        lose(error == QAbstractSocket::RemoteHostClosedError
                 ? QStringLiteral("the server closed the connection")
                 : m_socket->errorString());
        return;
    }
}

void NetworkLine::onTimeout()
{
    if (m_state != State::Connecting)
        return;
    fail(m_socket && m_socket->state() == QAbstractSocket::HostLookupState
             ? NetworkAdvice::Failure::LookupTimedOut
             : NetworkAdvice::Failure::TimedOut);
}

void NetworkLine::fail(NetworkAdvice::Failure failure, const std::string &detail)
{
    const QString reason = QString::fromStdString(
        NetworkAdvice::connectError(m_port, failure, kConnectTimeoutMs / 1000, detail));
    release();
    emit openFailed(reason);
}

void NetworkLine::lose(const QString &detail)
{
    // The frames that came before the end are the camera's; only the rest of the frame in
    // progress never comes.
    readBatches();
    if (m_state != State::Open)
        return; // closed by a receiver of those frames
    const QString reason = QStringLiteral("The connection to the camera on %1 was lost: %2")
                               .arg(m_devicePath, detail);
    release();
    m_assembler.discardPartial();
    emit deviceLost(reason);
}

void NetworkLine::writeByte(char byte)
{
    if (isOpen())
        m_socket->write(&byte, 1); // sent from the event loop
}

void NetworkLine::close()
{
    if (m_state == State::Closed || m_closing)
        return;
    if (m_state != State::Open) {
        release(); // a connection under way is abandoned; nothing was sent
        return;
    }
    m_closing = true;

    // The bytes written before close leave first ('b' must reach the camera).
    const QDeadlineTimer drain(kDrainTimeoutMs);
    while (m_socket && m_socket->bytesToWrite() > 0 && !drain.hasExpired()) {
        if (!m_socket->waitForBytesWritten(int(drain.remainingTime())))
            break;
    }
    // Bytes still arriving during the pause (the rest of a frame in flight) reach the
    // assembler. Only the socket is waited on, so no user input is handled meanwhile.
    const QDeadlineTimer pause(kClosePauseMs);
    while (m_socket && m_socket->state() == QAbstractSocket::ConnectedState
           && !pause.hasExpired()) {
        readBatches();
        if (!m_socket->waitForReadyRead(int(pause.remainingTime())))
            break;
    }
    readBatches();
    release();
    m_closing = false;
}

void NetworkLine::release()
{
    m_timeout.stop();
    m_settle.stop();
    if (m_socket) {
        // It may be the sender of the signal running now: it goes later, silenced.
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    m_peer.clear();
    m_state = State::Closed;
}

void NetworkLine::keepAlive()
{
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); // 'a' and 'b' leave at once
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const qintptr fd = m_socket->socketDescriptor();
    if (fd < 0)
        return;
    // The system's defaults wait two hours before the first probe.
    for (const auto &[option, value] : std::array {std::pair {TCP_KEEPIDLE, kKeepIdleS},
                                                   std::pair {TCP_KEEPINTVL, kKeepIntervalS},
                                                   std::pair {TCP_KEEPCNT, kKeepCount}})
        ::setsockopt(int(fd), IPPROTO_TCP, option, &value, sizeof value);
}
