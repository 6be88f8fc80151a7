#include "link/stopsignals.h"

#include <QMetaObject>
#include <QtGlobal>

#include <atomic>
#include <csignal>
#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>
#endif

namespace comm {

namespace {

// One StopSignals at a time: the handlers reach it through what this file holds.
std::atomic<bool> taken { false };

} // namespace

#ifndef Q_OS_WIN

namespace {

constexpr int StopSignalNumbers[] = { SIGTERM, SIGINT, SIGHUP };
constexpr int StopSignalCount = int(sizeof StopSignalNumbers / sizeof StopSignalNumbers[0]);

// Where the handler writes; -1 while no StopSignals listens.
std::atomic<int> writeEnd { -1 };
struct sigaction former[StopSignalCount];

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free int");

// Only what is safe in a signal handler: one byte into the pipe. A full pipe drops it, which
// loses nothing, since only the first signal counts.
void OnStopSignal(int signalNumber)
{
    const int savedErrno = errno;
    const int fd = writeEnd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

bool SetUpPipeEnd(int fd)
{
    return ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0
        && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) == 0;
}

} // namespace

void StopSignals::Listen()
{
    if (::pipe(pipe_) != 0 || !SetUpPipeEnd(pipe_[0]) || !SetUpPipeEnd(pipe_[1])) {
        qWarning("StopSignals: no pipe for the stop signals: %s", std::strerror(errno));
        return;
    }
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &StopSignals::ReadPipe);
    writeEnd.store(pipe_[1]);

    struct sigaction action { };
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int number : StopSignalNumbers)
        sigaddset(&action.sa_mask, number);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < StopSignalCount; ++i) {
        struct sigaction current { };
        ::sigaction(StopSignalNumbers[i], nullptr, &current);
        if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN)
            continue;
        if (::sigaction(StopSignalNumbers[i], &action, &former[i]) == 0)
            handled_ << StopSignalNumbers[i];
    }
}

void StopSignals::StopListening()
{
    for (int i = 0; i < StopSignalCount; ++i) {
        if (handled_.contains(StopSignalNumbers[i]))
            ::sigaction(StopSignalNumbers[i], &former[i], nullptr);
    }
    writeEnd.store(-1);
    delete notifier_;
    for (const int fd : pipe_) {
        if (fd >= 0)
            ::close(fd);
    }
}

void StopSignals::ReadPipe()
{
    unsigned char numbers[16];
    for (;;) {
        const ssize_t n = ::read(pipe_[0], numbers, sizeof numbers);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i)
            Take(numbers[i]);
    }
}

void EndAsSignalled(int signalNumber)
{
    std::fflush(nullptr);
    struct sigaction action { };
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signalNumber, &action, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signalNumber);
    ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(signalNumber);
    // Only a signal whose default is not to end the process comes here.
    ::_exit(128 + signalNumber);
}

#else // Q_OS_WIN

namespace {

// The console's events come on a thread of their own: they reach the StopSignals through its
// event loop.
std::atomic<StopSignals*> listener { nullptr };

// What the parent of a process ended by Ctrl-C sees (STATUS_CONTROL_C_EXIT).
constexpr UINT ControlCExitStatus = 0xC000013A;

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    int number = 0;
    switch (event) {
    case CTRL_C_EVENT: number = SIGINT; break;
    case CTRL_BREAK_EVENT: number = SIGBREAK; break;
    case CTRL_CLOSE_EVENT: number = SIGTERM; break;
    default: return FALSE; // logoff and shutdown do not reach a program with windows
    }
    StopSignals* stop = listener.load();
    if (!stop)
        return FALSE;
    QMetaObject::invokeMethod(stop, "Take", Qt::QueuedConnection, Q_ARG(int, number));
    // The process ends as soon as this returns from a close event: wait here for the clean-up,
    // which ends the process itself (EndAsSignalled), or for the system's patience to run out.
    if (event == CTRL_CLOSE_EVENT)
        ::Sleep(INFINITE);
    return TRUE;
}

} // namespace

void StopSignals::Listen()
{
    listener.store(this);
    if (::SetConsoleCtrlHandler(OnConsoleEvent, TRUE))
        handled_ << SIGINT << SIGBREAK << SIGTERM;
}

void StopSignals::StopListening()
{
    ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    listener.store(nullptr);
}

void EndAsSignalled(int)
{
    std::fflush(nullptr);
    ::ExitProcess(ControlCExitStatus);
}

#endif

StopSignals::StopSignals(QObject* parent)
    : QObject(parent)
{
    if (taken.exchange(true)) {
        qWarning("StopSignals: another one already handles the stop signals");
        return;
    }
    owner_ = true;
    Listen();
}

StopSignals::~StopSignals()
{
    if (!owner_)
        return;
    StopListening();
    taken.store(false);
}

void StopSignals::Take(int signalNumber)
{
    if (requested_)
        return;
    requested_ = true;
    emit Requested(signalNumber);
}

} // namespace comm
