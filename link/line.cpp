#include "link/line.h"

#include <QList>

namespace comm {

std::chrono::milliseconds WriteTimeout(qsizetype bytes)
{
    return WriteTimeoutPerByte * bytes + WriteTimeoutConstant;
}

Line::Line(QObject* parent)
    : QObject(parent)
{
    closedTimer_.setSingleShot(true);
    closedTimer_.setInterval(0);
    connect(&closedTimer_, &QTimer::timeout, this, &Line::HandOverClosing);
}

Line::~Line() = default;

QString Line::Open(const PortSettings& settings)
{
    Close();
    // A connection starts afresh: nothing received on an earlier one joins its replies.
    closedTimer_.stop();
    rx_.Take();
    settings_ = settings;
    return OpenPort(settings);
}

void Line::Close()
{
    if (!PortIsOpen())
        return;
    ClosePort();
    if (rx_.Count() != 0)
        closedTimer_.start();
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

void Line::Arrived(const QByteArray& bytes)
{
    // Every byte is in before the first burst goes: a handler that runs a nested event loop
    // (a modal box) cannot have later bytes put before these.
    QList<QByteArray> full;
    rx_.Append(bytes, [&full](const QByteArray& burst) { full << burst; });
    for (const QByteArray& burst : full)
        emit Burst(burst);
}

void Line::Quiet()
{
    if (rx_.Count() != 0)
        emit Burst(rx_.Take());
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

void Line::HandOverClosing()
{
    if (!PortIsOpen())
        Quiet();
}

std::unique_ptr<Line> MakeLine(QObject* parent)
{
#if defined(Q_OS_LINUX) && !defined(QX_PORTABLE_LINE)
    return MakeLinuxLine(parent);
#else
    return MakePortableLine(parent);
#endif
}

} // namespace comm
