/*
 * Turns SIGINT, SIGTERM and SIGHUP into the stopRequested signal through a pipe: the handler
 * writes the signal number as one byte into the non-blocking write end, and a socket notifier on
 * the read end wakes the event loop, which drains the pipe in onReadable. The pipe and handlers
 * are process-wide; the destructor restores default handlers before closing the pipe.
 */
#include "camera/StopSignals.h"

#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array kStopSignals {SIGINT, SIGTERM, SIGHUP};
int g_pipe[2] = {-1, -1};

void onSignal(int signalNumber)
{
    // The handler keeps errno as it found it, since write may change it under the interrupted
    // code.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // The write end is non-blocking, so a full pipe drops the byte instead of stalling the
    // handler.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

StopSignals::StopSignals(QObject *parent)
    : QObject(parent)
{
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by these signals resume rather than fail with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (const int s : kStopSignals) {
        if (::sigaction(s, &action, nullptr) != 0)
            return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &StopSignals::onReadable);
}

StopSignals::~StopSignals()
{
    struct sigaction action
    {
    };
    // Defaults are restored before the pipe closes, so no handler writes into a closed descriptor.
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int s : kStopSignals)
        ::sigaction(s, &action, nullptr);
    m_notifier.reset();
    for (int &fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void StopSignals::onReadable()
{
    unsigned char byte = 0;
    int last = 0;
    // Reads until the empty non-blocking pipe fails; several signals collapse into one emit
    // carrying the latest number.
    while (::read(g_pipe[0], &byte, 1) == 1)
        last = byte;
    if (last != 0)
        emit stopRequested(last);
}
