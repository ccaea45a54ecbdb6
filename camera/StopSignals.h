#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

// SIGINT, SIGTERM and SIGHUP as a Qt signal: the handler only writes the signal's number into
// a pipe, and the event loop reads it there, so the program ends between two events (never in
// the middle of a file write) and as it ends on its own: kelvra-capture stops its recording,
// the viewer closes its window. One instance per process; the handlers stay installed while
// it lives.
class StopSignals : public QObject
{
    Q_OBJECT

public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

    // False when the pipe or the handlers could not be set up.
    bool isValid() const { return m_notifier != nullptr; }

signals:
    void stopRequested(int signalNumber);

private:
    void onReadable();

    std::unique_ptr<QSocketNotifier> m_notifier;
};
