/*
 * Decides for each radio a watch finds whether to work on it, skip it or refuse it, and appends
 * each radio's end to the record file. Decide first reads what the record gained since the last
 * read, keeping per serial the IDs recorded ok with this profile and the last entry that changed
 * the radio. With a fixed ID or none, it skips a radio the record shows done whose poll still
 * matches; with --ids it gives out IDs from a range, holding each by a lock file beside the record
 * so processes sharing the record do not give the same ID. One mutex guards the seen map, the
 * adapters and the IDs given, since ports' workers call in from their own threads.
 */
#include "cli/watchledger.h"

#include <QDateTime>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>

namespace cli {

std::optional<IdRange> IdRangeArgument(const QString& text, QString* error)
{
    // One to four digits each, spaces allowed around the dash: " 8 - 40 " gives 8 to 40, while
    // "40-8" fails because first > last and "0-5" because first < 1.
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,4})\\s*-\\s*(\\d{1,4})\\s*$"));
    const QRegularExpressionMatch match = form.match(text);
    const IdRange range { match.captured(1).toInt(), match.captured(2).toInt() };
    if (!match.hasMatch() || range.first < 1 || range.last > radio::MaxRadioId
        || range.first > range.last) {
        *error = QStringLiteral("--ids deve ser uma faixa de IDs de rádio, PRIMEIRO-ÚLTIMO, de 1 "
                                "a %1, como 8-40: \"%2\"")
                     .arg(radio::MaxRadioId)
                     .arg(text);
        return std::nullopt;
    }
    return range;
}

namespace {

// The radio, as its poll reads it now, still holds what the record's last line of it says:
// a load's firmware after, a set-up's ID. Another tool may have changed it since.
bool StillHolds(
    const QList<RecordEntry>& entries, const RecordEntry& work, const radio::ParameterReading& now)
{
    // No entry for this serial and command: the radio is not held as done.
    const RecordEntry* last = LastChange(entries, work.serial, work.command);
    if (!last)
        return false;
    // For a load, an entry with no version after (below zero) counts as still holding; otherwise
    // version and revision must both match the poll, e.g. 3 and 2 recorded against 3 and 2 read.
    if (work.command == QLatin1String("flash"))
        return last->versionAfter < 0
            || (last->versionAfter == now.version && last->revisionAfter == now.revision);
    // For a set-up, the poll's ID must equal the ID the last change wrote.
    return last->id == now.radioId;
}

} // namespace

RecordLedger::RecordLedger(RecordEntry work, QString recordPath, bool again,
    std::function<QString(const QString& device)> usbSerialOf)
    : work_(std::move(work))
    , recordPath_(std::move(recordPath))
    , again_(again)
    , usbSerialOf_(std::move(usbSerialOf))
{
}

void RecordLedger::Opened(const QString& port, const QString& device)
{
    // The lookup runs before the lock is taken, so a slow one does not hold up other ports.
    const QString usbSerial = usbSerialOf_ ? usbSerialOf_(device) : QString();
    const QMutexLocker lock(&mutex_);
    adapters_.insert(port, { device, usbSerial });
}

QString RecordLedger::Follow()
{
    // Another bench may have written to it since: what it added is read at each radio.
    RecordRead read = ReadRecordFrom(recordPath_, &read_,
        [this](const RecordEntry& entry) { return entry.command == work_.command; });
    if (!read.error.isEmpty())
        return read.error;
    // On a rewound read, seen_ is cleared and built again from this read's entries alone.
    if (read.rewound)
        seen_.clear();
    for (RecordEntry& entry : read.entries) {
        Seen& seen = seen_[entry.serial];
        // Counted before the LeavesRadioAlone test, so an entry that test passes over still adds
        // its ID.
        if (entry.result == QLatin1String("ok") && entry.profileSha256 == work_.profileSha256)
            seen.okIds << entry.id;
        if (LeavesRadioAlone(entry))
            continue;
        // What deciding needs, and no more.
        RecordEntry kept;
        kept.command = entry.command;
        kept.serial = entry.serial;
        kept.id = entry.id;
        kept.versionAfter = entry.versionAfter;
        kept.revisionAfter = entry.revisionAfter;
        kept.fileSha256 = entry.fileSha256;
        kept.profileSha256 = entry.profileSha256;
        kept.result = entry.result;
        kept.state = entry.state;
        // Each later entry replaces the earlier, so lastChange ends as the newest entry kept for
        // the serial.
        seen.lastChange = std::move(kept);
    }
    return QString();
}

