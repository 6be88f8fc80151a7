#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>
#include <QString>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>

#include "firmware/transfer.h"
#include "link/engine.h"
#include "link/linksettings.h"
#include "radio/wizard.h"
#include "ui_TDual.h"

class QEvent;
class QLineEdit;

namespace partitions {
struct InputSetting;
}

namespace readings {
struct OutputCommand;
}

namespace radio {
enum class PasswordCommand : quint8;
enum class LockState;
enum class PasswordMode;
} // namespace radio

// The one window of the tool. Controls are plain members (from TDual.ui); every handler
// is named after its control and event; program-wide values are members with their names.
class TDual : public QMainWindow, private Ui::TDual, private comm::ReplyOwner {
    Q_OBJECT
    friend class TDualProbe; // test access to controls and values

public:
    explicit TDual(QWidget* parent = nullptr);
    ~TDual() override;

    // Seams for modal things, replaceable by tests.
    std::function<void(const QString&)> ErrorDisplay; // shows an error box
    std::function<QString()> AskFirmwarePath; // the open-file dialog; "" = cancelled

    // Where the settings file lives; tests may point it elsewhere before CONECTAR.
    QString SettingsFile;

    // ---- Programming link -------------------------------------------------------------
    void SendFrame(int radioId, const QByteArray& body);
    void SendCommand(int radioId, quint8 code, quint8 a1, quint8 a2, quint8 a3);
    void WriteByte(quint8 byte);
    // A reply the receive engine hands over: its decoder, the awaited-reply stage and the
    // write confirmation.
    void ProcessReceived(const QByteArray& frame, comm::Route route);
    void AppendLog(const QString& text);
    void LogTail();
    void AddLogLine(const QString& text);
    void ClearLog();
    void FlushLog(); // what AppendLog and AddLogLine have gathered goes into the log now
    void ShowProgress(); // a transfer's progress not yet on andamento goes there now
    void ClearReadings();
    void RequestLocalRead();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Start-up (app/)
    void LogChanged();
    void SetupLayout(); // what the .ui cannot say: columns, validators, pictures
    void ShowWholePortName(); // Porta's names too long for the box, whole as tooltips
    void ConnectHandlers();
    void FormCreate();
    void ShowError(const QString& text);
    template <typename Handler> void Guarded(Handler&& handler);

    // app/linkhandlers.cpp
    void TerminalClick();
    void PortaEnter();
    void PortaChange();
    void BaudRateChange();
    void ClosePort();
    void WritePort(const QByteArray& bytes);
    [[noreturn]] void WriteFailed(const QString& failure);
    // The reply to the frame about to go is expected to be at least this long (0: no idea),
    // so that the line need not wake at every byte of it.
    void ExpectReply(int bytes);
    void OpenLine();
    void PortGone(const QString& message);
    void Disconnected(); // DESCONECTAR steps after the port has been closed
    void UseLine(std::unique_ptr<comm::Line> line); // the line ComPort1 talks through

    // What the receive engine asks of the window (app/TDual.cpp).
    void Heard(const QByteArray& burst) override;
    bool AwaitsReply() const override;
    bool TakesLoaderReply(const QByteArray& frame) override;
    void LoaderReplied(const QByteArray& frame) override;
    int SelectedRadio() const override { return SelectedRadioId(); }
    bool MayWrite() const override { return Connected; }
    void AckFailed(const QString& failure) override;
    void Replied(const QByteArray& frame, comm::Route route) override;

    // app/ service functions
    void TxKeyPress(QChar key);
    void Button_ECOClick();
    void BResetRadioClick();

    // app/radiotab.cpp
    bool AwaitingReplyStage(const QByteArray& frame); // false: the frame's handling ends
    void DecodeParameterReply(const QByteArray& frame);
    void ShowWizardStep(radio::WizardStep step);
    void BLeLocalClick();
    void GravaClick();
    void BconfigCanalClick();
    void NxButton1Click();
    void NxButton2Click();
    void IDChange();
    void TSenhaExit();
    void ASenhaExit();
    void RadioButton1Click();
    void RadioButton2Click();
    void RadioButton3Click();
    void BGravaSenhaDClick();
    void senha1Click();
    void senha2Click();
    void senha3Click();
    void senha4Click();
    void BTesteSenhaClick();
    void DecodePasswordReply(const QByteArray& frame);
    void SendPassword(radio::PasswordCommand command);
    void ShowLockButtons(radio::LockState state);
    void ShowPasswordMode(radio::PasswordMode mode);

