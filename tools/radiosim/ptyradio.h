#pragma once

#include "radiosim/faults.h"
#include "radiosim/radiomodel.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>

#include <chrono>
#include <functional>
#include <map>

class QSocketNotifier;

namespace radiosim {

// Quiet time after which a partial frame is dropped.
constexpr std::chrono::milliseconds LineIdleTime { 20 };
// One character at 9600 baud, 8N1 (10 bits).
constexpr std::chrono::nanoseconds CharacterTime { 1041667 };

// Serves a model on the master side of a pseudo-terminal, inside a Qt event loop.
class PtyRadio : public QObject {
    Q_OBJECT
public:
    explicit PtyRadio(RadioModel& model, QObject* parent = nullptr);
    ~PtyRadio() override;

    bool Open(QString* error); // openpty, raw mode; slave path available after
    QString SlavePath() const;
    bool IsOpen() const { return master_ >= 0; }
    void Send(const QByteArray& bytes); // raw bytes to the tool (e.g. a receiver message)
    void PullCable(); // close the master side now (the tool sees the port vanish)

    // The radio off the cable: the port stays open and writable, but what arrives is lost and
    // nothing more is written, not even replies already due or held.
    void Unplug();
    // The same radio back on the cable, powered up afresh (a restart or silence after a load
    // is over).
    void Plug();
    // Another radio on the cable, as RadioModel::SwapRadio puts it there, reporting the given
    // firmware version and revision (-1: as SwapRadio leaves them).
    void Plug(quint16 id, const std::array<quint8, 4>& serial, int version = -1, int revision = -1);
    bool Plugged() const { return plugged_; }

    // The port disappears, as a USB adapter taken away: the pseudo-terminal is closed and the
    // link removed; the radio stays as it is.
    void Vanish();
    // The port comes back on a new pseudo-terminal (SlavePath() gives it), the link pointing
    // to it; false (and error) when none can be opened or the link cannot be made.
    bool Appear(QString* error);
    // Keeps a symbolic link at path to the current pseudo-terminal, as a stable name for the
    // port. A file at path that is no symbolic link is left alone: false, and error.
    bool SetLink(const QString& path, QString* error);

    FaultOptions faults; // transport faults

signals:
    void frameReceived(const QByteArray& frame);
    void byteReceived(quint8 byte); // the echo or acknowledgement byte between frames
    void replySent(const QByteArray& reply);
    void noteLogged(const QString& text);
    void cablePulled();
    void portVanished();
    void portAppeared(const QString& slavePath);

private:
    void OnReadable();
    void OnWritable();
    void Dispatch(const LineEvent& event, qint64 receivedAt);
    void RunDue();
    void ArmTimer();
    void Schedule(qint64 dueNs, std::function<void()> action);
    void Transmit(const QByteArray& bytes);
    void ReplySent(qint64 atNs); // the last byte of a reply has gone out
    bool Deaf(qint64 atNs) const; // a byte arriving then is lost
    void WriteOut(const QByteArray& bytes);
    void Close();
    void DropLine(); // forget every reply due or held, and the bytes not written yet
    bool MakeLink(QString* error);
    void RemoveLink();
    qint64 Now() const { return clock_.nsecsElapsed(); }

    RadioModel& model_;
    int master_ = -1;
    int slave_ = -1; // kept open so the line survives the tool closing and reopening the port
    QString slavePath_;
    QSocketNotifier* readNotifier_ = nullptr;
    QSocketNotifier* writeNotifier_ = nullptr;
    QByteArray outgoing_; // written when the pseudo-terminal takes more
    QTimer idleTimer_;
    int dueTimerFd_ = -1; // timerfd: line events are timed to the microsecond, not the ms
    QSocketNotifier* dueNotifier_ = nullptr;
    QElapsedTimer clock_;
    std::multimap<qint64, std::function<void()>> due_; // by time, in order of scheduling
    qint64 rxLineFreeNs_ = 0; // when the last received byte has fully arrived (pacing)
    qint64 txLineFreeNs_ = 0; // when the line is free for the next reply byte (pacing)
    qint64 replySentNs_ = -1; // when the last reply's last byte went out (deafAfterReplyMs)
    int dataRecords_ = 0;
    FaultInjector injector_;
    std::function<void(const QString&)> previousNote_;
    std::function<quint8(bool)> previousRecordFault_;
    QList<QByteArray> heldAcks_; // late acknowledgements, sent when the next request comes in
    bool plugged_ = true;
    QTimer bootTimer_; // the restart after a load; kept when the port vanishes
    QString linkPath_;
};

} // namespace radiosim
