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

// The raw reply frame is kept alongside the decoded reading, because it decides whether the
// client-code read follows.
int Read(const Invocation& invocation)
{
    return WithRadio(invocation, [&invocation](RadioCall& call, const RadioOptions& options) {
        QByteArray frame;
        const std::optional<radio::ParameterReading> reading
            = AskParameters(call, options.id.value_or(radio::MasterRadioId), &frame);
        if (!reading)
            return call.Finish();
        QJsonObject json = ParameterJson(*reading);
        QString text = ParameterText(*reading);
        // As after CONECTAR: the reply is taken in the radio-ID step.
        if (!radio::EndsAtRadioIdStep(radio::WizardStep::RadioId, frame)) {
            if (const auto codes = AskClientCodes(call, reading->radioId)) {
                text += QLatin1Char('\n') + ClientCodesText(*codes);
                json.insert(QStringLiteral("client_codes"), ClientCodesJson(*codes));
            }
        }
        // Text goes out only without --json; the JSON always goes to Finish, with or without
        // codes.
        if (!options.json)
            invocation.console.Out(text);
        return call.Finish(json);
    });
}

// Registration runs during static initialization of this file-local bool.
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
