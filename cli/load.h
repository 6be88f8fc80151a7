#pragma once
// One port's firmware load, in a thread of its own: the line, the radio's ID (learnt with a
// parameter read when not given), and the transfer of the window through a TransferHost of
// the command line's. Loads on several ports run at once, each waiting in its own thread's
// event loop; they report to the thread that started them by queued signals.

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include "cli/loadreport.h"
#include "firmware/transfer.h"

namespace cli {

class Session;
}

namespace cli {

struct LoadOrder {
    QString port;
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
};

class LoadWorker : public QObject {
    Q_OBJECT
public:
    explicit LoadWorker(LoadOrder order);
    ~LoadWorker() override;

    // Runs in the worker's thread, when the thread starts.
    void Run();
    // From any thread. As CANCELA, and more: nothing more is written to the radio from now
    // on, so that no erase follows an identity read, the wait under way ends at once, and
    // the port is closed.
    void RequestCancel();

signals:
    void Progressed(const cli::LoadProgress& progress);
    // The transfer's log, a line at a time (verbose); without -v, only what the person at the
    // bench must know of a load that goes on (the early end given up).
    void Logged(const QString& line);
    void Finished(const cli::LoadResult& result);

private:
    void Cancel(); // in the worker's thread
    std::optional<int> LearnId(LoadResult& result);
    void Load(int id, LoadProgress& progress, LoadResult& result);
    void Publish(const LoadProgress& progress, bool now);

    const LoadOrder order_;
    Session* session_ = nullptr; // while Run runs
    firmware::TransferState* values_ = nullptr; // while the transfer runs
    bool cancelled_ = false;
    std::atomic<bool> stopping_ { false };
    QElapsedTimer clock_;
    qint64 publishedMs_ = -1;
};

} // namespace cli
