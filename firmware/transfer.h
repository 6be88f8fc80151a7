#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <array>
#include <chrono>
#include <optional>

#include "firmware/loaderreply.h"
#include "firmware/logsink.h"

namespace firmware {

// Reply time-outs: the TIMEOUT buttons choose the one of 226, 233 and 235; the end of load
// has its own.
constexpr std::chrono::milliseconds AckTimeout1s { 1000 };
constexpr std::chrono::milliseconds AckTimeout15s { 1500 };
constexpr std::chrono::milliseconds AckTimeout2s { 2000 };
constexpr std::chrono::milliseconds AckTimeout3s { 3000 };
constexpr std::chrono::milliseconds AckTimeout5s { 5000 };
constexpr std::chrono::milliseconds AckTimeout7s { 7000 };
constexpr std::chrono::milliseconds EndOfLoadTimeout { 10000 };
// The time-out a load starts with: the window's "7s" button.
constexpr std::chrono::milliseconds DefaultAckTimeout = AckTimeout7s;
// Longest a drain waits past its window for the line to fall quiet: a burst holds at most
// 1000 bytes, about a second at 9600 baud.
constexpr std::chrono::milliseconds DrainQuietLimit { 2000 };

// Retries after the first attempt of each step.
constexpr int IdentityRetries = 5;
constexpr int EraseRetries = 5;
constexpr int DataRetries = 125;
constexpr int EndRetries = 20;

// Log line when the serial port vanished (cable pulled) during a transfer.
inline const QString LinkLostText = QStringLiteral("Conexão com o rádio perdida");
// Log line when a radio did not hear a data command sent right after the early end of its
// acknowledgement: the rest of the load waits for the gap after every reply.
inline const QString EarlyEndOffText = QStringLiteral(
    "Rádio não respondeu logo após a confirmação: carga segue com a pausa de 40 ms");

// Log line of a load that dropped loader replies whose CRC did not match their bytes; each
// counted as a reply that never came.
QString DamagedRepliesText(int count);

// How a call of the transfer ended.
enum class TransferEnd : quint8 {
    Loaded,
    Failed, // the reason says why
    Cancelled,
    Paused, // CONTINUA goes on with it
    OtherRadio, // a paused load met another radio on the cable, or none: it stays paused
};

// Why a call of the transfer did not load the radio; each has its line in the log.
enum class TransferReason : quint8 {
    None,
    FileNotFound,
    NoColon, // no record where one must start
    InvalidRecord,
    UnknownRecordType, // a record of a type the loader does not know
    NoIdentityReply,
    OtherHardware,
    MasterOnly, // a master's firmware for another radio
    SlaveOnly,
    OtherBank,
    NoEraseReply,
    DataTimedOut, // a record's attempts all went unanswered or refused
    NoEndReply,
    LoadBad, // the radio's end-of-load result
    LinkLost,
    OtherRadio,
};

// What a call of the transfer comes to, for every front end.
struct TransferResult {
    TransferEnd end = TransferEnd::Failed;
    TransferReason reason = TransferReason::None;
    QString reasonText; // the log's line for the reason
    int records = 0; // data records the radio accepted
    int retries = 0; // attempts after the first, in every step
    int damagedReplies = 0; // loader replies dropped for their CRC
    int fileBytes = 0; // data bytes of the records sent (the statistics' FILE)
    int radioBytes = 0; // bytes of the data frames sent (RF)

