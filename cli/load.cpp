/*
 * Runs one port's firmware load. Run opens and closes its own session, and RunOn borrows an open
 * one. Both go through Work, which takes or learns the radio's ID, may skip the radio, transfers
 * the firmware through LoadHost, then reads the radio again to check it. LoadHost turns the
 * transfer's host calls into session traffic and counts records, retries and rate into a
 * LoadProgress, which Publish throttles before emitting. session_ and values_ point at live
 * objects only while Work and the transfer run, so Cancel can reach them.
 */
#include "cli/load.h"

#include <QBuffer>
#include <QElapsedTimer>

#include "cli/loglines.h"
#include "cli/radiocommand.h"
#include "cli/reports.h"
#include "cli/session.h"
#include "firmware/loaderreply.h"
#include "firmware/transfer.h"
#include "link/dispatcher.h"
#include "link/frame.h"
#include "radio/parameters.h"

namespace cli {

namespace {

// The display is brought up to date at most this often.
constexpr qint64 PublishIntervalMs = 100;

// The transfer's access to the line, its log and its progress.
class LoadHost : public firmware::TransferHost {
public:
    LoadHost(Session& session, firmware::TransferState& values, int radioId, LoadProgress& progress,
        std::function<void(bool now)> publish, std::function<void(const QString&)> logged,
        std::function<void(const QString&)> notice, bool offersEarlyEnd,
        const std::atomic<bool>* stopping)
        : session_(session)
        , v_(values)
        , radioId_(radioId)
        , progress_(progress)
        , publish_(std::move(publish))
        , lines_(std::move(logged))
        , notice_(std::move(notice))
        , offersEarlyEnd_(offersEarlyEnd)
        , stopping_(stopping)
    {
        clock_.start();
        // Counting starts from the session's present total, so only replies damaged during this
        // load are logged.
        toldDamaged_ = session_.DamagedReplies();
    }

    QString Serial() const { return serial_; }
    // The radio as the identity step read it.
    const std::optional<radio::ParameterReading>& Identity() const { return identity_; }
    RadioLeft Left() const { return left_; }
    void Finish() { lines_.Finish(); }

    void AddLogLine(const QString& text) override { lines_.AddLogLine(text); }
    void Notice(firmware::TransferNotice, const QString& text) override
    {
        notice_(text);
        lines_.AddLogLine(text);
    }
    void AppendLog(const QString& text) override { lines_.AppendLog(text); }
    void LogTail() override { }

