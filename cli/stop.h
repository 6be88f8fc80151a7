#pragma once

#include <QList>
#include <QObject>

class QSocketNotifier;

namespace cli {

// Requests to stop: Ctrl-C and the termination signals. A command ends what it is doing as
// soon as it safely can, as CANCELA does, and says in what state it leaves each radio.
class StopRequests : public QObject {
    Q_OBJECT
public:
    bool Requested() const { return requested_; }
    Q_INVOKABLE void Request()
    {
        requested_ = true;
        emit Stop();
    }

signals:
    void Stop(); // at every request

private:
    bool requested_ = false;
};

// Turns SIGINT (Ctrl-C), SIGTERM and SIGHUP into requests on the event loop of the thread
// that makes it (on Windows the console's Ctrl-C and Ctrl-Break), so that the port is closed
// and its lock released instead of the process dying where it stands. A signal ignored when
// the program started (nohup) stays ignored. One in a process.
class StopSignals : public QObject {
    Q_OBJECT
public:
    explicit StopSignals(StopRequests& requests);
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    StopRequests& requests_;
    QList<int> handled_;
#ifndef Q_OS_WIN
    int pipe_[2] = { -1, -1 }; // the handler writes a byte, the event loop reads it
    QSocketNotifier* notifier_ = nullptr;
#endif
};

} // namespace cli
