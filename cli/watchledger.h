#pragma once
// The decisions of a watch for every port, and its record: which ID a radio found gets (its
// own, the one given with --id, or the next of a range given with --ids), which radios are
// skipped because the record shows them done, and the record line of each radio's end.

#include <QHash>
#include <QLockFile>
#include <QMutex>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "cli/record.h"
#include "cli/watch.h"

namespace cli {

// --ids FIRST-LAST: radio IDs 1 to 1023, FIRST not above LAST.
struct IdRange {
    int first = 0;
    int last = 0;
    bool Contains(int id) const { return id >= first && id <= last; }
};
std::optional<IdRange> IdRangeArgument(const QString& text, QString* error);

class RecordLedger : public WatchLedger {
public:
    // work: the command and what it writes (file or profile, with their sums); recordPath:
    // "" for no record. usbSerialOf: the USB adapter's serial number of a device, "" if none.
    RecordLedger(RecordEntry work, QString recordPath, bool again,
        std::function<QString(const QString& device)> usbSerialOf);

    // The ID every radio gets (--id); without one and without a range, each keeps its own.
    void GiveId(int id) { fixedId_ = id; }
    void GiveIds(IdRange range) { range_ = range; }

    // The USB adapter's serial number, while the device is there: a line written once it
    // has vanished (in the middle of a load) has it all the same.
    void Opened(const QString& port, const QString& device) override;
    WatchDecision Decide(const QString& port, const FoundRadio& radio) override;
    QString Ended(const QString& port, const QString& device, const RadioEnd& end) override;

    // The record line of a radio's end, as Ended writes it.
    RecordEntry Entry(const QString& port, const QString& device, const RadioEnd& end) const;
    // The ID each serial number was given in this run.
    QHash<QString, int> Given() const;

private:
    // The record as far as it has been read: for each radio, the last line of this command
    // that changed it and the IDs its "ok" lines with this profile gave. Only the lines added
    // since are read at each decision, and only that much is kept, however long the record.
    struct Seen {
        std::optional<RecordEntry> lastChange;
        QList<int> okIds;
    };
    // Reads the lines added since; "" or why the record cannot be read.
    QString Follow();
    // The radio's last change, as AlreadyDone takes it.
    QList<RecordEntry> LastChangeOf(const QString& serial) const;
    WatchDecision DecideId(QList<RecordEntry> entries, const FoundRadio& radio);
    // Holds id against the other processes that give IDs of the record (a lock file beside
    // it) until this one ends; false when another holds it, *error when it cannot be told.
    bool Hold(int id, QString* error);

    const RecordEntry work_;
    const QString recordPath_;
    const bool again_;
    const std::function<QString(const QString&)> usbSerialOf_;
    std::optional<int> fixedId_;
    std::optional<IdRange> range_;
    mutable QMutex mutex_;
    QHash<QString, int> given_; // serial number -> ID, in this run
    qint64 read_ = 0; // the record's bytes read
    QHash<QString, Seen> seen_; // by serial number
    QHash<QString, QPair<QString, QString>> adapters_; // port -> its device, its USB serial
    std::map<int, std::unique_ptr<QLockFile>> held_; // the IDs given, with a record
};

} // namespace cli