    void SendCommand(int radioId, quint8 code, quint8 a1, quint8 a2, quint8 a3) override
    {
        if (stopping_->load()) // the session may not know yet
            return;
        Sending(code, -1);
        const int expect = code == comm::code::LocalRead ? radio::ParameterReplyLength : 0;
        session_.Send(radioId, comm::CommandBody(code, a1, a2, a3), expect);
    }
    int SendFrame(int radioId, const QByteArray& body) override
    {
        // The address of a data command: body bytes 4 and 5.
        const int address = (quint8(body.at(4)) << 8) | quint8(body.at(5));
        if (stopping_->load())
            return 0;
        Sending(comm::code::Data, address);
        // The rate is timed from the first data record, so the identity read and the erase do not
        // lower it.
        if (!firstRecordMs_)
            firstRecordMs_ = clock_.elapsed();
        session_.Send(
            radioId, body, comm::ExpectedReply { firmware::DataAckFrameLength, earlyEnd_ });
        return session_.LastFrameLength(); // written or not
    }
    void WaitLoaderReply(int timeoutMs) override
    {
        const Reply reply
            = session_.Await([this](const QByteArray& frame) { return TakeLoaderReply(frame); },
                std::chrono::milliseconds(timeoutMs));
        endedEarly_ = reply.outcome == Reply::Outcome::Answered && reply.endedEarly;
        TellDamaged();
        // A wait that left the loader still Waiting had no reply, and is judged as timed out.
        if (v_.loaderState == firmware::LoaderOutcome::Waiting)
            v_.loaderState = firmware::LoaderOutcome::TimedOut;
        const bool answered = Answered(code_, v_.loaderState);
        left_ = AfterWait(left_, code_, answered);
        failed_ = !answered;
        if (code_ == comm::code::Data && answered) {
            ++progress_.records;
            // Both counts run one below the transfer's own, as bytesTotal does in Load, so the
            // bytes remaining come out right.
            progress_.bytesSent = qint64(v_.firmwareSent) - 1;
        }
    }
    void DrainLine(int windowMs) override
    {
        session_.Drain(std::chrono::milliseconds(windowMs), firmware::DrainQuietLimit);
        TellDamaged();
    }
    int DamagedReplies() override { return session_.DamagedReplies(); }
    bool LinkLost() override { return session_.Lost(); }
    void SetProgress(int percent) override
    {
        progress_.percent = percent;
        // Bytes per second since the first record: 20000 bytes sent 4000 ms after it give 5000
        // B/s. The rate is skipped until time has passed since that record, which keeps the
        // divisor above zero.
        if (firstRecordMs_ && clock_.elapsed() > *firstRecordMs_)
            progress_.rate
                = double(progress_.bytesSent) * 1000.0 / double(clock_.elapsed() - *firstRecordMs_);
        publish_(false);
    }
    // A load of the command line never resumes.
    QString ResumePosition() override { return QStringLiteral("0"); }
    void SetResumePosition(const QString&) override { }
    qint64 ElapsedMs() override { return clock_.elapsed(); }
    bool OffersEarlyEnd() override { return offersEarlyEnd_; }
    void AskEarlyEnd(bool ask) override { earlyEnd_ = ask; }
    bool EndedEarly() override { return endedEarly_; }

private:
    // An attempt goes out: a repeat of one that failed is a retry.
    void Sending(quint8 code, int address)
    {
        // The same code and address sent after a failed wait is a retry. Data at 0x0100 that
        // failed and goes out again counts one; the next address counts none. Commands carry
        // address -1, so a repeated command also counts.
        if (failed_ && code == code_ && address == address_)
            ++progress_.retries;
        const LoadProgress::Step step = StepOf(code);
        const bool stepChanged = step != progress_.step;
        code_ = code;
        address_ = address;
        failed_ = false;
        left_ = AfterSending(left_, code);
        progress_.step = step;
        // A change of step is published at once; other attempts wait for the throttle.
        publish_(stepChanged);
    }

    // Each reply the session dropped for its CRC, in the log (-v) where it came.
    void TellDamaged()
    {
        // Catches up on each damaged reply since the last call, so several dropped during one wait
        // each get a line.
        for (; toldDamaged_ < session_.DamagedReplies(); ++toldDamaged_)
            lines_.AddLogLine(QStringLiteral("Resposta descartada, CRC inválido: ")
                + QString::fromLatin1(session_.LastDamaged().toHex(' ')));
    }

    // The dispatcher's loader step: the reply the wait under way takes, and nothing else.
    bool TakeLoaderReply(const QByteArray& frame)
    {
        if (!firmware::TakesLoaderReply(frame, radioId_, v_))
            return false;
        const firmware::LoaderReply reply = firmware::TakeLoaderReply(frame, v_);
        // An incomplete reply is logged but not taken.
        if (!reply.complete) {
            AddLogLine(comm::IncompleteReplyText(frame.size()));
            return false;
        }
        AppendLog(reply.text);
        if (reply.identity) {
            // The identity reply gives the serial number. Decoding the frame again with no problem
            // text leaves identity_ empty, and says nothing, when the frame is not a parameter
            // reading.
            serial_ = radio::SerialText(reply.identity->serial);
            if (std::optional<radio::ParameterReading> reading
                = radio::DecodeParameterReply(frame, nullptr))
                identity_ = std::move(reading);
        }
        return true;
    }

