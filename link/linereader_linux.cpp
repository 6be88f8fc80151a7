#include "link/linereader_linux.h"

#include "link/porterrors.h"

#include <QFile>
#include <QMutexLocker>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace comm {

namespace {

using Clock = std::chrono::steady_clock;

timespec ToTimespec(Clock::duration left)
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timespec value {};
    value.tv_sec = time_t(ns / 1000000000);
    value.tv_nsec = long(ns % 1000000000);
    return value;
}

} // namespace

QString SystemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

int OpenForReading(const QString& portName)
{
    return ::open(QFile::encodeName(DevicePath(portName)).constData(),
        O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

bool LineGone(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV;
}

int WriteToLine(int fd, const QByteArray& bytes, std::chrono::milliseconds timeout)
{
    const Clock::time_point deadline = Clock::now() + timeout;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return errno;
        const Clock::duration left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return ETIMEDOUT;
        pollfd room { fd, POLLOUT, 0 };
        const timespec wait = ToTimespec(left);
        if (::ppoll(&room, 1, &wait, nullptr) < 0 && errno != EINTR)
            return errno;
        if (room.revents & (POLLERR | POLLHUP | POLLNVAL))
            return EIO;
    }
    return 0;
}

LineReader::LineReader(QObject* parent)
    : QObject(parent)
{
    handedFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (handedFd_ >= 0) {
        handed_ = new QSocketNotifier(handedFd_, QSocketNotifier::Read, this);
        connect(handed_, &QSocketNotifier::activated, this, &LineReader::TakeDeliveries);
    }
}

LineReader::~LineReader()
{
    Stop();
    delete handed_;
    if (handedFd_ >= 0)
        ::close(handedFd_);
}

bool LineReader::Start(
    int fd, std::chrono::microseconds gap, int chunkBytes, std::chrono::nanoseconds characterTime)
{
    Stop();
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0 || !handed_) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    expected_.store(0);
    // A thread the system refuses is a port that cannot be opened, not the end of the program.
    try {
        thread_ = std::thread(
            [this, fd, stopFd = stopFd_, timing = Timing { gap, chunkBytes, characterTime }] {
                Run(fd, stopFd, timing);
            });
    } catch (const std::system_error& error) {
        Stop();
        errno = error.code().value();
        return false;
    }
    return true;
}

void LineReader::Stop()
{
    if (thread_.joinable()) {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(stopFd_, &one, sizeof one);
        thread_.join();
    }
    for (int* fd : { &fd_, &stopFd_ }) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    const QMutexLocker lock(&mutex_);
    deliveries_.clear();
}

void LineReader::ExpectBurst(int bytes, bool endsEarly)
{
    const int value = qBound(0, bytes, EndsEarlyFlag - 1) | (endsEarly ? EndsEarlyFlag : 0);
    expected_.store(value, std::memory_order_release);
}

ExpectedReply LineReader::TakeExpected()
{
    const int value = expected_.exchange(0, std::memory_order_acquire);
    return { value & ~EndsEarlyFlag, (value & EndsEarlyFlag) != 0 };
}

LineReader::Sleep LineReader::SleepThroughBurst(
    int stopFd, int expected, int bytesRead, const Timing& timing)
{
    // The last byte is left to wake the reader as any byte does, so that the burst's end (by
    // the gap or early) is timed as closely as ever. The sleep never outlasts the gap:
    // whatever came meanwhile then came within the gap after the bytes read, and belongs to
    // their burst.
    const qint64 before = qint64(expected) - bytesRead - 1;
    const qint64 characterNs = timing.characterTime.count();
    if (before <= 0 || characterNs <= 0)
        return Sleep::None;
    const qint64 gapNs = std::chrono::nanoseconds(timing.gap).count();
    const qint64 sleepNs = before > gapNs / characterNs ? gapNs : before * characterNs;
    const Clock::time_point due = Clock::now() + std::chrono::nanoseconds(sleepNs);
    for (;;) {
        const Clock::duration left = due - Clock::now();
        if (left <= Clock::duration::zero())
            return Sleep::Slept;
        pollfd stop { stopFd, POLLIN, 0 };
        const timespec wait = ToTimespec(left);
        const int n = ::ppoll(&stop, 1, &wait, nullptr);
        if (n > 0)
            return Sleep::Stopped;
        if (n == 0 || errno != EINTR)
            return Sleep::Slept;
    }
}

