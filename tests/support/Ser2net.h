#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Debian's ser2net serving a device (a pseudo-terminal's slave whose other end plays the
// camera) on 127.0.0.1, from a configuration file in a folder of its own, as
// `ser2net -n -u -c FILE -P PIDFILE`: in the foreground, without UUCP lock files. It can be
// stopped and started again on the same port, as an administrator restarts it.
class Ser2net
{
public:
    static constexpr int kStartMs = 10000; // catches a hang only

    // config: a ser2net.yaml of one connection whose accepter is "tcp,3001" and whose
    // connector names a device (the README's); they become 127.0.0.1, a free port, and device.
    Ser2net(const QString &config, const QString &device)
        : m_config(config)
        , m_device(device)
    {
    }
    ~Ser2net() { stop(); }
    Ser2net(const Ser2net &) = delete;
    Ser2net &operator=(const Ser2net &) = delete;

    // The program, or empty when it is not installed.
    static QString program()
    {
        return QStandardPaths::findExecutable(
            QStringLiteral("ser2net"),
            {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin")});
    }

    // Starts it, the first time on a free port, later on the same one; true once it listens.
    bool start()
    {
        if (!m_dir.isValid() || program().isEmpty())
            return false;
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (m_port == 0 || attempt > 0)
                m_port = freePort();
            if (m_port != 0 && launch())
                return true;
        }
        return false;
    }

    // Stops it (SIGTERM) and waits until it has gone; a connection it served ends.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(kStartMs)) {
            m_process.kill();
            m_process.waitForFinished(kStartMs);
        }
        m_output += m_process.readAll();
    }

    quint16 port() const { return m_port; }
    QString portName() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(m_port); }
    // The configuration it was last started with.
    QString configuration() const { return m_written; }
    QString output()
    {
        m_output += m_process.readAll();
        return QString::fromLocal8Bit(m_output);
    }

private:
    bool launch()
    {
        QString text = m_config;
        text.replace(QRegularExpression(QStringLiteral("accepter:\\s*tcp,3001")),
                     QStringLiteral("accepter: tcp,127.0.0.1,%1").arg(m_port));
        text.replace(QRegularExpression(QStringLiteral("serialdev,[^,\\s]+,")),
                     QStringLiteral("serialdev,%1,").arg(m_device));
        m_written = text;
        const QString file = m_dir.filePath(QStringLiteral("ser2net.yaml"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text.toUtf8()) < 0)
            return false;
        out.close();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program(),
                        {QStringLiteral("-n"), QStringLiteral("-u"), QStringLiteral("-c"), file,
                         QStringLiteral("-P"), m_dir.filePath(QStringLiteral("ser2net.pid"))});
        if (!m_process.waitForStarted(kStartMs))
            return false;
        QElapsedTimer t;
        t.start();
        while (!t.hasExpired(kStartMs)) {
            if (listening())
                return true;
            if (m_process.waitForFinished(20))
                break; // the port was taken, or the configuration refused
        }
        stop();
        return false;
    }

    // Whether something listens on 127.0.0.1 at the port (the kernel's table: no connection
    // is made, which would make ser2net open the device).
    bool listening() const
    {
        QFile table(QStringLiteral("/proc/net/tcp"));
        if (!table.open(QIODevice::ReadOnly))
            return false;
        const QByteArray local = QStringLiteral("0100007F:%1")
                                     .arg(m_port, 4, 16, QLatin1Char('0'))
                                     .toUpper()
                                     .toLatin1();
        for (const QByteArray &line : table.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() > 3 && fields[1] == local && fields[3] == "0A")
                return true;
        }
        return false;
    }

    static quint16 freePort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        quint16 port = 0;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), length) == 0
            && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        if (fd >= 0)
            ::close(fd);
        return port;
    }

    QString m_config;
    QString m_device;
    QString m_written;
    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_output;
    quint16 m_port = 0;
};
