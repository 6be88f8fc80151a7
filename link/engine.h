#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include <memory>

#include "link/dispatcher.h"
#include "link/line.h"
#include "link/linksettings.h"
#include "link/receivepath.h"

// Frame traffic in hex, off by default.
Q_DECLARE_LOGGING_CATEGORY(lcFrames)

namespace comm {

// The front end a receive engine hands its replies to. Every call comes from inside
// Engine::Receive, on the engine's thread; none may throw.
class ReplyOwner {
public:
    virtual ~ReplyOwner() = default;
    // A burst has come, before its bytes are assembled into a reply.
    virtual void Heard(const QByteArray& burst) { Q_UNUSED(burst) }
    // A reply is awaited (or a firmware transfer runs): short bursts are then held over.
    virtual bool AwaitsReply() const = 0;
    // The loader step, before anything else: whether frame is the reply the running load's
    // wait awaits. Such a frame goes to LoaderReplied when its CRC matches; otherwise it is
    // dropped and counted.
    virtual bool TakesLoaderReply(const QByteArray& frame)
    {
        Q_UNUSED(frame)
        return false;
    }
    virtual void LoaderReplied(const QByteArray& frame) { Q_UNUSED(frame) }
    // The radio whose frames are SelectedRadio (-1: none is selected).
    virtual int SelectedRadio() const { return -1; }
    // Whether the engine may write now (a frame, an acknowledgement).
    virtual bool MayWrite() const { return true; }
    // An acknowledgement the engine wrote failed; failure says why.
    virtual void AckFailed(const QString& failure) { Q_UNUSED(failure) }
    // A reply for the front end: not the loader's, not ignored, not a receiver message.
    virtual void Replied(const QByteArray& frame, Route route) = 0;
};

// Which framed replies with a CRC that does not match are dropped (and counted): the loader
// replies alone, as the window does, or every one, as the command line does.
enum class CrcRule {
    LoaderReplies,
    AllReplies,
};

// What became of a frame to send.
struct Sent {
    int frameLength = 0; // 0: the body makes no frame
    bool written = false; // false with no failure: the owner may not write now
    QString failure; // a write that failed, for the user
};

// One line to the radios and the replies that come on it, for one front end: the line opened
// with the link settings, frames sent, bursts assembled into replies (with the carried bytes),
// the loader step, classification, acknowledgement of receiver messages, and each reply
// handed to the owner. Belongs to the thread it was made in.
class Engine : public QObject {
    Q_OBJECT
public:
    Engine(std::unique_ptr<Line> line, ReplyOwner& owner, CrcRule rule, QObject* parent = nullptr);
    ~Engine() override;

    // Another line from now on (the old one is closed and dropped).
    void UseLine(std::unique_ptr<Line> line);
    Line& line() const { return *line_; }

    // Opens the line; a connection starts afresh: no byte carried from an earlier one joins
    // its replies. "" once open; otherwise what to tell the user.
    QString Open(const PortSettings& settings);
    void Close() { line_->Close(); }
    bool IsOpen() const { return line_->IsOpen(); }

    // Builds the frame of body to radioId and writes it when the owner may write. expected:
    // what is known of its reply (nothing: the line keeps what it was told last).
    Sent Send(int radioId, const QByteArray& body, const ExpectedReply* expected = nullptr);
    // Writes bytes as they are.
    QString Write(const QByteArray& bytes) { return line_->Write(bytes); }

    // A burst from the line, through every step to its owner.
    void Receive(const QByteArray& burst);

    // Replies dropped because their CRC did not match (by the rule), and the last of them.
    int DamagedReplies() const { return damaged_; }
    QByteArray LastDamaged() const { return lastDamaged_; }
    // Bytes held over from short bursts.
    int CarriedBytes() const { return carry_.Count(); }

signals:
    // The port vanished; the line has closed it. message says so for the user.
    void Vanished(const QString& message);

private:
    void Dropped(const QByteArray& frame);

    std::unique_ptr<Line> line_;
    ReplyOwner& owner_;
    const CrcRule rule_;
    CarryBuffer carry_;
    int damaged_ = 0;
    QByteArray lastDamaged_;
};

} // namespace comm
