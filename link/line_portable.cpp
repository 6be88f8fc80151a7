// The portable line: the serial component alone, on the owner's event loop. Bytes are read as
// the component reports them, and a precise timer times the gap after the last of them.
#include "link/line.h"

#include <QElapsedTimer>
#include <QSerialPort>

#include <chrono>
#include <utility>

#include "link/porterrors.h"
#include "link/portsetup.h"

namespace comm {

namespace {

class PortableLine : public Line {
    Q_OBJECT
public:
    explicit PortableLine(QObject* parent)
        : Line(parent)
    {
        gap_.setTimerType(Qt::PreciseTimer);
        gap_.setSingleShot(true);
        connect(&gap_, &QTimer::timeout, this, &PortableLine::GapTimer);
        connect(&port_, &QSerialPort::readyRead, this, &PortableLine::ReadyRead);
        connect(&port_, &QSerialPort::errorOccurred, this, &PortableLine::PortError);
    }
    ~PortableLine() override { ClosePort(); }

protected:
    QString OpenPort(const PortSettings& settings) override
    {
        Configure(port_, settings);
        if (!port_.open(QIODevice::ReadWrite)) {
            const QString message = OpenFailureMessage(
                settings.port, port_.errorString(), port_.error() == QSerialPort::PermissionError);
            port_.clearError();
            return message;
        }
        SetModemLines(port_, settings);
        port_.clear(QSerialPort::AllDirections);
        open_ = true;
        return QString();
    }

    void ClosePort() override
    {
        open_ = false;
        losing_ = false;
        inBurst_ = false;
        expected_ = {};
        gap_.stop();
        if (port_.isOpen())
            port_.close();
        port_.clearError();
    }

    bool PortIsOpen() const override { return open_; }

    WriteFailure WritePort(const QByteArray& bytes, std::chrono::milliseconds timeout) override
    {
        if (losing_)
            return { port_.errorString(), true };
        // The component reads while it waits to write: what comes meanwhile is taken once the
        // write is over, never from inside it.
        writing_ = true;
        const bool written
            = port_.write(bytes) == bytes.size() && port_.waitForBytesWritten(int(timeout.count()));
        writing_ = false;
        if (port_.bytesAvailable() > 0)
            QMetaObject::invokeMethod(this, &PortableLine::ReadyRead, Qt::QueuedConnection);
        if (written)
            return {};
        const WriteFailure failure { port_.errorString(), PortVanishes(port_.error()) };
        port_.clearError();
        if (!failure.gone)
            port_.clear(QSerialPort::Output);
        return failure;
    }

    // The component wakes at every byte whatever is expected; only the early end is of use.
    void ExpectOnPort(const ExpectedReply& reply) override { expected_ = reply; }

private:
    void ReadyRead()
    {
        if (writing_ || !port_.isOpen())
            return;
        const QByteArray bytes = port_.readAll();
        if (bytes.isEmpty())
            return;
        if (!inBurst_) {
            inBurst_ = true;
            burst_ = std::exchange(expected_, ExpectedReply {});
            head_.clear();
        }
        lastByte_.start();
        // Armed once a burst: moved on only when it finds that bytes came since.
        if (!gap_.isActive())
            gap_.start(ReceiveGap);
        Arrived(bytes);
        // The burst's first bytes are kept while an early end may still come.
        if (!burst_.endsEarly || head_.size() > burst_.bytes)
            return;
        head_ += bytes;
        if (EndsEarly(burst_, head_)) {
            gap_.stop();
            inBurst_ = false;
            EndedEarly();
        }
    }

    void GapTimer()
    {
        const std::chrono::nanoseconds quiet(lastByte_.nsecsElapsed());
        if (quiet < ReceiveGap) {
            gap_.start(std::chrono::ceil<std::chrono::milliseconds>(ReceiveGap - quiet));
            return;
        }
        inBurst_ = false;
        Quiet();
    }

    // The component reports a vanished port in a storm of errors until it is closed: it is
    // closed on the first, and the loss told at the next turn of the event loop, outside the
    // component's own call.
    void PortError(QSerialPort::SerialPortError error)
    {
        if (!open_ || losing_ || writing_ || !PortVanishes(error))
            return;
        losing_ = true;
        const QString reason = port_.errorString();
        gap_.stop();
        port_.close();
        QMetaObject::invokeMethod(
            this,
            [this, reason] {
                if (losing_)
                    Lost(reason);
            },
            Qt::QueuedConnection);
    }

    QSerialPort port_;
    QTimer gap_;
    QElapsedTimer lastByte_;
    bool open_ = false; // open for the owner, though the component may have closed it (losing_)
    bool losing_ = false;
    bool writing_ = false;
    ExpectedReply expected_; // of the next burst
    bool inBurst_ = false; // a burst has begun and not ended
    ExpectedReply burst_; // what was expected of it
    QByteArray head_; // its first bytes, while it may end early
};

} // namespace

std::unique_ptr<Line> MakePortableLine(QObject* parent)
{
    return std::make_unique<PortableLine>(parent);
}

} // namespace comm

#include "line_portable.moc"
