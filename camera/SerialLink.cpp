#include "camera/SerialLink.h"

#include "camera/FrameAssembler.h"
#include "camera/PortAdvice.h"
#include "camera/PortPaths.h"

#include <QDeadlineTimer>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Waits for events on fd for at most ms; the revents, or 0 when nothing happened.
short pollFor(int fd, short events, int ms)
{
    for (;;) {
        pollfd pfd {fd, events, 0};
        const int ready = ::poll(&pfd, 1, ms);
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0 ? pfd.revents : 0;
    }
}

} // namespace

SerialLink::SerialLink(FrameAssembler &assembler, QObject *parent)
    : CameraLine(parent)
    , m_assembler(assembler)
{
}

SerialLink::~SerialLink()
{
    release();
}

void SerialLink::setPortName(const QString &comName, const QString &device)
{
    m_portName = comName;
    m_portDevice = device;
}

void SerialLink::open()
{
    if (isOpen())
        return;

    const std::string device = m_portDevice.isEmpty()
        ? resolvePortDevice(m_portName.toStdString(), portFolder())
        : m_portDevice.toStdString();
    m_devicePath = QString::fromStdString(device);
    m_openPortName = m_portName;

    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT)
            throw std::runtime_error("Specified device not found (" + device + ").");
        failOpen(err);
    }
    // First thing after the open: the kernel has just raised DTR and RTS. A line without modem
    // lines (a pseudo-terminal) refuses the call; anything that is no terminal at all is
    // refused below.
    const int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(fd, TIOCMBIC, &lines) != 0 && errno != ENOTTY && errno != EINVAL) {
        const int err = errno;
        ::close(fd);
        failOpen(err);
    }
    try {
        configure(fd);
    } catch (...) {
        ::close(fd);
        throw;
    }

    m_fd = fd;
    m_readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &SerialLink::onReadable);
    m_writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &SerialLink::onWritable);
}

void SerialLink::configure(int fd)
{
    // The advisory lock keeps other holders out (exclusive mode does not stop root); exclusive
    // mode keeps out programs that do not lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        failOpen(errno);
    termios tio {};
    if (::tcgetattr(fd, &tio) != 0)
        failOpen(errno);
    if (::ioctl(fd, TIOCEXCL) != 0)
        failOpen(errno);
    ::cfmakeraw(&tio);
    tio.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY | INPCK);
    tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_cc[VMIN] = 1; // with O_NONBLOCK an empty read is EAGAIN; 0 bytes means hung up
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, B115200) != 0 || ::cfsetospeed(&tio, B115200) != 0
        || ::tcsetattr(fd, TCSANOW, &tio) != 0)
        failOpen(errno);
}

void SerialLink::writeByte(char byte)
{
    if (!isOpen())
        return;
    // Sent from the event loop, as a sending thread would: a byte written just before the
    // link is destroyed does not leave.
    m_pending.append(byte);
    m_writeNotifier->setEnabled(true);
}

void SerialLink::sendPending()
{
    while (isOpen() && !m_pending.isEmpty()) {
        const ssize_t n = ::write(m_fd, m_pending.constData(), std::size_t(m_pending.size()));
        if (n > 0) {
            m_pending.remove(0, qsizetype(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            // A device that is gone; the read side reports the loss.
            m_pending.clear();
            break;
        }
        break; // full: the write notifier says when there is room
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(!m_pending.isEmpty());
}

void SerialLink::onWritable()
{
    sendPending();
}

void SerialLink::close()
{
    if (!isOpen() || m_closing)
        return;
    m_closing = true;

    // The bytes written before close leave first ('b' must reach the camera).
    const QDeadlineTimer drainDeadline(kDrainTimeoutMs);
    while (isOpen() && !m_pending.isEmpty() && !drainDeadline.hasExpired()) {
        const short revents
            = pollFor(m_fd, POLLOUT, static_cast<int>(drainDeadline.remainingTime()));
        if (!(revents & POLLOUT) || (revents & (POLLHUP | POLLERR)))
            break;
        sendPending();
    }

    // Bytes still arriving during the pause (the rest of a frame in flight) reach the
    // assembler. Only the port is waited on, so no user input is handled meanwhile.
    const QDeadlineTimer pause(kClosePauseMs);
    while (isOpen() && !pause.hasExpired()) {
        const short revents = pollFor(m_fd, POLLIN, static_cast<int>(pause.remainingTime()));
        if (!(revents & POLLIN) || readBatch() == ReadResult::Lost)
            break; // the pause is over, or hang-up or error without data: nothing more comes
    }

    release();
    m_closing = false;
}

void SerialLink::onReadable()
{
    if (readBatch() != ReadResult::Lost || m_closing)
        return;
    const QString reason = QStringLiteral("The connection to the camera on %1 (%2) was lost: %3")
                               .arg(m_openPortName, m_devicePath, lossText(m_lossErrno));
    release();
    // The rest of the frame in progress will never come; the next device starts afresh.
    m_assembler.discardPartial();
    emit deviceLost(reason);
}

SerialLink::ReadResult SerialLink::readBatch()
{
    if (!isOpen())
        return ReadResult::Nothing;
    QByteArray bytes(kReadBufferBytes, Qt::Uninitialized);
    ssize_t n = 0;
    do {
        n = ::read(m_fd, bytes.data(), std::size_t(bytes.size()));
    } while (n < 0 && errno == EINTR);
    if (n < 0 && errno == EAGAIN)
        return ReadResult::Nothing;
    if (n <= 0) {
        // A raw line opened non-blocking with VMIN 1 reads 0 bytes only once hung up (a
        // pseudo-terminal whose other end closed); EIO is an adapter pulled.
        m_lossErrno = n < 0 ? errno : 0;
        return ReadResult::Lost;
    }
    bytes.truncate(qsizetype(n));
    emit bytesArrived(n);
    m_assembler.feed(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                     static_cast<std::size_t>(bytes.size()));
    return ReadResult::Data;
}

QString SerialLink::lossText(int errorNumber) const
{
    const short revents = isOpen() ? pollFor(m_fd, POLLIN, 0) : 0;
    if (errorNumber == 0 || (revents & POLLHUP))
        return QStringLiteral("the line was hung up");
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

void SerialLink::release()
{
    // A notifier may be the sender of the signal running now: it goes later, disabled.
    for (QSocketNotifier **notifier : {&m_readNotifier, &m_writeNotifier}) {
        if (*notifier) {
            (*notifier)->setEnabled(false);
            (*notifier)->deleteLater();
            *notifier = nullptr;
        }
    }
    m_pending.clear();
    if (m_fd >= 0) {
        ::close(m_fd); // also lets go of the lock
        m_fd = -1;
    }
}

void SerialLink::failOpen(int errorNumber)
{
    const std::string device = m_devicePath.toStdString();
    std::string text = "Can't open specified device " + device + " (Error "
        + std::to_string(errorNumber) + ", " + std::strerror(errorNumber) + ")";
    if (const std::string remedy = PortAdvice::openRemedy(errorNumber, device); !remedy.empty())
        text += ". " + remedy;
    throw std::runtime_error(text);
}
