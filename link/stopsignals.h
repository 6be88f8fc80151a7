#pragma once

#include <QList>
#include <QObject>

class QSocketNotifier;

namespace comm {

// The requests to end that a program gets from outside: SIGTERM (kill, the session ending),
// SIGINT (Ctrl-C) and SIGHUP (its terminal gone); on Windows the console's Ctrl-C, Ctrl-Break
// and close events, as SIGINT, SIGBREAK and SIGTERM. Once made, a StopSignals turns the first
// of them into Requested on the event loop of the thread that made it, so that the program
// ends by its own way out (a load cancelled, the port closed and its lock released) instead
// of dying where it stands. Later ones, while that clean-up runs, are absorbed: the clean-up
// is not cut short (SIGKILL still ends the process at once). A signal that was ignored when
// the program started (nohup, a background job) stays ignored. One at a time in a process;
// destroying it gives the signals back their former handling.
class StopSignals : public QObject {
    Q_OBJECT
public:
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signals this one turns into Requested (those of the list above that this platform
    // has and that were not ignored at start).
    QList<int> Handled() const { return handled_; }

signals:
    void Requested(int signalNumber);

private:
    void Listen(); // the platform's part
    void StopListening();
    // Requested for the first signal taken; invokable, as the Windows console's events come
    // on a thread of their own.
    Q_INVOKABLE void Take(int signalNumber);

    QList<int> handled_;
    bool owner_ = false; // this one handles the signals (the first made)
    bool requested_ = false;
#ifndef Q_OS_WIN
    int pipe_[2] = { -1, -1 }; // the handler writes the signal's number, the event loop reads it
    QSocketNotifier* notifier_ = nullptr;
    void ReadPipe();
#endif
};

// Ends the process as the signal would have ended it, once the program has cleaned up: the
// parent sees it killed by signalNumber (on POSIX the default handling is restored and the
// signal raised again; on Windows the exit status is that of a console Ctrl-C). Nothing runs
// after this: no destructor, no atexit function. Output streams are flushed first.
[[noreturn]] void EndAsSignalled(int signalNumber);

} // namespace comm
