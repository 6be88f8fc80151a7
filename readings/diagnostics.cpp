/*
 * Turns a diagnostics reply into three views of the same bytes: a timestamped log text, labelled
 * numbers that match the log's value lines one for one, and the rows of the Diag grid.
 * DecodeDiagnostics checks the length first. It logs the radio ID low byte first, then walks
 * LoggedFields with one lambda that writes both the log line and the field. Next it fills rows 0
 * to 12 from fixed offsets, and it adds the battery lines and rows 13 to 15 only when the marker
 * byte is set. The other multi-byte fields are read high byte first.
 */
#include "readings/diagnostics.h"

#include "link/frame.h"

namespace readings {

namespace {

// A field of the frame: its byte offset, its width in bytes, and its log label, padded so the
// values line up.
struct LoggedField {
    int offset;
    int width;
    const char* label;
};

// Every field after the radio ID, in the order of the log (the order of the bytes).
constexpr LoggedField LoggedFields[] = {
    { 3, 1, "Temp Min       :" },
    { 4, 1, "Temp Med       :" },
    { 5, 1, "Temp Max       :" },
    { 6, 1, "V3v3 Min       :" },
    { 7, 1, "V3v3 Med       :" },
    { 8, 1, "V3v3 Max       :" },
    { 9, 2, "Num Reset      :" },
    { 11, 2, "Num POR        :" },
    { 13, 2, "Num WD         :" },
    { 15, 1, "Status flags   :" },
    { 16, 4, "Tempo Ligado   :" },
    { 20, 4, "Tempo Reset    :" },
    { 24, 2, "Pilha          :" },
    { 26, 1, "Status Mestre  :" },
    { 27, 1, "Tensao de Linha:" },
    { 28, 4, "Eventos ok     :" },
    { 32, 4, "CID LQ         :" },
    { 36, 2, "Nivel L1       :" },
    { 38, 2, "Nivel L2       :" },
    { 40, 2, "Max   L1       :" },
    { 42, 2, "Max   L2       :" },
};

// Kept apart from LoggedFields because they are logged only when the battery marker is present.
// Entry i pairs with BatteryCaptions[i].
constexpr LoggedField BatteryFields[] = {
    { 45, 1, "VBateria Min  :" },
    { 46, 1, "VBateria Med  :" },
    { 47, 1, "VBateria Max  :" },
};

constexpr const char* BatteryCaptions[] = { "TENSÃO MIN", "TENSÃO ATUAL", "TENSÃO MAX" };

// Callers have checked that the field lies inside the frame.
quint32 BigEndian(const QByteArray& frame, int offset, int width)
{
    // Each byte shifts in below the earlier ones: bytes 0x01 0x02 give 0x0102, which is 258.
    quint32 value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | quint8(frame[offset + i]);
    return value;
}

quint8 Byte(const QByteArray& frame, int offset)
{
    return quint8(frame[offset]);
}

QString Signed(quint32 value)
{
    // Widths 1 and 2 never reach bit 31, so they print as unsigned. A 4-byte 0xFFFFFFFF prints -1.
    return QString::number(qint32(value));
}

// The label of a field as a reader names it: "Temp Min       :" is "Temp Min".
QString FieldLabel(const QString& logLabel)
{
    // The second trim removes the padding that sat before the colon: "Temp Min       :" becomes
    // "Temp Min       " after the chop.
    QString label = logLabel.trimmed();
    if (label.endsWith(QLatin1Char(':')))
        label.chop(1);
    return label.trimmed();
}

QString LevelPair(const QByteArray& frame, int offset)
{
    // Two adjacent big-endian words, e.g. offsets 36 and 38, shown as "first / second".
    return QStringLiteral("%1 / %2")
        .arg(BigEndian(frame, offset, 2))
        .arg(BigEndian(frame, offset + 2, 2));
}

} // namespace

QString ValueLine(const QString& label, const QByteArray& frame, int offset, int width)
{
    // A field outside the frame, or a width outside 1 to 4, gives an empty string, so the log
    // simply lacks that line.
    if (offset < 0 || width < 1 || width > 4 || offset + width > frame.size())
        return {};
    return QStringLiteral("\n%1%2").arg(label, Signed(BigEndian(frame, offset, width)));
}

QString WordLine(const QString& label, const QByteArray& frame, int offset)
{
    if (offset < 0 || offset + 2 > frame.size())
        return {};
    // Low byte first, unlike BigEndian: bytes 0x07 0x01 give 7 + 256 = 263.
    const int value = Byte(frame, offset) + 256 * Byte(frame, offset + 1);
    return QStringLiteral("\n%1%2").arg(label).arg(value);
}

QString DurationText(quint32 seconds)
{
    // 90061 seconds is 86400 + 3600 + 60 + 1, so it gives "1 dd, 1 hr, 1 min, 1 seg".
    return QStringLiteral("%1 dd, %2 hr, %3 min, %4 seg")
        .arg(seconds / 86400)
        .arg((seconds / 3600) % 24)
        .arg((seconds / 60) % 60)
        .arg(seconds % 60);
}

QString RadioStatusText(int radioId, quint8 flags)
{
    // For ID 0, only the exact values 0x01 and 0x10 have a text. Any other byte, combinations
    // included, gives an empty string.
    if (radioId == 0) {
        if (flags == 0x01)
            return QStringLiteral("OK");
        if (flags == 0x10)
            return QStringLiteral("SEM COMUNICAÇÃO COM AUTOMAÇÃO");
        return {};
    }
    // The line bit picks the base text, and each other bit appends to it. Flags 0x07 give
    // "PROBLEMA TENSÃO LINHA, RECEBENDO CONTACT-ID, BYPASS RELE", and 0x00 gives "OK".
    QString text = (flags & 0x04) ? QStringLiteral("PROBLEMA TENSÃO LINHA") : QStringLiteral("OK");
    if (flags & 0x01)
        text += QStringLiteral(", RECEBENDO CONTACT-ID");
    if (flags & 0x02)
        text += QStringLiteral(", BYPASS RELE");
    return text;
}

QString CommunicationStatusText(quint8 masterStatus)
{
    // Only an exact 0x01 is OK. So 0x21 has bit 0x20 and reads as a full buffer, while 0x00 or
    // 0x02 fall to the interface problem.
    if (masterStatus == 0x01)
        return QStringLiteral("OK");
    if (masterStatus & 0x20)
        return QStringLiteral("BUFFER MESTRE CHEIO");
    return QStringLiteral("INTERFACE AUTOMAÇÃO COM PROBLEMAS");
}

QString BatteryVoltageText(quint8 tenths)
{
    // Integer division splits the tenths: 125 gives "12,5V", and 255 gives "25,5V".
    return QStringLiteral("%1,%2V").arg(tenths / 10).arg(tenths % 10);
}

std::optional<DiagnosticsReading> DecodeDiagnostics(
    const QByteArray& frame, const QString& timeText)
{
    // With at least 44 bytes, every fixed offset up to 43 that is read below without a check lies
    // inside the frame.
    if (frame.size() < DiagnosticsMinLength)
        return std::nullopt;
    DiagnosticsReading reading;
    const int id = comm::FrameRadioId(frame);
    reading.radioId = id;
    // The battery voltages count only when the marker and all three bytes were received.
    reading.batteryVoltages = frame.size() >= DiagnosticsWithBatteryLength
        && Byte(frame, BatteryMarkerOffset) == BatteryMarker;

    QString& log = reading.logText;
    log = QStringLiteral("\n[%1]").arg(timeText);
    const QString idLabel = QStringLiteral("ID RADIO       :");
    log += WordLine(idLabel, frame, 0);
    // The ID's value is computed low byte first, so it equals the number its WordLine shows.
    reading.fields.append({ FieldLabel(idLabel), Byte(frame, 0) + 256 * Byte(frame, 1) });
    // A field's line in the log and its value for a reader, from the same bytes.
    const auto logField = [&](const LoggedField& field) {
        const QString label = QString::fromUtf8(field.label);
        log += ValueLine(label, frame, field.offset, field.width);
        reading.fields.append(
            { FieldLabel(label), qint32(BigEndian(frame, field.offset, field.width)) });
    };
    for (const LoggedField& field : LoggedFields)
        logField(field);

    auto row = [&reading](int number, const char* caption, const QString& value) {
        reading.rows.append({ number, QString::fromUtf8(caption), value });
    };
    // The rows read the same bytes as the log but render them their own way: temperatures as
    // unsigned bytes, the uptime as a duration, the event counters as signed.
    row(0, "ID RADIO", QString::number(id));
    row(1, "TEMP MINIMA", QString::number(Byte(frame, 3)));
    row(2, "TEMP ATUAL", QString::number(Byte(frame, 4)));
    row(3, "TEMP MAXIMA", QString::number(Byte(frame, 5)));
    row(4, "NUMERO RESET", QString::number(BigEndian(frame, 9, 2)));
    row(5, "TEMPO LIGADO", DurationText(BigEndian(frame, 16, 4)));
    row(6, "TENSÃO DE LINHA", QString::number(Byte(frame, 27)) + QLatin1Char('V'));
    // The caption follows the ID: the master's counter is named for Contact-ID events.
    row(7, id == 0 ? "EVENTOS CONTACT-ID" : "EVENTOS TRANSMITIDOS",
        Signed(BigEndian(frame, 28, 4)));
    row(8, "EVENTOS RECUSADOS", Signed(BigEndian(frame, 32, 4)));
    row(9, "NIVEL CONTACT ID", LevelPair(frame, 36));
    row(10, "NIVEL CONTACT ID MAX", LevelPair(frame, 40));
    row(11, "ESTADO RADIO", RadioStatusText(id, Byte(frame, 15)));
    row(12, "ESTADO COMUNICAÇÃO RF", CommunicationStatusText(Byte(frame, 26)));

    // The battery fields are appended after all the fixed ones, so fields keeps the order of the
    // log lines.
    if (reading.batteryVoltages) {
        for (int i = 0; i < 3; ++i) {
            const LoggedField& field = BatteryFields[i];
            logField(field);
            row(13 + i, BatteryCaptions[i], BatteryVoltageText(Byte(frame, field.offset)));
        }
    }
    return reading;
}

} // namespace readings
