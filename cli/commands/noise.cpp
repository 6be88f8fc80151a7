// qx284 noise: the noise levels of LEITURA RUIDO, as the log line of the window.
#include <QTime>

#include "cli/console.h"
#include "cli/radiocommand.h"
#include "cli/reports.h"
#include "link/dispatcher.h"
#include "link/frame.h"
#include "readings/noise.h"

namespace cli {

namespace {

int Noise(const Invocation& invocation)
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
        = call.Ask(id, comm::CommandBody(comm::code::Noise, 0, 0, 0), { { comm::code::Noise }, id },
            readings::NoiseReplyMinLength);
    if (!frame)
        return call.Finish();
    const std::optional<readings::NoiseReading> reading
        = readings::DecodeNoise(*frame, QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
    if (!reading) {
        call.Fail(comm::IncompleteReplyText(frame->size()));
        return call.Finish();
    }
    if (!options->json)
        invocation.console.Out(NoiseText(*reading));
    return call.Finish(NoiseJson(*reading));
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
