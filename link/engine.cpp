/*
 * Carries frames between one line and one ReplyOwner. Send builds a frame and writes it only when
 * the owner allows. Receive takes each burst through the carry buffer, the loader step,
 * classification and the CRC rule, in that order, before handing the frame to the owner. Dropped
 * replies are counted, and the last one is kept for inspection.
 */
#include "link/engine.h"

#include "link/frame.h"

Q_LOGGING_CATEGORY(lcFrames, "qx284.frames", QtWarningMsg)

namespace comm {

Engine::Engine(std::unique_ptr<Line> line, ReplyOwner& owner, CrcRule rule, QObject* parent)
    : QObject(parent)
    , owner_(owner)
    , rule_(rule)
{
    UseLine(std::move(line));
}

Engine::~Engine() = default;

void Engine::UseLine(std::unique_ptr<Line> line)
{
    // The old line is closed before it is replaced; destroying it also removes its signal
    // connections.
    if (line_)
        line_->Close();
    line_ = std::move(line);
    connect(line_.get(), &Line::Burst, this, &Engine::Receive);
    connect(line_.get(), &Line::Vanished, this, &Engine::Vanished);
}

QString Engine::Open(const PortSettings& settings)
{
    // Emptying the carried bytes first keeps a partial burst from an earlier connection out of the
    // first reply.
    carry_ = CarryBuffer();
    return line_->Open(settings);
}

Sent Engine::Send(int radioId, const QByteArray& body, const ExpectedReply* expected)
{
    Sent sent;
    const std::optional<QByteArray> frame = BuildFrame(radioId, body);
    if (!frame)
        return sent;
    sent.frameLength = int(frame->size());
    // frameLength is already set, so a caller that may not write still learns the size of the
    // frame it built.
    if (!owner_.MayWrite())
        return sent;
    qCDebug(lcFrames) << line_->Settings().port << "TX" << frame->toHex(' ');
    // The expectation reaches the line before the frame is written, so the line knows it by the
    // time the reply can arrive.
    if (expected)
        line_->Expect(*expected);
    sent.failure = line_->Write(*frame);
    sent.written = sent.failure.isEmpty();
    return sent;
}

void Engine::Receive(const QByteArray& burst)
{
    qCDebug(lcFrames) << line_->Settings().port << "RX" << burst.toHex(' ');
    // The owner sees the raw burst even when nothing is assembled from it.
    owner_.Heard(burst);
    // A fresh frame for every burst: no decoder can see bytes of an earlier one.
    const std::optional<QByteArray> assembled = carry_.Assemble(burst, owner_.AwaitsReply());
    if (!assembled)
        return;
    const QByteArray& frame = *assembled;

    // A loader reply is believed only when its CRC matches its bytes: one damaged on the line
    // counts as never received, and its wait runs into the time-out.
    if (owner_.TakesLoaderReply(frame)) {
        if (CrcMatches(frame))
            owner_.LoaderReplied(frame);
        else
            Dropped(frame);
        return;
    }
    const Route route = Classify(frame, owner_.SelectedRadio());
    switch (route) {
    case Route::Ignored: return;
    case Route::ReceiverMessage:
        // One single-byte acknowledgement is written per 0x14 byte. A frame with two messages gets
        // two. The loop stops at the first refused or failed write.
        for (int ack = ReceiverAckCount(frame); ack > 0; --ack) {
            if (!line_->IsOpen() || !owner_.MayWrite())
                return;
            const QString failure = line_->Write(QByteArray(1, char(ReceiverAck)));
            if (!failure.isEmpty()) {
                owner_.AckFailed(failure);
                return;
            }
        }
        return;
    case Route::SelectedRadio:
    case Route::Other: break;
    }
    // Under LoaderReplies, a non-loader reply with a bad CRC still reaches the owner; only
    // AllReplies drops it here.
    if (rule_ == CrcRule::AllReplies && !CrcMatches(frame)) {
        qCDebug(lcFrames) << line_->Settings().port << "CRC inválido: descartada";
        Dropped(frame);
        return;
    }
    owner_.Replied(frame, route);
}

void Engine::Dropped(const QByteArray& frame)
{
    ++damaged_;
    lastDamaged_ = frame;
}

} // namespace comm
