/*
 * Sorts an assembled frame into a route, then answers the receive path's smaller questions:
 * whether a reply confirms a pending write, how to mark an echo burst, how many acknowledgements a
 * receiver message needs, and what to log for a short reply.
 */
#include "link/dispatcher.h"

#include "link/frame.h"

namespace comm {

namespace {

bool IsFrom(const QByteArray& frame, int radioId)
{
    // Bytes 0 and 1 are the sender ID, low byte first. Classify has already made sure there are at
    // least three bytes.
    return quint8(frame[0]) == (radioId & 0xFF) && quint8(frame[1]) == ((radioId >> 8) & 0xFF);
}

bool IsReceiverMessage(const QByteArray& frame)
{
    return frame.startsWith("101") || frame.startsWith("5000") || frame.startsWith("6000");
}

} // namespace

Route Classify(const QByteArray& frame, int selectedRadioId)
{
    // The order matters: code 128 wins over a text prefix. A receiver message is never taken for
    // the selected radio's reply, even when its first bytes equal that ID.
    if (frame.size() < 3)
        return Route::Other;
    if (FrameCode(frame) == code::Ignored)
        return Route::Ignored;
    if (IsReceiverMessage(frame))
        return Route::ReceiverMessage;
    if (IsFrom(frame, selectedRadioId))
        return Route::SelectedRadio;
    return Route::Other;
}

bool ConfirmsWrite(quint8 code, quint8 lastWriteCommand, bool loadRunning)
{
    // A lastWriteCommand of 0 means no write is pending, so a code-0 frame can never confirm one.
    return lastWriteCommand != 0 && code == lastWriteCommand && !loadRunning;
}

QString EchoMark(const QByteArray& burst)
{
    if (burst.isEmpty())
        return {};
    if (quint8(burst[0]) == 0xF0)
        return QStringLiteral(" ECO ");
    if (quint8(burst[0]) == 0x0F)
        return QStringLiteral(" ECO1 ");
    return {};
}

int ReceiverAckCount(const QByteArray& frame)
{
    return int(frame.count(char(0x14)));
}

QString IncompleteReplyText(qsizetype length)
{
    return QStringLiteral("Resposta incompleta (%1 bytes)").arg(length);
}

} // namespace comm
