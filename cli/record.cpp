/*
 * Writes and reads the record, a file of JSON lines with one line for each piece of work done on a
 * radio, and answers questions about it. RecordJson and RecordFromJson turn a RecordEntry into a
 * line and back, with LineReader checking each key. AppendRecord adds one line under an exclusive
 * lock that other writers honour, and first ends any earlier line that was cut short. ReadRecord
 * reads the whole file, and ReadRecordFrom reads on from a saved offset; both go through
 * ReadLines, which gives NextLine's lines to RecordFromJson and collects entries and the numbers
 * of bad lines. LastChange and AlreadyDone search the entries already read.
 */
#include "cli/record.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonValue>
#include <QSet>
#include <QSysInfo>

#include <cmath>
#include <limits>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace cli {

namespace {

// A line longer than this is not one qx284 wrote (one is a few hundred bytes): it is skipped
// as a bad line without being held, so that a stray binary file cannot fill the memory.
constexpr qint64 MaxLineBytes = 1 << 20;
// NextLine reads a long line in parts of this size, so a line that is too long is held only until
// its size passes MaxLineBytes, never in full.
constexpr qint64 ReadChunkBytes = 64 << 10;

namespace key {
// The names of a line's keys; RecordKeys lists them in the order RecordJson writes them.
const QString Time = QStringLiteral("time");
const QString Host = QStringLiteral("host");
const QString Port = QStringLiteral("port");
const QString Device = QStringLiteral("device");
const QString UsbSerial = QStringLiteral("usb_serial");
const QString Command = QStringLiteral("command");
const QString Id = QStringLiteral("id");
const QString Serial = QStringLiteral("serial");
const QString Hardware = QStringLiteral("hardware");
const QString VersionBefore = QStringLiteral("firmware_version_before");
const QString RevisionBefore = QStringLiteral("firmware_revision_before");
const QString VersionAfter = QStringLiteral("firmware_version_after");
const QString RevisionAfter = QStringLiteral("firmware_revision_after");
const QString File = QStringLiteral("file");
const QString FileSha256 = QStringLiteral("file_sha256");
const QString FlashSum = QStringLiteral("flash_sum");
const QString Profile = QStringLiteral("profile");
const QString ProfileSha256 = QStringLiteral("profile_sha256");
const QString Result = QStringLiteral("result");
const QString State = QStringLiteral("radio_state");
const QString Message = QStringLiteral("message");
const QString Seconds = QStringLiteral("seconds");
const QString Records = QStringLiteral("records");
const QString Retries = QStringLiteral("retries");
} // namespace key

// An empty text is written as null, and LineReader::Text reads null back as an empty text, so the
// round trip keeps it.
QJsonValue OrNull(const QString& text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

// A negative number marks an unknown value and is written as null; Whole, called with -1 as its
// unknown, gives back -1.
QJsonValue OrNull(int value)
{
    return value >= 0 ? QJsonValue(value) : QJsonValue();
}

// The readers of one line: each takes its key's value, or says why it cannot.
class LineReader {
public:
    // Keeps only a reference to json, so the reader must not outlive that object.
    explicit LineReader(const QJsonObject& json)
        : json_(json)
    {
    }

    // The first failure only, since Fail never overwrites it. Every key is still read after a
    // failure.
    QString error;

    // A text; a key every line has may not be missing or null.
    QString Text(const QString& name, bool required = false)
    {
        const QJsonValue value = json_.value(name);
        if (value.isString())
            return value.toString();
        if (value.isUndefined() || value.isNull()) {
            if (required)
                Fail(QStringLiteral("falta \"%1\"").arg(name));
            return QString();
        }
        // A value of the wrong type fails even when the key is optional; a number under "host"
        // makes the whole line bad.
        Fail(QStringLiteral("\"%1\" não é um texto").arg(name));
        return QString();
    }

    // A whole number from 0 on; missing or null: unknown.
    int Whole(const QString& name, int unknown)
    {
        const QJsonValue value = json_.value(name);
        if (value.isUndefined() || value.isNull())
            return unknown;
        // Range and fraction are both checked: 3.5 fails because floor(3.5) != 3.5, 2147483648
        // fails as larger than int, and -1 fails. An unknown value can therefore come only from a
        // missing key or a null.
        const double number = value.toDouble(-1);
        if (!value.isDouble() || number < 0 || number > std::numeric_limits<int>::max()
            || std::floor(number) != number) {
            Fail(QStringLiteral("\"%1\" não é um número inteiro").arg(name));
            return unknown;
        }
        return int(number);
    }

    // Missing or null gives 0 seconds. A negative value or a non-number fails.
    double Number(const QString& name)
    {
        const QJsonValue value = json_.value(name);
        if (value.isUndefined() || value.isNull())
            return 0;
        if (!value.isDouble() || value.toDouble() < 0) {
            Fail(QStringLiteral("\"%1\" não é um número").arg(name));
            return 0;
        }
        return value.toDouble();
    }

    QDateTime Time(const QString& name)
    {
        // Required: a missing time is reported as "falta", and the later ISO failure is not kept
        // because error already holds a text. An invalid time stays invalid after toUTC.
        const QString text = Text(name, true);
        const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!time.isValid())
            Fail(QStringLiteral("\"%1\" não é uma data ISO 8601").arg(name));
        return time.toUTC();
    }

    std::optional<quint32> Hex(const QString& name)
    {
        // Missing, null or empty means no checksum, and that is not a failure.
        const QString text = Text(name);
        if (text.isEmpty())
            return std::nullopt;
        bool ok = false;
        const quint32 value = text.toUInt(&ok, 16);
        // The length check turns away text that still parses but is longer than RecordJson's form:
        // "000000001" gives 1, but it has 9 characters and fails.
        if (!ok || text.size() > 8) {
            Fail(QStringLiteral("\"%1\" não é um número hexadecimal").arg(name));
            return std::nullopt;
        }
        return value;
    }

private:
    void Fail(const QString& text)
    {
        if (error.isEmpty())
            error = text;
    }

    const QJsonObject& json_;
};

// The radio's state after a line that sent it nothing that changes it.
bool LeftAlone(const RecordEntry& entry)
{
    // Such a line sent nothing that changes the radio, so LastChange passes over it when it looks
    // for the radio's real last change.
    return entry.result == QLatin1String("skipped") || entry.state == QLatin1String("untouched")
        || entry.state == QLatin1String("identified");
}

QString WriteError(const QString& path, const QString& reason)
{
    return QStringLiteral("não foi possível gravar no registro %1: %2").arg(path, reason);
}

#ifdef Q_OS_WIN

// Creates the file if it is missing (OPEN_ALWAYS). Read access is also requested so the last byte
// can be checked. Returns an empty text on success.
QString AppendLine(const QString& path, const QByteArray& line)
{
    const QString native = QDir::toNativeSeparators(path);
    // Append access alone: every write goes to the end of the file, whoever wrote last.
    const HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(native.utf16()),
        GENERIC_READ | FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return WriteError(path, qt_error_string(int(GetLastError())));
    // The lock is on one byte far past any record's end: writers wait for each other, while a
    // reader of the lines (which Windows' locks would stop) goes on.
    OVERLAPPED lock {};
    // The locked byte is at offset 0x7FFFFFFFFFFFFFFF. LockFileEx blocks until any other writer
    // holding it lets go.
    lock.Offset = 0xFFFFFFFF;
    lock.OffsetHigh = 0x7FFFFFFF;
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &lock)) {
        const QString reason = qt_error_string(int(GetLastError()));
        CloseHandle(file);
        return WriteError(path, reason);
    }
    QByteArray out = line;
    LARGE_INTEGER size {};
    // If the last byte is not a newline, an earlier write was cut short. The new line then starts
    // on its own, and the cut line later reads as a bad line instead of spoiling this one.
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0) {
        OVERLAPPED last {};
        last.Offset = DWORD(quint64(size.QuadPart - 1) & 0xFFFFFFFF);
        last.OffsetHigh = DWORD(quint64(size.QuadPart - 1) >> 32);
        char byte = '\n';
        DWORD got = 0;
        if (ReadFile(file, &byte, 1, &got, &last) && got == 1 && byte != '\n')
            out.prepend('\n');
    }
    QString reason;
    OVERLAPPED end {};
    // An offset of all ones makes WriteFile write at the current end of the file.
    end.Offset = 0xFFFFFFFF;
    end.OffsetHigh = 0xFFFFFFFF;
    DWORD written = 0;
    // FlushFileBuffers runs before the unlock, so the line is on disk before the next writer takes
    // the lock.
    if (!WriteFile(file, out.constData(), DWORD(out.size()), &written, &end)
        || written != DWORD(out.size()))
        reason = qt_error_string(int(GetLastError()));
    else if (!FlushFileBuffers(file))
        reason = qt_error_string(int(GetLastError()));
    UnlockFileEx(file, 0, 1, 0, &lock);
    CloseHandle(file);
    return reason.isEmpty() ? QString() : WriteError(path, reason);
}

