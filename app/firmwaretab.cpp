// Firmware upgrade: file check, transfer to the radio's loader, transfer controls.
#include "TDual.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QScopedValueRollback>

#include "errors.h"
#include "firmware/checkpass.h"
#include "firmware/loaderreply.h"
#include "firmware/transfer.h"
#include "link/dispatcher.h"
#include "link/receivepath.h"

namespace {

// Longest time the check pass goes without processing the window's events.
constexpr std::chrono::milliseconds CheckPassEventInterval { 10 };

// Whether the file on disk still holds the bytes checked. Its size and times cannot tell: a
// file rewritten within one tick of the file system's clock keeps them.
bool StillHolds(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() != bytes.size())
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll() == bytes;
}

const QString PauseCaption = QStringLiteral("PA&USA");
const QString ContinueCaption = QStringLiteral("CONTIN&UA");

// The terminal log of the window as the firmware routines write it.
class WindowLog : public firmware::LogSink {
public:
    explicit WindowLog(TDual& window)
        : window_(window)
    {
    }
    void AddLogLine(const QString& text) override { window_.AddLogLine(text); }
    void AppendLog(const QString& text) override { window_.AppendLog(text); }
    void LogTail() override { window_.LogTail(); }

private:
    TDual& window_;
};

} // namespace

class TDual::FirmwareHost : public firmware::TransferHost {
public:
    explicit FirmwareHost(TDual& window)
        : d_(window)
    {
        clock_.start();
    }
    void AddLogLine(const QString& text) override { d_.AddLogLine(text); }
    void AppendLog(const QString& text) override { d_.AppendLog(text); }
    void LogTail() override { d_.LogTail(); }
    void SendCommand(int radioId, quint8 code, quint8 a1, quint8 a2, quint8 a3) override
    {
        d_.ExpectReply(0);
        Sending([&] { d_.SendCommand(radioId, code, a1, a2, a3); });
    }
    // Nearly every exchange of a transfer is a data command and its acknowledgement, paced
    // at the line's rate: the reader sleeps through the acknowledgement's bytes.
    int SendFrame(int radioId, const QByteArray& body) override
    {
        d_.ExpectReply(firmware::DataAckFrameLength);
        Sending([&] { d_.SendFrame(radioId, body); });
        return d_.LastFrameLength;
    }
    void WaitLoaderReply(int timeoutMs) override { d_.WaitLoaderReply(timeoutMs); }
    void DrainLine(int windowMs) override { d_.DrainLine(windowMs); }
    int DamagedReplies() override { return d_.ComPort1->DamagedReplies(); }
    bool LinkLost() override { return d_.PortLost; }
    // The bar repaints itself at every new value; during the transfer it takes its value
    // along with the log's text.
    void SetProgress(int percent) override
    {
        d_.ProgressPending = qBound(0, percent, 100);
        if (d_.ProgressPending == 100)
            d_.ShowProgress();
    }
    QString ResumePosition() override { return d_.ResumePositionText; }
    void SetResumePosition(const QString& text) override { d_.ResumePositionText = text; }
    qint64 ElapsedMs() override { return clock_.elapsed(); }

private:
    // A failed write must not leave the transfer half-way with its buttons locked: the
    // attempt counts as lost (its wait runs out), the error is shown once per transfer, and
    // a port that went away with it ends the transfer at the next attempt.
    template <typename Send> void Sending(Send&& send)
    {
        try {
            send();
        } catch (const PlatformError& error) {
            if (!d_.ComPort1->IsOpen())
                d_.PortLost = true;
            if (!errorShown_)
                d_.ShowError(error.Message());
            errorShown_ = true;
        }
    }

    TDual& d_;
    QElapsedTimer clock_;
    bool errorShown_ = false;
};

