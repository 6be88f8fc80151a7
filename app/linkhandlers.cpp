// Programming link: senders, the CONECTAR button, port selection, receive path, dispatcher.
#include "TDual.h"

#include <QDateTime>

#include "errors.h"
#include "link/dispatcher.h"
#include "link/frame.h"
#include "link/portsetup.h"
#include "readings/replytime.h"

// ---- Senders --------------------------------------------------------------------------

void TDual::SendFrame(int radioId, const QByteArray& body)
{
    const comm::Sent sent = ComPort1->Send(radioId, body);
    if (sent.frameLength == 0)
        return;
    LastFrameLength = sent.frameLength;
    if (!sent.failure.isEmpty())
        WriteFailed(sent.failure);
}

void TDual::SendCommand(int radioId, quint8 code, quint8 a1, quint8 a2, quint8 a3)
{
    SendFrame(radioId, comm::CommandBody(code, a1, a2, a3));
}

void TDual::ExpectReply(int bytes)
{
    ComPort1->line().Expect(comm::ExpectedReply { bytes });
}

void TDual::WriteByte(quint8 byte)
{
    if (ComPort1->IsOpen())
        WritePort(QByteArray(1, char(byte)));
}

// Returns once the bytes are in the line's output buffer, or raises the failure once the
// write time-out has passed.
void TDual::WritePort(const QByteArray& bytes)
{
    const QString failure = ComPort1->Write(bytes);
    if (!failure.isEmpty())
        WriteFailed(failure);
}

void TDual::WriteFailed(const QString& failure)
{
    // The port has gone away, and the line has closed it without a word more: a transfer
    // learns it here.
    if (!ComPort1->IsOpen()) {
        if (Connected)
            Disconnected();
        FirmwarePortError();
    }
    throw PlatformError(failure);
}

// ---- Port selection and CONECTAR ------------------------------------------------------

void TDual::TerminalClick()
{
    if (!Connected) {
        OpenLine(); // a failure ends here: no request can go out, so the tabs stay disabled
        PG->setEnabled(true);
        Connected = true;
        Tx->setFocus();
        ClearLog();
        Terminal->setText(QStringLiteral("&DESCONECTAR"));
        Porta->setEnabled(false);
        QString notStored;
        if (!comm::StoreSettings(SettingsFile, ComPort1Settings, &notStored))
            AddLogLine(comm::SettingsNotStoredText(SettingsFile, notStored));
        RequestLocalRead();
        WizardStep = radio::WizardStep::RadioId;
        Label2->setVisible(true);
        BLeLocal->setEnabled(true);
    } else {
        ClosePort();
        Disconnected();
    }
}

void TDual::Disconnected()
{
    Connected = false;
    PG->setEnabled(false);
    Terminal->setText(QStringLiteral("&CONECTAR"));
    Porta->setEnabled(true);
    ClearReadings();
    WizardStep = radio::WizardStep::Idle;
    for (QWidget* hidden : { static_cast<QWidget*>(GroupBox1), static_cast<QWidget*>(GroupBox2),
             static_cast<QWidget*>(GroupBox5), static_cast<QWidget*>(GroupBox10),
             static_cast<QWidget*>(Label2), static_cast<QWidget*>(Label3),
             static_cast<QWidget*>(Label4), static_cast<QWidget*>(Label6),
             static_cast<QWidget*>(Label7) })
        hidden->setVisible(false);
    BLeLocal->setEnabled(false);
    NxButton2->setEnabled(false);
}

void TDual::OpenLine()
{
    // A connection starts afresh: nothing received on an earlier one joins its replies.
    const QString failure = ComPort1->Open(ComPort1Settings);
    if (!failure.isEmpty())
        throw PlatformError(failure);
}

// What the line was gathering ends as a burst at the next turn of the event loop.
void TDual::ClosePort()
{
    ComPort1->Close();
}

void TDual::PortaEnter()
{
    Porta->clear();
    Porta->addItems(comm::SystemPortNames());
    Porta->setCurrentIndex(Porta->findText(ComPort1Settings.port));
    // A name that is not listed (a pseudo-terminal, say) stays in force.
    if (Porta->currentIndex() >= 0)
        ComPort1Settings.port = Porta->currentText();
}

void TDual::PortaChange()
{
    if (ComPort1->IsOpen() || Porta->currentIndex() < 0)
        return;
    ComPort1Settings.port = Porta->currentText();
    Porta->setPlaceholderText(ComPort1Settings.port);
}

void TDual::BaudRateChange()
{
    if (ComPort1->IsOpen() || BaudRate->currentIndex() < 0)
        return;
    ComPort1Settings.baudRate = BaudRate->currentText();
}

// The port vanished (adapter pulled, other end closed), and the line has closed it; a write
// that finds it out raises its own error instead. A running transfer ends at once.
void TDual::PortGone(const QString& message)
{
    if (Connected)
        Disconnected();
    FirmwarePortError();
    ShowError(message);
}

// ---- Receive path -----------------------------------------------------------------------

// A reply from the receive engine, past the loader step and the receiver messages.
void TDual::ProcessReceived(const QByteArray& frame, comm::Route route)
{
    const quint8 code = comm::FrameCode(frame);
    switch (route) {
    case comm::Route::Ignored:
    case comm::Route::ReceiverMessage: return;
    case comm::Route::SelectedRadio:
        UserText->setText(QString());
        Status->clearMessage();
        switch (code) {
        case comm::code::Outputs: return;
        case comm::code::ClientCodes: DecodeClientCodes(frame); return;
        case comm::code::Password: DecodePasswordReply(frame); return;
        case comm::code::Noise: DecodeNoiseReply(frame); return;
        case comm::code::Diagnostics: DecodeDiagnostics(frame); return;
        default:
            AppendLog(QStringLiteral(" CRC CRC\n"));
            LogTail();
            break;
        }
        break;
    case comm::Route::Other: break;
    }

    if (Transfer.awaitingReply && !AwaitingReplyStage(frame))
        return;
    if (comm::ConfirmsWrite(
            code, Transfer.lastWriteCommand, Transfer.phase == firmware::LoadPhase::Running)) {
        RequestLocalRead();
        Transfer.lastWriteCommand = 0;
    }
}

QString TDual::ReplyTimeText() const
{
    if (ReplyTimeMs < 0)
        return QString();
    return readings::ReplyTimeText(ReplyTimeMs);
}
