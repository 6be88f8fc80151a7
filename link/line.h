#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>

#include "link/linksettings.h"
#include "link/receivepath.h"

namespace comm {

// Writes wait at most this long for room in the line: 10 ms per byte plus 10 ms.
constexpr std::chrono::milliseconds WriteTimeoutPerByte { 10 };
constexpr std::chrono::milliseconds WriteTimeoutConstant { 10 };
std::chrono::milliseconds WriteTimeout(qsizetype bytes);

// What the owner knows of the reply to the frame about to go. The line uses it to wake less
// often while the reply comes; a burst never ends before the gap after its last byte, but for
// the early end the owner may ask for.
struct ExpectedReply {
    int bytes = 0; // the reply is at least this long (0: nothing known)
    // The reply is exactly bytes long and ends with the CRC-16 of the bytes before it, low
    // byte first: a burst that has reached that length with that CRC is complete at once,
    // without the gap (its early end). Any other burst is framed by the gap.
    bool endsEarly = false;
};

// Whether burst, the bytes of a burst so far, is complete by the early end of reply.
bool EndsEarly(const ExpectedReply& reply, const QByteArray& burst);

// The serial line to the radio: one port, opened with the link settings. What comes back is
// handed over in bursts, framed as replies are: a burst ends once the line has been quiet for
// ReceiveGap after its last byte, or when RxBuffer::Capacity bytes have gathered (the rest
// starts the next one). Failures come back as texts ready for the user. A line belongs to the
// thread it was made in, whose event loop must run for bursts to be handed over; it knows
// nothing of who owns it, and a process may hold one for each port.
class Line : public QObject {
    Q_OBJECT
public:
    ~Line() override;
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    // Opens the port (a system name such as ttyUSB0 or COM3, or a device path such as
    // /dev/pts/4) for this process alone, with DTR and RTS off unless the flow control uses
    // them. Returns "" once open, or what to tell the user. A connection starts empty:
    // whatever an earlier one left is dropped.
    QString Open(const PortSettings& settings);
    // Closes the port and releases it; nothing happens if it is closed. The bytes not yet
    // handed over (PendingBytes) are, at the next turn of the event loop, the unfinished ones
    // as a burst of their own; never from inside this call: the port also closes inside
    // handlers that must not meet a reply.
    void Close();
    bool IsOpen() const;
    // The settings of the last Open; the port's name as it was given.
    const PortSettings& Settings() const { return settings_; }

    // Writes every byte, waiting at most WriteTimeout(bytes) for room in the line. Returns ""
    // when written, or what to tell the user. A port found gone on writing is closed (and
    // Vanished is not emitted for it); after a time-out the bytes not yet sent are dropped.
    QString Write(const QByteArray& bytes);
    // What is known of the next burst: it holds until that burst begins or another call.
    void Expect(const ExpectedReply& reply);
    // Bytes received, in this thread's hands, and not yet handed over.
    int PendingBytes() const;
    // Inside Burst: whether that burst was complete by its early end (ExpectedReply), not by
    // the gap.
    bool BurstEndedEarly() const { return handingEarly_; }

signals:
    // A complete burst, in the order the bytes came; never from inside a call to the line.
    void Burst(const QByteArray& bytes);
    // The port vanished (cable pulled, adapter gone): the line has closed it, and message says
    // so for the user. Once for each connection, after the last burst received on it.
    void Vanished(const QString& message);

protected:
    explicit Line(QObject* parent);

    // Why a write failed, in the system's words; gone: the port itself has gone away.
    struct WriteFailure {
        QString reason;
        bool gone = false;
    };

    // The implementation of the port, on the line's thread.
    virtual QString OpenPort(const PortSettings& settings) = 0;
    virtual void ClosePort() = 0;
    virtual bool PortIsOpen() const = 0;
    // Empty reason: every byte was written.
    virtual WriteFailure WritePort(const QByteArray& bytes, std::chrono::milliseconds timeout) = 0;
    virtual void ExpectOnPort(const ExpectedReply& reply) = 0;

    // What the implementation reports, on the line's thread. Bytes arrived, in order (a burst
    // they complete at the cut is handed over at the next turn of the event loop, so never
    // inside the implementation's own call):
    void Arrived(const QByteArray& bytes);
    // The line has been quiet for the gap since the last byte arrived:
    void Quiet();
    // The bytes arrived so far are a burst complete by its early end: handed over at the next
    // turn of the event loop, and bytes arriving from now on begin the next burst.
    void EndedEarly();
    // The port vanished; reason in the system's words. Closes it and reports it once.
    void Lost(const QString& reason);

private:
    // A burst complete before the gap: cut at the capacity, or by its early end.
    struct Cut {
        QByteArray bytes;
        bool early = false;
    };
    // The bursts cut; once the port has closed, also the unfinished one.
    void HandOver();
    void Emit(const Cut& cut);

    PortSettings settings_;
    RxBuffer rx_;
    QList<Cut> cut_; // not yet handed over
    QTimer handOver_; // at the next turn of the event loop
    bool handingEarly_ = false;
};

// The line this build uses: the Linux line on Linux, unless built with QX_PORTABLE_LINE;
// the portable line everywhere else.
std::unique_ptr<Line> MakeLine(QObject* parent = nullptr);

// The portable line: the serial component alone, on the owner's event loop, with a precise
// timer for the gap.
std::unique_ptr<Line> MakePortableLine(QObject* parent = nullptr);

#ifdef Q_OS_LINUX
// The Linux line: the serial component configures and holds the port and writes straight to
// its descriptor; a reader thread of its own times the gap (LineReader).
std::unique_ptr<Line> MakeLinuxLine(QObject* parent = nullptr);
#endif

} // namespace comm
