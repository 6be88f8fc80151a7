#pragma once

#include <QObject>

namespace cli {

// Requests to stop: Ctrl-C and the termination signals (comm::StopSignals). A command ends
// what it is doing as soon as it safely can, as CANCELA does, and says in what state it
// leaves each radio.
class StopRequests : public QObject {
    Q_OBJECT
public:
    bool Requested() const { return requested_; }
    void Request()
    {
        requested_ = true;
        emit Stop();
    }

signals:
    void Stop(); // at every request

private:
    bool requested_ = false;
};

} // namespace cli
