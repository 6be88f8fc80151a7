#include "cli/radiocommand.h"

#include <QJsonDocument>
#include <QTime>

#include "cli/console.h"
#include "cli/stop.h"
#include "link/frame.h"

namespace cli {

std::optional<RadioOptions> ReadRadioOptions(
    const Invocation& invocation, std::chrono::milliseconds defaultTimeout, int* status)
{
    const Arguments& arguments = invocation.arguments;
    RadioOptions options;
    options.port = arguments.Value(QStringLiteral("port"));
    options.json = arguments.Has(QStringLiteral("json"));
    options.timeout = defaultTimeout;
    QString error;
    if (arguments.Has(QStringLiteral("id"))) {
        options.id = RadioIdArgument(arguments.Value(QStringLiteral("id")), &error);
        if (!options.id) {
            *status = UsageError(invocation, error);
            return std::nullopt;
        }
    }
    if (arguments.Has(QStringLiteral("timeout"))) {
        const auto timeout = TimeoutArgument(arguments.Value(QStringLiteral("timeout")), &error);
        if (!timeout) {
            *status = UsageError(invocation, error);
            return std::nullopt;
        }
        options.timeout = *timeout;
    }
    if (arguments.Values(QStringLiteral("port")).contains(QString()))
        error = QStringLiteral("a opção -p/--port precisa de PORTA");
    if (!error.isEmpty() || !DistinctPorts(arguments.Values(QStringLiteral("port")), &error)) {
        *status = UsageError(invocation, error);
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
    return { { comm::code::LocalRead, comm::code::RemoteRead }, std::nullopt };
}

RadioCall::RadioCall(const Invocation& invocation, const RadioOptions& options)
    : invocation_(invocation)
    , options_(options)
{
    QObject::connect(&invocation.stop, &StopRequests::Stop, &session_, &Session::Stop);
    if (invocation.stop.Requested())
        session_.Stop();
}

RadioCall::~RadioCall()
{
    session_.Close();
}

bool RadioCall::Open()
{
    const QString failure = session_.Open(options_.port);
    if (failure.isEmpty())
        return true;
    Fail(failure);
    return false;
}

std::optional<QByteArray> RadioCall::Ask(
    int radioId, const QByteArray& body, const Awaited& awaited, int expectBytes)
{
    const Reply reply = session_.Request(radioId, body, awaited, options_.timeout, expectBytes);
    if (reply.outcome == Reply::Outcome::Answered)
        return reply.frame;
    Fail(NoReplyText(session_, reply, options_.timeout));
    return std::nullopt;
}

void RadioCall::Fail(const QString& text)
{
    Failure(invocation_, text);
    if (failure_.isEmpty())
        failure_ = text;
}

int RadioCall::Finish(QJsonObject json)
{
    if (options_.json) {
        json.insert(QStringLiteral("port"), options_.port);
        if (!failure_.isEmpty())
            json.insert(QStringLiteral("error"), failure_);
        invocation_.console.Out(JsonText(json));
    }
    return failure_.isEmpty() ? ExitOk : ExitFailed;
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
    return body(call, *options);
}

QString TimeOfDayText()
{
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
}

QString JsonText(const QJsonObject& json)
{
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented));
}

} // namespace cli