QString TDual::AbreArqDialog()
{
    QFileDialog AbreArq(this, QStringLiteral("Abre arquivo RAD"));
    AbreArq.setObjectName(QStringLiteral("AbreArq"));
    AbreArq.setNameFilters({ QStringLiteral("MALVEN (*.RAD)"), QStringLiteral("All (*.*)") });
    AbreArq.setDefaultSuffix(QStringLiteral("rad"));
    AbreArq.setAcceptMode(QFileDialog::AcceptOpen);
    AbreArq.setFileMode(QFileDialog::ExistingFile);
    AbreArq.setSizeGripEnabled(true);
    if (AbreArq.exec() != QDialog::Accepted || AbreArq.selectedFiles().isEmpty())
        return QString();
    return AbreArq.selectedFiles().first();
}

// ---- Firmware file ----------------------------------------------------------------------

void TDual::OpenFileClick()
{
    const QString path = AskFirmwarePath ? AskFirmwarePath() : QString();
    if (path.isEmpty())
        return;
    FirmwarePath = path;
    setWindowTitle(QStringLiteral("Configurador TORVIKEN - [%1]").arg(QFileInfo(path).fileName()));
    andamento->setValue(0);
    andamento->setVisible(true);
    Tx->setFocus();
    ClearLog();
    // No second pass and no transfer may start, from the events processed between records,
    // on a file that is still being checked.
    OpenFile->setEnabled(false);
    programa->setEnabled(false);
    bool ready = false;
    {
        const QScopedValueRollback checking(CheckingFirmwareFile, true);
        ready = CheckFirmwareFile(FirmwarePath);
    }
    OpenFile->setEnabled(true);
    if (ready)
        AddLogLine(QStringLiteral("Arquivo Pronto para ser enviado"));
    programa->setEnabled(ready);
}

// The pass offers the window its events after every record whose checksum byte is right;
// a round of the event loop costs far more than reading a record, so it is taken when the
// last one is at least CheckPassEventInterval old: the window stays as lively, and a large
// file is read at the speed of the disk.
// The bytes checked are kept: GRAVA FIRMWARE, and CONTINUA after a pause, send those.
bool TDual::CheckFirmwareFile(const QString& path)
{
    WindowLog log(*this);
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    FirmwareBytes.clear();
    QByteArray checked;
    const bool ready = firmware::CheckFirmwareFile(
        path, log, Transfer.firmwareTotal,
        [&sinceEvents] {
            if (sinceEvents.elapsed() < CheckPassEventInterval.count())
                return;
            QCoreApplication::processEvents();
            sinceEvents.restart();
        },
        &checked)
                           .Accepted();
    FirmwareBytes = checked;
    return ready;
}

// The file checked is the file loaded: one changed, replaced or removed on disk since is not
// read. The log says so, for whoever meant to load the new one.
void TDual::TellFirmwareFileChanged()
{
    if (!StillHolds(FirmwarePath, FirmwareBytes))
        AddLogLine(QStringLiteral("Arquivo mudou no disco após a conferência: é gravado o arquivo "
                                  "conferido. Para gravar o novo, use ABRE ARQUIVO"));
}

// ---- Transfer ---------------------------------------------------------------------------

bool TDual::TransferFirmware(bool resume, int radioId)
{
    if (TransferDepth <= 1) {
        PortLost = false;
        ResumePositionText = PosFW->text();
    }
    FirmwareHost host(*this);
    QBuffer file;
    file.setData(FirmwareBytes);
    file.open(QIODevice::ReadOnly);
    const bool loaded = firmware::TransferFirmware(file, resume, radioId, Transfer, host).Loaded();
    ExpectReply(0); // an acknowledgement that never came is no longer awaited
    ShowProgress();
    // The hidden PosFW takes the position once the transfer returns: every text it is given
    // is laid out, and the transfer moves on at every record.
    PosFW->setText(ResumePositionText);
    return loaded;
}

