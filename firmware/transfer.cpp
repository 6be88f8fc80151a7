#include "firmware/transfer.h"

#include <QFile>

#include <optional>
#include <utility>

#include "firmware/loaderreply.h"
#include "firmware/records.h"
#include "link/frame.h"
#include "link/receivepath.h"
#include "radio/parameters.h"

namespace firmware {

namespace {

// One call of the transfer: the open file, the section number and the byte counts.
class TransferCall {
public:
    TransferCall(QIODevice& file, int radioId, TransferState& state, TransferHost& host)
        : reader_(file)
        , radioId_(radioId)
        , v_(state)
        , host_(host)
    {
    }

    bool Run(bool resume, bool checkRadio);
    bool Refused() const { return refused_; }
    // Whether a parameter read, erase or end of load went out (each, for the window, leaves a
    // read awaited once the load is over).
    bool SentLoaderCommand() const { return sentLoaderCommand_; }
    // Said once, at the end of the call, when the CRC has dropped replies.
    void TellDamaged()
    {
        const int damaged = host_.DamagedReplies() - damagedAtStart_;
        result_.damagedReplies = damaged;
        if (damaged > 0)
            host_.Notice(TransferNotice::DamagedReplies, DamagedRepliesText(damaged));
    }
    // The counts and the reason so far.
    TransferResult& Result()
    {
        result_.fileBytes = fileBytes_;
        result_.radioBytes = radioBytes_;
        return result_;
    }

private:
    enum class Outcome { Done, Failed, Stopped, GaveUp };

    bool Fail(TransferReason reason, const QString& text)
    {
        ShowAccepted();
        host_.AddLogLine(text);
        result_.reason = reason;
        result_.reasonText = text;
        return false;
    }
    // The progress bar and the log's tail after an accepted record. They wait for the next
    // frame to be on its way (or for the transfer to end), so that the window's work falls
    // in the line's dead time instead of delaying every exchange; the log's text and order
    // are the same.
    void ShowAccepted()
    {
        if (!acceptedProgress_)
            return;
        host_.SetProgress(*acceptedProgress_);
        host_.LogTail();
        acceptedProgress_.reset();
    }
    // After a failed attempt: true when the step tries again.
    bool Retry()
    {
        const int n = v_.retriesLeft;
        v_.retriesLeft = n - 1;
        if (n > 0)
            ++result_.retries;
        return n > 0;
    }
    // Sends nothing more until the wait has ended; it takes only the reply it names.
    void Await(Wait wait, int timeoutMs)
    {
        const bool afterEarlyEnd = std::exchange(afterEarlyEnd_, false);
        const int damaged = host_.DamagedReplies();
        v_.loaderState = LoaderOutcome::Waiting;
        v_.loaderWait = wait;
        host_.WaitLoaderReply(timeoutMs);
        v_.loaderWait = Wait::None;
        // A reply that came damaged shows the radio heard what was sent.
        const bool heard = host_.DamagedReplies() != damaged;
        if (v_.loaderState != LoaderOutcome::TimedOut) {
            afterEarlyEnd_ = earlyEnd_ && host_.EndedEarly();
        } else if (afterEarlyEnd && !heard && !v_.cancelRequested && !host_.LinkLost()) {
            // A radio that did not hear what was sent right after the early end of its reply
            // may need a moment before it listens again: the rest of the load leaves it the
            // gap.
            earlyEnd_ = false;
            host_.AskEarlyEnd(false);
            earlyEndOff_ = true;
        }
    }
    // Said once, after the attempt's own log.
    void TellEarlyEndOff()
    {
        if (std::exchange(earlyEndOff_, false))
            host_.Notice(TransferNotice::EarlyEndOff, EarlyEndOffText);
    }
    // One attempt of 226, 233 or 234: true when the awaited state came.
    bool Command(quint8 code, quint8 a1, quint8 a2, quint8 a3, int timeoutMs, Wait wait,
        LoaderOutcome awaited)
    {
        v_.lastWriteCommand = 0;
        host_.SendCommand(radioId_, code, a1, a2, a3);
        sentLoaderCommand_ = true;
        if (wait == Wait::Identity || wait == Wait::ResumeIdentity)
            v_.answered.reset();
        Await(wait, timeoutMs);
        return v_.loaderState == awaited;
    }
    // A step of 226, 233 or 234 with its attempts; false when it gave up (having logged
    // giveUpText, if any) or the link is gone.
    bool Step(int retries, quint8 code, quint8 a1, quint8 a2, quint8 a3, Wait wait,
        LoaderOutcome awaited, TransferReason giveUp, const QString& giveUpText)
    {
        v_.retriesLeft = retries;
        for (;;) {
            if (host_.LinkLost())
                return Fail(TransferReason::LinkLost, LinkLostText);
            const int timeout
                = wait == Wait::EndOfLoad ? int(EndOfLoadTimeout.count()) : v_.ackTimeout;
            if (Command(code, a1, a2, a3, timeout, wait, awaited))
                return true;
            TellEarlyEndOff();
            if (host_.LinkLost())
                return Fail(TransferReason::LinkLost, LinkLostText);
            if (!Retry())
                return giveUpText.isEmpty() ? false : Fail(giveUp, giveUpText);
        }
    }
    // After a record that took more than one attempt, the replies its earlier attempts still
    // owe may come after its acceptance. They are dropped before the next record goes: for as
    // long again as the radio took from the record's first attempt to the accepted reply,
    // which covers every owed reply of a radio whose answer time does not change.
    void DrainOwed()
    {
        if (!owedUntilMs_)
            return;
        const qint64 window = qMax<qint64>(comm::ReceiveGap.count(),
            *std::exchange(owedUntilMs_, std::nullopt) - host_.ElapsedMs());
        const LoaderOutcome state = std::exchange(v_.loaderState, LoaderOutcome::Waiting);
        v_.loaderWait = Wait::Owed;
        host_.DrainLine(int(window));
        v_.loaderWait = Wait::None;
        v_.loaderState = state;
        afterEarlyEnd_ = false; // the next command does not follow a reply at once
    }
    bool OnLoadRadio();
    bool Header(const Record& record);
    Outcome Data(const Record& record);
    bool End(const Record& record);
    bool Finish(bool result);
    int Progress() const;

