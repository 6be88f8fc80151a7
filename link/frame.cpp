/*
 * Builds and checks the radio link's frames: a two-byte ID, the body, and a CRC-16 over everything
 * before it, stored low byte first.
 */
#include "link/frame.h"

namespace comm {

quint16 Crc16(const char* data, qsizetype length)
{
    quint16 crc = 0xC181;
    for (qsizetype i = 0; i < length; ++i) {
        crc ^= quint8(data[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

bool CrcMatches(const QByteArray& frame)
{
    const qsizetype length = frame.size();
    // Two bytes or fewer leaves nothing for the CRC to cover.
    if (length <= 2)
        return false;
    const quint16 crc = Crc16(frame.constData(), length - 2);
    return quint8(frame[length - 2]) == quint8(crc)
        && quint8(frame[length - 1]) == quint8(crc >> 8);
}

std::optional<QByteArray> BuildFrame(int radioId, const QByteArray& body)
{
    if (body.isEmpty() || body.size() > MaxBodyLength)
        return std::nullopt;
    QByteArray frame;
    // The frame needs four bytes beyond the body: two for the ID and two for the CRC.
    frame.reserve(body.size() + 4);
    // For radioId 258 (0x0102), the frame starts 0x02, 0x01.
    frame.append(char(radioId & 0xFF));
    frame.append(char((radioId >> 8) & 0xFF));
    frame.append(body);
    // The CRC covers the ID bytes as well as the body.
    const quint16 crc = Crc16(frame);
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
    return frame;
}

QByteArray CommandBody(quint8 code, quint8 a1, quint8 a2, quint8 a3)
{
    QByteArray body(4, Qt::Uninitialized);
    body[0] = char(code);
    body[1] = char(a1);
    body[2] = char(a2);
    body[3] = char(a3);
    return body;
}

} // namespace comm