// Blocks in the event loop until a reply or the time-out has changed Transfer.loaderState; the
// handlers of every event run inside, and the CPU stays idle in between.
void TDual::WaitLoaderReply(int timeoutMs)
{
    Timer_ACK.stop();
    Timer_ACK.setInterval(timeoutMs);
    Timer_ACK.start();
    const QDeadlineTimer deadline(timeoutMs, Qt::PreciseTimer);
    while (Transfer.loaderState == firmware::LoaderOutcome::Waiting) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // A transfer nested in this wait (CONTINUA) ends with the timer stopped.
        if (Transfer.loaderState == firmware::LoaderOutcome::Waiting && !Timer_ACK.isActive()) {
            if (deadline.hasExpired())
                Timer_ACKTimer();
            else
                Timer_ACK.start(int(qMax<qint64>(1, deadline.remainingTime())));
        }
    }
    Timer_ACK.stop();
}

// The window's events go on for windowMs, and then until the line has been quiet for the
// receive gap; the loader step meanwhile drops the acknowledgements still owed (Wait::Owed).
void TDual::DrainLine(int windowMs)
{
    ExpectReply(0); // bytes are seen as they come
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    const auto processFor = [&](qint64 ms) {
        const QDeadlineTimer deadline(ms, Qt::PreciseTimer);
        wake.start(int(ms));
        while (!deadline.hasExpired() && !PortLost) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            // A nested wait (a box shown meanwhile) may have taken the timer's event.
            if (!wake.isActive() && !deadline.hasExpired())
                wake.start(int(qMax<qint64>(1, deadline.remainingTime())));
        }
    };
    processFor(windowMs);
    // A reply under way as the window ends is dropped too, once the gap has ended it.
    const QDeadlineTimer limit(firmware::DrainQuietLimit, Qt::PreciseTimer);
    do
        processFor(comm::ReceiveGap.count());
    while (ComPort1->line().PendingBytes() > 0 && !limit.hasExpired() && !PortLost);
}

// A reply that came first keeps its state: the time-out only ends a wait still open.
void TDual::Timer_ACKTimer()
{
    if (Transfer.loaderState == firmware::LoaderOutcome::Waiting)
        Transfer.loaderState = firmware::LoaderOutcome::TimedOut;
    Timer_ACK.stop();
}

void TDual::DecodeLoaderReply(const QByteArray& frame)
{
    const firmware::LoaderReply reply = firmware::TakeLoaderReply(frame, Transfer);
    if (!reply.complete) {
        AddLogLine(comm::IncompleteReplyText(frame.size()));
        LogTail();
        return;
    }
    AppendLog(reply.text);
}

// The cable pulled: the link closes the port; a transfer ends its wait and then stops.
void TDual::FirmwarePortError()
{
    if (TransferDepth == 0)
        return;
    PortLost = true;
    if (Timer_ACK.isActive())
        Timer_ACKTimer();
}

// ---- Transfer controls ------------------------------------------------------------------

void TDual::programaClick()
{
    AddLogLine(QString());
    AddLogLine(QString());
    OpenFile->setEnabled(false);
    programa->setEnabled(false);
    Transfer.lastWriteCommand = 0;
    Transfer.cancelRequested = false;
    // A pause asked during the end of the last transfer must not stop this one.
    Transfer.pauseRequested = false;
    // A paused load left on another radio is given up: this one starts afresh.
    Transfer.phase = firmware::LoadPhase::Idle;
    ShowPauseCaption();
    cancel->setEnabled(true);
    pause->setEnabled(true);
    // The load belongs to this radio until it ends, whatever the ID box shows meanwhile.
    TargetRadioId = SelectedRadioId();
    Transfer.loadRadio = { std::nullopt, RadioSerial };
    TellFirmwareFileChanged();
    RunTransfer(false);
}