    RecordReader reader_;
    const int radioId_;
    TransferState& v_;
    TransferHost& host_;
    Record record_;
    std::optional<int> acceptedProgress_;
    bool earlyEnd_ = false; // data commands ask for the early end of their acknowledgement
    bool afterEarlyEnd_ = false; // the reply the last wait took ended early
    bool earlyEndOff_ = false; // the early end has just been given up, not yet said
    TransferResult result_;
    bool refused_ = false; // a paused load met another radio, or none
    bool sentLoaderCommand_ = false;
    int damagedAtStart_ = 0;
    std::optional<qint64> owedUntilMs_; // replies owed to a repeated record may come till then
    std::optional<quint16> acceptedAddress_; // of the record accepted last
    int section_ = 0;
    int fileBytes_ = 0;
    int radioBytes_ = 0;
    qint64 startMs_ = 0;
};

qint64 ResumeOffset(const QString& text)
{
    bool ok = false;
    qint64 offset = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        offset = text.trimmed().toLongLong(&ok, 0); // the start text "0x0000"
    return ok && offset > 0 ? offset : 0;
}

bool TransferCall::Run(bool resume, bool checkRadio)
{
    damagedAtStart_ = host_.DamagedReplies();
    earlyEnd_ = host_.OffersEarlyEnd();
    host_.AskEarlyEnd(earlyEnd_);
    if (checkRadio && !OnLoadRadio())
        return false;
    if (resume) {
        reader_.Seek(ResumeOffset(host_.ResumePosition()));
        section_ = v_.resumeSection;
    } else {
        v_.firmwareSent = 1;
        section_ = 0;
    }
    startMs_ = host_.ElapsedMs();
    for (;;) {
        host_.SetResumePosition(QString::number(reader_.Position()));
        Record& record = record_;
        switch (reader_.Next(Layout::Transfer, record)) {
        case ReadResult::Record: break;
        case ReadResult::NoRecord:
        case ReadResult::CutOff: return Fail(TransferReason::NoColon, NoColonText);
        case ReadResult::Malformed:
            return Fail(TransferReason::InvalidRecord, InvalidRecordText(record.offset));
        }
        if (record.length == 24)
            host_.AddLogLine(QStringLiteral("tam 0x18"));
        if (IsHeader(record.type)) {
            if (!Header(record))
                return false;
        } else if (IsOutOfSpec(record.type)) {
            return Fail(
                TransferReason::UnknownRecordType, QStringLiteral("Source file out of spec"));
        } else if (IsEnd(record.type)) {
            return End(record);
        }
        switch (Data(record)) {
        case Outcome::Done: break;
        case Outcome::GaveUp: return Finish(false);
        case Outcome::Failed:
        case Outcome::Stopped: return false;
        }
    }
}

// A paused load goes on only on its own radio: the radio on the cable is identified by the
// exchange that starts a load, whatever ID it answers with. Nothing else is sent to another
// radio; the load then stays paused, and the log says whose it is and who answered.
bool TransferCall::OnLoadRadio()
{
    const bool answered = Step(IdentityRetries, comm::code::LocalRead, 0, 0, 0,
        Wait::ResumeIdentity, LoaderOutcome::Answered, TransferReason::None, QString());
    if (v_.cancelRequested)
        return false;
    if (answered && v_.answered && IsLoadRadio(radioId_, v_.loadRadio, *v_.answered))
        return true;
    host_.AddLogLine(LoadRadioText(radioId_, v_.loadRadio));
    host_.AddLogLine(
        answered && v_.answered ? AnsweredRadioText(*v_.answered) : NoRadioAnsweredText);
    host_.AddLogLine(StillPausedText);
    result_.reason = TransferReason::OtherRadio;
    result_.reasonText = StillPausedText;
    refused_ = true;
    return false;
}

// Identity, compatibility and erase; the record's data goes next, as a data record.
bool TransferCall::Header(const Record& record)
{
    ShowAccepted();
    if (!Step(IdentityRetries, comm::code::LocalRead, 0, 0, 0, Wait::Identity,
            LoaderOutcome::Answered, TransferReason::NoIdentityReply,
            QStringLiteral("Sem resposta leitura do Rádio")))
        return false;
    // The radio that answered is the one about to be erased: the load is its.
    if (v_.answered) {
        v_.loadRadio.hardware = v_.answered->hardware;
        v_.loadRadio.serial = v_.answered->serial;
    }
    if (record.hardware != v_.radioModel)
        return Fail(TransferReason::OtherHardware,
            QStringLiteral("Firmware não é para esta versão de Hardware"));
    if (record.role == 0 && radioId_ > 0)
        return Fail(
            TransferReason::MasterOnly, QStringLiteral("Este firmware é só para o rádio Mestre"));
    if (record.role != 0 && radioId_ == 0)
        return Fail(
            TransferReason::SlaveOnly, QStringLiteral("Este firmware é só para o rádio Escravo"));
    if ((record.type == type::HeaderBankA && v_.radioVariant == 1)
        || (record.type == type::HeaderBankB && v_.radioVariant == 0))
        return Fail(
            TransferReason::OtherBank, QStringLiteral("Firmware não é para este Banco de Memória"));
    // A load cancelled before the erase leaves the radio as it was.
    if (v_.cancelRequested)
        return false;
    return Step(EraseRetries, comm::code::Erase, 0, 0, 0, Wait::Erase, LoaderOutcome::Erased,
        TransferReason::NoEraseReply, QStringLiteral("Sem resposta do Rádio"));
}

TransferCall::Outcome TransferCall::Data(const Record& record)
{
    // The record's Section line comes before anything else the step logs; like the
    // progress bar, it is written once the first frame is on its way.
    QString section = QString::asprintf("Section %d : [%04X] words from [%04X]", section_,
        unsigned(record.length), unsigned(record.address));
    const auto logSection = [this, &section] {
        if (section.isEmpty())
            return;
        ShowAccepted();
        host_.AddLogLine(std::exchange(section, QString()));
    };
    ++section_;
    v_.firmwareSent += record.length;
    fileBytes_ += record.length;
    const QByteArray body = DataCommandBody(record);
    v_.retriesLeft = DataRetries;
    int attempts = 0;
    qint64 firstSentMs = 0;
    for (;;) {
        // A record at the address of the one accepted just before it (the header and the first
        // record at 0000, an extended address and the data after it): a copy of that one's
        // acknowledgement, coming right behind it, would read as this one's. The line falls
        // quiet first. The drain comes before the stop requests are tested, so that a CANCELA
        // or PAUSA pressed during it sends nothing more.
        if (attempts == 0 && acceptedAddress_ == record.address && !owedUntilMs_)
            owedUntilMs_ = host_.ElapsedMs();
        DrainOwed();
        if (v_.cancelRequested || v_.pauseRequested) {
            logSection();
            v_.firmwareSent -= record.length;
            v_.resumeSection = section_ - 1;
            return Outcome::Stopped;
        }
        if (host_.LinkLost()) {
            logSection();
            Fail(TransferReason::LinkLost, LinkLostText);
            return Outcome::Failed;
        }
        v_.lastWriteCommand = 0;
        if (attempts++ == 0)
            firstSentMs = host_.ElapsedMs();
        radioBytes_ += host_.SendFrame(radioId_, body);
        logSection();
        v_.expectedAddress = record.address;
        Await(Wait::Data, v_.ackTimeout);
        if (v_.loaderState == LoaderOutcome::Accepted) {
            ++result_.records;
            acceptedProgress_ = Progress();
            acceptedAddress_ = record.address;
            if (attempts > 1) {
                const qint64 now = host_.ElapsedMs();
                owedUntilMs_ = now + (now - firstSentMs);
            }
            return Outcome::Done;
        }
        if (host_.LinkLost()) {
            Fail(TransferReason::LinkLost, LinkLostText);
            return Outcome::Failed;
        }
        if (!Retry()) {
            TellEarlyEndOff();
            result_.reason = TransferReason::DataTimedOut;
            result_.reasonText = QStringLiteral("Erro de Transmissao - Time Out");
            host_.AddLogLine(result_.reasonText);
            return Outcome::GaveUp;
        }
        host_.AppendLog(QStringLiteral("Time Out - Repetindo "));
        TellEarlyEndOff();
    }
}

bool TransferCall::End(const Record& record)
{
    ShowAccepted();
    const quint8 flag = record.type == type::EndWithFlag ? 1 : 0;
    if (!Step(EndRetries, comm::code::EndOfLoad, flag, quint8(record.value >> 8),
            quint8(record.value), Wait::EndOfLoad, LoaderOutcome::Answered,
            TransferReason::NoEndReply, QStringLiteral("Verifique se o Firmware foi ativado")))
        return false;
    // The radio's result: 0 confirms an end flag of 0, 1 an end flag of 1.
    const bool loaded = v_.radioModel == flag;
    // A load the radio reports as bad is over: a pause asked for meanwhile has nothing left
    // to stop, and the failure must not show as a pause whose CONTINUA would end it again.
    if (!loaded) {
        v_.pauseRequested = false;
        result_.reason = TransferReason::LoadBad;
        result_.reasonText = QStringLiteral("Gravação com problemas");
    }
    host_.AddLogLine(loaded ? QStringLiteral("Gravação ok") : result_.reasonText);
    host_.AddLogLine(QStringLiteral("Fim da Gravação"));
    return Finish(loaded);
}

bool TransferCall::Finish(bool result)
{
    ShowAccepted();
    if (v_.cancelRequested)
        return false;
    const double seconds = double(host_.ElapsedMs() - startMs_) / 1000.0;
    host_.AddLogLine(QStringLiteral(" "));
    host_.SetProgress(100);
    host_.AddLogLine(StatisticsLine("FILE: ", fileBytes_, seconds));
    host_.AddLogLine(StatisticsLine("RF:   ", radioBytes_, seconds));
    return result;
}

int TransferCall::Progress() const
{
    const quint64 total = qMax<quint64>(1, v_.firmwareTotal);
    return int(qMin<quint64>(100, quint64(v_.firmwareSent) * 100 / total));
}

// Where the load stands after a call that did not load it.
LoadPhase PhaseAfterFailure(bool refused, const TransferState& state)
{
    if (refused)
        return LoadPhase::OtherRadio;
    return state.pauseRequested && !state.cancelRequested ? LoadPhase::Paused : LoadPhase::Idle;
}

// How a call ended, as the phase it leaves says it (a nested call leaves the phase alone).
TransferEnd EndOf(bool loaded, bool refused, const TransferState& state)
{
    if (loaded)
        return TransferEnd::Loaded;
    switch (PhaseAfterFailure(refused, state)) {
    case LoadPhase::OtherRadio: return TransferEnd::OtherRadio;
    case LoadPhase::Paused: return TransferEnd::Paused;
    default: break;
    }
    return state.cancelRequested ? TransferEnd::Cancelled : TransferEnd::Failed;
}

QString RadioText(
    int id, std::optional<quint8> hardware, const std::optional<std::array<quint8, 4>>& serial)
{
    QString text = QStringLiteral("ID %1").arg(id);
    if (serial)
        text += QStringLiteral(", série ") + radio::SerialText(*serial);
    if (hardware)
        text += QStringLiteral(", hardware %1").arg(*hardware);
    return text;
}

} // namespace

QString DamagedRepliesText(int count)
{
    return QStringLiteral("Respostas descartadas por CRC inválido: %1").arg(count);
}

bool IsLoadRadio(int radioId, const LoadRadio& load, const RadioIdentity& answered)
{
    return answered.id == radioId && (!load.hardware || *load.hardware == answered.hardware)
        && (!load.serial || *load.serial == answered.serial);
}

QString LoadRadioText(int radioId, const LoadRadio& load)
{
    return QStringLiteral("Carga pausada é do rádio ")
        + RadioText(radioId, load.hardware, load.serial);
}

QString AnsweredRadioText(const RadioIdentity& answered)
{
    return QStringLiteral("Respondeu o rádio ")
        + RadioText(answered.id, answered.hardware, answered.serial);
}

bool TakesLoaderReply(const QByteArray& frame, int radioId, const TransferState& state)
{
    if (!state.firmwareActive || state.loaderState != LoaderOutcome::Waiting
        || !WaitTakes(state.loaderWait, comm::FrameCode(frame)))
        return false;
    return state.loaderWait == Wait::ResumeIdentity || comm::FrameRadioId(frame) == radioId;
}

LoaderReply TakeLoaderReply(const QByteArray& frame, TransferState& state)
{
    // An owed reply is only dropped: it says nothing of the record that goes next.
    if (state.loaderWait == Wait::Owed)
        return LoaderReply {};
    const LoaderReply reply = DecodeLoaderReply(frame, state.expectedAddress);
    if (!reply.complete)
        return reply;
    if (reply.radioModel)
        state.radioModel = *reply.radioModel;
    if (reply.radioVariant)
        state.radioVariant = *reply.radioVariant;
    if (reply.identity)
        state.answered = reply.identity;
    state.loaderState = reply.state;
    if (reply.status)
        state.loaderStatus = *reply.status;
    return reply;
}

QString StatisticsLine(const char* label, int bytes, double seconds)
{
    const double rate = seconds > 0 ? double(bytes) * 10.0 / seconds : 0.0;
    return QString::fromLatin1(label)
        + QString::asprintf("%d bytes sent in %f seconds [%f bits/sec] ", bytes, seconds, rate);
}

TransferResult TransferFirmware(
    const QString& path, bool resume, int radioId, TransferState& state, TransferHost& host)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        state.firmwareActive = true;
        TransferResult result;
        result.reason = TransferReason::FileNotFound;
        result.reasonText = FileNotFoundText(path);
        host.AddLogLine(result.reasonText);
        if (state.phase != LoadPhase::Running)
            state.phase = PhaseAfterFailure(false, state);
        result.end = EndOf(false, false, state);
        return result;
    }
    return TransferFirmware(file, resume, radioId, state, host);
}

