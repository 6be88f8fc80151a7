// The receive engine under arbitrary bursts and timings: gathering, the 1000-byte cut, the
// carry of zero bytes, the loader step and its CRC rule, classification, acknowledgements
// and every reply decoder (loader replies included).
//
// Input: byte 0 sets the context (bit 0 firmware active, bit 1 awaiting a reply, bits 2-3
// loader state 0 or not, bits 4-7 the low bits of the selected and target radio IDs), byte 1
// the loader's wait (bits 0-6) and which damaged replies are dropped (bit 7: every one); then
// records of [n][n bytes], each n bytes arriving in one read; bit 7 of n marks a quiet gap
// after the record (the receive-gap timer fires).
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "firmware/loaderreply.h"
#include "firmware/transfer.h"
#include "link/engine.h"
#include "link/frame.h"
#include "link/receivepath.h"
#include "partitions/clientcodes.h"
#include "radio/parameters.h"
#include "radio/password.h"
#include "readings/diagnostics.h"
#include "readings/noise.h"

namespace {

// A line always open that takes every write: only acknowledgements may reach it.
class FuzzLine : public comm::Line {
public:
    FuzzLine()
        : comm::Line(nullptr)
    {
    }

protected:
    QString OpenPort(const comm::PortSettings&) override
    {
        open_ = true;
        return {};
    }
    void ClosePort() override { open_ = false; }
    bool PortIsOpen() const override { return open_; }
    WriteFailure WritePort(const QByteArray& bytes, std::chrono::milliseconds) override
    {
        if (bytes != QByteArray(1, char(comm::ReceiverAck)))
            __builtin_trap();
        return {};
    }
    void ExpectOnPort(const comm::ExpectedReply&) override { }

private:
    bool open_ = false;
};

// The front end: what the engine needs to know to place a frame, and checks on what it hands
// over.
class Owner : public comm::ReplyOwner {
public:
    Owner(uint8_t flags, uint8_t wait)
    {
        loader.firmwareActive = flags & 1;
        loader.loaderState
            = (flags & 0x0C) ? firmware::LoaderOutcome::Accepted : firmware::LoaderOutcome::Waiting;
        loader.loaderWait = firmware::Wait((wait & 0x7F) % (quint8(firmware::Wait::EndOfLoad) + 1));
        selectedRadioId = flags >> 4;
        targetRadioId = (flags >> 4) ^ ((flags & 2) ? 0 : 1);
        awaiting = (flags & 1) || (flags & 2);
    }

    bool AwaitsReply() const override { return awaiting; }
    bool TakesLoaderReply(const QByteArray& frame) override
    {
        const bool takes = firmware::TakesLoaderReply(frame, targetRadioId, loader);
        if (takes && !comm::CrcMatches(frame))
            ++damagedTaken;
        return takes;
    }
    void LoaderReplied(const QByteArray& frame) override
    {
        if (!comm::CrcMatches(frame))
            __builtin_trap(); // a damaged loader reply is never believed
        loader.expectedAddress = frame.size() > 6 ? (quint8(frame[5]) << 8) | quint8(frame[6]) : 0;
        (void)firmware::DecodeLoaderReply(frame, loader.expectedAddress ^ 1);
        const firmware::LoaderReply reply = firmware::TakeLoaderReply(frame, loader);
        // The outcome is the reply's (an undecoded one leaves the wait open), and a parameter
        // reply says who answered.
        if (loader.loaderState != reply.state || (reply.identity && !loader.answered))
            __builtin_trap();
        loader.loaderState = firmware::LoaderOutcome::Waiting; // the next wait
    }
    int SelectedRadio() const override { return selectedRadioId; }
    void Replied(const QByteArray& frame, comm::Route route) override;