#else

// O_APPEND sends each write to the end of the file. Mode 0666 is narrowed by the umask. Open and
// flock are retried on EINTR.
QString AppendLine(const QString& path, const QByteArray& line)
{
    const QByteArray name = QFile::encodeName(path);
    int fd = -1;
    do
        fd = ::open(name.constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return WriteError(path, qt_error_string(errno));
    QString reason;
    int locked = -1;
    do
        locked = ::flock(fd, LOCK_EX);
    while (locked < 0 && errno == EINTR);
    // If the lock cannot be taken, nothing is written and the reason is returned once the file is
    // closed.
    if (locked < 0)
        reason = qt_error_string(errno);
    QByteArray out = line;
    struct stat status { };
    // Only a regular file is checked for a cut last line; a pipe or terminal has no size to read
    // back from.
    if (reason.isEmpty() && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)
        && status.st_size > 0) {
        char last = '\n';
        if (::pread(fd, &last, 1, status.st_size - 1) == 1 && last != '\n')
            out.prepend('\n');
    }
    // One write puts the whole line; one that stopped short (a full disk) is carried on, and
    // what it left cut is ended by the next append's newline.
    const char* data = out.constData();
    qint64 left = out.size();
    while (reason.isEmpty() && left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write that returns 0 would otherwise loop forever, so it is reported as a full
            // disk.
            reason = qt_error_string(written < 0 ? errno : ENOSPC);
            break;
        }
        data += written;
        left -= written;
    }
    // A terminal or a pipe given as the record has nothing to sync.
    if (reason.isEmpty() && ::fsync(fd) != 0 && errno != EINVAL)
        reason = qt_error_string(errno);
    ::close(fd); // and with it the lock
    return reason.isEmpty() ? QString() : WriteError(path, reason);
}

