// qx284 read: the parameter read of CONECTAR and the client-code read that follows it.
#include "cli/console.h"
#include "cli/radiocommand.h"
#include "cli/reports.h"
#include "link/dispatcher.h"
#include "link/frame.h"
#include "partitions/clientcodes.h"
#include "radio/parameters.h"
#include "radio/wizard.h"

namespace cli {

namespace {

int Read(const Invocation& invocation)
{
    return WithRadio(invocation, [&invocation](RadioCall& call, const RadioOptions& options) {
        const std::optional<QByteArray> frame = call.Ask(options.id.value_or(radio::MasterRadioId),
            comm::CommandBody(comm::code::LocalRead, 0, 0, 0), ParameterReplies(),
            radio::ParameterReplyLength);
        if (!frame)
            return call.Finish();
        QString problem;
        const std::optional<radio::ParameterReading> reading
            = radio::DecodeParameterReply(*frame, &problem);
        if (!reading) {
            call.Fail(problem);
            return call.Finish();
        }
        QJsonObject json = ParameterJson(*reading);
        QString text = ParameterText(*reading);
        // As after CONECTAR: the reply is taken in the radio-ID step.
        if (!radio::EndsAtRadioIdStep(radio::step::RadioId, *frame)) {
            const std::optional<QByteArray> codesFrame = call.Ask(reading->radioId,
                comm::CommandBody(comm::code::ClientCodes, partitions::ReadSubcode, 0, 0),
                { { comm::code::ClientCodes }, reading->radioId }, partitions::BasicReplyLength);
            const std::optional<partitions::ClientCodeReply> codes
                = codesFrame ? partitions::DecodeClientCodes(*codesFrame) : std::nullopt;
            if (codes) {
                text += QLatin1Char('\n') + ClientCodesText(*codes);
                json.insert(QStringLiteral("client_codes"), ClientCodesJson(*codes));
            } else if (codesFrame) {
                call.Fail(comm::IncompleteReplyText(codesFrame->size()));
            }
        }
        if (!options.json)
            invocation.console.Out(text);
        return call.Finish(json);
    });
}

const bool registered = Register({ QStringLiteral("read"), 20,
    QStringLiteral("lê os parâmetros e os códigos de cliente do rádio"),
    QStringLiteral("-p PORTA [--id N] [--timeout S] [--json]"),
    QStringLiteral("Lê o rádio no cabo como o CONECTAR da janela: a leitura de parâmetros, "
                   "endereçada ao rádio 0 (a que qualquer rádio responde) ou ao ID dado, e a "
                   "leitura dos códigos de cliente que a segue. Mostra as linhas da grade de "
                   "parâmetros e da grade de partições."),
    { PortOption(false), IdOption(QStringLiteral("ID a que a leitura é endereçada (padrão 0)")),
        ReadTimeoutOption(), JsonOption() },
    {}, { QStringLiteral("qx284 read -p ttyUSB0"), QStringLiteral("qx284 read -p COM3 --json") },
    &Read });

} // namespace

} // namespace cli