    firmware::TransferState loader;
    int targetRadioId = 0;
    int selectedRadioId = 0;
    bool awaiting = false;
    bool checksCrc = false; // the engine drops every damaged reply
    int damagedTaken = 0; // loader replies taken with a CRC that does not match
};

// Reply decoders by code, whichever radio the frame comes from.
void Owner::Replied(const QByteArray& frame, comm::Route route)
{
    if (route == comm::Route::Ignored || route == comm::Route::ReceiverMessage
        || frame.size() < comm::CarryBuffer::MinFrameLength)
        __builtin_trap(); // the engine's own
    if (checksCrc && !comm::CrcMatches(frame))
        __builtin_trap();
    (void)comm::ConfirmsWrite(comm::FrameCode(frame), quint8(targetRadioId), false);
    (void)comm::IncompleteReplyText(frame.size());
    switch (comm::FrameCode(frame)) {
    case comm::code::ClientCodes:
        if (const auto reply = partitions::DecodeClientCodes(frame)) {
            // Whatever the bytes: one code or nine of four characters, a row of the grid,
            // an item of the list or none.
            const bool codesFit = (reply->codes.size() == 1 || reply->codes.size() == 9)
                && std::all_of(reply->codes.begin(), reply->codes.end(),
                    [](const QString& code) { return code.size() == partitions::CodeLength; });
            if (!codesFit || reply->eventsPartition < 0
                || reply->eventsPartition >= partitions::PartitionCount || reply->typeItem < -1
                || reply->typeItem >= partitions::CommunicationTypeCount)
                __builtin_trap();
        }
        break;
    case comm::code::Noise: (void)readings::DecodeNoise(frame, QStringLiteral("12:00:00")); break;
    case comm::code::Diagnostics:
        (void)readings::DecodeDiagnostics(frame, QStringLiteral("12:00:00"));
        break;
    case comm::code::Password:
        if (route == comm::Route::SelectedRadio)
            (void)radio::PasswordStatusText(frame);
        break;
    case comm::code::LocalRead:
    case comm::code::RemoteRead: {
        QString problem;
        if (const auto reading = radio::DecodeParameterReply(frame, &problem)) {
            // Whatever the bytes, a decoded reply names a radio of the ID box.
            if (!radio::IsRadioId(reading->radioId))
                __builtin_trap();
        } else if (problem.isEmpty()) {
            __builtin_trap(); // a refused reply always says why
        }
        break;
    }
    default: break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    Owner owner(data[0], data[1]);
    owner.checksCrc = data[1] & 0x80;
    comm::Engine engine(std::make_unique<FuzzLine>(), owner,
        owner.checksCrc ? comm::CrcRule::AllReplies : comm::CrcRule::LoaderReplies);
    comm::PortSettings settings;
    settings.port = QStringLiteral("fuzz");
    if (!engine.Open(settings).isEmpty())
        __builtin_trap();
    // The line's gathering: the engine takes each burst as the line hands it over.
    comm::RxBuffer rx;
    auto dispatch = [&](const QByteArray& burst) { engine.Receive(burst); };
    size_t at = 2;
    while (at < size) {
        const uint8_t header = data[at++];
        const size_t n = qMin<size_t>(header & 0x7F, size - at);
        // A read hands at most 200 bytes at a time.
        for (size_t done = 0; done < n; done += comm::ReadChunk) {
            const size_t piece = qMin<size_t>(comm::ReadChunk, n - done);
            rx.Append(QByteArray(reinterpret_cast<const char*>(data + at + done), qsizetype(piece)),
                dispatch);
        }
        at += n;
        if ((header & 0x80) && rx.Count() > 0)
            dispatch(rx.Take());
    }
    if (rx.Count() > 0)
        dispatch(rx.Take());
    // Every damaged loader reply is dropped and counted; by the rule for every reply, the
    // others too, and none is handed over.
    if (owner.checksCrc ? engine.DamagedReplies() < owner.damagedTaken
                        : engine.DamagedReplies() != owner.damagedTaken)
        __builtin_trap();
    return 0;
}