#endif

// The next line of the file, without its end; tooLong when it was past MaxLineBytes (and
// nothing of it is kept). False at the end of the file.
bool NextLine(QFile& file, QByteArray* line, bool* tooLong)
{
    // The line keeps its '\n' when it has one, and ReadLines uses that to tell a finished line
    // from one still being written. The result is false only when nothing at all was read.
    line->clear();
    *tooLong = false;
    bool any = false;
    while (true) {
        const QByteArray part = file.readLine(ReadChunkBytes);
        if (part.isEmpty())
            return any;
        any = true;
        const bool ended = part.endsWith('\n');
        // Once the held bytes pass MaxLineBytes they are dropped, and the rest of the line is read
        // and thrown away until its newline, so the next call starts on the next line.
        if (!*tooLong) {
            line->append(part);
            if (line->size() > MaxLineBytes) {
                *tooLong = true;
                *line = QByteArray();
            }
        }
        if (ended)
            return true;
    }
}

// The texts that most lines of a record repeat, each held once however many lines have it.
class SharedTexts {
public:
    // Replaces each non-empty text with an equal one already held. Qt's implicit sharing then lets
    // all those entries use a single copy of the characters.
    void Share(RecordEntry& entry)
    {
        for (QString* text : { &entry.host, &entry.port, &entry.device, &entry.usbSerial,
                 &entry.command, &entry.hardware, &entry.file, &entry.fileSha256, &entry.profile,
                 &entry.profileSha256, &entry.result, &entry.state, &entry.message }) {
            if (text->isEmpty())
                continue;
            const auto known = texts_.constFind(*text);
            if (known != texts_.constEnd())
                *text = *known;
            else if (texts_.size() < MaxShared)
                texts_.insert(*text);
        }
    }

private:
    // Past this many, a text is a line's own (a message that names its record, say).
    static constexpr int MaxShared = 4096;
    // At most MaxShared distinct texts. Texts that arrive later are kept unshared, but equal ones
    // already held are still shared.
    QSet<QString> texts_;
};

} // namespace

