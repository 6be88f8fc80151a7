/*
 * Shared plumbing for commands that talk to one radio through a port. ReadRadioOptions parses
 * --port, --id, --timeout and --json and reports usage errors. RadioAsker sends one request, waits
 * for its reply and keeps the first failure. RadioCall owns the Session and turns the outcome into
 * JSON and an exit status. WithRadio and AskOutput chain these in order: options, call, open, then
 * the command's own requests. CrossThreadStop lets another thread cut short work running in a Qt
 * event loop by queuing its stop callback into that loop.
 */
#include "cli/radiocommand.h"

#include <QJsonDocument>

#include "cli/console.h"
#include "cli/stop.h"
#include "link/frame.h"
#include "radio/parameters.h"
#include "readings/replytime.h"

namespace cli {

// known holds the keys echoed in a usage error's JSON: the caller's set as given, otherwise only
// the port when one was given. A bad id or timeout returns at once.
std::optional<RadioOptions> ReadRadioOptions(const Invocation& invocation,
    std::chrono::milliseconds defaultTimeout, int* status, const QJsonObject* knownKeys)
{
    const Arguments& arguments = invocation.arguments;
    RadioOptions options;
    options.port = arguments.Value(QStringLiteral("port"));
    QJsonObject known = knownKeys ? *knownKeys : QJsonObject();
    if (!knownKeys && !options.port.isEmpty())
        known.insert(QStringLiteral("port"), options.port);
    options.json = arguments.Has(QStringLiteral("json"));
    options.timeout = defaultTimeout;
    QString error;
    if (arguments.Has(QStringLiteral("id"))) {
        options.id = RadioIdArgument(arguments.Value(QStringLiteral("id")), &error);
        if (!options.id) {
            *status = UsageError(invocation, error, known);
            return std::nullopt;
        }
    }
    if (arguments.Has(QStringLiteral("timeout"))) {
        const auto timeout = TimeoutArgument(arguments.Value(QStringLiteral("timeout")), &error);
        if (!timeout) {
            *status = UsageError(invocation, error, known);
            return std::nullopt;
        }
        options.timeout = *timeout;
    }
    // A -p with no value sets the error first. The || then skips DistinctPorts, so this message is
    // the one reported.
    if (arguments.Values(QStringLiteral("port")).contains(QString()))
        error = QStringLiteral("a opção -p/--port precisa de PORTA");
    if (!error.isEmpty() || !DistinctPorts(arguments.Values(QStringLiteral("port")), &error)) {
        *status = UsageError(invocation, error, known);
        return std::nullopt;
    }
    return options;
}

OptionSpec ReadTimeoutOption()
{
    return TimeoutOption(
        QStringLiteral("espera por cada resposta, em segundos: 1, 1,5, 2, 3, 5 ou 7 (padrão 2)"));
}

Awaited ParameterReplies()
{
    // Awaits any of the parameter reply codes and names no radio id, unlike the client-code
    // request, which names one.
    return { { radio::ParameterReplyCodes.begin(), radio::ParameterReplyCodes.end() },
        std::nullopt };
}

// requested_ is set before the lock so that a During built later still sees it. The callback is
// queued on context_'s thread rather than called here, so onStop_ runs on the thread doing the
// work and is read only when the queued call runs.
void CrossThreadStop::Request()
{
    requested_ = true;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (context_)
        QMetaObject::invokeMethod(
            context_,
            [this] {
                if (onStop_)
                    onStop_();
            },
            Qt::QueuedConnection);
}

// The context QObject belongs to the constructing thread, so queued stop calls run in that
// thread's event loop. Callback and context are set together under the mutex that Request takes.
CrossThreadStop::During::During(CrossThreadStop& stop, std::function<void()> onStop)
    : stop_(stop)
    , context_(std::make_unique<QObject>())
{
    {
        const std::lock_guard<std::mutex> lock(stop_.mutex_);
        stop_.context_ = context_.get();
        stop_.onStop_ = std::move(onStop);
    }
    // Asked before the work began: it stops before its first word.
    if (stop_.requested_ && stop_.onStop_)
        stop_.onStop_();
}

CrossThreadStop::During::~During()
{
    // Cleared under the lock, so a Request racing with the end of the work cannot queue onto a
    // context being destroyed.
    const std::lock_guard<std::mutex> lock(stop_.mutex_);
    stop_.context_ = nullptr;
    stop_.onStop_ = nullptr;
    context_.reset(); // and the request on its way with it
}

RadioAsker::RadioAsker(Session& session, std::chrono::milliseconds timeout,
    std::function<void(const QString&)> told, const std::atomic<bool>* stopping)
    : session_(session)
    , timeout_(timeout)
    , told_(std::move(told))
    , stopping_(stopping)
{
}

std::optional<QByteArray> RadioAsker::Ask(
    int radioId, const QByteArray& body, const Awaited& awaited, int expectBytes)
{
    // Once stopping is set, nothing is sent; the Stopped outcome takes the same failure path as a
    // missing reply. Any outcome but Answered yields a failure text and nullopt.
    const Reply reply = stopping_ && stopping_->load()
        ? Reply { Reply::Outcome::Stopped, {} }
        : session_.Request(radioId, body, awaited, timeout_, expectBytes);
    if (reply.outcome == Reply::Outcome::Answered)
        return reply.frame;
    Fail(NoReplyText(session_, reply, timeout_));
    return std::nullopt;
}

void RadioAsker::Fail(const QString& text)
{
    if (told_)
        told_(text);
    // Every failure is told, but only the first is kept, so a later consequence does not replace
    // its cause.
    if (failure_.isEmpty())
        failure_ = text;
}

RadioCall::RadioCall(const Invocation& invocation, const RadioOptions& options)
    : RadioAsker(ownSession_, options.timeout,
        [&invocation](const QString& text) { Failure(invocation, text); })
    , invocation_(invocation)
    , options_(options)
{
    // The connection forwards later stop requests to the session; a stop requested before it would
    // be missed, so it is applied here.
    QObject::connect(&invocation.stop, &StopRequests::Stop, &ownSession_, &Session::Stop);
    if (invocation.stop.Requested())
        ownSession_.Stop();
}

RadioCall::~RadioCall()
{
    // Closes the session on every path, the early returns in WithRadio and AskOutput included.
    ownSession_.Close();
}

bool RadioCall::Open()
{
    const QString failure = ownSession_.Open(options_.port);
    if (failure.isEmpty())
        return true;
    Fail(failure);
    return false;
}

int RadioCall::Finish(QJsonObject json)
{
    // With --json, the port always goes in, the id unless the caller set one, and the error only
    // when a failure was kept. The exit status comes from that failure in both modes.
    if (options_.json) {
        json.insert(QStringLiteral("port"), options_.port);
        if (options_.id && !json.contains(QStringLiteral("id")))
            json.insert(QStringLiteral("id"), *options_.id);
        if (!FailureText().isEmpty())
            json.insert(QStringLiteral("error"), FailureText());
        invocation_.console.Out(JsonText(json));
    }
    return FailureText().isEmpty() ? ExitOk : ExitFailed;
}

int WithRadio(const Invocation& invocation,
    const std::function<int(RadioCall& call, const RadioOptions& options)>& body)
{
    int status = ExitOk;
    const std::optional<RadioOptions> options = ReadRadioOptions(invocation, ReadTimeout, &status);
    if (!options)
        return status;
    RadioCall call(invocation, *options);
    if (!call.Open())
        return call.Finish();
    // The body's return is the command's status, so the body calls Finish itself.
    return body(call, *options);
}

std::optional<radio::ParameterReading> AskParameters(
    RadioAsker& call, int radioId, QByteArray* frame)
{
    const std::optional<QByteArray> reply
        = call.Ask(radioId, comm::CommandBody(comm::code::LocalRead, 0, 0, 0), ParameterReplies(),
            radio::ParameterReplyLength);
    if (!reply)
        return std::nullopt;
    // The raw frame is handed back even when decoding fails, so a caller can still show what came.
    if (frame)
        *frame = *reply;
    QString problem;
    std::optional<radio::ParameterReading> reading = radio::DecodeParameterReply(*reply, &problem);
    if (!reading)
        call.Fail(problem);
    return reading;
}

std::optional<partitions::ClientCodeReply> AskClientCodes(RadioAsker& call, int radioId)
{
    const std::optional<QByteArray> reply = call.Ask(radioId,
        comm::CommandBody(comm::code::ClientCodes, partitions::ReadSubcode, 0, 0),
        { { comm::code::ClientCodes }, radioId }, partitions::BasicReplyLength);
    if (!reply)
        return std::nullopt;
    std::optional<partitions::ClientCodeReply> codes = partitions::DecodeClientCodes(*reply);
    // A reply that does not decode is reported as incomplete, with its length.
    if (!codes)
        call.Fail(comm::IncompleteReplyText(reply->size()));
    return codes;
}

std::optional<RadioRead> ReadRadio(RadioAsker& call, int radioId)
{
    // Both readings or nothing; a missing one has already been recorded as the call's failure.
    const std::optional<radio::ParameterReading> reading = AskParameters(call, radioId);
    if (!reading)
        return std::nullopt;
    // As the awaiting-reply stage asks it: of the radio that answered.
    const std::optional<partitions::ClientCodeReply> codes = AskClientCodes(call, reading->radioId);
    if (!codes)
        return std::nullopt;
    return RadioRead { *reading, *codes };
}

QString TimeOfDayText()
{
    return readings::ReplyTimeText(QDateTime::currentMSecsSinceEpoch());
}

int AskOutput(const Invocation& invocation,
    const std::function<readings::OutputCommand(int radioId)>& command, const QString& done,
    QJsonObject json)
{
    int status = ExitOk;
    const std::optional<RadioOptions> options = ReadRadioOptions(invocation, ReadTimeout, &status);
    if (!options)
        return status;
    // The id defaults to the master radio and goes into the JSON before the command is built, so a
    // usage error reports it too.
    const int id = options->id.value_or(radio::MasterRadioId);
    json.insert(QStringLiteral("id"), id);
    const readings::OutputCommand output = command(id);
    if (!output.send) {
        json.insert(QStringLiteral("port"), options->port);
        // The port is added here because this usage error comes after ReadRadioOptions, which
        // would have added it.
        return UsageError(invocation, output.status, json);
    }
    RadioCall call(invocation, *options);
    if (!call.Open())
        return call.Finish(json);
    // The reply is awaited from the radio addressed; the confirmation line is printed only without
    // --json.
    if (!call.Ask(id, comm::CommandBody(comm::code::Outputs, output.a1, output.a2, output.a3),
            { { comm::code::Outputs }, id }))
        return call.Finish(json);
    if (!options->json)
        invocation.console.Out(QStringLiteral("rádio %1: %2\n").arg(id).arg(done));
    return call.Finish(json);
}

QString JsonText(const QJsonObject& json)
{
    // Indented UTF-8 text of the object, as every --json command prints it.
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented));
}

} // namespace cli
