/*
 * Reads a serial descriptor on a thread of its own and cuts what arrives into bursts: bytes gather
 * until the gap after the last byte passes, with chunks of chunkBytes handed over before then.
 * Each delivery is queued to the reader's own thread, tagged with its session, so a Stop or a new
 * Start voids whatever is still in flight. Start owns the descriptor from then on, and the thread
 * is told to end through an eventfd.
 */
#include "link/linereader.h"

#include <QMetaObject>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace comm {

namespace {

using Clock = std::chrono::steady_clock;

timespec ToTimespec(Clock::duration left)
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timespec value {};
    // Splits nanoseconds into seconds and remainder, e.g. 1.5 ms is 1500000 ns, so tv_sec 0 and
    // tv_nsec 1500000; both callers pass no negative duration.
    value.tv_sec = time_t(ns / 1000000000);
    value.tv_nsec = long(ns % 1000000000);
    return value;
}

} // namespace

QString SystemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool LineGone(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV;
}

// Returns 0 once every byte is written, or an errno value. A write that takes nothing (0 or
// EAGAIN) waits in ppoll for room, against one deadline for the whole buffer.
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
        // An error or hang-up while waiting for room is reported as EIO.
        if (room.revents & (POLLERR | POLLHUP | POLLNVAL))
            return EIO;
    }
    return 0;
}

LineReader::LineReader(QObject* parent)
    : QObject(parent)
{
}

LineReader::~LineReader()
{
    Stop();
}

bool LineReader::Start(int fd, std::chrono::microseconds gap, int chunkBytes)
{
    Stop();
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The descriptor is closed here on failure, and by Stop otherwise, so the caller never closes
    // it.
    if (wakeFd_ < 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    const quint64 session = ++session_;
    thread_ = std::thread([this, fd, wakeFd = wakeFd_, session, gap, chunkBytes] {
        Run(fd, wakeFd, session, gap, chunkBytes);
    });
    return true;
}

void LineReader::Stop()
{
    ++session_; // whatever the thread has already handed over is dropped on arrival
    if (thread_.joinable()) {
        const quint64 one = 1;
        // Makes the thread's ppoll see wakeFd readable and return, then waits for it.
        [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    for (int* fd : { &fd_, &wakeFd_ }) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

// The thread: waits for bytes with no time limit while nothing is gathered, and otherwise
// until the gap after the last byte has passed.
void LineReader::Run(
    int fd, int wakeFd, quint64 session, std::chrono::microseconds gap, int chunkBytes)
{
    QByteArray gathered;
    std::optional<Clock::time_point> lastByte;
    char buffer[4096];
    for (;;) {
        timespec timeout {};
        timespec* limit = nullptr;
        if (lastByte) {
            // Waits only until lastByte + gap; a deadline already past becomes zero, so the gap
            // check below runs at once.
            timeout = ToTimespec(std::max(Clock::duration::zero(), *lastByte + gap - Clock::now()));
            limit = &timeout;
        }
        pollfd fds[2] = { { fd, POLLIN, 0 }, { wakeFd, POLLIN, 0 } };
        if (::ppoll(fds, 2, limit, nullptr) < 0) {
            if (errno == EINTR)
                continue;
            DeliverLoss(session, SystemErrorText(errno));
            return;
        }
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents != 0) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                gathered.append(buffer, qsizetype(n));
                lastByte = Clock::now();
                // A chunk goes out not quiet, but lastByte stays set: the burst still ends at the
                // gap, with an empty quiet delivery if all its bytes went in chunks.
                if (gathered.size() >= chunkBytes) {
                    Deliver(session, gathered, false);
                    gathered.clear();
                }
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            // End of file (the other end hung up) or a read error (the device is gone).
            const int error = n < 0 ? errno : EIO;
            // The bytes gathered go first as a finished burst, then the loss, queued in that
            // order.
            if (!gathered.isEmpty())
                Deliver(session, gathered, true);
            DeliverLoss(session, SystemErrorText(error));
            return;
        }
        if (lastByte && Clock::now() >= *lastByte + gap) {
            Deliver(session, gathered, true);
            gathered.clear();
            lastByte.reset();
        }
    }
}

// Runs on the reader's thread: the signal is emitted on the window's thread, unless the
// reader has been stopped or started again in between.
void LineReader::Deliver(quint64 session, const QByteArray& bytes, bool quiet)
{
    QMetaObject::invokeMethod(
        this,
        [this, session, bytes, quiet] {
            // Checked when the queued call runs: a Stop in between has incremented session_, so
            // this delivery is dropped.
            if (session == session_)
                emit Received(bytes, quiet);
        },
        Qt::QueuedConnection);
}

void LineReader::DeliverLoss(quint64 session, const QString& reason)
{
    QMetaObject::invokeMethod(
        this,
        [this, session, reason] {
            if (session == session_)
                emit Lost(reason);
        },
        Qt::QueuedConnection);
}

} // namespace comm