// Used as the set of keys a record's JSON document has.
QStringList RecordKeys()
{
    return { key::Time, key::Host, key::Port, key::Device, key::UsbSerial, key::Command, key::Id,
        key::Serial, key::Hardware, key::VersionBefore, key::RevisionBefore, key::VersionAfter,
        key::RevisionAfter, key::File, key::FileSha256, key::FlashSum, key::Profile,
        key::ProfileSha256, key::Result, key::State, key::Message, key::Seconds, key::Records,
        key::Retries };
}

// Host, port, command, result, state and message are always written as strings, even when empty;
// the other texts become null when empty. Seconds are rounded to milliseconds: 1.23456 gives
// qRound64(1234.56) = 1235, then 1.235. The flash sum is uppercase hex of at least 4 digits, so
// 0x1F gives "001F".
QJsonObject RecordJson(const RecordEntry& entry)
{
    return { { key::Time,
                 entry.time.isValid() ? QJsonValue(entry.time.toUTC().toString(Qt::ISODateWithMs))
                                      : QJsonValue() },
        { key::Host, entry.host }, { key::Port, entry.port }, { key::Device, OrNull(entry.device) },
        { key::UsbSerial, OrNull(entry.usbSerial) }, { key::Command, entry.command },
        { key::Id, OrNull(entry.id) }, { key::Serial, OrNull(entry.serial) },
        { key::Hardware, OrNull(entry.hardware) },
        { key::VersionBefore, OrNull(entry.versionBefore) },
        { key::RevisionBefore, OrNull(entry.revisionBefore) },
        { key::VersionAfter, OrNull(entry.versionAfter) },
        { key::RevisionAfter, OrNull(entry.revisionAfter) }, { key::File, OrNull(entry.file) },
        { key::FileSha256, OrNull(entry.fileSha256) },
        { key::FlashSum,
            entry.flashSum ? QJsonValue(QString::asprintf("%04X", unsigned(*entry.flashSum)))
                           : QJsonValue() },
        { key::Profile, OrNull(entry.profile) },
        { key::ProfileSha256, OrNull(entry.profileSha256) }, { key::Result, entry.result },
        { key::State, entry.state }, { key::Message, entry.message },
        { key::Seconds, qRound64(entry.seconds * 1000) / 1000.0 }, { key::Records, entry.records },
        { key::Retries, entry.retries } };
}