    bool Loaded() const { return end == TransferEnd::Loaded; }
};

// What the transfer tells a front end besides its log.
enum class TransferNotice : quint8 {
    EarlyEndOff, // EarlyEndOffText
    DamagedReplies, // DamagedRepliesText
};

// Where a load stands. The transfer sets it as it starts and ends; the transfer controls show
// it (the pause button reads CONTINUA while a load is paused).
enum class LoadPhase : quint8 {
    Idle, // no load, or the last one has ended
    Running,
    Paused, // stopped at a record; CONTINUA goes on with it on its own radio
    OtherRadio, // paused, and the last CONTINUA found another radio on the cable, or none
};

inline bool IsPaused(LoadPhase phase)
{
    return phase == LoadPhase::Paused || phase == LoadPhase::OtherRadio;
}

// The radio a load belongs to, besides its ID (TargetRadioId), kept until the load ends.
struct LoadRadio {
    std::optional<quint8> hardware; // from the load's identity check
    // From the parameter reply before the load, then from its identity check.
    std::optional<std::array<quint8, 4>> serial;
};

// Whether the radio that answered is the load's radio: the same ID, and the same hardware
// code and serial number where the load knows them.
bool IsLoadRadio(int radioId, const LoadRadio& load, const RadioIdentity& answered);

// Log lines of a CONTINUA that found another radio on the cable, or none.
QString LoadRadioText(int radioId, const LoadRadio& load);
QString AnsweredRadioText(const RadioIdentity& answered);
inline const QString NoRadioAnsweredText = QStringLiteral("Nenhum rádio respondeu");
inline const QString StillPausedText = QStringLiteral("Carga continua pausada");

// The values the transfer shares with the handlers that run nested inside its waits (the
// dispatcher's loader step, the time-out timer, PAUSA, CANCELA, the TIMEOUT buttons), held
// once: by the window, and by each load run outside it (qx284, tests, benchmarks, fuzzing).
// They are read again at every test.
struct TransferState {
    bool firmwareActive = false;
    LoaderOutcome loaderState = LoaderOutcome::Waiting; // of the wait in progress
    quint8 loaderStatus = 0; // the radio's status byte in the last data acknowledgement
    int radioModel = 0;
    int radioVariant = 0;
    quint32 firmwareSent = 1;
    quint32 firmwareTotal = 1; // as the check pass counted it
    int resumeSection = 0;
    int expectedAddress = 0;
    bool cancelRequested = false;
    bool pauseRequested = false; // cleared when the radio reports the load as bad
    int retriesLeft = 0;
    bool awaitingReply = false;
    quint8 lastWriteCommand = 0;
    int ackTimeout = int(DefaultAckTimeout.count()); // ms
    Wait loaderWait = Wait::None; // the wait in progress
    LoadPhase phase = LoadPhase::Idle;
    LoadRadio loadRadio; // the radio the load belongs to, besides its ID
    std::optional<RadioIdentity> answered; // who answered the last identity wait
};

// What the transfer needs from the window.
class TransferHost : public LogSink {
public:
    // A line the person running the load is to see even without the whole log.
    virtual void Notice(TransferNotice notice, const QString& text)
    {
        Q_UNUSED(notice);
        AddLogLine(text);
    }
    virtual void SendCommand(int radioId, quint8 code, quint8 a1, quint8 a2, quint8 a3) = 0;
    // Returns the length of the frame built (LastFrameLength), written or not.
    virtual int SendFrame(int radioId, const QByteArray& body) = 0;
    // Blocks until loaderState is no longer 0; the time-out sets it to 5.
    virtual void WaitLoaderReply(int timeoutMs) = 0;
    // The serial port vanished since the transfer began.
    virtual bool LinkLost() = 0;
    virtual void SetProgress(int percent) = 0; // andamento
    virtual QString ResumePosition() = 0; // PosFW
    virtual void SetResumePosition(const QString& text) = 0;
    virtual qint64 ElapsedMs() = 0; // a monotonic clock
    // Before the next record, after one that needed more than one attempt: drops what the
    // line brings for windowMs, and then until it has been quiet for the receive gap, so that
    // an acknowledgement an earlier attempt still owes never passes for the next record's.
    // The wait in progress meanwhile is Wait::Owed. Returns early only when the link is lost.
    virtual void DrainLine(int windowMs) = 0;
    // Loader replies dropped since the host was made because their CRC did not match their
    // bytes (the wait then runs into its time-out, as for a lost reply).
    virtual int DamagedReplies() = 0;

    // The early end of data acknowledgements: the line hands one over as soon as its length
    // and CRC say it is complete, instead of after the quiet gap. A host whose line offers it
    // (the window keeps the gap) is told whether its data commands are to ask for it, and
    // tells whether the reply the last wait took ended so.
    virtual bool OffersEarlyEnd() { return false; }
    virtual void AskEarlyEnd(bool ask) { Q_UNUSED(ask); }
    virtual bool EndedEarly() { return false; }
};

// The dispatcher's loader step, for every front end. Whether the frame is the reply that the
// loader's wait in progress takes: its own code, from the radio being loaded (radioId), or
// from any radio when the wait identifies the radio on the cable.
bool TakesLoaderReply(const QByteArray& frame, int radioId, const TransferState& state);
// Such a reply into the shared values (outcome, hardware, bank, who answered); the decoded
// reply says what to log.
LoaderReply TakeLoaderReply(const QByteArray& frame, TransferState& state);

// Loads the firmware file at path into the radio radioId through its loader; resume goes on
// at the record where a stop request ended the last call. A paused load first identifies the
// radio on the cable and goes on only on its own radio; otherwise it stays paused
// (LoadPhase::OtherRadio). Every failure has logged its line, which the result holds too.
TransferResult TransferFirmware(
    const QString& path, bool resume, int radioId, TransferState& state, TransferHost& host);
// The same on a file already open for reading.
TransferResult TransferFirmware(
    QIODevice& file, bool resume, int radioId, TransferState& state, TransferHost& host);

// The statistics line: "FILE: " or "RF:   ", bytes, seconds and the rate at ten bits a byte.
QString StatisticsLine(const char* label, int bytes, double seconds);

} // namespace firmware
