/*
 * Simulates a radio on the master side of a pseudo-terminal. Bytes read from the master are split
 * into runs the radio hears or misses and fed to the RadioModel. Each resulting line event is
 * dispatched at the time it would have finished arriving at 9600 baud. Every timed effect
 * (signals, replies, loss notes, the pulled cable) goes into a time-ordered multimap that RunDue
 * drains, woken by a timerfd. Replies pass through the FaultInjector and may be dropped, damaged,
 * delayed, held until the next request or sent twice; Transmit paces them byte by byte. Unplug,
 * swapping radios and Close all clear the line through DropLine; the constructor chains the
 * model's note and record-fault hooks, and the destructor restores them.
 */
#include "radiosim/ptyradio.h"

#include "radiosim/wire.h"

#include <QSocketNotifier>

#include <utility>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <termios.h>
#include <unistd.h>

namespace radiosim {

namespace {

// Byte 2 of a frame is compared with this to pick out data records: they count toward closeAfter,
// get processingMs added and get an acknowledgement fate.
constexpr quint8 DataCode = 235;
// OnReadable keeps reading until the master is drained, so larger input arrives as several pieces
// of at most this size.
constexpr int ReadChunk = 4096;

// Reads errno, so it must run before any further system call; Open and MakeLink build the text
// before calling close or unlink for that reason.
QString SystemError(const char* what)
{
    return QStringLiteral("%1: %2").arg(
        QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// Converts to the nanosecond scale of Now(), widening first so that, for example, 3000 ms gives
// 3000000000 without int overflow.
qint64 Ms(int ms)
{
    return qint64(ms) * 1000000;
}

} // namespace

PtyRadio::PtyRadio(RadioModel& model, QObject* parent)
    : QObject(parent)
    , model_(model)
{
    // Now() counts from here, so every due time is in nanoseconds since construction.
    clock_.start();
    idleTimer_.setSingleShot(true);
    idleTimer_.setInterval(LineIdleTime);
    // The idle timer is restarted for each piece read; after 20 ms of quiet the model drops any
    // partial frame.
    connect(&idleTimer_, &QTimer::timeout, this, [this] { model_.LineIdle(); });
    bootTimer_.setSingleShot(true);
    bootTimer_.setTimerType(Qt::PreciseTimer); // a coarse timer may end a restart early
    connect(&bootTimer_, &QTimer::timeout, this, [this] { model_.Wake(); });
    // Byte times at 9600 baud are about 1 ms apart: a Qt timer, rounded to whole ms, would
    // make every paced reply up to a ms late.
    dueTimerFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    // If no timerfd can be made, ArmTimer does nothing and scheduled actions run only when RunDue
    // is called after a read or a Send.
    if (dueTimerFd_ >= 0) {
        dueNotifier_ = new QSocketNotifier(dueTimerFd_, QSocketNotifier::Read, this);
        connect(dueNotifier_, &QSocketNotifier::activated, this, [this] {
            quint64 expirations = 0;
            // Reading the expiration count clears the timerfd's readable state; otherwise the
            // notifier would keep firing.
            [[maybe_unused]] ssize_t n = ::read(dueTimerFd_, &expirations, sizeof expirations);
            RunDue();
        });
    }
    // The earlier note hook is still called before the signal, so listeners set on the model keep
    // working.
    previousNote_ = model_.onNote;
    model_.onNote = [this](const QString& text) {
        if (previousNote_)
            previousNote_(text);
        emit noteLogged(text);
    };
    previousRecordFault_ = model_.recordFault;
    // The earlier record-fault hook is only kept for the destructor to restore; while this object
    // lives, the injector decides with the current faults.
    model_.recordFault = [this](bool writes) { return injector_.RecordFault(writes, faults); };
}

// The hooks are restored before Close, so the model no longer calls into this object.
PtyRadio::~PtyRadio()
{
    model_.onNote = previousNote_;
    model_.recordFault = previousRecordFault_;
    Close();
    // Close leaves the timer's notifier alone, so it is deleted here along with its descriptor.
    delete dueNotifier_;
    if (dueTimerFd_ >= 0)
        ::close(dueTimerFd_);
}

bool PtyRadio::Open(QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (master_ >= 0)
        return fail(QStringLiteral("the pseudo-terminal is already open"));
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return fail(SystemError("openpty"));
    // If the slave's attributes cannot be read, the port stays in its default mode without an
    // error.
    termios tio {};
    if (::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B9600);
        ::cfsetospeed(&tio, B9600);
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    // The object's state is set only after every step that can fail, so a failed Open leaves it
    // closed.
    char name[128] = {};
    if (::ptsname_r(master, name, sizeof name) != 0) {
        const QString text = SystemError("ptsname");
        ::close(master);
        ::close(slave);
        return fail(text);
    }
    master_ = master;
    slave_ = slave;
    slavePath_ = QString::fromLocal8Bit(name);
    readNotifier_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
    connect(readNotifier_, &QSocketNotifier::activated, this, &PtyRadio::OnReadable);
    writeNotifier_ = new QSocketNotifier(master_, QSocketNotifier::Write, this);
    // A writable pseudo-terminal would wake this notifier constantly, so it is enabled only while
    // outgoing_ holds bytes a write could not take.
    writeNotifier_->setEnabled(false);
    connect(writeNotifier_, &QSocketNotifier::activated, this, &PtyRadio::OnWritable);
    // A link set while closed is made now; if that fails the port is closed again, so Open never
    // leaves a port without its requested link.
    if (!linkPath_.isEmpty() && !MakeLink(error)) {
        Close();
        return false;
    }
    return true;
}

bool PtyRadio::SetLink(const QString& path, QString* error)
{
    // Only removes the old link if it still points here.
    RemoveLink();
    linkPath_ = path;
    if (path.isEmpty())
        return true;
    // While closed, only an obstacle at path is checked, so it is reported early; the link itself
    // is made by Open.
    if (master_ < 0) {
        struct stat status { };
        if (::lstat(path.toLocal8Bit().constData(), &status) == 0 && !S_ISLNK(status.st_mode)) {
            if (error)
                *error = QStringLiteral("link %1: exists and is not a symbolic link").arg(path);
            // Cleared so that a later Open does not try the same path.
            linkPath_.clear();
            return false;
        }
        return true;
    }
    return MakeLink(error);
}

// The link is replaced in one step (a new link renamed over the old one), so that a tool
// looking at it never finds it missing or half made.
bool PtyRadio::MakeLink(QString* error)
{
    auto fail = [&](const QString& text) {
        if (error)
            *error = QStringLiteral("link %1: %2").arg(linkPath_, text);
        return false;
    };
    const QByteArray path = linkPath_.toLocal8Bit();
    struct stat status { };
    if (::lstat(path.constData(), &status) == 0 && !S_ISLNK(status.st_mode))
        return fail(QStringLiteral("exists and is not a symbolic link"));
    // For example "/tmp/radio" gets the temporary "/tmp/radio.new1234" for process 1234. A stale
    // one is removed first, because symlink fails when the name exists.
    const QByteArray temporary = path + ".new" + QByteArray::number(qint64(::getpid()));
    ::unlink(temporary.constData());
    if (::symlink(slavePath_.toLocal8Bit().constData(), temporary.constData()) != 0)
        return fail(SystemError("symlink"));
    // rename replaces an existing link in one step; on failure the temporary is removed and path
    // is left as it was.
    if (::rename(temporary.constData(), path.constData()) != 0) {
        const QString text = SystemError("rename");
        ::unlink(temporary.constData());
        return fail(text);
    }
    return true;
}

// Only a link that still points to this radio's pseudo-terminal is removed.
void PtyRadio::RemoveLink()
{
    if (linkPath_.isEmpty() || slavePath_.isEmpty())
        return;
    const QByteArray path = linkPath_.toLocal8Bit();
    char target[256] = {};
    // readlink does not terminate the string, so n is used as the length; a target of 255 bytes or
    // more is cut, fails the comparison and the link is kept.
    const ssize_t n = ::readlink(path.constData(), target, sizeof target - 1);
    if (n > 0 && QString::fromLocal8Bit(target, int(n)) == slavePath_)
        ::unlink(path.constData());
}

QString PtyRadio::SlavePath() const
{
    return slavePath_;
}

void PtyRadio::OnReadable()
{
    char buffer[ReadChunk];
    // Ends when read returns 0 or fails, including EAGAIN on the non-blocking master.
    for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // The bytes are consumed so the loop drains the port, but nothing reaches the model.
        if (!plugged_) {
            emit noteLogged(QStringLiteral("no radio on the cable: %1 bytes lost").arg(n));
            continue;
        }
        idleTimer_.start();
        const qint64 byteNs = CharacterTime.count();
        const qint64 now = Now();
        // With pacing, byte i of the piece has crossed the line (i + 1) character times after
        // the line was free; a frame counts as received when its last byte has.
        const qint64 lineFree = std::max(now, rxLineFreeNs_);
        if (faults.pace)
            rxLineFreeNs_ = lineFree + byteNs * n;
        const auto arrival
            = [&](qsizetype i) { return faults.pace ? lineFree + byteNs * (i + 1) : now; };
        // The piece in runs of bytes heard and bytes lost to a radio not listening yet.
        for (qsizetype from = 0, to = 0; from < n; from = to) {
            // Example: of 10 bytes, the first 4 fall inside the deaf window. Run [0,4) is lost,
            // with its note timed at byte 3's arrival, and run [4,10) goes to the model.
            const bool deaf = Deaf(arrival(from));
            while (to < n && Deaf(arrival(to)) == deaf)
                ++to;
            if (deaf) {
                Schedule(arrival(to - 1), [this, lost = to - from] {
                    emit noteLogged(QStringLiteral("not listening yet: %1 bytes lost").arg(lost));
                });
                continue;
            }
            // endOffset is counted within the run, so an event is timed at the arrival of byte
            // from+endOffset.
            for (const LineEvent& event : model_.Feed(QByteArray(buffer + from, int(to - from))))
                Dispatch(event, arrival(from + event.endOffset));
        }
    }
    // Without pacing, events were scheduled at now, so they run here rather than after a timer
    // round trip.
    RunDue();
}

void PtyRadio::ReplySent(qint64 atNs)
{
    replySentNs_ = atNs;
}

bool PtyRadio::Deaf(qint64 atNs) const
{
    // Example: deafAfterReplyMs 5 and a reply finished at t lose bytes arriving in [t, t+5 ms). -1
    // means no reply has gone out since the line was last dropped.
    return faults.deafAfterReplyMs > 0 && replySentNs_ >= 0 && atNs >= replySentNs_
        && atNs < replySentNs_ + Ms(faults.deafAfterReplyMs);
}

void PtyRadio::Dispatch(const LineEvent& event, qint64 receivedAt)
{
    if (!event.isFrame) {
        const quint8 byte = quint8(event.received.at(0));
        Schedule(receivedAt, [this, byte] { emit byteReceived(byte); });
    } else {
        const QByteArray frame = event.received;
        Schedule(receivedAt, [this, frame] { emit frameReceived(frame); });
        // Example: delayMs 10 and one paced 8-byte reply give answered = receivedAt + 10 + 8.33
        // ms. The boot timer waits the rest of that, cut to whole ms, plus bootMs.
        if (event.restarts && model_.power() == RadioModel::Power::Restarting) {
            // The restart begins once the answer to the end of the load has gone out.
            qint64 answered = receivedAt + Ms(faults.delayMs);
            for (const QByteArray& reply : event.replies)
                answered += faults.pace ? CharacterTime.count() * reply.size() : 0;
            const qint64 untilAnswered = std::max<qint64>(0, answered - Now());
            bootTimer_.start(int(untilAnswered / 1000000) + model_.state.bootMs);
        }
        // Held acknowledgements go out on the next frame even if that frame is itself left
        // unanswered; std::exchange empties the list before they are scheduled.
        for (const QByteArray& held : std::exchange(heldAcks_, {})) {
            Schedule(receivedAt, [this, held] {
                emit noteLogged(QStringLiteral("late acknowledgement: %1")
                                    .arg(QString::fromLatin1(held.toHex())));
                Transmit(held);
            });
        }
        // Only data frames with a good CRC count. When the count reaches closeAfter, none of this
        // frame's replies are sent.
        if (faults.closeAfter > 0 && FrameByte(frame, 2) == DataCode && FrameCrcOk(frame)
            && ++dataRecords_ == faults.closeAfter) {
            // The last record is stored but its answer never leaves: the cable is gone.
            Schedule(receivedAt, [this] {
                emit noteLogged(
                    QStringLiteral("cable pulled after %1 data records").arg(dataRecords_));
                PullCable();
            });
            return;
        }
        // Checked only when there is something to answer, so an unanswered frame is logged only
        // where a reply was withheld.
        if (!event.replies.isEmpty() && FaultInjector::LeaveUnanswered(frame, faults)) {
            Schedule(receivedAt, [this, frame] {
                emit noteLogged(
                    QStringLiteral("left unanswered: %1").arg(QString::fromLatin1(frame.toHex())));
            });
            return;
        }
    }
    // Byte events also reach this loop, so their replies get the same fault handling.
    for (const QByteArray& reply : event.replies) {
        const std::optional<QByteArray> out = injector_.Apply(reply, faults);
        if (!out) {
            Schedule(receivedAt, [this, reply] {
                emit noteLogged(
                    QStringLiteral("reply dropped: %1").arg(QString::fromLatin1(reply.toHex())));
            });
            continue;
        }
        // A damaged reply is only logged here; it is still sent below.
        if (out->size() > 1 && !FrameCrcOk(*out)) {
            Schedule(receivedAt, [this, damaged = *out] {
                emit noteLogged(QStringLiteral("reply damaged on the line: %1")
                                    .arg(QString::fromLatin1(damaged.toHex())));
            });
        }
        // Single bytes go out at receivedAt; frames add delayMs; data frames also add
        // processingMs. For example 10 + 5 ms plus a late 50 ms puts the reply at receivedAt + 65
        // ms.
        qint64 dueAt = receivedAt;
        AckFate fate;
        if (reply.size() > 1) {
            dueAt += Ms(faults.delayMs);
            if (FrameByte(reply, 2) == DataCode) {
                dueAt += Ms(faults.processingMs);
                fate = injector_.Fate(faults);
            }
        }
        const QByteArray bytes = *out;
        // A lateAckMs of 0 means "late until the next request": the acknowledgement waits in
        // heldAcks_, twice if it is also doubled.
        if (fate.late && faults.lateAckMs == 0) {
            heldAcks_.append(bytes);
            if (fate.twice)
                heldAcks_.append(bytes);
            continue;
        }
        if (fate.late)
            dueAt += Ms(faults.lateAckMs);
        Schedule(dueAt, [this, bytes] { Transmit(bytes); });
        // Both copies share one due time; the multimap keeps scheduling order, and with pacing the
        // second queues behind the first through txLineFreeNs_.
        if (fate.twice) {
            Schedule(dueAt, [this, bytes] {
                emit noteLogged(QStringLiteral("acknowledgement sent twice: %1")
                                    .arg(QString::fromLatin1(bytes.toHex())));
                Transmit(bytes);
            });
        }
    }
}

void PtyRadio::Send(const QByteArray& bytes)
{
    // Nothing is sent while closed or unplugged, so raw messages never reach the tool from a radio
    // off the cable.
    if (master_ < 0 || !plugged_ || bytes.isEmpty())
        return;
    Transmit(bytes);
    RunDue();
}

void PtyRadio::Transmit(const QByteArray& bytes)
{
    if (master_ < 0)
        return;
    // A single byte (the echo) is no reply that leaves the radio deaf.
    const bool reply = bytes.size() > 1;
    // Unpaced, the whole reply is written at once and any deaf window starts now.
    if (!faults.pace) {
        WriteOut(bytes);
        if (reply)
            ReplySent(Now());
        emit replySent(bytes);
        return;
    }
    const qint64 byteNs = CharacterTime.count();
    // Example: line free at t0, 3 bytes go out at t0+1.04, +2.08 and +3.13 ms. The deaf window
    // starts at the last byte, and txLineFreeNs_ makes the next reply follow on.
    const qint64 start = std::max(Now(), txLineFreeNs_);
    txLineFreeNs_ = start + byteNs * bytes.size();
    for (int i = 0; i < bytes.size(); ++i) {
        const bool last = i == bytes.size() - 1;
        const qint64 at = start + byteNs * (i + 1);
        Schedule(at, [this, bytes, i, last, reply, at] {
            WriteOut(bytes.mid(i, 1));
            if (last && reply)
                ReplySent(at);
            if (last)
                emit replySent(bytes);
        });
    }
}

void PtyRadio::Schedule(qint64 dueNs, std::function<void()> action)
{
    // Entries with equal times run in the order they were scheduled.
    due_.emplace(dueNs, std::move(action));
    // The timer is re-armed so that an entry earlier than the current head shortens the wait.
    ArmTimer();
}

void PtyRadio::ArmTimer()
{
    if (dueTimerFd_ < 0)
        return;
    // With nothing due, the zeroed itimerspec disarms the timer.
    itimerspec when {};
    if (!due_.empty()) {
        // At least 1 ns: a zero value would disarm the timer.
        const qint64 waitNs = std::max<qint64>(1, due_.begin()->first - Now());
        when.it_value.tv_sec = time_t(waitNs / 1000000000);
        when.it_value.tv_nsec = long(waitNs % 1000000000);
    }
    ::timerfd_settime(dueTimerFd_, 0, &when, nullptr);
}

void PtyRadio::RunDue()
{
    // 200 µs tolerance lets an early wake-up still run its entry, rather than re-arming for a tiny
    // wait.
    constexpr qint64 ToleranceNs = 200000; // a timer may fire a little early
    while (!due_.empty() && due_.begin()->first <= Now() + ToleranceNs) {
        // The entry is taken out before it runs, because an action can schedule more or clear due_
        // (PullCable through Close). The head is re-read each pass, so new entries due now also
        // run.
        auto action = std::move(due_.begin()->second);
        due_.erase(due_.begin());
        action();
    }
    ArmTimer();
}

void PtyRadio::WriteOut(const QByteArray& bytes)
{
    if (master_ < 0 || !plugged_)
        return;
    // Queued first, so bytes a full pseudo-terminal would not take stay in order behind earlier
    // ones.
    outgoing_.append(bytes);
    OnWritable();
}

void PtyRadio::OnWritable()
{
    while (master_ >= 0 && !outgoing_.isEmpty()) {
        const ssize_t n = ::write(master_, outgoing_.constData(), size_t(outgoing_.size()));
        if (n > 0) {
            // A partial write drops only the written prefix and tries again with the rest.
            outgoing_.remove(0, qsizetype(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // On EAGAIN the rest waits for the write notifier; on any other error the pending bytes
        // are discarded with a note.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            emit noteLogged(SystemError("write"));
            outgoing_.clear();
        }
        break;
    }
    if (writeNotifier_)
        writeNotifier_->setEnabled(!outgoing_.isEmpty());
}

void PtyRadio::PullCable()
{
    // Nothing happens on a closed port, so cablePulled is emitted at most once per open.
    if (master_ < 0)
        return;
    Close();
    emit cablePulled();
}

void PtyRadio::Unplug()
{
    if (!plugged_)
        return;
    plugged_ = false;
    DropLine();
    // Stopped so that a pending restart does not wake a radio that is off the cable.
    bootTimer_.stop();
    emit noteLogged(QStringLiteral("radio unplugged"));
}

void PtyRadio::Plug()
{
    if (plugged_)
        return;
    plugged_ = true;
    // Powering up anew ends any restart or silence left from a load.
    model_.PowerUp();
    emit noteLogged(QStringLiteral("radio plugged in"));
}

void PtyRadio::Plug(quint16 id, const std::array<quint8, 4>& serial, int version, int revision)
{
    // Unlike Plug(), this runs even when already plugged and logs no note.
    DropLine(); // nothing the radio taken off still owed goes out
    bootTimer_.stop();
    model_.SwapRadio(id, serial);
    model_.PowerUp();
    // Applied after SwapRadio and PowerUp; -1 keeps what they set.
    if (version >= 0)
        model_.state.firmwareVersion = quint8(version);
    if (revision >= 0)
        model_.state.firmwareRevision = quint8(revision);
    plugged_ = true;
}

void PtyRadio::DropLine()
{
    // Clearing due_ and then calling ArmTimer disarms the timerfd.
    due_.clear();
    heldAcks_.clear();
    outgoing_.clear();
    if (writeNotifier_)
        writeNotifier_->setEnabled(false);
    ArmTimer();
    idleTimer_.stop();
    // This ends any deaf window, and a zero txLineFreeNs_ lets the next paced reply start at once;
    // rxLineFreeNs_ is left as it is.
    replySentNs_ = -1;
    txLineFreeNs_ = 0;
}

void PtyRadio::Vanish()
{
    // The boot timer keeps running here, so a restart in progress still completes while the port
    // is gone.
    if (master_ < 0)
        return;
    Close();
    // Telling the model the line is idle discards a partly received request along with the port.
    model_.LineIdle(); // a request cut off by the port's end is gone with it
    emit portVanished();
}

bool PtyRadio::Appear(QString* error)
{
    // Open makes the link again if one was set, so the stable name follows the new
    // pseudo-terminal.
    if (!Open(error))
        return false;
    emit portAppeared(slavePath_);
    return true;
}

void PtyRadio::Close()
{
    // The link is removed while slavePath_ still names the old terminal, because RemoveLink
    // compares against it.
    RemoveLink();
    // Close can run inside a notifier's own signal: let Qt delete the notifiers later.
    for (QSocketNotifier* notifier : { readNotifier_, writeNotifier_ }) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    readNotifier_ = nullptr;
    writeNotifier_ = nullptr;
    // The slave is closed too, so the tool sees the port end, even though the slave is normally
    // held open.
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
    master_ = -1;
    slave_ = -1;
    DropLine();
}

} // namespace radiosim
