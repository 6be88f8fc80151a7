// qx284 diag: the diagnostic counters of LEITURA DIAGNÓSTICO.
#include "cli/radiocommand.h"
#include "cli/reports.h"
#include "readings/diagnostics.h"

namespace cli {

namespace {

// Diag passes AskReading the diagnostics code, the minimum reply length, the decoder and both
// formatters: one for text, one for JSON.
int Diag(const Invocation& invocation)
{
    return AskReading<readings::DiagnosticsReading>(invocation, comm::code::Diagnostics,
        readings::DiagnosticsMinLength, &readings::DecodeDiagnostics, &DiagnosticsText,
        &DiagnosticsJson);
}

// Register runs while the namespace-scope constant is initialised, before main, so the command is
// added without any call from elsewhere. The bool exists only to give that call a place to run.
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
