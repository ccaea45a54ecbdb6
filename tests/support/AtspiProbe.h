#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QVariant>

#include <memory>
#include <optional>

// This test program as a screen reader reads it: support/atspi-probe.py, run with the system's
// python3 and pyatspi, reads the accessibility bus that with-atspi.sh provides, while this
// process's event loop runs so that Qt's bridge can answer. Every wait is bounded.
class AtspiProbe
{
public:
    static constexpr int kWaitMs = 60000; // a hang, not a slow machine

    // One object of the tree, as the bus reports it.
    struct Node
    {
        QString path; // child indexes from the application, "0/2/1"
        QString role; // AT-SPI's role name: "push button", "slider", "canvas", ...
        QString name;
        QString description;
        QStringList states; // "focusable", "showing", ...
        QStringList actions; // "Press", "SetFocus", ...
    };

    // Every object under this program's windows; empty when the probe failed (see error()).
    QList<Node> tree()
    {
        QList<Node> nodes;
        const std::optional<QByteArray> out = run({QStringLiteral("tree"), appName()});
        if (!out)
            return nodes;
        for (const QByteArray &line : out->split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.isEmpty())
                continue;
            nodes.append({o["path"].toString(), o["role"].toString(), o["name"].toString(),
                          o["description"].toString(), o["states"].toVariant().toStringList(),
                          o["actions"].toVariant().toStringList()});
        }
        return nodes;
    }

    // The first object with this role and name; nothing when there is none.
    std::optional<Node> find(const QString &role, const QString &name)
    {
        for (const Node &node : tree()) {
            if (node.role == role && node.name == name)
                return node;
        }
        return std::nullopt;
    }

    // Does an accessible action, as a screen reader's command does.
    bool act(const QString &role, const QString &name, const QString &action)
    {
        return run({QStringLiteral("act"), appName(), role, name, action}).has_value();
    }

    // Starts listening for events of the given types; true once the listener is ready. The
    // events arrive in events() as JSON objects (type, role, name, detail1).
    bool listen(const QStringList &types, int seconds = 120)
    {
        m_listener = std::make_unique<QProcess>();
        m_listened.clear();
        m_listener->setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(m_listener.get(), &QProcess::readyReadStandardOutput, m_listener.get(),
                         [this] { m_listened += m_listener->readAllStandardOutput(); });
        m_listener->start(
            python(),
            QStringList {script(), QStringLiteral("listen"), appName(), QString::number(seconds)}
                + types);
        const QDeadlineTimer deadline(kWaitMs);
        while (!m_listened.contains("ready\n") && m_listener->state() != QProcess::NotRunning
               && !deadline.hasExpired())
            QTest::qWait(10);
        if (!m_listened.contains("ready\n")) {
            m_error = QString::fromLocal8Bit(m_listener->readAllStandardError());
            return false;
        }
        return true;
    }
    QList<QJsonObject> events() const
    {
        QList<QJsonObject> found;
        for (const QByteArray &line : m_listened.split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (!o.isEmpty())
                found.append(o);
        }
        return found;
    }
    void stopListening()
    {
        if (!m_listener)
            return;
        m_listener->kill();
        m_listener->waitForFinished(kWaitMs);
        m_listener.reset();
    }
    ~AtspiProbe() { stopListening(); }

    // What went wrong in the last run that failed.
    QString error() const { return m_error; }

private:
    static QString python() { return QStringLiteral("/usr/bin/python3"); }
    static QString script()
    {
        return QStringLiteral(KELVRA_SOURCE_DIR "/tests/support/atspi-probe.py");
    }
    static QString appName() { return QCoreApplication::applicationName(); }

    std::optional<QByteArray> run(const QStringList &arguments)
    {
        QProcess probe;
        QSignalSpy finished(&probe, &QProcess::finished);
        probe.start(python(), QStringList {script()} + arguments);
        if (!finished.wait(kWaitMs)) {
            probe.kill();
            probe.waitForFinished(kWaitMs);
            m_error = QStringLiteral("the probe did not finish in time");
            return std::nullopt;
        }
        if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
            m_error = QString::fromLocal8Bit(probe.readAllStandardError());
            return std::nullopt;
        }
        return probe.readAllStandardOutput();
    }

    std::unique_ptr<QProcess> m_listener;
    QByteArray m_listened;
    QString m_error;
};
