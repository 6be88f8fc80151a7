// qx284 profile: the site profile of a configured radio, to set up the next ones from.
#include <QSaveFile>

#include "cli/profile.h"
#include "cli/radiocommand.h"
#include "cli/reports.h"

namespace cli {

namespace {

int ProfileCommand(const Invocation& invocation)
{
    const QString path = invocation.arguments.Value(QStringLiteral("output"));
    if (path.isEmpty())
        return UsageError(invocation, QStringLiteral("a opção -o/--output precisa de PERFIL.ini"),
            { { QStringLiteral("file"), path } });
    int status = ExitOk;
    const std::optional<RadioOptions> options = ReadRadioOptions(invocation, ReadTimeout, &status);
    if (!options)
        return status;
    RadioCall call(invocation, *options);
    QJsonObject json { { QStringLiteral("file"), path } };
    // A file that cannot be written is told before the radio is asked anything.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        call.Fail(QStringLiteral("não foi possível gravar %1: %2").arg(path, file.errorString()));
        return call.Finish(json);
    }
    if (!call.Open())
        return call.Finish(json);
    const std::optional<RadioRead> radio
        = ReadRadio(call, options->id.value_or(radio::MasterRadioId));
    if (!radio)
        return call.Finish(json);
    const QString serial = radio::SerialText(radio->reading.serial);
    json.insert(QStringLiteral("id"), radio->reading.radioId);
    json.insert(QStringLiteral("serial"), serial);
    if (radio->reading.master) {
        call.Fail(MasterLabelText() + QLatin1Char(' ') + MasterNotConfigurableText());
        return call.Finish(json);
    }
    file.write(ProfileText(radio->reading, radio->codes).toUtf8());
    if (!file.commit()) {
        call.Fail(QStringLiteral("não foi possível gravar %1: %2").arg(path, file.errorString()));
        return call.Finish(json);
    }
    if (!options->json)
        invocation.console.Out(QStringLiteral("perfil do rádio %1 (série %2) gravado em %3\n")
                                   .arg(radio->reading.radioId)
                                   .arg(serial, path));
    return call.Finish(json);
}

const bool registered = Register({ QStringLiteral("profile"), 22,
    QStringLiteral("grava o perfil de instalação de um rádio configurado"),
    QStringLiteral("-p PORTA [--id N] -o PERFIL.ini [--timeout S] [--json]"),
    QStringLiteral("Lê o rádio no cabo (a leitura de parâmetros, endereçada ao rádio 0 ou ao ID "
                   "dado, e a dos códigos de cliente) e grava o seu perfil: canal, códigos de "
                   "cliente, partição dos eventos, tipo de comunicação e eventos das entradas, num "
                   "arquivo INI comentado que qx284 configure usa para configurar os próximos "
                   "rádios. A senha não pode ser lida do rádio: o perfil a deixa vazia."),
    { PortOption(false), IdOption(QStringLiteral("ID a que a leitura é endereçada (padrão 0)")),
        { QStringLiteral("output"), QLatin1Char('o'), QStringLiteral("PERFIL.ini"),
            QStringLiteral("arquivo do perfil (substituído se existir)"), false, true },
        ReadTimeoutOption(), JsonOption() },
    {}, { QStringLiteral("qx284 profile -p ttyUSB0 -o obra.ini") }, &ProfileCommand });

} // namespace

} // namespace cli