TransferResult TransferFirmware(
    QIODevice& file, bool resume, int radioId, TransferState& state, TransferHost& host)
{
    state.firmwareActive = true;
    // A CONTINUA before a pause took effect runs a call inside the running one's wait: the
    // load goes on in that one, on the radio it is talking to.
    const bool nested = state.phase == LoadPhase::Running;
    const bool checkRadio = resume && IsPaused(state.phase);
    state.phase = LoadPhase::Running;
    // While the load runs, a read is awaited only when one is asked for meanwhile: the
    // loader's own commands leave none, so that a stray frame is not taken for the answer to
    // a read and starts nothing on the wire. Once the load is over, its parameter read, erase
    // and end of load leave a read awaited, as a read started before it does.
    const bool readAwaited = state.awaitingReply;
    if (!nested)
        state.awaitingReply = false;
    TransferCall call(file, radioId, state, host);
    const bool loaded = call.Run(resume, checkRadio);
    call.TellDamaged();
    file.close();
    if (!nested) {
        state.phase = loaded ? LoadPhase::Idle : PhaseAfterFailure(call.Refused(), state);
        state.awaitingReply = state.awaitingReply || readAwaited || call.SentLoaderCommand();
    }
    TransferResult& result = call.Result();
    result.end = EndOf(loaded, call.Refused(), state);
    return result;
}

} // namespace firmware
