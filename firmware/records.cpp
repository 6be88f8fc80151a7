/*
 * Parses firmware records in Intel HEX layout from a QIODevice and builds the data command that
 * carries each record. RecordReader::Next skips ahead to a ':', reads LL, AAAA and TT through
 * Field, and then, depending on the layout, reads V through Value or the data and CC through
 * Bytes. Get and Peek refill a 64 KiB buffer through Fill. bufferStart_ tracks where the buffer
 * sits in the file, so Position always gives a file offset. Seek empties the buffer. The checksum
 * helpers and the log texts are shared by the check pass and the transfer.
 */
#include "firmware/records.h"

#include "link/frame.h"

namespace firmware {

namespace {

bool IsSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Returns -1 for a non-hex character. Field treats that as Malformed, while Value treats it as the
// end of the value.
int HexDigit(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

quint8 Record::RightChecksum() const
{
    // The sum wraps in 8 bits. For example, LL 02, AAAA 0010, TT 00 and data 01 02 sum to 0x15, so
    // the right CC is 0xEB.
    quint8 sum = length + quint8(address >> 8) + quint8(address) + type;
    for (int i = 0; i < length; ++i)
        sum += data[size_t(i)];
    return quint8(-sum);
}

bool Record::ChecksumRight() const
{
    return checksum == RightChecksum();
}

RecordReader::RecordReader(QIODevice& file)
    : file_(file)
    , buffer_(new char[BufferSize])
    , bufferStart_(file.pos())
{
}

bool RecordReader::Fill()
{
    // Advancing the start by the previous fill's size keeps bufferStart_ + at_ equal to the file
    // offset across refills.
    bufferStart_ += size_;
    at_ = 0;
    const qint64 n = file_.read(buffer_.get(), BufferSize);
    // A read error (-1) is handled the same way as the end of the file.
    size_ = n > 0 ? int(n) : 0;
    return size_ > 0;
}

bool RecordReader::Seek(qint64 position)
{
    size_ = 0;
    at_ = 0;
    if (position < 0 || !file_.seek(position)) {
        // After a failed seek, the start is taken from where the device actually is, so Position
        // stays true.
        bufferStart_ = file_.pos();
        return false;
    }
    bufferStart_ = position;
    return true;
}

// A field of exactly the given number of digits, after the white space before it.
ReadResult RecordReader::Field(int digits, quint32& value)
{
    // White space is skipped only before the first digit. A space between digits, as in "1 2",
    // gives Malformed.
    int c = Get();
    while (IsSpace(c))
        c = Get();
    value = 0;
    for (int i = 0; i < digits; ++i) {
        if (i > 0)
            c = Get();
        // The file ending on any digit, including right after skipped white space, gives CutOff.
        if (c < 0)
            return ReadResult::CutOff;
        const int digit = HexDigit(c);
        if (digit < 0)
            return ReadResult::Malformed;
        value = (value << 4) | quint32(digit);
    }
    return ReadResult::Record;
}

// V: one to four digits; it ends at the first character that is not one.
ReadResult RecordReader::Value(quint16& value)
{
    int c = Get();
    while (IsSpace(c))
        c = Get();
    if (c < 0)
        return ReadResult::CutOff;
    int digit = HexDigit(c);
    if (digit < 0)
        return ReadResult::Malformed;
    quint32 v = quint32(digit);
    // Peek stops at the first non-digit without consuming it. With "0A:", V is 0x0A and the ':' is
    // left for the next record. A fifth digit is left behind too, and Next skips it while scanning
    // for ':'.
    for (int i = 1; i < 4 && (digit = HexDigit(Peek())) >= 0; ++i) {
        Get();
        v = (v << 4) | quint32(digit);
    }
    value = quint16(v);
    return ReadResult::Record;
}

ReadResult RecordReader::Bytes(Record& record)
{
    quint32 v = 0;
    for (int i = 0; i < record.length; ++i) {
        if (const ReadResult r = Field(2, v); r != ReadResult::Record)
            return r;
        record.data[size_t(i)] = quint8(v);
    }
    // CC is read after exactly LL data bytes. The result of that read is what Bytes returns.
    const ReadResult r = Field(2, v);
    record.checksum = quint8(v);
    return r;
}

ReadResult RecordReader::Next(Layout layout, Record& record)
{
    int c = Get();
    // Anything before a ':' is skipped, whether text, blank lines or stray characters.
    while (c >= 0 && c != ':')
        c = Get();
    if (c < 0)
        return ReadResult::NoRecord;
    // The reader is already one character past the ':'.
    record.offset = Position() - 1;

    quint32 ll = 0, aaaa = 0, tt = 0;
    ReadResult r = Field(2, ll);
    if (r == ReadResult::Record)
        r = Field(4, aaaa);
    if (r == ReadResult::Record)
        r = Field(2, tt);
    if (r != ReadResult::Record)
        return r;
    record.length = quint8(ll);
    record.address = quint16(aaaa);
    record.type = quint8(tt);

    // In the check pass, header and out-of-spec types are read as data records with a CC, so their
    // checksum can be checked too.
    if (layout == Layout::CheckPass)
        return record.type == type::End ? Value(record.value) : Bytes(record);
    if (IsHeader(record.type)) {
        quint32 hh = 0, mm = 0;
        r = Field(2, hh);
        if (r == ReadResult::Record)
            r = Field(2, mm);
        if (r != ReadResult::Record)
            return r;
        record.hardware = quint8(hh);
        record.role = quint8(mm);
        return Bytes(record);
    }
    // Nothing after TT is read for these types, because the transfer refuses the record.
    if (IsOutOfSpec(record.type))
        return ReadResult::Record;
    if (IsEnd(record.type))
        return Value(record.value);
    return Bytes(record);
}

QByteArray DataCommandBody(const Record& record)
{
    QByteArray body;
    // Six leading bytes, the data, CC and the check byte add up to length + 8.
    body.reserve(record.length + 8);
    body.append(char(comm::code::Data));
    body.append('\0');
    body.append(char(record.type));
    body.append(char(record.length));
    body.append(char(record.address >> 8));
    body.append(char(record.address));
    body.append(reinterpret_cast<const char*>(record.data.data()), record.length);
    body.append(char(record.checksum));
    quint8 check = 0;
    // The exclusive-or covers every byte before the check byte, including the 235 code and CC.
    for (const char byte : body)
        check ^= quint8(byte);
    check = quint8(~check);
    body.append(char(check == 0xAA ? 0xAB : check));
    return body;
}

QString FileNotFoundText(const QString& path)
{
    return QStringLiteral("[%1] file not found").arg(path);
}

QString NotAFileText(const QString& path)
{
    return QStringLiteral("[%1] não é um arquivo comum").arg(path);
}

QString InvalidRecordText(qint64 offset)
{
    return QStringLiteral("Registro inválido na posição %1").arg(offset);
}

QString RefusedTypeText(qint64 offset, quint8 type)
{
    return QStringLiteral("Registro de tipo %1 não permitido na posição %2")
        .arg(QString::asprintf("%02X", unsigned(type)))
        .arg(offset);
}

QString BadChecksumText(qint64 offset, quint8 read, quint8 right)
{
    return QStringLiteral("Registro com checksum errado na posição %1 (%2, o certo é %3)")
        .arg(offset)
        .arg(QString::asprintf("%02X", unsigned(read)))
        .arg(QString::asprintf("%02X", unsigned(right)));
}

} // namespace firmware
