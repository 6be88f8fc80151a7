// Field readings: bypass relay and PGM output, noise levels, diagnostics.
#include "TDual.h"

#include "cells.h"
#include "errors.h"
#include "labels.h"
#include "link/dispatcher.h"
#include "link/frame.h"
#include "readings/diagnostics.h"
#include "readings/noise.h"
#include "readings/outputs.h"
#include "texts.h"

namespace {

void ShowBar(QProgressBar* bar, QLabel* caption, const readings::NoiseBar& reading)
{
    // Both the active and the inactive highlight get the colour, so the bar keeps it when the
    // window loses focus.
    QPalette palette = bar->palette();
    const QColor colour(reading.colour.red, reading.colour.green, reading.colour.blue);
    palette.setColor(QPalette::Active, QPalette::Highlight, colour);
    palette.setColor(QPalette::Inactive, QPalette::Highlight, colour);
    bar->setPalette(palette);
    bar->setValue(reading.position);
    SetCaption(caption, reading.caption);
}

void ShowStatus(QStatusBar* status, const QString& text)
{
    // An empty status text clears the bar instead of showing an empty message.
    if (text.isEmpty())
        status->clearMessage();
    else
        status->showMessage(text);
}

} // namespace

// ---- Relay and PGM output ------------------------------------------------------------

void TDual::PulsaReleExit()
{
    // A text that is no whole number raises before anything changes.
    BypassMinutes = readings::ClampBypassMinutes(StrToInt(tbypass->text()));
    // The edit is rewritten with the clamped value, so a number outside the accepted range shows
    // as the value actually kept.
    tbypass->setText(QString::number(BypassMinutes));
}

void TDual::SendOutputs(const readings::OutputCommand& command)
{
    // A command marked not to send still updates or clears the status bar.
    if (command.send)
        SendCommand(SelectedRadioId(), comm::code::Outputs, command.a1, command.a2, command.a3);
    ShowStatus(Status, command.status);
}

void TDual::BitBtn1Click()
{
    // This uses BypassMinutes as PulsaReleExit last set it, not the edit's current text.
    SendOutputs(readings::BypassOnCommand(SelectedRadioId(), BypassMinutes));
}

void TDual::BitBtn2Click()
{
    SendOutputs(readings::BypassOffCommand(SelectedRadioId()));
}

void TDual::BitBtn3Click()
{
    // The pulse is chosen by the index of the PulsaReleS selection.
    SendOutputs(readings::PgmPulseCommand(SelectedRadioId(), PulsaReleS->currentIndex()));
}

// ---- Noise -----------------------------------------------------------------------------

void TDual::BRuidoClick()
{
    // Unlike the local read, this sets no awaiting flag.
    Status->showMessage(AwaitingReplyText);
    SendCommand(SelectedRadioId(), comm::code::Noise, 0, 0, 0);
}

void TDual::DecodeNoiseReply(const QByteArray& frame)
{
    const std::optional<readings::NoiseReading> reading
        = readings::DecodeNoise(frame, ReplyTimeText());
    // A reply the decoder refuses is logged with its size, and all three bars keep their earlier
    // readings.
    if (!reading) {
        AddLogLine(comm::IncompleteReplyText(frame.size()));
        LogTail();
        return;
    }
    ShowBar(Ruido_Min, TRuido_Min, reading->min);
    ShowBar(Ruido_Med, TRuido_Med, reading->med);
    ShowBar(Ruido_Max, TRuido_Max, reading->max);
    AppendLog(reading->logText);
    LogTail();
}

// ---- Diagnostics -----------------------------------------------------------------------

void TDual::BleDiagClick()
{
    // Only the value column is cleared before sending. The captions stay until the reply rewrites
    // them.
    for (int row = 0; row < readings::DiagRows; ++row)
        SetCellText(Diag, row, 1, QString());
    Status->showMessage(AwaitingReplyText);
    SendCommand(SelectedRadioId(), comm::code::Diagnostics, 0, 0, 0);
}

void TDual::DecodeDiagnostics(const QByteArray& frame)
{
    const std::optional<readings::DiagnosticsReading> reading
        = readings::DecodeDiagnostics(frame, ReplyTimeText());
    if (!reading) {
        AddLogLine(comm::IncompleteReplyText(frame.size()));
        LogTail();
        return;
    }
    // Each decoded row names its own row index. A row the reply omits keeps the empty value set by
    // BleDiagClick.
    for (const readings::DiagRow& row : reading->rows) {
        SetCellText(Diag, row.row, 0, row.caption);
        SetCellText(Diag, row.row, 1, row.value);
    }
    AppendLog(reading->logText);
    LogTail();
}
