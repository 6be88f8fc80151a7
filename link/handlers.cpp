// Programming link: senders, the CONECTAR button, port selection, receive path, dispatcher.
#include "TDual.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QSerialPortInfo>

#include "errors.h"
#include "link/dispatcher.h"
#include "link/frame.h"
#include "link/porterrors.h"

#include <cerrno>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcFrames, "qx284.frames", QtWarningMsg)

namespace {

// Writes wait at most this long: 10 ms per byte plus 10 ms.
constexpr std::chrono::milliseconds WriteTimeoutPerByte { 10 };
constexpr std::chrono::milliseconds WriteTimeoutConstant { 10 };

void Configure(QSerialPort& port, const comm::PortSettings& settings)
{
    port.setPortName(settings.port);
    port.setBaudRate(comm::EffectiveBaudRate(settings));
    port.setDataBits(QSerialPort::DataBits(settings.dataBits));
    switch (settings.stopBits) {
    case comm::StopBits::One: port.setStopBits(QSerialPort::OneStop); break;
    case comm::StopBits::OneAndHalf: port.setStopBits(QSerialPort::OneAndHalfStop); break;
    case comm::StopBits::Two: port.setStopBits(QSerialPort::TwoStop); break;
    }
    switch (settings.parity) {
    case comm::Parity::None: port.setParity(QSerialPort::NoParity); break;
    case comm::Parity::Odd: port.setParity(QSerialPort::OddParity); break;
    case comm::Parity::Even: port.setParity(QSerialPort::EvenParity); break;
    case comm::Parity::Mark: port.setParity(QSerialPort::MarkParity); break;
    case comm::Parity::Space: port.setParity(QSerialPort::SpaceParity); break;
    }
    port.setFlowControl(settings.flow.rtsHandshake ? QSerialPort::HardwareControl
            : settings.flow.xonXoff                ? QSerialPort::SoftwareControl
                                                   : QSerialPort::NoFlowControl);
}

bool PortVanishes(QSerialPort::SerialPortError error)
{
    return error == QSerialPort::ResourceError || error == QSerialPort::ReadError
        || error == QSerialPort::WriteError;
}

} // namespace

// ---- Senders --------------------------------------------------------------------------

void TDual::SendFrame(int radioId, const QByteArray& body)
{
    const std::optional<QByteArray> frame = comm::BuildFrame(radioId, body);
    if (!frame)
        return;
    LastFrameLength = int(frame->size());
    if (!Connected)
        return;
    qCDebug(lcFrames) << "TX" << frame->toHex(' ');
    WritePort(*frame);
}

void TDual::SendCommand(int radioId, quint8 code, quint8 a1, quint8 a2, quint8 a3)
{
    SendFrame(radioId, comm::CommandBody(code, a1, a2, a3));
}

void TDual::ExpectReply(int bytes)
{
    ComPort1Reader.ExpectBurst(bytes);
}

void TDual::WriteByte(quint8 byte)
{
    if (ComPort1.isOpen())
        WritePort(QByteArray(1, char(byte)));
}

// Returns once the bytes are in the line's output buffer, or raises the failure once the
// write time-out has passed; a port that has gone away is closed first. The bytes go straight
// to the device: the component's own writing would finish in a later round of the event
// loop, one more wake-up for every frame of a firmware transfer.
void TDual::WritePort(const QByteArray& bytes)
{
    const auto timeout = WriteTimeoutPerByte * bytes.size() + WriteTimeoutConstant;
    const int error = comm::WriteToLine(ComPort1.handle(), bytes, timeout);
    if (error == 0)
        return;
    const QString message = QStringLiteral("Erro de escrita na porta serial %1: %2")
                                .arg(ComPort1.portName(), comm::SystemErrorText(error));
    if (comm::LineGone(error)) {
        ClosePort();
        if (Connected)
            Disconnected();
        // The reader, stopped with the port, reports nothing more: a transfer learns it here.
        FirmwarePortError();
    } else {
        ComPort1.clear(QSerialPort::Output);
    }
    throw PlatformError(message);
}

// ---- Port selection and CONECTAR ------------------------------------------------------

