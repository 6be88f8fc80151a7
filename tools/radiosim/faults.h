#pragma once

#include <QByteArray>
#include <QRandomGenerator>
#include <QtGlobal>

#include <map>
#include <optional>

namespace radiosim {

// Faults of the line and of a tired radio, to exercise the tool's time-outs and retries.
struct FaultOptions {
    int dropEvery = 0; // drop every Nth reply frame (0: never)
    double dropShare = 0.0; // share of reply frames dropped at random, 0..1
    quint32 seed = 1; // for dropShare
    int wrongAddressEvery = 0; // every Nth data acknowledgement (235) carries another address
    int errorStatus = -1; // status that errorEvery puts into data acknowledgements
    int errorEvery = 0; // every Nth data acknowledgement gets errorStatus (0: all, when set)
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

// Decides, reply by reply, which replies are lost or altered.
class FaultInjector {
public:
    // The reply as it goes out, or nothing when it is lost. Single bytes pass untouched.
    std::optional<QByteArray> Apply(const QByteArray& reply, const FaultOptions& options);
    // Whether the answer to this request, one the radio answers, is to be left out; counts it
    // off options.unanswered.
    static bool LeaveUnanswered(const QByteArray& request, FaultOptions& options);

private:
    qint64 replies_ = 0;
    qint64 acknowledgements_ = 0;
    std::optional<QRandomGenerator> random_;
};

} // namespace radiosim
