#pragma once
// Watch mode: ports watched until Ctrl-C, each by a worker in a thread of its own. An idle
// port is asked about once a second for the radio on it (a parameter read to radio 0, which
// any radio answers); a radio that answers gets the job (a load, a configuration) once, and
// the port then waits for it to leave (it stops answering, or the port goes) before it takes
// the next one. What to do with each radio found (its ID, or to skip it) is decided in one
// place for every port, so that a range of IDs is shared and a record is read as it stands.

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "cli/watchdisplay.h"
#include "radio/parameters.h"

class QEventLoop;
class QThread;

namespace cli {

class Session;

// A radio that answered a port's poll.
struct FoundRadio {
    radio::ParameterReading reading;
    QString serial; // "a.b.c.d"
};

// What is done with a radio found.
struct WatchDecision {
    enum class What {
        Go, // the job runs, with id
        Skip, // done before (the record says so): nothing is sent
        Refuse, // it cannot be done (no ID left in the range): nothing is sent
    };
    What what = What::Go;
    int id = -1;
    QString message; // Skip, Refuse: why, for the person
};

// How a radio's turn on a port ended, and what is known of it.
struct RadioEnd {
    enum class Result { Ok, Failed, Cancelled, Skipped };
    Result result = Result::Failed;
    int id = -1;
    QString serial;
    QString hardware;
    int versionBefore = -1;
    int revisionBefore = -1;
    int versionAfter = -1;
    int revisionAfter = -1;
    QString state; // the radio's state, as JSON names it ("loaded", "untouched"...)
    QString stateText; // and for a person
    QString message;
    double seconds = 0;
    int records = 0;
    int retries = 0;
    QJsonObject json; // the command's own document of this radio
    QString device; // the device the port was open on, as the record has it
    // The job left the radio not answering (a load's restart): its silence afterwards is not
    // its leaving the cable.
    bool silentAfter = false;
};
QString RadioEndResultKey(RadioEnd::Result result); // "ok", "failed", "cancelled", "skipped"
// A port whose radio's turn has ended, as the display shows it until the radio leaves.
WatchPortView EndedView(const RadioEnd& end);
// A radio found and left alone (skipped or refused), as its poll read it: untouched.
RadioEnd LeftAloneEnd(const FoundRadio& radio, const WatchDecision& decision);

// One radio's job on a port: runs in the port's thread, on its open session, and returns
// when it has ended.
class WatchJob {
public:
    virtual ~WatchJob() = default;
    using Progress = std::function<void(const QString& step, int percent)>;
    virtual RadioEnd Run(
        Session& session, const FoundRadio& radio, int id, const Progress& progress)
        = 0;
    // From any thread: nothing more is written to the radio; Run returns soon.
    virtual void Cancel() = 0;
};
using JobFactory = std::function<std::unique_ptr<WatchJob>()>;

// Decides for every port, and keeps what the run did: called from the ports' threads.
class WatchLedger {
public:
    virtual ~WatchLedger() = default;
    // The port is open on device: what is known of the device is learnt while it is there.
    virtual void Opened(const QString& port, const QString& device)
    {
        Q_UNUSED(port);
        Q_UNUSED(device);
    }
    virtual WatchDecision Decide(const QString& port, const FoundRadio& radio) = 0;
    // The radio's turn has ended (also a skip or a refusal): its record line is written
    // before the port goes on. "" or what went wrong with the record.
    virtual QString Ended(const QString& port, const QString& device, const RadioEnd& end) = 0;
};

// Where a port named by the user is now: its device, "" while absent (*problem may say
// why; an error that will not mend itself is still retried).
using PortResolver = std::function<QString(const QString& name, QString* problem)>;

struct WatchTiming {
    std::chrono::milliseconds pollInterval { 1000 }; // from one poll's start to the next
    // A parameter reply takes some 30 ms on the line; a radio that has not answered in this
    // long is not there.
    std::chrono::milliseconds pollTimeout { 700 };
    int leaveMisses = 3; // polls unanswered in a row: the radio has left
    std::chrono::milliseconds rescanInterval { 2000 }; // --all-ports
};

// The devices the ports' workers have open. One device may go by several names (its system
// name, usb:SERIAL, a by-path name, a link): it is opened by one worker only, so that no
// other worker's polls go out on it while a radio there is loaded or set up.
class DeviceClaims {
public:
    // "" when port now has device; else the port that has it.
    QString Claim(const QString& device, const QString& port);
    void Release(const QString& device, const QString& port);

private:
    static QString Key(const QString& device);
    QMutex mutex_;
    QHash<QString, QString> holders_; // device, as the file system resolves it -> port
};

// A port's worker. Lives in its own thread; Run loops until RequestStop.
class PortWatcher : public QObject {
    Q_OBJECT
public:
    PortWatcher(int index, QString port, WatchTiming timing, PortResolver resolve, JobFactory jobs,
        WatchLedger& ledger, DeviceClaims& claims);
    ~PortWatcher() override;

