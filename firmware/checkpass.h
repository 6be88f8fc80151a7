#pragma once

#include <QIODevice>
#include <QString>

#include <functional>
#include <optional>

#include "firmware/logsink.h"

namespace firmware {

// The largest firmware file taken: it is held whole in memory from its check to its loads.
// The radio's whole flash (16 MiB) written out in records of 16 bytes takes about 44 MiB.
constexpr qint64 MaxFirmwareFileSize = 64 * 1024 * 1024;

// Why the check pass refused a file.
enum class CheckRefusal : quint8 {
    None, // accepted
    NotAFile,
    FileNotFound,
    TooLarge,
    Unreadable,
    NoColon, // no record where one must start
    InvalidRecord,
    RefusedType, // a record of a type the loader does not know
    BadChecksum, // a data record whose checksum byte does not match its bytes
};

// What the check pass found, for every front end: the refusal, as a reason and as the line
// it logged, or the flash sum the log shows.
struct CheckResult {
    CheckRefusal refusal = CheckRefusal::None;
    QString refusalText; // the log's line for the refusal
    quint16 flashSum = 0; // of an accepted file: the sum of its data bytes other than 0xFF

    bool Accepted() const { return refusal == CheckRefusal::None; }
};

// The check pass's last line: "Checksum Flash: 0030 ".
QString FlashSumText(quint16 flashSum);

// Reads a firmware file whole; nothing, and its line in the log, when the file is missing, is
// not a regular file, is larger than MaxFirmwareFileSize or cannot be read. refusal, when
// given, says which.
std::optional<QByteArray> ReadFirmwareFile(
    const QString& path, LogSink& log, CheckResult* refusal = nullptr);

// The check pass over a firmware file: lists its address sections and the flash sum in the
// log and counts its bytes into total (FirmwareTotal). It reads the file into memory once and
// checks those bytes, record by record, up to the first end record of type 0x01, and runs
// afterGoodRecord after every record whose checksum byte is right. Accepted when the file is
// fit to be sent; checked then holds the bytes it accepted, the ones every load is to send
// (the file may change on disk after the check).
CheckResult CheckFirmwareFile(const QString& path, LogSink& log, quint32& total,
    const std::function<void()>& afterGoodRecord, QByteArray* checked = nullptr);
// The same on a file already open for reading.
CheckResult CheckFirmware(
    QIODevice& file, LogSink& log, quint32& total, const std::function<void()>& afterGoodRecord);

} // namespace firmware