void TDual::TerminalClick()
{
    if (!Connected) {
        PG->setEnabled(true);
        OpenLine();
        Connected = true;
        Tx->setFocus();
        ClearLog();
        Terminal->setText(QStringLiteral("&DESCONECTAR"));
        Porta->setEnabled(false);
        comm::StoreSettings(SettingsFile, ComPort1Settings);
        RequestLocalRead();
        WizardStep = 1;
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
    WizardStep = 0;
    for (QWidget* hidden : { static_cast<QWidget*>(GroupBox1), static_cast<QWidget*>(GroupBox2),
             static_cast<QWidget*>(GroupBox5), static_cast<QWidget*>(GroupBox10),
             static_cast<QWidget*>(Label2), static_cast<QWidget*>(Label3),
             static_cast<QWidget*>(Label4), static_cast<QWidget*>(Label6),
             static_cast<QWidget*>(Label7) })
        hidden->setVisible(false);
    BLeLocal->setEnabled(false);
    NxButton2->setEnabled(false);
}

// The serial component writes and the line reader reads, from a descriptor of its own. That
// one is opened first: the component then takes the device for itself (exclusive mode). Its
// settings are the device's, so they hold for both.
void TDual::OpenLine()
{
    // A connection starts afresh: nothing received on an earlier one joins its replies.
    ClosedLineTimer.stop();
    RxBuffer.Take();
    CarryBuffer = comm::CarryBuffer();
    Configure(ComPort1, ComPort1Settings);
    const int reading = comm::OpenForReading(ComPort1Settings.port);
    const int readError = errno;
    if (!ComPort1.open(QIODevice::WriteOnly)) {
        if (reading >= 0)
            ::close(reading);
        const QString message = comm::OpenFailureMessage(ComPort1Settings.port,
            ComPort1.errorString(), ComPort1.error() == QSerialPort::PermissionError);
        ComPort1.clearError();
        throw PlatformError(message);
    }
    if (reading < 0) {
        ComPort1.close();
        throw PlatformError(comm::OpenFailureMessage(
            ComPort1Settings.port, comm::SystemErrorText(readError), readError == EACCES));
    }
    // DTR and RTS off; a port without modem lines (a pseudo-terminal) refuses, harmlessly.
    ComPort1.setDataTerminalReady(false);
    if (!ComPort1Settings.flow.rtsHandshake)
        ComPort1.setRequestToSend(false);
    ComPort1.clearError();
    ComPort1.clear(QSerialPort::AllDirections);
    if (!ComPort1Reader.Start(
            reading, comm::ReceiveGap, comm::ReadChunk, comm::CharacterTime(ComPort1Settings))) {
        const int startError = errno;
        ComPort1.close();
        throw PlatformError(comm::OpenFailureMessage(
            ComPort1Settings.port, comm::SystemErrorText(startError), false));
    }
}

// With the reader stopped, no gap ends the burst it was gathering: what it has handed over ends
// as a burst at the next turn of the event loop, as the gap would have ended it. Not at once:
// the port also closes inside handlers (a failed write, a transfer) that must not meet a reply.
void TDual::ClosePort()
{
    ComPort1Reader.Stop();
    if (ComPort1.isOpen())
        ComPort1.close();
    if (RxBuffer.Count() != 0)
        ClosedLineTimer.start();
}

void TDual::PortaEnter()
{
    QStringList ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports << info.portName();
    Porta->clear();
    Porta->addItems(ports);
    Porta->setCurrentIndex(Porta->findText(ComPort1Settings.port));
    // A name that is not listed (a pseudo-terminal, say) stays in force.
    if (Porta->currentIndex() >= 0)
        ComPort1Settings.port = Porta->currentText();
}

void TDual::PortaChange()
{
    if (ComPort1.isOpen() || Porta->currentIndex() < 0)
        return;
    ComPort1Settings.port = Porta->currentText();
    Porta->setPlaceholderText(ComPort1Settings.port);
}

void TDual::BaudRateChange()
{
    if (ComPort1.isOpen() || BaudRate->currentIndex() < 0)
        return;
    ComPort1Settings.baudRate = BaudRate->currentText();
}

// The port vanished (adapter pulled, other end closed). A write finds it out and raises its
// own error; otherwise the component's error or the line reader's loss comes here.
void TDual::ComPort1Error(QSerialPort::SerialPortError error)
{
    if (PortVanishes(error))
        PortGone(ComPort1.errorString());
}

// Qt reports a vanished port in a storm of errors until it is closed: close it on the first,
// say so once, and let a running transfer end at once.
void TDual::PortGone(const QString& reason)
{
    if (!ComPort1.isOpen())
        return;
    const QString message = QStringLiteral("A porta serial %1 deixou de responder: %2")
                                .arg(ComPort1.portName(), reason);
    ClosePort();
    ComPort1.clearError();
    if (Connected)
        Disconnected();
    FirmwarePortError();
    ShowError(message);
}

// ---- Receive path -----------------------------------------------------------------------

// Bytes from the line, in order, as the line reader hands them over.
void TDual::ComPort1RxChar(const QByteArray& bytes)
{
    RxBuffer.Append(bytes, [this](const QByteArray& burst) { ProcessReceived(burst); });
}

// The line has been quiet for the receive gap since the last byte: the burst is complete.
void TDual::TimerRXTimer()
{
    if (RxBuffer.Count() != 0)
        ProcessReceived(RxBuffer.Take());
}

void TDual::ProcessReceived(const QByteArray& burst)
{
    // The time of day is formatted only where a reading logs it: the local time costs a look
    // at the time zone file, at every burst of a firmware transfer.
    ReplyTimeMs = QDateTime::currentMSecsSinceEpoch();
    qCDebug(lcFrames) << "RX" << burst.toHex(' ');
    const QString echo = comm::EchoMark(burst);
    if (!echo.isEmpty())
        AppendLog(echo);

    // A fresh frame for every burst: no decoder can see bytes of an earlier one.
    const std::optional<QByteArray> assembled
        = CarryBuffer.Assemble(burst, FirmwareActive || AwaitingReply);
    if (!assembled)
        return;
    const QByteArray& frame = *assembled;
    const quint8 code = comm::FrameCode(frame);

    if (firmware::TakesLoaderReply(frame, TargetRadioId, FirmwareValues())) {
        DecodeLoaderReply(frame);
        return;
    }
    switch (comm::Classify(frame, SelectedRadioId())) {
    case comm::Route::Ignored: return;
    case comm::Route::ReceiverMessage:
        for (int ack = comm::ReceiverAckCount(frame); ack > 0; --ack)
            WriteByte(comm::ReceiverAck);
        return;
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

    if (AwaitingReply && !AwaitingReplyStage(frame))
        return;
    if (comm::ConfirmsWrite(code, LastWriteCommand, LoadPhase == firmware::LoadPhase::Running)) {
        RequestLocalRead();
        LastWriteCommand = 0;
    }
}

QString TDual::ReplyTimeText() const
{
    if (ReplyTimeMs < 0)
        return QString();
    return QDateTime::fromMSecsSinceEpoch(ReplyTimeMs).toString(QStringLiteral("hh:mm:ss"));
}