    Session& session_;
    firmware::TransferState& v_;
    const int radioId_;
    LoadProgress& progress_;
    std::function<void(bool)> publish_;
    LogLines lines_;
    std::function<void(const QString&)> notice_;
    const bool offersEarlyEnd_;
    const std::atomic<bool>* stopping_;
    bool earlyEnd_ = false; // data commands ask for the early end
    bool endedEarly_ = false; // the reply the last wait took
    QElapsedTimer clock_;
    std::optional<qint64> firstRecordMs_;
    quint8 code_ = 0; // of the attempt under way
    int address_ = -1;
    bool failed_ = false; // the last attempt's wait ended without its reply
    int toldDamaged_ = 0;
    RadioLeft left_ = RadioLeft::Untouched;
    QString serial_;
    std::optional<radio::ParameterReading> identity_;
};

// The radio as a parameter read shows it, before the load.
void TakeReading(const radio::ParameterReading& reading, LoadResult& result)
{
    // Load copies the identity step's values into these only while versionBefore is below 0, so a
    // reading taken here wins.
    result.serial = radio::SerialText(reading.serial);
    result.hardware = radio::HardwareText(reading.model);
    result.versionBefore = reading.version;
    result.revisionBefore = reading.revision;
}

} // namespace

LoadWorker::LoadWorker(LoadOrder order)
    : order_(std::move(order))
{
    clock_.start();
}

LoadWorker::~LoadWorker() = default;

void LoadWorker::Run()
{
    // Timed from before the port is opened, so seconds includes opening and closing it.
    QElapsedTimer clock;
    clock.start();
    LoadProgress progress;
    Publish(progress, true);
    LoadResult result;
    {
        // The session lives only in this block: it is closed and destroyed before the Done
        // progress and Finished go out.
        Session session;
        session.StopWritingWhen(stop_.Flag());
        const QString failure = session.Open(order_.port);
        if (failure.isEmpty()) {
            result = Work(session, std::nullopt, progress);
        } else {
            result.port = order_.port;
            result.message = failure;
            // An open that failed while a stop was asked for counts as cancelled, not failed.
            if (stop_.Requested()) {
                result.outcome = LoadOutcome::Cancelled;
                result.message = QStringLiteral("Carga do firmware Cancelada");
            }
        }
        session.Close();
    }
    result.seconds = double(clock.elapsed()) / 1000.0;
    progress.step = LoadProgress::Step::Done;
    Publish(progress, true);
    emit Finished(result);
}

LoadResult LoadWorker::RunOn(Session& session, const std::optional<radio::ParameterReading>& known)
{
    QElapsedTimer clock;
    clock.start();
    LoadProgress progress;
    // The session is neither opened nor closed here, so seconds covers only the load and the
    // check.
    LoadResult result = Work(session, known, progress);
    result.seconds = double(clock.elapsed()) / 1000.0;
    progress.step = LoadProgress::Step::Done;
    Publish(progress, true);
    return result;
}

LoadResult LoadWorker::Work(
    Session& session, const std::optional<radio::ParameterReading>& known, LoadProgress& progress)
{
    LoadResult result;
    result.port = order_.port.isEmpty() ? session.Port() : order_.port;
    session_ = &session;
    {
        // For the span of this block, a stop request is routed to Cancel, which reaches session_
        // and values_.
        const CrossThreadStop::During during(stop_, [this] { Cancel(); });
        std::optional<int> id = order_.id;
        std::optional<radio::ParameterReading> reading = known;
        // A known reading stands in for the read. Otherwise the radio is read when no ID was given
        // or the order asks for a read first.
        if (known) {
            TakeReading(*known, result);
        } else if (!id || order_.readFirst) {
            reading = LearnId(result);
            // A given ID is dropped as well when its read fails, so no load starts on a radio that
            // did not answer.
            if (!reading)
                id.reset();
        }
        if (reading)
            id = id.value_or(reading->radioId);
        // skip is asked only when there is a reading; any non-empty reason marks the radio
        // Skipped, and no load starts.
        if (id && order_.skip && reading) {
            result.message = order_.skip(*reading);
            if (!result.message.isEmpty()) {
                result.outcome = LoadOutcome::Skipped;
                id.reset();
            }
        }
        if (id)
            Load(*id, progress, result);
        // Only a load that reported success is checked, and Check may still turn it to Failed.
        if (result.outcome == LoadOutcome::Ok)
            Check(progress, result);
    }
    // A stop turns every other outcome into Cancelled: a load that failed because the line was
    // stopped reads as cancelled, while Ok and Skipped stand.
    if ((stop_.Requested() || session.Stopped()) && result.outcome != LoadOutcome::Ok
        && result.outcome != LoadOutcome::Skipped) {
        result.outcome = LoadOutcome::Cancelled;
        result.message = QStringLiteral("Carga do firmware Cancelada");
    }
    session_ = nullptr;
    return result;
}

// The window's transfer, with this port's session as its host.
void LoadWorker::Load(int id, LoadProgress& progress, LoadResult& result)
{
    result.id = id;
    progress.id = id;
    // One below the file's count, matching how LoadHost counts bytes sent.
    progress.bytesTotal = qint64(order_.firmwareTotal) - 1;
    firmware::TransferState values;
    values.firmwareTotal = order_.firmwareTotal;
    values.ackTimeout = int(order_.ackTimeout.count());
    // Set so Cancel can reach the transfer's state while it runs, and cleared again before values
    // goes out of scope.
    values_ = &values;
    LoadHost host(
        *session_, values, id, progress, [this, &progress](bool now) { Publish(progress, now); },
        [this](const QString& line) {
            if (order_.verbose && !line.trimmed().isEmpty())
                emit Logged(line);
        },
        [this](const QString& notice) {
            if (!order_.verbose) // -v shows it in its place in the log
                emit Logged(notice);
        },
        order_.earlyEnd, stop_.Flag());
    QBuffer file;
    // The transfer reads the bytes held in the order, not the file on disk.
    file.setData(order_.firmware);
    file.open(QIODevice::ReadOnly);
    const firmware::TransferResult transfer
        = firmware::TransferFirmware(file, false, id, values, host);
    const bool loaded = transfer.Loaded();
    values_ = nullptr;
    host.Finish();
    result.records = transfer.records;
    result.retries = transfer.retries;
    if (!host.Serial().isEmpty())
        result.serial = host.Serial();
    // With --id, the identity step is the first read of the radio.
    if (host.Identity() && result.versionBefore < 0) {
        result.hardware = radio::HardwareText(host.Identity()->model);
        result.versionBefore = host.Identity()->version;
        result.revisionBefore = host.Identity()->revision;
    }
    // A load that did not finish reports whatever LoadHost saw happen to the radio.
    result.left = loaded ? RadioLeft::Loaded : host.Left();
    if (loaded) {
        result.outcome = LoadOutcome::Ok;
        result.message = QStringLiteral("Firmware carregado com sucesso");
    } else if (session_->Lost()) {
        result.message = session_->LostMessage();
    } else {
        result.message = transfer.reasonText.isEmpty() ? QStringLiteral("Erro na carga do firmware")
                                                       : transfer.reasonText;
    }
}

Reply LoadWorker::ReadAnyRadio(int* retries)
{
    // Stopped is what comes back when a stop was asked for before the first attempt.
    Reply reply { Reply::Outcome::Stopped, {} };
    // Only a time-out is tried again, up to IdentityRetries more times, and each repeat adds one
    // to *retries; with 2 retries allowed, three silent attempts count 2.
    for (int attempt = 0; attempt <= firmware::IdentityRetries && !stop_.Requested(); ++attempt) {
        if (attempt > 0)
            ++*retries;
        reply = session_->Request(radio::MasterRadioId,
            comm::CommandBody(comm::code::LocalRead, 0, 0, 0), ParameterReplies(),
            order_.ackTimeout, radio::ParameterReplyLength);
        if (reply.outcome != Reply::Outcome::TimedOut)
            break;
    }
    return reply;
}

// Without --id, as CONECTAR: a parameter read to radio 0, which any radio answers, with the
// attempts and the time-out of the load's own identity step.
std::optional<radio::ParameterReading> LoadWorker::LearnId(LoadResult& result)
{
    // A progress of its own: no ID is known yet, so the line shows only the step.
    LoadProgress progress;
    progress.step = LoadProgress::Step::LearningId;
    Publish(progress, true);
    int retries = 0;
    const Reply reply = ReadAnyRadio(&retries);
    if (reply.outcome != Reply::Outcome::Answered) {
        result.message = NoReplyText(*session_, reply, order_.ackTimeout);
        return std::nullopt;
    }
    QString problem;
    const std::optional<radio::ParameterReading> reading
        = radio::DecodeParameterReply(reply.frame, &problem);
    if (!reading) {
        result.message = problem;
        return std::nullopt;
    }
    TakeReading(*reading, result);
    return reading;
}

// After "Gravação ok" the radio starts its new firmware: it is read again, as before the load,
// until it answers. Only the same radio answering makes the load good; one that does not come
// back is said so, so that nobody installs it. A stop here leaves it loaded, not checked.
void LoadWorker::Check(LoadProgress& progress, LoadResult& result)
{
    progress.step = LoadProgress::Step::Checking;
    Publish(progress, true);
    const Reply reply = ReadAnyRadio(&result.retries);
    progress.retries = result.retries;
    // Failed is set first, so each early return below leaves the load failed; Work then turns it
    // to Cancelled if a stop was asked for.
    result.outcome = LoadOutcome::Failed;
    // A stop before any answer keeps the radio as the load left it: loaded, not checked.
    if (reply.outcome == Reply::Outcome::Stopped)
        return;
    result.left = RadioLeft::LoadedNoAnswer;
    if (reply.outcome != Reply::Outcome::Answered) {
        result.message = NoReplyText(*session_, reply, order_.ackTimeout);
        return;
    }
    QString problem;
    const std::optional<radio::ParameterReading> reading
        = radio::DecodeParameterReply(reply.frame, &problem);
    if (!reading) {
        result.message = problem;
        return;
    }
    const QString serial = radio::SerialText(reading->serial);
    // With no serial known from before, an answer from any radio is accepted.
    if (!result.serial.isEmpty() && serial != result.serial) {
        result.message = QStringLiteral("respondeu outro rádio (série %1)").arg(serial);
        return;
    }
    result.serial = serial;
    result.versionAfter = reading->version;
    result.revisionAfter = reading->revision;
    result.left = RadioLeft::Loaded;
    result.outcome = LoadOutcome::Ok;
    result.message = QStringLiteral("Firmware carregado com sucesso");
}

void LoadWorker::RequestCancel()
{
    stop_.Request();
}

void LoadWorker::Cancel()
{
    // values_ is set only while the transfer runs; before or after it, only the session is
    // stopped.
    if (values_) {
        // CANCELA's requests, for the transfer to find at its next test.
        values_->cancelRequested = true;
        values_->retriesLeft = 0;
    }
    if (session_)
        session_->Stop();
}

void LoadWorker::Publish(const LoadProgress& progress, bool now)
{
    const qint64 ms = clock_.elapsed();
    // The first call always passes, as publishedMs_ starts at -1. After a publish at 1000 ms, a
    // call at 1050 ms is dropped and one at 1100 ms goes out; now skips this test.
    if (!now && publishedMs_ >= 0 && ms - publishedMs_ < PublishIntervalMs)
        return;
    publishedMs_ = ms;
    emit Progressed(progress);
}

} // namespace cli
