// The Linux line: the serial component configures the port, holds it for this process (its
// lock file and exclusive mode) and sets the modem lines; the bytes go straight to its
// descriptor, and a reader thread with a descriptor of its own reads and times the gap.
#include "link/line.h"

#include <QSerialPort>

#include <cerrno>

#include <unistd.h>

#include "link/linereader_linux.h"
#include "link/porterrors.h"
#include "link/portsetup.h"

namespace comm {

namespace {

class LinuxLine : public Line {
    Q_OBJECT
public:
    explicit LinuxLine(QObject* parent)
        : Line(parent)
    {
        connect(&reader_, &LineReader::Received, this,
            [this](const QByteArray& bytes, bool quiet, bool early) {
                Arrived(bytes);
                if (early)
                    EndedEarly();
                else if (quiet)
                    Quiet();
            });
        connect(&reader_, &LineReader::Lost, this, &LinuxLine::Lost);
        // Qt reports a vanished port in a storm of errors until it is closed; Lost closes it
        // on the first.
        connect(&port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
            if (PortVanishes(e))
                Lost(port_.errorString());
        });
    }
    ~LinuxLine() override { ClosePort(); }

protected:
    // The reader's descriptor is opened first: the component then takes the device for itself
    // (exclusive mode). Its settings are the device's, so they hold for both.
    QString OpenPort(const PortSettings& settings) override
    {
        Configure(port_, settings);
        const int reading = OpenForReading(settings.port);
        const int readError = errno;
        if (!port_.open(QIODevice::WriteOnly)) {
            if (reading >= 0)
                ::close(reading);
            const QString message = OpenFailureMessage(
                settings.port, port_.errorString(), port_.error() == QSerialPort::PermissionError);
            port_.clearError();
            return message;
        }
        if (reading < 0) {
            port_.close();
            return OpenFailureMessage(
                settings.port, SystemErrorText(readError), readError == EACCES);
        }
        SetModemLines(port_, settings);
        port_.clear(QSerialPort::AllDirections);
        if (!reader_.Start(reading, ReceiveGap, ReadChunk, CharacterTime(settings))) {
            const int startError = errno;
            port_.close();
            return OpenFailureMessage(settings.port, SystemErrorText(startError), false);
        }
        return QString();
    }

    void ClosePort() override
    {
        reader_.Stop();
        if (port_.isOpen())
            port_.close();
        port_.clearError();
    }

    bool PortIsOpen() const override { return port_.isOpen(); }

    // Straight to the device: the component's own writing would finish in a later round of
    // the event loop, one more wake-up for every frame of a firmware transfer.
    WriteFailure WritePort(const QByteArray& bytes, std::chrono::milliseconds timeout) override
    {
        const int error = WriteToLine(port_.handle(), bytes, timeout);
        if (error == 0)
            return {};
        const bool gone = LineGone(error);
        if (!gone)
            port_.clear(QSerialPort::Output);
        return { SystemErrorText(error), gone };
    }

    void ExpectOnPort(const ExpectedReply& reply) override
    {
        reader_.ExpectBurst(reply.bytes, reply.endsEarly);
    }

private:
    QSerialPort port_;
    LineReader reader_; // also times the receive gap
};

} // namespace

std::unique_ptr<Line> MakeLinuxLine(QObject* parent)
{
    return std::make_unique<LinuxLine>(parent);
}

} // namespace comm

#include "line_linux.moc"
