#pragma once
// One port's firmware load, in a thread of its own: the line, the radio's ID (learnt with a
// parameter read when not given), and the transfer of the window through a TransferHost of
// the command line's. Loads on several ports run at once, each waiting in its own thread's
// event loop; they report to the thread that started them by queued signals.

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

#include "cli/loadreport.h"

namespace cli {

class Session;
}
namespace firmware {
struct HeldTransferValues;
}

namespace cli {

struct LoadOrder {
    QString port;
    std::optional<int> id; // learnt from the radio when not given
    QString path; // the firmware file, checked already
    quint32 firmwareTotal = 1; // as the check pass counted it
    std::chrono::milliseconds ackTimeout { 7000 };
    bool verbose = false; // hand on the transfer's log
};

class LoadWorker : public QObject {
    Q_OBJECT
public:
    explicit LoadWorker(LoadOrder order);
    ~LoadWorker() override;

    // Both run in the worker's thread: Run when the thread starts, Cancel queued to it.
    void Run();
    // As CANCELA, and more: the wait under way ends at once and nothing more is written to
    // the radio, so that no erase follows an identity read; then the port is closed.
    void Cancel();

signals:
    void Progressed(const cli::LoadProgress& progress);
    void Logged(const QString& line); // the transfer's log, a line at a time (verbose)
    void Finished(const cli::LoadResult& result);

private:
    std::optional<int> LearnId(LoadResult& result);
    void Load(int id, LoadProgress& progress, LoadResult& result);
    void Publish(const LoadProgress& progress, bool now);

    const LoadOrder order_;
    Session* session_ = nullptr; // while Run runs
    firmware::HeldTransferValues* values_ = nullptr; // while the transfer runs
    bool cancelled_ = false;
    QElapsedTimer clock_;
    qint64 publishedMs_ = -1;
};

} // namespace cli
