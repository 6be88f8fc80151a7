// qx284 noise: the noise levels of LEITURA RUIDO, as the log line of the window.
#include "readings/noise.h"
#include "cli/radiocommand.h"
#include "cli/reports.h"

namespace cli {

namespace {

int Noise(const Invocation& invocation)
{
    return AskReading<readings::NoiseReading>(invocation, comm::code::Noise,
        readings::NoiseReplyMinLength, &readings::DecodeNoise, &NoiseText, &NoiseJson);
}

const bool registered = Register(
    { QStringLiteral("noise"), 30, QStringLiteral("lê os níveis de ruído de RF do rádio"),
        QStringLiteral("-p PORTA --id N [--timeout S] [--json]"),
        QStringLiteral("Lê os níveis de ruído do rádio como o LEITURA RUIDO da janela e escreve a "
                       "linha do log da janela."),
        { PortOption(false), IdOption(QStringLiteral("ID do rádio"), true), ReadTimeoutOption(),
            JsonOption() },
        {}, { QStringLiteral("qx284 noise -p ttyUSB0 --id 7") }, &Noise });

} // namespace

} // namespace cli