QList<RecordEntry> RecordLedger::LastChangeOf(const QString& serial) const
{
    const auto seen = seen_.constFind(serial);
    // Empty when the serial is unknown or none of its entries was kept; otherwise one entry.
    if (seen == seen_.constEnd() || !seen->lastChange)
        return {};
    return { *seen->lastChange };
}

WatchDecision RecordLedger::Decide(const QString&, const FoundRadio& radio)
{
    const QMutexLocker lock(&mutex_);
    QList<RecordEntry> entries;
    // Without a record path nothing is read and entries stays empty.
    if (!recordPath_.isEmpty()) {
        const QString error = Follow();
        if (!error.isEmpty())
            return { WatchDecision::What::Refuse, -1,
                QStringLiteral("o registro %1 não pôde ser lido: %2; nada foi enviado")
                    .arg(recordPath_, error) };
        entries = LastChangeOf(radio.serial);
    }
    if (range_)
        return DecideId(std::move(entries), radio);
    RecordEntry work = work_;
    work.serial = radio.serial;
    const bool configures = work_.command != QLatin1String("flash");
    // The work checked against the record: the fixed ID, else for a set-up the ID the poll read,
    // else -1 for a load.
    work.id = fixedId_ ? *fixedId_ : configures ? radio.reading.radioId : -1;
    const int id = fixedId_ ? *fixedId_ : radio.reading.radioId;
    // A skip needs all three: no --again, the record showing the work done, and the radio as
    // polled still holding it.
    if (!again_ && AlreadyDone(entries, work) && StillHolds(entries, work, radio.reading))
        return { WatchDecision::What::Skip, id,
            configures ? QStringLiteral("já configurado com este perfil e o ID %1 (registro); "
                                        "--again configura de novo")
                             .arg(id)
                       : QStringLiteral("já carregado com este arquivo (registro); --again "
                                        "carrega de novo") };
    return { WatchDecision::What::Go, id, {} };
}

// --ids: the ID the radio was given before (in this run, or ok in the record with this
// profile), else the first of the range that no other radio has. Another process giving IDs
// of the same record and range holds those it has given: a radio there whose line is not yet
// written has its ID all the same.
WatchDecision RecordLedger::DecideId(QList<RecordEntry> entries, const FoundRadio& radio)
{
    const QString& serial = radio.serial;
    int recorded = -1; // the ID this radio has in the record, with this profile
    QSet<int> taken;
    // Rebuilds recorded and taken from seen_ and given_, ignoring IDs outside the range: this
    // serial's own ok ID becomes recorded (the last one wins), other serials' ok IDs and the IDs
    // this run gave other radios go to taken.
    const auto look = [&] {
        recorded = -1;
        taken.clear();
        for (auto seen = seen_.constBegin(); seen != seen_.constEnd(); ++seen)
            for (const int given : seen->okIds) {
                if (!range_->Contains(given))
                    continue;
                if (seen.key() == serial)
                    recorded = given;
                else
                    taken.insert(given);
            }
        for (auto i = given_.constBegin(); i != given_.constEnd(); ++i)
            if (i.key() != serial)
                taken.insert(i.value());
    };
    look();
    RecordEntry work = work_;
    work.serial = serial;
    work.id = recorded;
    if (recorded >= 0 && !again_ && AlreadyDone(entries, work)
        && StillHolds(entries, work, radio.reading))
        return { WatchDecision::What::Skip, recorded,
            QStringLiteral("já configurado com este perfil e o ID %1 (registro); --again "
                           "configura de novo")
                .arg(recorded) };
    // A radio given an ID earlier in this run gets the same one again, with no new hold.
    if (const auto known = given_.constFind(serial); known != given_.constEnd())
        return { WatchDecision::What::Go, *known, {} };
    // Its own ID first, then the range in order.
    QList<int> candidates;
    if (recorded >= 0)
        candidates << recorded;
    // For range 8-10 with recorded 9 the candidates are 9, 8, 10.
    for (int candidate = range_->first; candidate <= range_->last; ++candidate)
        if (candidate != recorded)
            candidates << candidate;
    std::optional<int> id;
    for (const int candidate : candidates) {
        if (taken.contains(candidate))
            continue;
        QString error;
        // An empty error means another process holds the lock and the next candidate is tried; an
        // error text means the lock could not be tried at all, and the radio is refused.
        if (!Hold(candidate, &error)) {
            if (!error.isEmpty())
                return { WatchDecision::What::Refuse, -1,
                    QStringLiteral("o ID %1 não pôde ser reservado: %2; nada foi enviado")
                        .arg(candidate)
                        .arg(error) };
            continue; // another process has given it
        }
        // Held now: a process that gave it and has ended has written its line by then.
        if (!recordPath_.isEmpty() && Follow().isEmpty()) {
            entries = LastChangeOf(serial);
            look();
        }
        // A candidate found taken after all stays in held_; the loop moves on.
        if (!taken.contains(candidate)) {
            id = candidate;
            break;
        }
    }
    // Every candidate was taken or held elsewhere.
    if (!id)
        return { WatchDecision::What::Refuse, -1,
            QStringLiteral("nenhum ID livre na faixa %1-%2; nada foi enviado")
                .arg(range_->first)
                .arg(range_->last) };
    // Remembered so this radio gets the same ID at its next decision, and so other radios count it
    // as taken.
    given_.insert(serial, *id);
    return { WatchDecision::What::Go, *id, {} };
}

