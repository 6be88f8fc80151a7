#pragma once

#include <QByteArray>
#include <QRandomGenerator>
#include <QtGlobal>

#include <map>
#include <optional>

namespace radiosim {

// Faults of the line and of a tired radio, to exercise the tool's time-outs and retries. A
// fault chosen "every Nth" counts its own events from the first; one chosen by a share draws
// from one generator seeded with seed, so that a run is repeated by its seed.
struct FaultOptions {
    int dropEvery = 0; // drop every Nth reply frame (0: never)
    double dropShare = 0.0; // share of reply frames dropped at random, 0..1
    quint32 seed = 1; // for every share
    int wrongAddressEvery = 0; // every Nth data acknowledgement (235) carries another address
    // Data records the radio refuses with errorStatus: it does not act on them (0: none).
    int errorStatus = -1;
    int errorEvery = 0; // every Nth data record is refused (0: all, when errorStatus is set)
    double errorShare = 0.0; // a share of them, at random, instead
    // Flash writes that fail: the record is not written and its answer has status 4.
    int writeFailEvery = 0;
    double writeFailShare = 0.0;
    // Replies damaged on the line: a bit flipped after the CRC was computed.
    int damageEvery = 0;
    double damageShare = 0.0;
    // Data acknowledgements sent late: lateAckMs after they were due, or (0) held until the
    // next request has come in and sent before its answer.
    int lateAckEvery = 0;
    double lateAckShare = 0.0;
    int lateAckMs = 0;
    // Data acknowledgements sent twice, the copy right behind the first.
    int doubleAckEvery = 0;
    double doubleAckShare = 0.0;
    int delayMs = 0; // before each reply
    bool pace = false; // real line rate, 9600 8N1
    int processingMs = 0; // extra time the radio takes per data record
    int closeAfter = 0; // pull the cable after this many data records (0: never)
    // A radio that needs a moment after each reply before it listens again: bytes that
    // arrive within this long after a reply has gone out are lost (0: it listens at once).
    int deafAfterReplyMs = 0;
    // Requests left unanswered, by command code: how many more of them (-1: all). The radio
    // acts on them; only the answer is lost.
    std::map<quint8, int> unanswered;
};

// How a data acknowledgement leaves the radio.
struct AckFate {
    bool late = false;
    bool twice = false;
};

// Decides, reply by reply, which replies are lost or altered, and which data records the
// radio refuses.
class FaultInjector {
public:
    // The reply as it goes out, or nothing when it is lost. Single bytes pass untouched.
    std::optional<QByteArray> Apply(const QByteArray& reply, const FaultOptions& options);
    // For a data acknowledgement that goes out: late, twice, or as usual.
    AckFate Fate(const FaultOptions& options);
    // The status a data record the radio would act on is refused with instead (0: acted on).
    // writes: the record writes the flash.
    quint8 RecordFault(bool writes, const FaultOptions& options);
    // Whether the answer to this request, one the radio answers, is to be left out; counts it
    // off options.unanswered.
    static bool LeaveUnanswered(const QByteArray& request, FaultOptions& options);

private:
    // Every Nth of count, or a share at random.
    bool Chosen(qint64 count, int every, double share, const FaultOptions& options);
    QRandomGenerator& Random(const FaultOptions& options);

    qint64 replies_ = 0;
    qint64 acknowledgements_ = 0;
    qint64 sentAcks_ = 0;
    qint64 records_ = 0;
    qint64 writes_ = 0;
    std::optional<QRandomGenerator> random_;
};

} // namespace radiosim
