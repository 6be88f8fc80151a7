#pragma once
// The record of a bench: one JSON line per radio as it ends (a load, a set-up, a profile), in a
// file that only grows. Several qx284 processes, on one computer or on several sharing a
// folder, may append to the same file at once; a reader takes every whole line and tells the
// others by their number.

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace cli {

struct RecordEntry {
    QDateTime time; // UTC
    QString host;
    QString port; // as the user named it (ttyUSB0, usb:A10K3B, /dev/serial/by-path/...)
    QString device; // the system path opened, when it differs from port ("" otherwise)
    QString usbSerial; // the USB adapter's serial number, "" when none
    QString command; // "flash", "configure", "profile"
    int id = -1; // -1: not known
    QString serial; // "a.b.c.d", "" when not known
    QString hardware; // as radio::HardwareText gives it, "" when not known
    int versionBefore = -1, revisionBefore = -1; // -1: not known
    int versionAfter = -1, revisionAfter = -1; // a load's, read back once it ended
    QString file; // a load's firmware file, as given
    QString fileSha256; // lower-case hex
    std::optional<quint32> flashSum;
    QString profile; // configure and profile: the profile's path, as given
    QString profileSha256;
    QString result; // "ok", "failed", "cancelled", "skipped"
    QString state; // the state the radio is left in: "loaded", "partly_written", "untouched"...
    QString message;
    double seconds = 0;
    int records = 0, retries = 0;
};

// The keys of a line, in the order a spreadsheet's columns take them. Every line has every
// key; what is not known, or not the command's, is null.
QStringList RecordKeys();
QJsonObject RecordJson(const RecordEntry& entry);
// Nothing, and why in *error, when the object is not a line of the record: a key that every
// line has is missing, or a value is not of its key's type. Keys it does not know are left.
std::optional<RecordEntry> RecordFromJson(const QJsonObject& json, QString* error);
QString Sha256Hex(const QByteArray& bytes);

// Appends the entry as one line: the file is created when missing (as the umask allows), never
// truncated or rewritten. Under an exclusive lock of the whole file, the line goes out in one
// write, after a newline when the file's last line was cut (a crash, an editor), and is on
// the disk before this returns. "" when written, else the reason, for the user.
QString AppendRecord(const QString& path, const RecordEntry& entry);

// Why path cannot take the record's lines, "" when it can, for a command to say before any
// radio is touched: its folder must exist, and a file already there must be a record (at
// least one of its lines is one; a line cut by a crash is no reason) or empty. A device or a
// pipe is taken as it is.
QString RecordProblem(const QString& path);

// Every line of a record: its entries in the file's order (those keep takes, when given), and
// the numbers (from 1) of the lines that are not one. A missing file is an empty record (found
// false); error is set when it cannot be read. Only the entries kept are held: a line is read,
// taken and let go, and the texts that lines repeat (host, port, file, its SHA-256...) are
// held once.
struct RecordRead {
    QList<RecordEntry> entries;
    QList<int> badLines;
    bool found = false;
    bool rewound = false;
    QString error;
};
RecordRead ReadRecord(
    const QString& path, const std::function<bool(const RecordEntry&)>& keep = nullptr);
// The same, for a reader that follows a record as benches append to it: the whole lines from
// *offset on, *offset then past the last of them (a line still being written is left for the
// next read). A file shorter than *offset (replaced, cut) is read from its start, with
// rewound set. Line numbers count from *offset.
RecordRead ReadRecordFrom(const QString& path, qint64* offset,
    const std::function<bool(const RecordEntry&)>& keep = nullptr);

// Whether the radio (work.serial) already has this work done: among the record's lines of the
// same radio and command that changed the radio (neither skipped nor leaving it untouched),
// the last one is "ok" and did the same work: the same file (its SHA-256) for a load, the same
// profile (its SHA-256) and, when work.id >= 0, the same ID otherwise. A later line of the
// radio that loaded something else, or left it partly written, undoes an earlier "ok".
bool AlreadyDone(const QList<RecordEntry>& entries, const RecordEntry& work);
// A line that did not change its radio: it skipped it, or left it untouched or identified.
bool LeavesRadioAlone(const RecordEntry& entry);
// The last line of the radio (serial) and command that changed it, as AlreadyDone weighs
// them; nullptr when none.
const RecordEntry* LastChange(
    const QList<RecordEntry>& entries, const QString& serial, const QString& command);

} // namespace cli