    void Run(); // in the worker's thread
    void RequestStop(); // from any thread

signals:
    void Changed(int index, const cli::WatchPortView& status);
    void RadioEnded(int index, const cli::RadioEnd& end);
    void Finished(int index);

private:
    void Stop(); // in the worker's thread
    bool Watch(Session& session); // false: stopped; true: the port is gone
    bool TakeRadio(Session& session, const FoundRadio& radio, bool* silentAfter);
    // *heard: set when a reply, whole or damaged, comes meanwhile.
    void Pause(std::chrono::milliseconds time, Session* session, bool* heard = nullptr);
    void Show(WatchPortView status);
    void End(RadioEnd end, const QString& device);

    const int index_;
    const QString port_;
    const WatchTiming timing_;
    const PortResolver resolve_;
    const JobFactory jobs_;
    WatchLedger& ledger_;
    DeviceClaims& claims_;
    std::atomic<bool> stopping_ { false };
    Session* session_ = nullptr; // while open
    QEventLoop* pause_ = nullptr; // while pausing without a session
    QString device_;
    WatchPortView shown_ { WatchPortView::State::NoPort };
    QMutex jobMutex_;
    WatchJob* job_ = nullptr; // while a job runs
};

// Every watched port, and what the run has done on each.
class Watch : public QObject {
    Q_OBJECT
public:
    Watch(WatchTiming timing, PortResolver resolve, JobFactory jobs, WatchLedger& ledger);
    ~Watch() override;

    // A port to watch from now on (a name already watched is not taken twice); its index.
    int AddPort(const QString& port);
    // --all-ports: every name the lister gives, now and at each rescan.
    void WatchAll(std::function<QStringList()> lister);
    // Ends every port's work, as CANCELA does, and returns once every worker has ended.
    void Stop();
    // Runs until stop; every worker has ended when it returns.
    void Exec();
    bool Stopping() const { return stopping_; }

    struct PortTally {
        QString port;
        int done = 0, failed = 0, cancelled = 0, skipped = 0;
    };
    QList<PortTally> Tallies() const { return tallies_; }

signals:
    void PortAdded(int index, const QString& port);
    void Changed(int index, const cli::WatchPortView& status);
    void RadioEnded(int index, const cli::RadioEnd& end);

private:
    void Rescan();

    const WatchTiming timing_;
    const PortResolver resolve_;
    const JobFactory jobs_;
    WatchLedger& ledger_;
    std::function<QStringList()> lister_;
    DeviceClaims claims_;
    QTimer rescan_;
    std::vector<std::unique_ptr<PortWatcher>> watchers_;
    std::vector<std::unique_ptr<QThread>> threads_;
    QList<PortTally> tallies_;
    int running_ = 0;
    bool stopping_ = false;
    QEventLoop* loop_ = nullptr;
};

} // namespace cli

Q_DECLARE_METATYPE(cli::WatchPortView)
Q_DECLARE_METATYPE(cli::RadioEnd)
