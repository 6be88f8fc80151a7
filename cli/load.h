#pragma once
// One port's firmware load, in a thread of its own: the line, the radio's ID (learnt with a
// parameter read when not given), the transfer of the window through a TransferHost of the
// command line's, and a read afterwards that sees the radio come back. Loads on several ports
// run at once, each waiting in its own thread's event loop; they report to the thread that
// started them by queued signals.

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "cli/loadreport.h"
#include "cli/radiocommand.h"
#include "firmware/transfer.h"
#include "radio/parameters.h"

namespace cli {

class Session;
}

namespace cli {

struct LoadOrder {
    QString port; // for RunOn, "" names the session's
    std::optional<int> id; // learnt from the radio when not given
    // The firmware file as the check pass accepted it: every load sends these bytes, whatever
    // becomes of the file on disk meanwhile.
    QByteArray firmware;
    quint32 firmwareTotal = 1; // as the check pass counted it
    std::chrono::milliseconds ackTimeout = firmware::DefaultAckTimeout;
    bool verbose = false; // hand on the transfer's log
    // Data acknowledgements taken at their early end (ExpectedReply) rather than after the
    // gap, until the radio shows it needs the gap.
    bool earlyEnd = true;
    // With a record: the radio is read before the load even when its ID is given (for its
    // firmware before, and its serial number), and left alone when skip gives a reason.
    bool readFirst = false;
    std::function<QString(const radio::ParameterReading& radio)> skip;
};

class LoadWorker : public QObject {
    Q_OBJECT
public:
    explicit LoadWorker(LoadOrder order);
    ~LoadWorker() override;

    // Runs in the worker's thread, when the thread starts: opens the port, loads, closes it,
    // and emits Finished.
    void Run();
    // The load on a session already open, in the thread the session belongs to, for a worker
    // that keeps the port: the port is neither opened nor closed, and Finished is not emitted.
    // known: the radio as just read (a parameter read to radio 0); its ID, serial number,
    // hardware and firmware stand for the read that learns the ID. One load per worker.
    LoadResult RunOn(
        Session& session, const std::optional<radio::ParameterReading>& known = std::nullopt);
    // From any thread. As CANCELA, and more: nothing more is written to the radio from now
    // on, so that no erase follows an identity read, and the wait under way ends at once.
    // Run then closes the port; after RunOn the session stays stopped.
    void RequestCancel();

signals:
    void Progressed(const cli::LoadProgress& progress);
    // The transfer's log, a line at a time (verbose); without -v, only what the person at the
    // bench must know of a load that goes on (the early end given up).
    void Logged(const QString& line);
    void Finished(const cli::LoadResult& result);

private:
    LoadResult Work(Session& session, const std::optional<radio::ParameterReading>& known,
        LoadProgress& progress);
    void Cancel(); // in the session's thread
    // The parameter read to radio 0, with the attempts and time-out of the load's identity
    // step; retries counted in *retries.
    Reply ReadAnyRadio(int* retries);
    std::optional<radio::ParameterReading> LearnId(LoadResult& result);
    void Load(int id, LoadProgress& progress, LoadResult& result);
    void Check(LoadProgress& progress, LoadResult& result);
    void Publish(const LoadProgress& progress, bool now);

    const LoadOrder order_;
    Session* session_ = nullptr; // while a load runs
    firmware::TransferState* values_ = nullptr; // while the transfer runs
    CrossThreadStop stop_;
    QElapsedTimer clock_;
    qint64 publishedMs_ = -1;
};

} // namespace cli
