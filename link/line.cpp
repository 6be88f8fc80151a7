#include "link/line.h"

#include <utility>

#include "link/frame.h"

namespace comm {

std::chrono::milliseconds WriteTimeout(qsizetype bytes)
{
    return WriteTimeoutPerByte * bytes + WriteTimeoutConstant;
}

bool EndsEarly(const ExpectedReply& reply, const QByteArray& burst)
{
    return reply.endsEarly && burst.size() == reply.bytes && CrcMatches(burst);
}

Line::Line(QObject* parent)
    : QObject(parent)
{
    handOver_.setSingleShot(true);
    handOver_.setInterval(0);
    connect(&handOver_, &QTimer::timeout, this, &Line::HandOver);
}

Line::~Line() = default;

QString Line::Open(const PortSettings& settings)
{
    Close();
    // A connection starts afresh: nothing received on an earlier one joins its replies.
    handOver_.stop();
    rx_.Take();
    cut_.clear();
    settings_ = settings;
    return OpenPort(settings);
}

void Line::Close()
{
    if (!PortIsOpen())
        return;
    ClosePort();
    if (PendingBytes() != 0)
        handOver_.start();
}

bool Line::IsOpen() const
{
    return PortIsOpen();
}

QString Line::Write(const QByteArray& bytes)
{
    if (!PortIsOpen())
        return QStringLiteral("Erro de escrita na porta serial %1: a porta está fechada")
            .arg(settings_.port);
    const WriteFailure failure = WritePort(bytes, WriteTimeout(bytes.size()));
    if (failure.reason.isEmpty())
        return QString();
    if (failure.gone)
        Close();
    return QStringLiteral("Erro de escrita na porta serial %1: %2")
        .arg(settings_.port, failure.reason);
}

void Line::Expect(const ExpectedReply& reply)
{
    if (PortIsOpen())
        ExpectOnPort(reply);
}

int Line::PendingBytes() const
{
    int bytes = rx_.Count();
    for (const Cut& cut : cut_)
        bytes += int(cut.bytes.size());
    return bytes;
}

// A handler that runs a nested event loop (a modal box) must not do so inside the
// implementation's report of the bytes: the serial component, for one, reports no more bytes
// until that report has returned.
void Line::Arrived(const QByteArray& bytes)
{
    rx_.Append(bytes, [this](const QByteArray& burst) { cut_ << Cut { burst }; });
    if (!cut_.isEmpty())
        handOver_.start();
}

void Line::EndedEarly()
{
    if (rx_.Count() == 0)
        return;
    cut_ << Cut { rx_.Take(), true };
    handOver_.start();
}

// One at a time from the list: a handler's nested event loop hands over the later ones, in
// order, and this call then finds them gone.
void Line::Quiet()
{
    while (!cut_.isEmpty())
        Emit(cut_.takeFirst());
    if (rx_.Count() != 0)
        Emit(Cut { rx_.Take() });
}

void Line::Lost(const QString& reason)
{
    if (!PortIsOpen())
        return;
    // What came before the loss ends as a burst first. Its handler may find the loss out
    // itself, by a write, and has then been told.
    Quiet();
    if (!PortIsOpen())
        return;
    Close();
    emit Vanished(
        QStringLiteral("A porta serial %1 deixou de responder: %2").arg(settings_.port, reason));
}

void Line::HandOver()
{
    if (!PortIsOpen()) {
        Quiet();
        return;
    }
    while (!cut_.isEmpty())
        Emit(cut_.takeFirst());
}

// A handler's nested event loop may hand over other bursts meanwhile.
void Line::Emit(const Cut& cut)
{
    const bool outer = std::exchange(handingEarly_, cut.early);
    emit Burst(cut.bytes);
    handingEarly_ = outer;
}

} // namespace comm
