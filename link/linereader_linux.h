#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

#include "link/line.h"

class QSocketNotifier;

namespace comm {

// The receiving side of the serial line, in a thread of its own. It reads the bytes as they
// come and watches for the quiet gap that ends a burst, and hands them to the thread it was
// made in once a burst (or once chunkBytes have gathered) instead of once a byte: at 9600
// baud a byte arrives every 1.04 ms, and each wake-up of the window's event loop costs
// several times what the read itself does.
class LineReader : public QObject {
    Q_OBJECT
public:
    explicit LineReader(QObject* parent = nullptr);
    ~LineReader() override;
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Starts reading fd, a readable descriptor of the line that the reader now owns. A burst
    // ends once the line has been quiet for gap after its last byte; chunkBytes gathered are
    // handed over without waiting for the gap. False: no thread could be started (fd closed).
    // characterTime: how long the line takes to carry one byte, for ExpectBurst (0: unknown,
    // and ExpectBurst has no effect).
    bool Start(int fd, std::chrono::microseconds gap, int chunkBytes,
        std::chrono::nanoseconds characterTime = {});
    // Stops reading and closes the descriptor. Nothing read before is handed over afterwards.
    void Stop();
    // The next burst is expected to be at least bytes long, one byte every characterTime:
    // once it has begun, the reader sleeps through all but its last expected byte (at most
    // the gap) instead of waking at every one, then goes on as usual. The bytes read on waking
    // count as come then, never sooner, so the gap is never cut short; a shorter one ends at
    // most the rest of its expected time late. endsEarly: the burst is complete, and handed
    // over at once, when it has reached exactly bytes and its last two are the CRC of the
    // rest (EndsEarly); what comes after it begins the next burst.
    void ExpectBurst(int bytes, bool endsEarly = false);
    bool IsRunning() const { return thread_.joinable(); }

signals:
    // Bytes read from the line, in order. quiet: the burst they end is complete, the line
    // having since been quiet for the gap or, when early, by its early end.
    void Received(const QByteArray& bytes, bool quiet, bool early);
    // The line is gone: the device vanished or the other end hung up. Reading has stopped.
    void Lost(const QString& reason);

private:
    // What the reading thread hands over, in order.
    struct Delivery {
        QByteArray bytes;
        bool quiet = false;
        bool early = false;
        bool lost = false;
        QString reason;

        static Delivery Bytes(QByteArray bytes, bool quiet)
        {
            return { std::move(bytes), quiet, false, false, {} };
        }
        // A burst complete by its early end.
        static Delivery Early(QByteArray bytes)
        {
            return { std::move(bytes), true, true, false, {} };
        }
        // The last bytes read, then the loss.
        static Delivery Loss(QByteArray bytes, QString reason)
        {
            return { std::move(bytes), true, false, true, std::move(reason) };
        }
    };

    struct Timing {
        std::chrono::microseconds gap;
        int chunkBytes;
        std::chrono::nanoseconds characterTime;
    };
    void Run(int fd, int stopFd, Timing timing);
    enum class Sleep { None, Slept, Stopped };
    // What is expected of the burst now beginning; the expectation is used up.
    ExpectedReply TakeExpected();
    // Sleeps until the last byte of a burst expected to be that long is about to come (None:
    // no more than that is expected beyond the bytes read), watching only stopFd.
    static Sleep SleepThroughBurst(int stopFd, int expected, int bytesRead, const Timing& timing);
    void Hand(Delivery delivery); // on the reading thread
    void TakeDeliveries(); // on the reader's own thread

    // ExpectBurst's bytes, with EndsEarlyFlag set for its early end.
    static constexpr int EndsEarlyFlag = 1 << 30;
    std::atomic<int> expected_ { 0 };
    std::thread thread_;
    int fd_ = -1;
    int stopFd_ = -1; // written by Stop to end the thread's wait
    // Signalled by the reading thread when it has handed something over. A socket notifier
    // wakes every kind of event loop, where an event posted from a foreign thread may not.
    int handedFd_ = -1;
    QSocketNotifier* handed_ = nullptr;
    QMutex mutex_;
    QList<Delivery> deliveries_; // guarded by mutex_
};

// Opens the port's device for the reader (non-blocking, not as a controlling terminal).
// Returns the descriptor, or -1 with errno set.
int OpenForReading(const QString& portName);
// Writes every byte to fd (non-blocking), waiting for room in the line's output buffer at
// most timeout in all. Returns 0, or the errno of the failure (ETIMEDOUT when time ran out).
int WriteToLine(int fd, const QByteArray& bytes, std::chrono::milliseconds timeout);
// The error of a read or write says the device itself is gone (unplugged, hung up).
bool LineGone(int error);
// The system's text for an errno.
QString SystemErrorText(int error);

} // namespace comm
