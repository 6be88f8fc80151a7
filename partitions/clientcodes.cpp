/*
 * Turns the partition grid's codes and reporting settings into the body of command 203, turns its
 * reply back into what the controls show, and decides what each typed key does. Codes go out
 * through EncodeClientCode and come back through CodeText, so ShownCode can predict the read-back
 * form of a code before it is written. DecodeClientCodes picks the basic or extended format from
 * the radio ID and the marker byte. FilterCodeKey consults CodeRowTypeable so that only rows the
 * write may change are touched.
 */
#include "partitions/clientcodes.h"

#include "link/frame.h"

namespace partitions {

namespace {

// Reply offsets.
constexpr int FirstCodeOffset = 4;
// Code k starts at 4 + 5k: code 8 spans bytes 44 to 47, which is why a basic reply needs 48 bytes.
constexpr int CodeStride = 5; // four characters and a byte that is not read
constexpr int MarkerOffset = 49;
// Each pin word is two bytes, low byte first, read by InputAt; pin 2's word precedes pin 1's, as
// in the write body.
constexpr int Pin2WordOffset = 50;
constexpr int Pin1WordOffset = 52;
constexpr int TypeOffset = 54;
constexpr int EventsPartitionOffset = 55;

constexpr quint16 InvertBit = 0x8000;

quint8 At(const QByteArray& frame, int offset)
{
    // No bound is checked here: callers check the frame length before reading an offset.
    return quint8(frame[offset]);
}

InputSetting InputAt(const QByteArray& frame, int offset)
{
    return InputFromWord(quint16(At(frame, offset) | (At(frame, offset + 1) << 8)));
}

// A code's four bytes as the grid shows them: "%4.4s" of the characters up to the first
// zero byte, then the radio's "*" and "#" as B and C.
QString CodeText(QByteArray characters)
{
    // Characters after the first zero byte are dropped: bytes "12", 0, 0 give "  12", and four
    // zero bytes give four spaces.
    const qsizetype end = characters.indexOf('\0');
    if (end >= 0)
        characters.truncate(end);
    QString code = QString::fromLatin1(characters).rightJustified(CodeLength, QLatin1Char(' '));
    code.replace(QLatin1Char('*'), QLatin1Char('B'));
    code.replace(QLatin1Char('#'), QLatin1Char('C'));
    return code;
}

QString CodeAt(const QByteArray& frame, int offset)
{
    return CodeText(frame.mid(offset, CodeLength));
}

bool IsCodeCharacter(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

} // namespace

quint16 InputEventWord(const InputSetting& input)
{
    // The event keeps only its low 15 bits and bit 15 carries invert: pin 2's default, 401
    // inverted, gives 0x8191, sent as 0x91 then 0x81.
    return quint16((input.event & MaxInputEvent) | (input.invert ? InvertBit : 0));
}

InputSetting InputFromWord(quint16 word)
{
    return { word & MaxInputEvent, (word & InvertBit) != 0 };
}

int ClampInputEvent(int event)
{
    // 850 gives 900; 799 and 900 stay as they are.
    return event >= 800 && event <= 899 ? 900 : event;
}

QByteArray EncodeClientCode(const QString& code)
{
    if (code.isEmpty())
        return QByteArray(CodeLength, '\0');
    // Longer codes keep their first four characters and shorter ones are padded with '0' on the
    // left: "7" gives "0007".
    return code.left(CodeLength).toLatin1().rightJustified(CodeLength, '0');
}

QString ShownCode(const QString& code)
{
    return CodeText(EncodeClientCode(code));
}

QString TypedCode(const QString& text)
{
    QString code;
    for (const QChar c : text) {
        // Only a to f are upper-cased; other letters then fail IsCodeCharacter and are dropped,
        // and characters past the fourth kept one are ignored, so "1a2g3b" gives "1A23".
        const QChar upper = c >= QLatin1Char('a') && c <= QLatin1Char('f') ? c.toUpper() : c;
        if (IsCodeCharacter(upper) && code.size() < CodeLength)
            code.append(upper);
    }
    return code;
}

int EventsPartition(const QList<bool>& ticked)
{
    int partition = 0;
    // Rows past the ninth are ignored and a later ticked row overrides an earlier one, so ticks on
    // rows 2 and 5 give 5.
    for (int row = 0; row < ticked.size() && row < PartitionCount; ++row)
        if (ticked[row])
            partition = row;
    return partition;
}

QString CommunicationTypeText(int item)
{
    static const QString Texts[CommunicationTypeCount] = { QStringLiteral("CONTACT-ID"),
        QStringLiteral("Ultra 738"), QStringLiteral("Paradox SP / MG"),
        QStringLiteral("INTELBRAS AMT4010"), QStringLiteral("NÃO MONITORADA (ENT. PGM)"),
        QStringLiteral("CONTACT-ID + ENTRADA PGM"), QStringLiteral("JFL / COMPATEC"),
        QStringLiteral("Não Monitorada (4 Ent. PGM)"),
        QStringLiteral("Paradox SP/MG Sem ccomandos"), QStringLiteral("CWR-32") };
    return item >= 0 && item < CommunicationTypeCount ? Texts[item] : QString();
}

quint8 CommunicationTypeCode(int item, quint8 received)
{
    return item >= 0 && item < CommunicationTypeCount ? quint8(item + 1) : received;
}

int CommunicationTypeItem(quint8 wireCode)
{
    // A zero byte selects the same item as byte 2; bytes above 10 select none.
    if (wireCode == 0)
        return 1;
    return wireCode <= CommunicationTypeCount ? wireCode - 1 : -1;
}

QByteArray ClientCodeWriteBody(const QStringList& codes, const std::optional<Reporting>& reporting)
{
    QByteArray body;
    body.append(char(comm::code::ClientCodes));
    body.append(char(reporting ? WriteWithReporting : WriteCodesOnly));
    for (int k = 0; k < PartitionCount; ++k)
        body.append(EncodeClientCode(codes.value(k)));
    if (reporting) {
        body.append(char(reporting->communicationType));
        body.append(char(reporting->eventsPartition));
        // Pin 2 comes before pin 1, each word low byte first.
        for (const InputSetting& pin : { reporting->pin2, reporting->pin1 }) {
            const quint16 word = InputEventWord(pin);
            body.append(char(word & 0xFF));
            body.append(char(word >> 8));
        }
    }
    return body;
}

std::optional<ClientCodeReply> DecodeClientCodes(const QByteArray& frame)
{
    if (frame.size() < BasicReplyLength)
        return std::nullopt;
    // The master radio's reply carries one code and is never read as extended, whatever its marker
    // byte.
    const bool master = comm::FrameRadioId(frame) == 0;
    // A frame that ends before the marker is read as the basic format; the master radio's
    // reply always is.
    const quint8 marker = frame.size() > MarkerOffset ? At(frame, MarkerOffset) : 0;
    ClientCodeReply reply;
    reply.extended = !master && marker >= ExtendedMarker;
    // Checked once the format is chosen: an extended reply needs 56 bytes, while a basic one needs
    // only 48.
    if (reply.extended && frame.size() < ExtendedReplyLength)
        return std::nullopt;

    const int partitions = master ? 1 : PartitionCount;
    for (int k = 0; k < partitions; ++k) {
        reply.codes << CodeAt(frame, FirstCodeOffset + CodeStride * k);
        reply.heldCodes << frame.mid(FirstCodeOffset + CodeStride * k, CodeLength);
    }

    if (!reply.extended)
        return reply; // item 0 ("CONTACT-ID"), disabled; radio events under partition 0

    reply.typeCode = At(frame, TypeOffset);
    reply.typeItem = CommunicationTypeItem(reply.typeCode);
    const quint8 partition = At(frame, EventsPartitionOffset);
    reply.eventsPartitionByte = partition;
    // A partition byte above 8 is kept in eventsPartitionByte but ticks row 0.
    reply.eventsPartition = partition < PartitionCount ? partition : 0;
    // A marker above 0x56 still counts as extended, but leaves inputs Unchanged and both pins at
    // their defaults.
    if (marker == ExtendedMarker) {
        reply.inputs = ClientCodeReply::Inputs::Defaults;
    } else if (marker == ExtendedInputsMarker) {
        reply.inputs = ClientCodeReply::Inputs::FromReply;
        reply.pin2 = InputAt(frame, Pin2WordOffset);
        reply.pin1 = InputAt(frame, Pin1WordOffset);
    }
    return reply;
}

TypeDisplay DisplayForType(int item)
{
    TypeDisplay display;
    // Items 4 and 5 show the input grid, item 5 also the not-working labels, item 6 the JFL lines;
    // every other item, and -1, shows none of them.
    display.inputs = item == 4 || item == 5;
    display.notWorkingLabels = item == 5;
    display.jflLabels = item == 6;
    return display;
}

bool CodeRowTypeable(int row, bool typeKnown)
{
    return typeKnown || row == 0;
}

CodeKey FilterCodeKey(QChar key, int row, bool typeKnown)
{
    CodeKey result;
    result.row = row;
    // Backspace passes as character 8; a key matching no branch stays not accepted with
    // touchesCell true, which cancels it and empties the row's code.
    if (IsCodeCharacter(key) || key == QChar(Backspace)) {
        result.accepted = true;
        result.character = key;
    } else if (key >= QLatin1Char('a') && key <= QLatin1Char('f')) {
        result.accepted = true;
        result.character = key.toUpper();
    } else if (key == QChar(Enter)) {
        // Enter moves down and empties the next row's code, ready for typing; on the last
        // row there is no next row and the code just typed stays.
        if (row + 1 < PartitionCount) {
            result.row = row + 1;
        } else {
            result.touchesCell = false;
            result.endsEdit = true;
        }
    }
    // The check uses the row after the key: with the type unknown, Enter on row 0 moves to row 1,
    // which cannot be typed, so nothing is accepted or touched and the edit stays open while row
    // reads 1.
    if (!CodeRowTypeable(result.row, typeKnown)) {
        result.accepted = false;
        result.character = QChar();
        result.touchesCell = false;
        result.endsEdit = false;
    }
    return result;
}

bool LeftToGrid(QChar key)
{
    // 0x1B is Escape.
    return key == QLatin1Char('\t') || key == QChar(0x1B);
}

} // namespace partitions
