/*
 * Turns Ctrl-C and the termination signals into calls of StopRequests::Request on the Qt event
 * loop, never inside the handler itself. On Windows the handler queues the call, and elsewhere it
 * writes a byte into a non-blocking pipe that a socket notifier watches. A signal ignored at start
 * stays ignored, and the destructor restores the default action of each one taken.
 */
#include "cli/stop.h"

#include <csignal>

#ifdef Q_OS_WIN
#include <QMetaObject>
#else
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>
#endif

namespace cli {

namespace {

#ifdef Q_OS_WIN
const int Signals[] = { SIGINT, SIGBREAK, SIGTERM };
StopRequests* target = nullptr;

// The console's events come on a thread of their own: the request is queued to the loop.
void OnSignal(int signalNumber)
{
    // The handler is set again at each signal, as a delivery may reset it to the default.
    std::signal(signalNumber, OnSignal);
    if (target)
        QMetaObject::invokeMethod(target, "Request", Qt::QueuedConnection);
}
#else
const int Signals[] = { SIGINT, SIGTERM, SIGHUP };
int writeEnd = -1;

void OnSignal(int)
{
    const char byte = 1;
    // The handler only writes. With the pipe full the byte is dropped, which loses nothing, since
    // an unread byte already brings a request.
    [[maybe_unused]] const ssize_t n = ::write(writeEnd, &byte, 1);
}
#endif

bool IgnoredAtStart(int signalNumber)
{
#ifdef Q_OS_WIN
    // std::signal can only read a handler by setting one, so the handler found is put back at
    // once.
    const auto before = std::signal(signalNumber, SIG_IGN);
    std::signal(signalNumber, before);
    return before == SIG_IGN;
#else
    struct sigaction current { };
    ::sigaction(signalNumber, nullptr, &current);
    return current.sa_handler == SIG_IGN;
#endif
}

} // namespace

StopSignals::StopSignals(StopRequests& requests)
    : requests_(requests)
{
#ifdef Q_OS_WIN
    target = &requests;
#else
    if (::pipe(pipe_) != 0)
        return;
    for (const int fd : pipe_) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    writeEnd = pipe_[1];
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // The pipe is emptied first, so signals that come together make one request.
        while (::read(pipe_[0], bytes, sizeof bytes) > 0) { }
        requests_.Request();
    });
#endif
    for (const int signalNumber : Signals) {
        if (IgnoredAtStart(signalNumber))
            continue;
#ifdef Q_OS_WIN
        std::signal(signalNumber, OnSignal);
#else
        struct sigaction action { };
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(signalNumber, &action, nullptr);
#endif
        handled_ << signalNumber;
    }
}

StopSignals::~StopSignals()
{
    for (const int signalNumber : handled_)
        std::signal(signalNumber, SIG_DFL);
#ifdef Q_OS_WIN
    target = nullptr;
#else
    // This is cleared before the pipe closes, so a late signal writes to no descriptor.
    writeEnd = -1;
    delete notifier_;
    for (const int fd : pipe_)
        if (fd >= 0)
            ::close(fd);
#endif
}

} // namespace cli