// The thread: waits for bytes, and once a burst has begun for the gap after its last byte to
// pass. The gap is timed by a timer armed once the burst's first bytes are in and moved on
// only when it finds bytes that came since: arming a timer is costly on a virtual machine,
// and bytes arrive every 1.04 ms.
void LineReader::Run(int fd, int stopFd, Timing timing)
{
    const std::chrono::microseconds gap = timing.gap;
    const int chunkBytes = timing.chunkBytes;
    ::pthread_setname_np(::pthread_self(), "qx284-line");
    const int timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timer < 0) {
        Hand(Delivery::Loss(QByteArray(), SystemErrorText(errno)));
        return;
    }
    const auto arm = [timer](Clock::time_point at) {
        itimerspec when {};
        when.it_value = ToTimespec(at.time_since_epoch());
        ::timerfd_settime(timer, TFD_TIMER_ABSTIME, &when, nullptr);
    };
    QByteArray gathered;
    std::optional<Clock::time_point> lastByte;
    bool armed = false;
    // After a sleep through an expected burst, only its last byte is still to come: the gap
    // is timed from it at once, rather than by waking at the old time to find that it came.
    bool lastExpected = false;
    ExpectedReply expected; // of the burst under way
    qsizetype burstBytes = 0; // of the burst under way, those handed over in chunks too
    char buffer[4096];
    const auto gather = [&](ssize_t n) {
        gathered.append(buffer, qsizetype(n));
        burstBytes += qsizetype(n);
        lastByte = Clock::now();
    };
    // A burst complete by its early end goes at once, and its gap is no longer timed: the
    // next byte begins the next burst, even within what would have been the gap.
    const auto endedEarly = [&] {
        if (burstBytes != gathered.size() || !EndsEarly(expected, gathered))
            return false;
        Hand(Delivery::Early(std::exchange(gathered, QByteArray())));
        lastByte.reset();
        lastExpected = false;
        burstBytes = 0;
        if (armed) {
            const itimerspec disarmed {};
            ::timerfd_settime(timer, 0, &disarmed, nullptr);
            armed = false;
        }
        return true;
    };
    const auto settle = [&] {
        if (!armed || std::exchange(lastExpected, false)) {
            arm(*lastByte + gap);
            armed = true;
        }
        if (gathered.size() >= chunkBytes)
            Hand(Delivery::Bytes(std::exchange(gathered, QByteArray()), false));
    };
    for (;;) {
        pollfd fds[3] = { { fd, POLLIN, 0 }, { stopFd, POLLIN, 0 }, { timer, POLLIN, 0 } };
        if (::ppoll(fds, 3, nullptr, nullptr) < 0) {
            if (errno == EINTR)
                continue;
            Hand(Delivery::Loss(gathered, SystemErrorText(errno)));
            break;
        }
        if (fds[1].revents != 0)
            break;
        if (fds[0].revents != 0) {
            const bool begins = !lastByte;
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0 && begins) {
                // A burst begins. When it is expected to be long, the rest of it gathers in
                // the line while the reader sleeps, and counts as come on waking.
                expected = TakeExpected();
                burstBytes = 0;
                gather(n);
                if (endedEarly())
                    continue;
                const Sleep slept = SleepThroughBurst(stopFd, expected.bytes, int(n), timing);
                if (slept == Sleep::Stopped)
                    break;
                if (slept == Sleep::Slept)
                    n = ::read(fd, buffer, sizeof buffer);
                // Nothing read: the port reads as empty (0 bytes, or EAGAIN) when nothing
                // came; a hang-up shows at the next wait.
                const bool empty = n == 0 || (n < 0 && (errno == EAGAIN || errno == EINTR));
                if (slept == Sleep::None || empty) {
                    settle(); // nothing came meanwhile: the burst's time stands
                    continue;
                }
            }
            if (n > 0) {
                gather(n);
                if (endedEarly())
                    continue;
                settle();
                lastExpected = begins;
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                // End of file (the other end hung up) or a read error (the device is gone).
                Hand(Delivery::Loss(gathered, SystemErrorText(n < 0 ? errno : EIO)));
                break;
            }
        }
        if (fds[2].revents != 0) {
            quint64 expirations = 0;
            [[maybe_unused]] const ssize_t n = ::read(timer, &expirations, sizeof expirations);
            armed = false;
            if (lastByte && Clock::now() >= *lastByte + gap) {
                Hand(Delivery::Bytes(std::exchange(gathered, QByteArray()), true));
                lastByte.reset();
                lastExpected = false;
                burstBytes = 0;
            } else if (lastByte) {
                arm(*lastByte + gap);
                armed = true;
            }
        }
    }
    ::close(timer);
}

void LineReader::Hand(Delivery delivery)
{
    {
        const QMutexLocker lock(&mutex_);
        deliveries_.append(std::move(delivery));
    }
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t n = ::write(handedFd_, &one, sizeof one);
}

void LineReader::TakeDeliveries()
{
    quint64 count = 0;
    [[maybe_unused]] const ssize_t n = ::read(handedFd_, &count, sizeof count);
    // One at a time from the shared queue: a handler that runs a nested event loop (a modal
    // box) has the later ones delivered there, and this call then finds them gone.
    for (;;) {
        Delivery delivery;
        {
            const QMutexLocker lock(&mutex_);
            if (deliveries_.isEmpty())
                return;
            delivery = deliveries_.takeFirst();
        }
        if (!delivery.bytes.isEmpty() || delivery.quiet)
            emit Received(delivery.bytes, delivery.quiet, delivery.early);
        if (delivery.lost)
            emit Lost(delivery.reason);
        // A handler may have stopped the reader (the port closed): the rest is void.
        if (!IsRunning())
            return;
    }
}

} // namespace comm
