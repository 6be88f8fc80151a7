#include "cli/session.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QTimer>

#include "cli/portnames.h"
#include "link/frame.h"
#include "link/porterrors.h"

namespace cli {

bool Takes(const Awaited& awaited, const QByteArray& frame)
{
    if (frame.size() < 3 || !awaited.codes.contains(comm::FrameCode(frame)))
        return false;
    return !awaited.from || comm::FrameRadioId(frame) == *awaited.from;
}

Session::Session(QObject* parent)
    : QObject(parent)
    , engine_(comm::MakeLine(), *this, comm::CrcRule::AllReplies)
{
    connect(&engine_, &comm::Engine::Vanished, this, &Session::OnVanished);
}

Session::~Session()
{
    Close();
}

QString Session::Open(const QString& port)
{
    port_ = port;
    lost_.clear();
    comm::PortSettings settings;
    settings.port = port;
    // An adapter named by its serial number is looked for at each opening: it may be on
    // another socket, under another name, since the last one.
    if (IsUsbName(port)) {
        const PortResolution where = ResolvePort(port, ListPorts());
        if (where.state != PortResolution::State::Found)
            return where.message;
        settings.port = where.device;
    }
    // A command line has no CONECTAR to press.
    return engine_.Open(settings).replace(comm::PressConnectAgain, QStringLiteral("tente de novo"));
}

void Session::Close()
{
    engine_.Close();
}

QString Session::Send(int radioId, const QByteArray& body, const comm::ExpectedReply& expected)
{
    const comm::Sent sent = engine_.Send(radioId, body, &expected);
    if (sent.frameLength == 0)
        return QStringLiteral("comando inválido");
    lastFrameLength_ = sent.frameLength;
    if (!sent.written && sent.failure.isEmpty())
        return Stopped() ? QStringLiteral("interrompido") : lost_;
    if (!sent.failure.isEmpty()) {
        writeFailure_ = sent.failure;
        // A port found gone on writing is closed by the line, which says nothing more.
        if (!engine_.IsOpen() && lost_.isEmpty())
            lost_ = sent.failure;
    }
    return sent.failure;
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
    engine_.line().Expect({}); // bytes are seen as they come
    if (Await(none, window).outcome != Reply::Outcome::TimedOut)
        return;
    // A reply under way as the window ends is dropped too, once the gap has ended it.
    QElapsedTimer quiet;
    quiet.start();
    do {
        if (Await(none, comm::ReceiveGap).outcome != Reply::Outcome::TimedOut)
            return;
    } while (engine_.line().PendingBytes() > 0 && quiet.elapsed() < limit.count());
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

// The engine has classified the reply and checked its CRC: only the wait under way takes it.
void Session::Replied(const QByteArray& frame, comm::Route)
{
    if (taker_ && (*taker_)(frame))
        EndWait(Reply::Outcome::Answered, frame, engine_.line().BurstEndedEarly());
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
