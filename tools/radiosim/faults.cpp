/*
 * Chooses which replies the simulated radio loses or alters, and which data records it refuses.
 * Each kind of event keeps its own counter (reply frames, data acknowledgements seen,
 * acknowledgements sent, records, flash writes), so an every-Nth setting counts only its own
 * events. Every random share draws from one generator, seeded from options.seed on its first use.
 * Apply takes a reply through drop, wrong address and flipped bit, in that order.
 */
#include "radiosim/faults.h"

#include "radiosim/wire.h"

namespace radiosim {

namespace {

constexpr quint8 DataCode = 235;
constexpr int AcknowledgementLength = 9;
constexpr quint8 FlashWriteError = 4;

// Strips the two leading and the two trailing bytes and sets frame offset "offset" at body index
// offset - 2 (offset 5 is body[3]). It then builds the frame again around the altered body.
QByteArray Rebuilt(const QByteArray& reply, int offset, quint8 value)
{
    QByteArray body = reply.mid(2, reply.size() - 4);
    body[offset - 2] = char(value);
    return BuildFrame(FrameId(reply), body);
}

} // namespace

QRandomGenerator& FaultInjector::Random(const FaultOptions& options)
{
    // Seeded only once: a seed changed after the first draw has no effect.
    if (!random_)
        random_.emplace(options.seed);
    return *random_;
}

// The generator is drawn from only for a share that is set, so that the draws of one fault
// do not move with the settings of another that is off.
bool FaultInjector::Chosen(qint64 count, int every, double share, const FaultOptions& options)
{
    // every 3 picks counts 3, 6, 9; either test alone is enough to choose the event.
    const bool counted = every > 0 && count % every == 0;
    const bool drawn = share > 0.0 && Random(options).generateDouble() < share;
    return counted || drawn;
}

std::optional<QByteArray> FaultInjector::Apply(const QByteArray& reply, const FaultOptions& options)
{
    // Frames under 5 bytes leave replies_ untouched, so they never shift an every-Nth count.
    if (reply.size() < 5)
        return reply;
    ++replies_;
    if (Chosen(replies_, options.dropEvery, options.dropShare, options))
        return std::nullopt;
    QByteArray out = reply;
    if (FrameByte(reply, 2) == DataCode && reply.size() == AcknowledgementLength) {
        ++acknowledgements_;
        if (options.wrongAddressEvery > 0 && acknowledgements_ % options.wrongAddressEvery == 0) {
            // Acknowledge the address after the record's.
            const quint16 address = quint16(((FrameByte(out, 5) << 8) | FrameByte(out, 6)) + 1);
            out = Rebuilt(Rebuilt(out, 5, quint8(address >> 8)), 6, quint8(address));
        }
    }
    if (Chosen(replies_, options.damageEvery, options.damageShare, options)) {
        // Any bit before the CRC: the frame still looks like a reply, only its CRC tells.
        const int bit = int(Random(options).bounded(quint32(out.size() - 2) * 8));
        out[bit / 8] = char(quint8(out[bit / 8]) ^ (1u << (bit % 8)));
    }
    return out;
}

AckFate FaultInjector::Fate(const FaultOptions& options)
{
    ++sentAcks_;
    AckFate fate;
    fate.late = Chosen(sentAcks_, options.lateAckEvery, options.lateAckShare, options);
    fate.twice = Chosen(sentAcks_, options.doubleAckEvery, options.doubleAckShare, options);
    return fate;
}

quint8 FaultInjector::RecordFault(bool writes, const FaultOptions& options)
{
    ++records_;
    // With a status set and neither every nor share given, every record is refused; a refused
    // record returns before writes_ counts it.
    if (options.errorStatus > 0
        && ((options.errorEvery <= 0 && options.errorShare <= 0.0)
            || Chosen(records_, options.errorEvery, options.errorShare, options)))
        return quint8(options.errorStatus);
    if (!writes)
        return 0;
    ++writes_;
    if (Chosen(writes_, options.writeFailEvery, options.writeFailShare, options))
        return FlashWriteError;
    return 0;
}

bool FaultInjector::LeaveUnanswered(const QByteArray& request, FaultOptions& options)
{
    // A count of 0 means used up; -1 is never counted down.
    const auto chosen = options.unanswered.find(FrameByte(request, 2));
    if (chosen == options.unanswered.end() || chosen->second == 0)
        return false;
    if (chosen->second > 0)
        --chosen->second;
    return true;
}

} // namespace radiosim