void TDual::RunTransfer(bool resume)
{
    ++TransferDepth;
    const bool loaded = TransferFirmware(resume, TargetRadioId);
    --TransferDepth;
    if (loaded) {
        AddLogLine(QStringLiteral("Firmware carregado com sucesso"));
        ShowTransferIdle();
        return;
    }
    // A transfer nested in another's wait (CONTINUA before the pause took effect) leaves
    // the buttons and the flags to the one that goes on running.
    const bool nested = TransferDepth > 0;
    if (nested ? Transfer.pauseRequested : Transfer.phase == firmware::LoadPhase::Paused) {
        AddLogLine(QStringLiteral("Aguardando reinicio"));
        Transfer.pauseRequested = false;
        ShowPauseCaption();
        return;
    }
    if (nested)
        return;
    if (Transfer.phase == firmware::LoadPhase::OtherRadio) {
        // The load waits for its radio; the radio now on the cable may be loaded afresh.
        Transfer.pauseRequested = false;
        ShowPauseCaption();
        programa->setEnabled(true);
        return;
    }
    AddLogLine(Transfer.cancelRequested ? QStringLiteral("Carga do firmware Cancelada")
                                        : QStringLiteral("Erro na carga do firmware"));
    Transfer.firmwareActive = false;
    Transfer.cancelRequested = false;
    Transfer.pauseRequested = false; // a CANCELA after a PAUSA that had not yet taken effect
    ShowPauseCaption();
    andamento->setValue(0);
    ShowTransferIdle();
}

void TDual::ShowPauseCaption()
{
    pause->setText(Transfer.pauseRequested || firmware::IsPaused(Transfer.phase) ? ContinueCaption
                                                                                 : PauseCaption);
}

// A file is being checked, or a load runs or is paused: another file chosen now would be sent
// from the position reached in this one.
bool TDual::FirmwareFileInUse() const
{
    return CheckingFirmwareFile || Transfer.phase != firmware::LoadPhase::Idle;
}

// No transfer running: a file can be chosen or sent again. The pause button keeps its
// caption, which records a pause still asked for.
void TDual::ShowTransferIdle()
{
    pause->setEnabled(false);
    cancel->setEnabled(false);
    OpenFile->setEnabled(true);
    programa->setEnabled(true);
}

// CONTINUA goes on with the load on the radio it belongs to (TargetRadioId), not on the one
// the ID box shows now: the transfer first checks which radio is on the cable.
void TDual::pauseClick()
{
    if (!Transfer.pauseRequested && !firmware::IsPaused(Transfer.phase)) {
        Transfer.pauseRequested = true;
        AddLogLine(QStringLiteral("Carga Firmware pausada"));
        ShowPauseCaption();
        return;
    }
    AddLogLine(QStringLiteral("Ccontinuando Carga Firmware"));
    // Running again from here; RunTransfer shows where the load stands once it returns.
    pause->setText(PauseCaption);
    programa->setEnabled(false);
    RunTransfer(true);
}

void TDual::cancelClick()
{
    Transfer.retriesLeft = 0;
    Transfer.cancelRequested = true;
    // Paused: nothing runs, so everything ends here. A transfer still running (its pause
    // not yet in effect) ends at its next attempt instead, and RunTransfer reports it.
    if (!firmware::IsPaused(Transfer.phase) || TransferDepth > 0)
        return;
    Transfer.phase = firmware::LoadPhase::Idle;
    ShowPauseCaption();
    Transfer.firmwareActive = false;
    andamento->setValue(0);
    ShowTransferIdle();
    AddLogLine(QStringLiteral("Carga do firmware Cancelada"));
}

// Closing the window ends the program. A transfer runs in a wait of its own, where it
// would go on unseen, holding the port, for as long as the radio answers: it stops as
// CANCELA stops it, at its current attempt, and the program ends once it has.
void TDual::closeEvent(QCloseEvent* event)
{
    if (TransferDepth > 0)
        cancelClick();
    QMainWindow::closeEvent(event);
}

void TDual::b1sClick()
{
    Transfer.ackTimeout = int(firmware::AckTimeout1s.count());
}
void TDual::b15sClick()
{
    Transfer.ackTimeout = int(firmware::AckTimeout15s.count());
}
void TDual::b2sClick()
{
    Transfer.ackTimeout = int(firmware::AckTimeout2s.count());
}
void TDual::b3sClick()
{
    Transfer.ackTimeout = int(firmware::AckTimeout3s.count());
}
void TDual::b5sClick()
{
    Transfer.ackTimeout = int(firmware::AckTimeout5s.count());
}
void TDual::b7sClick()
{
    Transfer.ackTimeout = int(firmware::AckTimeout7s.count());
}
