#include "cli/session.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QLoggingCategory>
#include <QTimer>

#include "link/dispatcher.h"
#include "link/frame.h"
#include "link/porterrors.h"

Q_LOGGING_CATEGORY(lcFrames, "qx284.frames", QtWarningMsg)

namespace cli {

bool Takes(const Awaited& awaited, const QByteArray& frame)
{
    if (frame.size() < 3 || !awaited.codes.contains(comm::FrameCode(frame)))
        return false;
    return !awaited.from || comm::FrameRadioId(frame) == *awaited.from;
}

Session::Session(QObject* parent)
    : QObject(parent)
    , line_(comm::MakeLine())
{
    connect(line_.get(), &comm::Line::Burst, this, &Session::OnBurst);
    connect(line_.get(), &comm::Line::Vanished, this, &Session::OnVanished);
}

Session::~Session()
{
    Close();
}

QString Session::Open(const QString& port)
{
    port_ = port;
    lost_.clear();
    carry_ = comm::CarryBuffer();
    comm::PortSettings settings;
    settings.port = port;
    // A command line has no CONECTAR to press.
    return line_->Open(settings).replace(comm::PressConnectAgain, QStringLiteral("tente de novo"));
}

void Session::Close()
{
    line_->Close();
}

QString Session::Send(int radioId, const QByteArray& body, const comm::ExpectedReply& expected)
{
    const std::optional<QByteArray> frame = comm::BuildFrame(radioId, body);
    if (!frame)
        return QStringLiteral("comando inválido");
    lastFrameLength_ = int(frame->size());
    if (Stopped())
        return QStringLiteral("interrompido");
    if (Lost())
        return lost_;
    qCDebug(lcFrames) << port_ << "TX" << frame->toHex(' ');
    line_->Expect(expected);
    const QString failure = line_->Write(*frame);
    if (!failure.isEmpty()) {
        writeFailure_ = failure;
        // A port found gone on writing is closed by the line, which says nothing more.
        if (!line_->IsOpen() && lost_.isEmpty())
            lost_ = failure;
    }
    return failure;
}

Reply Session::Await(const Taker& takes, std::chrono::milliseconds timeout)
{
    if (stopped_)
        return { Reply::Outcome::Stopped, {} };
    if (Lost())
        return { Reply::Outcome::Lost, {} };
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, [this] { EndWait(Reply::Outcome::TimedOut); });
    taker_ = &takes;
    loop_ = &loop;
    reply_ = {};
    timer.start(timeout);
    loop.exec();
    taker_ = nullptr;
    loop_ = nullptr;
    return std::exchange(reply_, {});
}

Reply Session::Request(int radioId, const QByteArray& body, const Awaited& awaited,
    std::chrono::milliseconds timeout, int expectBytes)
{
    if (!Send(radioId, body, expectBytes).isEmpty())
        return { Stopped() ? Reply::Outcome::Stopped
                : Lost()   ? Reply::Outcome::Lost
                           : Reply::Outcome::TimedOut,
            {} };
    return Await([&awaited](const QByteArray& frame) { return Takes(awaited, frame); }, timeout);
}

void Session::Drain(std::chrono::milliseconds window, std::chrono::milliseconds limit)
{
    const Taker none = [](const QByteArray&) { return false; };
    if (Lost() || stopped_)
        return;
    line_->Expect({}); // bytes are seen as they come
    if (Await(none, window).outcome != Reply::Outcome::TimedOut)
        return;
    // A reply under way as the window ends is dropped too, once the gap has ended it.
    QElapsedTimer quiet;
    quiet.start();
    do {
        if (Await(none, comm::ReceiveGap).outcome != Reply::Outcome::TimedOut)
            return;
    } while (line_->PendingBytes() > 0 && quiet.elapsed() < limit.count());
}

void Session::Stop()
{
    stopped_ = true;
    EndWait(Reply::Outcome::Stopped);
}

void Session::EndWait(Reply::Outcome outcome, const QByteArray& frame, bool endedEarly)
{
    if (!loop_)
        return;
    reply_ = { outcome, frame, endedEarly };
    taker_ = nullptr; // nothing more is taken by this wait
    loop_->quit();
    loop_ = nullptr;
}

void Session::OnBurst(const QByteArray& burst)
{
    qCDebug(lcFrames) << port_ << "RX" << burst.toHex(' ');
    const std::optional<QByteArray> assembled = carry_.Assemble(burst, loop_ != nullptr);
    if (!assembled)
        return;
    const QByteArray& frame = *assembled;
    switch (comm::Classify(frame, -1)) {
    case comm::Route::Ignored: return;
    case comm::Route::ReceiverMessage:
        for (int ack = comm::ReceiverAckCount(frame); ack > 0 && !stopped_; --ack)
            line_->Write(QByteArray(1, char(comm::ReceiverAck)));
        return;
    default: break;
    }
    if (!comm::CrcMatches(frame)) {
        qCDebug(lcFrames) << port_ << "CRC inválido: descartada";
        ++damaged_;
        lastDamaged_ = frame;
        return;
    }
    if (taker_ && (*taker_)(frame))
        EndWait(Reply::Outcome::Answered, frame, line_->BurstEndedEarly());
}

void Session::OnVanished(const QString& message)
{
    lost_ = message;
    EndWait(Reply::Outcome::Lost);
}

QString NoReplyText(const Session& session, const Reply& reply, std::chrono::milliseconds timeout)
{
    switch (reply.outcome) {
    case Reply::Outcome::Answered: return QString();
    case Reply::Outcome::TimedOut:
        return QStringLiteral("o rádio em %1 não respondeu em %2 s")
            .arg(session.Port(), QLocale(QLocale::Portuguese).toString(timeout.count() / 1000.0));
    case Reply::Outcome::Lost: return session.LostMessage();
    case Reply::Outcome::Stopped: return QStringLiteral("cancelado");
    }
    return QString();
}

} // namespace cli