bool RecordLedger::Hold(int id, QString* error)
{
    // No record means nothing to share, so any ID counts as held; an ID already in held_ is held
    // by this process.
    if (recordPath_.isEmpty() || held_.count(id))
        return true;
    // With the record at r.jsonl and ID 12 the lock file is r.jsonl.id12.lock.
    auto lock = std::make_unique<QLockFile>(recordPath_ + QStringLiteral(".id%1.lock").arg(id));
    // A process on another computer sharing the folder holds it however long it runs; one
    // here that has ended holds it no more.
    lock->setStaleLockTime(0);
    // tryLock(0) returns at once. Nothing here removes a lock from held_, so the ID stays reserved
    // while the ledger lives.
    if (lock->tryLock(0)) {
        held_.emplace(id, std::move(lock));
        return true;
    }
    // LockFailedError means another process holds it: false with no error text.
    if (lock->error() != QLockFile::LockFailedError)
        *error = lock->error() == QLockFile::PermissionError
            ? QStringLiteral("sem permissão na pasta do registro")
            : QStringLiteral("erro ao criar o arquivo de reserva");
    return false;
}

RecordEntry RecordLedger::Entry(
    const QString& port, const QString& device, const RadioEnd& end) const
{
    RecordEntry entry = work_;
    entry.time = QDateTime::currentDateTimeUtc();
    entry.host = QSysInfo::machineHostName();
    entry.port = port;
    // The device is written only when it differs from the port's name.
    entry.device = device == port ? QString() : device;
    bool known = false;
    {
        const QMutexLocker lock(&mutex_);
        const auto adapter = adapters_.constFind(port);
        // The USB serial read at Opened is reused only for the same device; otherwise it is looked
        // up again below, outside the lock.
        known = adapter != adapters_.constEnd() && adapter->first == device;
        if (known)
            entry.usbSerial = adapter->second;
    }
    if (!known && usbSerialOf_ && !device.isEmpty())
        entry.usbSerial = usbSerialOf_(device);
    entry.id = end.id;
    entry.serial = end.serial;
    entry.hardware = end.hardware;
    entry.versionBefore = end.versionBefore;
    entry.revisionBefore = end.revisionBefore;
    entry.versionAfter = end.versionAfter;
    entry.revisionAfter = end.revisionAfter;
    entry.result = RadioEndResultKey(end.result);
    entry.state = end.state;
    entry.message = end.message;
    entry.seconds = end.seconds;
    entry.records = end.records;
    entry.retries = end.retries;
    return entry;
}

QString RecordLedger::Ended(const QString& port, const QString& device, const RadioEnd& end)
{
    // No record path: nothing written and an empty text returned.
    if (recordPath_.isEmpty())
        return {};
    const RecordEntry entry = Entry(port, device, end);
    // Entry takes the mutex itself, so it runs before the lock is taken here; the append then runs
    // under the lock, keeping lines from different ports from interleaving.
    const QMutexLocker lock(&mutex_);
    return AppendRecord(recordPath_, entry);
}

QHash<QString, int> RecordLedger::Given() const
{
    const QMutexLocker lock(&mutex_);
    // A copy, taken under the lock.
    return given_;
}

} // namespace cli
