#pragma once

#include <QByteArray>
#include <QString>

namespace comm {

// The first owner a frame reaches after the firmware loader's step (which comes first and
// takes the reply its wait awaits). SelectedRadio frames whose code has a decoder of its own
// end there; the others, and Other frames, go on to the awaited-reply stage and the write
// confirmation.
enum class Route {
    Ignored, // code 128
    ReceiverMessage, // alarm-receiver text message
    SelectedRadio, // from the radio selected in the ID box
    Other, // any other radio
};

Route Classify(const QByteArray& frame, int selectedRadioId);

// Whether a frame with this code confirms the configuration write that awaits confirmation,
// so that a fresh parameter read follows: only a write is pending (0: none), and never while a
// firmware load runs.
bool ConfirmsWrite(quint8 code, quint8 lastWriteCommand, bool loadRunning);

// " ECO " for a burst that begins with the echo byte 0xF0, " ECO1 " for 0x0F, else "".
QString EchoMark(const QByteArray& burst);

// Acknowledgements a receiver message gets: one per message, that is per 0x14 byte.
int ReceiverAckCount(const QByteArray& frame);

// Log line for a reply too short for the bytes its decoder reads.
QString IncompleteReplyText(qsizetype length);

} // namespace comm
