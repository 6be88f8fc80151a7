// qx284 diag: the diagnostic counters of LEITURA DIAGNÓSTICO.
#include <QTime>

#include "cli/console.h"
#include "cli/radiocommand.h"
#include "cli/reports.h"
#include "link/dispatcher.h"
#include "link/frame.h"
#include "readings/diagnostics.h"

namespace cli {

namespace {

int Diag(const Invocation& invocation)
{
    int status = ExitOk;
    const std::optional<RadioOptions> options = ReadRadioOptions(invocation, ReadTimeout, &status);
    if (!options)
        return status;
    RadioCall call(invocation, *options);
    if (!call.Open())
        return call.Finish();
    const int id = *options->id;
    const std::optional<QByteArray> frame
        = call.Ask(id, comm::CommandBody(comm::code::Diagnostics, 0, 0, 0),
            { { comm::code::Diagnostics }, id }, readings::DiagnosticsMinLength);
    if (!frame)
        return call.Finish();
    const std::optional<readings::DiagnosticsReading> reading = readings::DecodeDiagnostics(
        *frame, QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
    if (!reading) {
        call.Fail(comm::IncompleteReplyText(frame->size()));
        return call.Finish();
    }
    if (!options->json)
        invocation.console.Out(DiagnosticsText(*reading));
    return call.Finish(DiagnosticsJson(*reading));
}

const bool registered
    = Register({ QStringLiteral("diag"), 40, QStringLiteral("lê o diagnóstico do rádio"),
        QStringLiteral("-p PORTA --id N [--timeout S] [--json]"),
        QStringLiteral("Lê os contadores de diagnóstico do rádio como o LEITURA DIAGNÓSTICO da "
                       "janela: as linhas da grade de diagnóstico e as linhas do log da janela."),
        { PortOption(false), IdOption(QStringLiteral("ID do rádio"), true), ReadTimeoutOption(),
            JsonOption() },
        {}, { QStringLiteral("qx284 diag -p ttyUSB0 --id 7 --json") }, &Diag });

} // namespace

} // namespace cli
