#include "firmware/checkpass.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include "firmware/records.h"

namespace firmware {

namespace {

// Last address of a section: the next address less one, in the 16-bit address space.
QString SectionEnd(qint64 nextAddress)
{
    return QString::asprintf("[%04X]", unsigned(quint16(nextAddress - 1)));
}

QString SectionStart(int section, quint16 address)
{
    return QString::asprintf("Section %d :  [%04X]-", section, unsigned(address));
}

QString TooLargeText(const QString& path)
{
    return QStringLiteral("[%1] é grande demais: um arquivo de firmware tem até %2 MiB")
        .arg(path)
        .arg(MaxFirmwareFileSize / (1024 * 1024));
}

QString UnreadableText(const QString& path, const QString& why)
{
    return QStringLiteral("[%1] não pôde ser lido: %2").arg(path, why);
}

// The refusal logged, and in the result.
CheckResult Refuse(LogSink& log, CheckRefusal refusal, const QString& text, CheckResult result = {})
{
    log.AddLogLine(text);
    result.refusal = refusal;
    result.refusalText = text;
    return result;
}

} // namespace

QString FlashSumText(quint16 flashSum)
{
    return QString::asprintf("Checksum Flash: %04X ", unsigned(flashSum));
}

std::optional<QByteArray> ReadFirmwareFile(const QString& path, LogSink& log, CheckResult* refusal)
{
    const auto refuse = [&](CheckRefusal why, const QString& text) -> std::optional<QByteArray> {
        const CheckResult result = Refuse(log, why, text);
        if (refusal)
            *refusal = result;
        return std::nullopt;
    };
    // Looked at before opening: opening a pipe waits for a writer.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return refuse(CheckRefusal::NotAFile, NotAFileText(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(CheckRefusal::FileNotFound, FileNotFoundText(path));
    // Its size as the file says it, then what the reading finds: it may grow meanwhile.
    if (file.size() > MaxFirmwareFileSize)
        return refuse(CheckRefusal::TooLarge, TooLargeText(path));
    QByteArray bytes = file.read(MaxFirmwareFileSize + 1);
    if (bytes.size() > MaxFirmwareFileSize)
        return refuse(CheckRefusal::TooLarge, TooLargeText(path));
    if (file.error() != QFileDevice::NoError)
        return refuse(CheckRefusal::Unreadable, UnreadableText(path, file.errorString()));
    return bytes;
}

CheckResult CheckFirmwareFile(const QString& path, LogSink& log, quint32& total,
    const std::function<void()>& afterGoodRecord, QByteArray* checked)
{
    CheckResult unread;
    const std::optional<QByteArray> bytes = ReadFirmwareFile(path, log, &unread);
    if (!bytes)
        return unread;
    QBuffer buffer;
    buffer.setData(*bytes);
    buffer.open(QIODevice::ReadOnly);
    CheckResult result = CheckFirmware(buffer, log, total, afterGoodRecord);
    if (result.Accepted() && checked)
        *checked = *bytes;
    return result;
}

CheckResult CheckFirmware(
    QIODevice& file, LogSink& log, quint32& total, const std::function<void()>& afterGoodRecord)
{
    total = 1;
    quint32 flashSum = 0;
    int section = 0;
    qint64 nextAddress = 1;
    RecordReader reader(file);
    Record record;
    bool loadEnded = false; // an end record with end flag: the transfer reads no further
    CheckResult result;
    for (;;) {
        switch (reader.Next(Layout::CheckPass, record)) {
        case ReadResult::Record: break;
        case ReadResult::NoRecord:
        case ReadResult::CutOff: return Refuse(log, CheckRefusal::NoColon, NoColonText, result);
        case ReadResult::Malformed:
            return Refuse(
                log, CheckRefusal::InvalidRecord, InvalidRecordText(record.offset), result);
        }
        // A type the loader does not know would stop the transfer after the erase; a data
        // record whose checksum does not match its bytes was damaged after it was made, and
        // the radio would be given bytes nobody meant.
        if (!loadEnded && IsOutOfSpec(record.type))
            return Refuse(log, CheckRefusal::RefusedType,
                RefusedTypeText(record.offset, record.type), result);
        if (!loadEnded && IsDataRecord(record.type) && !record.ChecksumRight())
            return Refuse(log, CheckRefusal::BadChecksum,
                BadChecksumText(record.offset, record.checksum, record.RightChecksum()), result);
        loadEnded = loadEnded || record.type == type::EndWithFlag;
        total += record.length;
        if (record.type == type::CrcLine)
            log.AddLogLine(QStringLiteral("Linha de CRC"));
        if (record.type == type::End) {
            log.AppendLog(SectionEnd(nextAddress));
            break;
        }
        if (section == 0 || record.address != nextAddress) {
            if (section > 0)
                log.AppendLog(SectionEnd(nextAddress));
            log.AddLogLine(QString());
            log.AppendLog(SectionStart(section, record.address));
            ++section;
        }
        nextAddress = qint64(record.address) + record.length;
        for (int i = 0; i < record.length; ++i) {
            if (record.data[size_t(i)] != 0xFF)
                flashSum += record.data[size_t(i)];
        }
        if (record.ChecksumRight() && afterGoodRecord)
            afterGoodRecord();
    }
    result.flashSum = quint16(flashSum & 0xFFFF);
    log.AddLogLine(FlashSumText(result.flashSum));
    return result;
}

} // namespace firmware