// Time, port, command and result are required. Every key is read, and error gets the first failure
// in the order the keys are read; error may be null.
std::optional<RecordEntry> RecordFromJson(const QJsonObject& json, QString* error)
{
    LineReader line(json);
    RecordEntry entry;
    entry.time = line.Time(key::Time);
    entry.host = line.Text(key::Host);
    entry.port = line.Text(key::Port, true);
    entry.device = line.Text(key::Device);
    entry.usbSerial = line.Text(key::UsbSerial);
    entry.command = line.Text(key::Command, true);
    entry.id = line.Whole(key::Id, -1);
    entry.serial = line.Text(key::Serial);
    entry.hardware = line.Text(key::Hardware);
    entry.versionBefore = line.Whole(key::VersionBefore, -1);
    entry.revisionBefore = line.Whole(key::RevisionBefore, -1);
    entry.versionAfter = line.Whole(key::VersionAfter, -1);
    entry.revisionAfter = line.Whole(key::RevisionAfter, -1);
    entry.file = line.Text(key::File);
    entry.fileSha256 = line.Text(key::FileSha256);
    entry.flashSum = line.Hex(key::FlashSum);
    entry.profile = line.Text(key::Profile);
    entry.profileSha256 = line.Text(key::ProfileSha256);
    entry.result = line.Text(key::Result, true);
    entry.state = line.Text(key::State);
    entry.message = line.Text(key::Message);
    entry.seconds = line.Number(key::Seconds);
    entry.records = line.Whole(key::Records, 0);
    entry.retries = line.Whole(key::Retries, 0);
    if (!line.error.isEmpty()) {
        if (error)
            *error = line.error;
        return std::nullopt;
    }
    return entry;
}