    // app/partitionstab.cpp
    void BlePartClick();
    void BgravaPartClick();
    bool part_clienteKeyPress(QChar key); // true: the key is consumed
    void Evt_RadChange(int row);
    void Tipo_ComunicChange();
    void EvtNmonitEndEditing();
    void DecodeClientCodes(const QByteArray& frame);
    void AwaitClientCodes();
    bool IsCodeEditor(const QObject* object) const; // the in-place editor of a code cell
    QLineEdit* CodeEditor(int row) const; // open editor of a row's code cell, if any
    void StartCodeEdit(int row);
    void TickEventsPartition(int row);
    void ShowInput(int row, const partitions::InputSetting& input);
    partitions::InputSetting TypedInput(int row) const;
    quint8 ReceivedCommType = 1; // a reply's type byte, written back while no item is chosen

    // app/readingstab.cpp
    void SendOutputs(const readings::OutputCommand& command);
    void PulsaReleExit();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BRuidoClick();
    void DecodeNoiseReply(const QByteArray& frame);
    void BleDiagClick();
    void DecodeDiagnostics(const QByteArray& frame);

    // app/firmwaretab.cpp
    void OpenFileClick();
    bool CheckFirmwareFile(const QString& path);
    void TellFirmwareFileChanged();
    bool TransferFirmware(bool resume, int radioId);
    void WaitLoaderReply(int timeoutMs);
    void DrainLine(int windowMs);
    void Timer_ACKTimer();
    void DecodeLoaderReply(const QByteArray& frame);
    void programaClick();
    void pauseClick();
    void cancelClick();
    void RunTransfer(bool resume);
    void ShowTransferIdle();
    void ShowPauseCaption(); // PAUSA, or CONTINUA while a pause is asked for or in force
    bool FirmwareFileInUse() const;
    void b1sClick();
    void b15sClick();
    void b2sClick();
    void b3sClick();
    void b5sClick();
    void b7sClick();
    class FirmwareHost; // the transfer's access to the port, the log and the controls
    QString AbreArqDialog(); // the real open-file dialog behind AskFirmwarePath
    void FirmwarePortError();

    int SelectedRadioId() const;
    QString ReplyTimeText() const; // ReplyTimeMs as the time of day, "hh:mm:ss"

    // ---- Components ---------------------------------------------------------------
    // The receive engine on the serial port: frames sent, bursts assembled into replies.
    std::unique_ptr<comm::Engine> ComPort1;
    comm::PortSettings ComPort1Settings;
    QTimer Timer_ACK;
    QTimer LogFlushTimer; // puts the gathered text into the log (LogChanged)
    QElapsedTimer LogFlushed; // since text last went into the log
    QString LogPending; // log text not yet in Tx
    int ProgressPending = -1; // a transfer's progress not yet on andamento

    // ---- Program-wide values ------------------------------------------------------
    bool Connected = false;
    int LastFrameLength = 0;
    qint64 ReplyTimeMs = -1; // when the last burst came (ms since the epoch)

    std::array<quint8, 4> RadioSerial {};
    // The values the transfer shares with the handlers that run inside its waits; also the
    // read awaited, the last write command and the radio's hardware code for every tab.
    firmware::TransferState Transfer;
    radio::WizardStep WizardStep = radio::WizardStep::Idle;
    quint32 NewPassword = 0;
    quint32 OldPassword = 0;

    int BypassMinutes = 1;

    QString FirmwarePath;
    // The firmware file as the last check pass accepted it (empty when it refused the file):
    // what every load sends, whatever becomes of the file on disk.
    QByteArray FirmwareBytes;
    int TargetRadioId = 0;
    bool PortLost = false; // the port vanished during the running transfer
    QString ResumePositionText; // PosFW's text while a transfer runs
    int TransferDepth = 0; // transfers running (a CONTINUA can nest one in another's wait)
    bool CheckingFirmwareFile = false; // the check pass is reading FirmwarePath

    QChar KeyBefore1 = QChar(0), KeyBefore2 = QChar(0); // the two keys typed before

    // Focus and key hooks (PortaEnter, IDChange, ...), filled by ConnectHandlers.
    QHash<QObject*, std::function<void()>> FocusInHandlers;
    QHash<QObject*, std::function<void()>> FocusOutHandlers;
};
