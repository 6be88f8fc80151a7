#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "link/engine.h"

class QEventLoop;

namespace cli {

// What a wait takes: a reply with one of these codes, from this radio (from any when none).
struct Awaited {
    QList<quint8> codes;
    std::optional<int> from;
};
bool Takes(const Awaited& awaited, const QByteArray& frame);

struct Reply {
    enum class Outcome {
        Answered,
        TimedOut,
        Lost, // the port vanished
        Stopped, // Ctrl-C, or a termination signal
    };
    Outcome outcome = Outcome::TimedOut;
    QByteArray frame; // Answered: the frame taken
    bool endedEarly = false; // Answered: its burst ended by its early end (ExpectedReply)
};

// One port and the radio on it, as a command talks to it: a wait on the receive engine for
// replies by what is awaited, under a time-out. A session belongs to the thread it was made
// in and waits in that thread's event loop, so that sessions in threads of their own wait at
// the same time. A reply is believed only when its CRC matches its bytes; a damaged one is
// dropped as if it had never come. Replies of the radio that no wait takes are dropped, but
// an alarm receiver's message is acknowledged as the window does.
class Session : public QObject, private comm::ReplyOwner {
    Q_OBJECT
public:
    explicit Session(QObject* parent = nullptr);
    ~Session() override;

    // Opens the port (a system name, a device path, or usb:SERIAL for the USB adapter with
    // that serial number) for this process alone. "" once open; otherwise what to tell the
    // user.
    QString Open(const QString& port);
    void Close();
    QString Port() const { return port_; }

    // Writes the frame of body to radioId. expectBytes: the reply's least length, when it is
    // known (the line then wakes less often while it comes). "" once written; otherwise what
    // to tell the user (the port gone, the session stopped, a write that failed).
    QString Send(int radioId, const QByteArray& body, int expectBytes = 0)
    {
        return Send(radioId, body, comm::ExpectedReply { expectBytes });
    }
    // The same, with all that is known of the reply (its early end, too).
    QString Send(int radioId, const QByteArray& body, const comm::ExpectedReply& expected);

    // Waits, for at most timeout, for the first frame that takes accepts.
    using Taker = std::function<bool(const QByteArray& frame)>;
    Reply Await(const Taker& takes, std::chrono::milliseconds timeout);
    // Send, then Await what is awaited. A request that cannot be written comes back Lost when
    // the port is gone, Stopped when stopped, TimedOut otherwise.
    Reply Request(int radioId, const QByteArray& body, const Awaited& awaited,
        std::chrono::milliseconds timeout, int expectBytes = 0);

    // Drops every reply for window, and then until the line has been quiet for the receive
    // gap (at most limit longer); returns early when stopped or the port is gone.
    void Drain(std::chrono::milliseconds window, std::chrono::milliseconds limit);

    // Replies dropped because their CRC did not match their bytes, and the last of them.
    int DamagedReplies() const { return engine_.DamagedReplies(); }
    QByteArray LastDamaged() const { return engine_.LastDamaged(); }

    // Ends the wait under way, and every later one at once; nothing more is written.
    void Stop();
    // Nothing more is written once *stopping is set, from whatever thread, even before Stop
    // reaches this session's thread.
    void StopWritingWhen(const std::atomic<bool>* stopping) { stopping_ = stopping; }
    bool Stopped() const { return stopped_ || (stopping_ && stopping_->load()); }
    // The port vanished (cable pulled, adapter gone): the line's text says so.
    bool Lost() const { return !lost_.isEmpty(); }
    QString LostMessage() const { return lost_; }
    // The last write that failed, for the user.
    QString WriteFailure() const { return writeFailure_; }
    // The length of the frame Send built last, written or not.
    int LastFrameLength() const { return lastFrameLength_; }

private:
    bool AwaitsReply() const override { return loop_ != nullptr; }
    bool MayWrite() const override { return !Stopped() && !Lost(); }
    void Replied(const QByteArray& frame, comm::Route route) override;
    void OnVanished(const QString& message);
    void EndWait(Reply::Outcome outcome, const QByteArray& frame = {}, bool endedEarly = false);

    comm::Engine engine_;
    QString port_;
    bool stopped_ = false;
    const std::atomic<bool>* stopping_ = nullptr;
    QString lost_;
    QString writeFailure_;
    int lastFrameLength_ = 0;
    // The wait under way.
    const Taker* taker_ = nullptr;
    QEventLoop* loop_ = nullptr;
    Reply reply_;
};

// Why a request got no reply, for the user: "" when it was answered.
QString NoReplyText(const Session& session, const Reply& reply, std::chrono::milliseconds timeout);

} // namespace cli