QString Sha256Hex(const QByteArray& bytes)
{
    // 64 lowercase hex digits, as QByteArray::toHex gives them.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Fills in the current UTC time and this machine's host name only when the entry has none. The
// line is compact JSON ended by '\n'. Returns an empty text on success, otherwise WriteError's
// text.
QString AppendRecord(const QString& path, const RecordEntry& entry)
{
    RecordEntry line = entry;
    if (!line.time.isValid())
        line.time = QDateTime::currentDateTimeUtc();
    if (line.host.isEmpty())
        line.host = QSysInfo::machineHostName();
    return AppendLine(path, QJsonDocument(RecordJson(line)).toJson(QJsonDocument::Compact) + '\n');
}

namespace {

// The lines of file from where it stands; with follow, a last line without its end is left
// unread and *end is where the whole lines end.
void ReadLines(QFile& file, const std::function<bool(const RecordEntry&)>& keep, bool follow,
    RecordRead& read, qint64* end)
{
    // The number counts every physical line, blank ones included, so badLines match the line
    // numbers an editor shows.
    SharedTexts shared;
    QByteArray line;
    bool tooLong = false;
    for (int number = 1; NextLine(file, &line, &tooLong); ++number) {
        // Only when following: an unfinished last line is left for the next read, and *end stays
        // at the end of the last whole line.
        if (follow && !tooLong && !line.endsWith('\n'))
            break; // still being written
        // *end moves past each whole line before it is parsed, so a bad line is not read again by
        // the next ReadRecordFrom.
        if (end)
            *end = file.pos();
        // trimmed removes the '\n' and any '\r' before it. A too-long line counts as bad without
        // being parsed.
        const QByteArray text = line.trimmed();
        if (text.isEmpty() && !tooLong)
            continue;
        QJsonParseError parse {};
        const QJsonDocument document
            = tooLong ? QJsonDocument() : QJsonDocument::fromJson(text, &parse);
        std::optional<RecordEntry> entry;
        if (document.isObject())
            entry = RecordFromJson(document.object(), nullptr);
        // A bad line is counted whether or not keep would have taken it. keep sees only lines that
        // parse, and it decides which are stored.
        if (!entry) {
            read.badLines.append(number);
        } else if (!keep || keep(*entry)) {
            shared.Share(*entry);
            read.entries.append(std::move(*entry));
        }
    }
}

} // namespace

// A missing file gives found false and no error. If a read error happens midway, the entries read
// before it are kept along with the error.
RecordRead ReadRecord(const QString& path, const std::function<bool(const RecordEntry&)>& keep)
{
    RecordRead read;
    QFile file(path);
    if (!file.exists())
        return read;
    read.found = true;
    if (!file.open(QIODevice::ReadOnly)) {
        read.error = QStringLiteral("não foi possível ler %1: %2").arg(path, file.errorString());
        return read;
    }
    ReadLines(file, keep, false, read, nullptr);
    if (file.error() != QFileDevice::NoError)
        read.error = QStringLiteral("não foi possível ler %1: %2").arg(path, file.errorString());
    return read;
}

// *offset goes in as where the last read stopped and comes out as the end of the last whole line
// read. A file now shorter than it, for example 1200 bytes against an offset of 5000, has been
// replaced or cut, so reading starts again from 0 with rewound set.
RecordRead ReadRecordFrom(
    const QString& path, qint64* offset, const std::function<bool(const RecordEntry&)>& keep)
{
    RecordRead read;
    QFile file(path);
    if (!file.exists()) {
        // A missing file counts as a rewind only if something had been read before it.
        read.rewound = *offset > 0;
        *offset = 0;
        return read;
    }
    read.found = true;
    if (!file.open(QIODevice::ReadOnly)) {
        read.error = QStringLiteral("não foi possível ler %1: %2").arg(path, file.errorString());
        return read;
    }
    if (file.size() < *offset) {
        read.rewound = true;
        *offset = 0;
    }
    if (!file.seek(*offset)) {
        read.error = QStringLiteral("não foi possível ler %1: %2").arg(path, file.errorString());
        return read;
    }
    ReadLines(file, keep, true, read, offset);
    if (file.error() != QFileDevice::NoError)
        read.error = QStringLiteral("não foi possível ler %1: %2").arg(path, file.errorString());
    return read;
}

// Checks a path before anything is appended. An empty text means the path can be used, and a file
// that does not exist yet is fine because AppendLine creates it.
QString RecordProblem(const QString& path)
{
    const QFileInfo info(path);
    if (!QFileInfo(info.absolutePath()).isDir())
        return QStringLiteral("registro %1: a pasta %2 não existe")
            .arg(path, QDir::toNativeSeparators(info.absolutePath()));
    if (info.isDir())
        return QStringLiteral("registro %1: é uma pasta").arg(path);
    if (!info.isFile())
        return QString();
    int lines = 0;
    // keep only counts the good lines and stores none, so checking a large record does not hold
    // its entries.
    const RecordRead read = ReadRecord(path, [&lines](const RecordEntry&) {
        ++lines;
        return false;
    });
    if (!read.error.isEmpty())
        return read.error;
    // The path is rejected only when it has bad lines and not one good one. An empty file, or one
    // with some good lines, passes.
    if (lines == 0 && !read.badLines.isEmpty())
        return QStringLiteral("%1 não é um registro (linhas JSON de qx284): nada foi acrescentado")
            .arg(path);
    return QString();
}

// Walks from the end, so the latest line in file order wins. Lines that left the radio alone are
// passed over, so one "skipped" line does not hide the change before it.
const RecordEntry* LastChange(
    const QList<RecordEntry>& entries, const QString& serial, const QString& command)
{
    // An empty serial never matches, so lines that do not know the radio are never taken for its
    // last change.
    if (serial.isEmpty())
        return nullptr;
    for (auto it = entries.crbegin(); it != entries.crend(); ++it)
        if (it->serial == serial && it->command == command && !LeftAlone(*it))
            return &*it;
    return nullptr;
}

bool LeavesRadioAlone(const RecordEntry& entry)
{
    return LeftAlone(entry);
}

// The work counts as done only if the radio's last change for this command ended "ok". An earlier
// success followed by a failure therefore gives false. A flash compares file hashes; any other
// command compares profile hashes and the ID, unless the work's ID is unknown (negative). A work
// with an empty hash is never done.
bool AlreadyDone(const QList<RecordEntry>& entries, const RecordEntry& work)
{
    const RecordEntry* entry = LastChange(entries, work.serial, work.command);
    if (!entry || entry->result != QLatin1String("ok"))
        return false;
    if (work.command == QLatin1String("flash"))
        return !work.fileSha256.isEmpty() && entry->fileSha256 == work.fileSha256;
    return !work.profileSha256.isEmpty() && entry->profileSha256 == work.profileSha256
        && (work.id < 0 || entry->id == work.id);
}

} // namespace cli
