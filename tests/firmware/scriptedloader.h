#pragma once
// The transfer's window side, scripted: frames go to a simulated radio loader, whose replies
// reach the transfer one by one as the dispatcher's loader step hands them over (a reply
// whose CRC does not match is dropped); a wait without a reply runs into its time-out at
// once, and what comes after a wait has taken its reply is left for the next. Hooks play the
// user clicking during a wait.

#include <QBuffer>
#include <QList>

#include <functional>
#include <optional>

#include "firmware/loaderreply.h"
#include "firmware/transfer.h"
#include "firmwarefiles.h"
#include "link/frame.h"
#include "radiosim/radiomodel.h"
#include "radiosim/wire.h"

class ScriptedLoader : public firmware::TransferHost, public firmware::TransferState {
public:
    radiosim::RadioModel radio; // the loader
    // The reply as it reaches the tool: std::nullopt drops it. Called with the request.
    std::function<std::optional<QByteArray>(const QByteArray& request, const QByteArray& reply)>
        line;
    // Runs at the start of wait number n (1, 2, ...), as a click during it would.
    std::function<void(int n)> duringWait;
    // Requests the radio does not act on; it answers with the frame returned, if any.
    std::function<std::optional<QByteArray>(const QByteArray& request)> refuses;
    // Frames that reach the tool in the next wait ahead of the reply (another request's
    // reply, a stray frame).
    QList<QByteArray> arrivingFirst;
    // Frames that reach the tool right behind the reply to the next request (a late reply).
    QList<QByteArray> arrivingBehind;
    bool linkLost = false;
    qint64 replyMs = 0; // time a reply takes on the clock
    // The early end, as a line that offers it hands a data acknowledgement over: asked for,
    // and the reply 9 bytes with its CRC. A deaf radio does not hear a request sent right
    // after a reply that ended early.
    bool offersEarlyEnd = false;
    bool deaf = false;
    QList<bool> askedEarlyEnd; // by every data command

    firmware::TransferResult result; // of the last Run
    QList<QByteArray> sent; // frames, in order
    QList<int> waits; // the time-out of every wait
    QList<int> drains; // the window of every drain
    int damaged = 0; // loader replies dropped for their CRC
    QList<int> progress;
    QString position = QStringLiteral("0x0000"); // PosFW
    LogModel log;
    qint64 now = 0;

    ScriptedLoader()
    {
        radio.state.id = 3;
        radio.state.flash.clear(); // erased: files without a header record load as they are
        lastWriteCommand = 202; // a write awaiting confirmation: every loader command clears it
    }

    bool Run(const QByteArray& file, bool resume = false, int radioId = 3)
    {
        QBuffer buffer;
        buffer.setData(file);
        buffer.open(QIODevice::ReadOnly);
        result = firmware::TransferFirmware(buffer, resume, radioId, *this, *this);
        return result.Loaded();
    }

    // Codes of the frames sent, in order.
    QList<int> Codes() const
    {
        QList<int> codes;
        for (const QByteArray& frame : sent)
            codes << int(comm::FrameCode(frame));
        return codes;
    }
    int Count(int code) const { return int(Codes().count(code)); }

    void AddLogLine(const QString& text) override { log.AddLogLine(text); }
    void AppendLog(const QString& text) override { log.AppendLog(text); }
    void LogTail() override { log.LogTail(); }
    void SendCommand(int radioId, quint8 code, quint8 a1, quint8 a2, quint8 a3) override
    {
        SendFrame(radioId, comm::CommandBody(code, a1, a2, a3));
    }
    int SendFrame(int radioId, const QByteArray& body) override
    {
        const QByteArray frame = *comm::BuildFrame(radioId, body);
        sent << frame;
        target_ = radioId;
        const bool data = comm::FrameCode(frame) == comm::code::Data;
        if (data)
            askedEarlyEnd << asking_;
        bool heard = !(deaf && endedEarly_);
        expectsEarlyEnd_ = data && asking_;
        QList<QByteArray> replies;
        if (refuses && heard) {
            if (const std::optional<QByteArray> refusal = refuses(frame)) {
                replies << *refusal;
                heard = false;
            }
        }
        if (heard)
            replies << radio.Receive(frame);
        for (const QByteArray& reply : replies) {
            const auto arrived = line ? line(frame, reply) : std::optional<QByteArray>(reply);
            if (arrived)
                pending_ << *arrived;
        }
        pending_ << std::exchange(arrivingBehind, {});
        return int(frame.size());
    }
    void WaitLoaderReply(int timeoutMs) override
    {
        waits << timeoutMs;
        endedEarly_ = false;
        if (duringWait)
            duringWait(int(waits.size()));
        if (linkLost)
            pending_.clear(); // nothing arrives over a pulled cable
        pending_ = std::exchange(arrivingFirst, {}) + pending_;
        // Frames come one by one; what comes after the wait has ended is left for later.
        while (loaderState == firmware::LoaderOutcome::Waiting && !pending_.isEmpty())
            Deliver(pending_.takeFirst());
        if (loaderState == firmware::LoaderOutcome::Waiting) {
            loaderState = firmware::LoaderOutcome::TimedOut;
            now += timeoutMs;
        } else {
            now += replyMs;
        }
    }
    bool LinkLost() override { return linkLost; }
    void SetProgress(int percent) override { progress << percent; }
    QString ResumePosition() override { return position; }
    void SetResumePosition(const QString& text) override { position = text; }
    qint64 ElapsedMs() override { return now; }
    // Whatever would come within the window comes, and is dropped.
    void DrainLine(int windowMs) override
    {
        drains << windowMs;
        while (!pending_.isEmpty())
            Deliver(pending_.takeFirst());
        now += windowMs;
        endedEarly_ = false;
    }
    int DamagedReplies() override { return damaged; }
    bool OffersEarlyEnd() override { return offersEarlyEnd; }
    void AskEarlyEnd(bool ask) override { asking_ = ask; }
    bool EndedEarly() override { return endedEarly_; }

private:
    // The dispatcher's loader step; the replies it does not take are examined no further.
    void Deliver(const QByteArray& frame)
    {
        if (frame.size() < 5 || !firmware::TakesLoaderReply(frame, target_, *this))
            return;
        if (!radiosim::FrameCrcOk(frame)) {
            ++damaged;
            return;
        }
        const firmware::LoaderReply reply = firmware::TakeLoaderReply(frame, *this);
        if (reply.complete)
            log.AppendLog(reply.text);
        endedEarly_ = expectsEarlyEnd_ && frame.size() == 9 && radiosim::FrameCrcOk(frame);
    }

    QList<QByteArray> pending_;
    int target_ = -1;
    bool asking_ = false;
    bool expectsEarlyEnd_ = false;
    bool endedEarly_ = false; // the reply taken in the last wait
};
