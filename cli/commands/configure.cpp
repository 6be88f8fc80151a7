// qx284 configure: a radio set up from a site profile, by the wizard's writes in the wizard's
// order, each confirmed as the window confirms it, then read back and compared.
#include <QJsonArray>

#include "cli/configurejob.h"
#include "cli/profile.h"
#include "cli/radiocommand.h"
#include "cli/reports.h"

namespace cli {

namespace {

constexpr int StepNameWidth = 13;
constexpr int ResultWidth = 8;

// The job on the command's session, each step said as it ends; the JSON document and the
// exit status as the call finishes.
int Run(const Invocation& invocation, const RadioOptions& options, const Profile& profile,
    const QString& path)
{
    RadioCall call(invocation, options);
    QJsonArray steps;
    const auto said = [&](const ConfigureStep& step) {
        steps.append(QJsonObject { { QStringLiteral("step"), step.key },
            { QStringLiteral("name"), step.name },
            { QStringLiteral("result"), ConfigureResultKey(step.result) },
            { QStringLiteral("message"), step.message } });
        if (!options.json)
            invocation.console.Out(step.name.leftJustified(StepNameWidth)
                + ConfigureResultText(step.result).leftJustified(ResultWidth) + step.message
                + QLatin1Char('\n'));
    };
    QJsonObject json { { QStringLiteral("profile"), path }, { QStringLiteral("id"), *options.id } };
    if (!call.Open()) {
        said(PortFailedStep(call.FailureText()));
        json.insert(QStringLiteral("steps"), steps);
        return call.Finish(json);
    }
    ConfigureJob job(ConfigureOrder { profile, *options.id,
        invocation.arguments.Has(QStringLiteral("low-voltage")), options.timeout });
    job.onStep = said;
    job.onFailure = [&call](const QString& text) { call.Fail(text); };
    const ConfigureOutcome outcome = job.Run(call.session());
    json.insert(QStringLiteral("steps"), steps);
    if (!outcome.serial.isEmpty())
        json.insert(QStringLiteral("serial"), outcome.serial);
    if (outcome.compared) {
        QJsonArray differences;
        QStringList lines;
        for (const Difference& difference : outcome.differences) {
            differences.append(QJsonObject { { QStringLiteral("key"), difference.key },
                { QStringLiteral("profile"), difference.expected },
                { QStringLiteral("radio"), difference.found } });
            lines << DifferenceText(difference);
        }
        json.insert(QStringLiteral("differences"), differences);
        if (!lines.isEmpty() && !options.json)
            invocation.console.Out(
                QStringLiteral("  %1\n").arg(lines.join(QStringLiteral("\n  "))));
    }
    return call.Finish(json);
}

int Configure(const Invocation& invocation)
{
    int status = ExitOk;
    const std::optional<RadioOptions> options = ReadRadioOptions(invocation, ReadTimeout, &status);
    if (!options)
        return status;
    // Every key is checked before the port is opened.
    const QString path = invocation.arguments.operands.value(0);
    if (*options->id == radio::MasterRadioId)
        return UsageError(invocation,
            QStringLiteral("o ID 0 é o do rádio MESTRE: %1")
                .arg(MasterNotConfigurableText().toLower()),
            { { QStringLiteral("port"), options->port }, { QStringLiteral("profile"), path },
                { QStringLiteral("id"), *options->id } });
    QStringList errors;
    const std::optional<Profile> profile = ReadProfile(path, &errors);
    if (!profile) {
        for (const QString& error : errors)
            Failure(invocation, error);
        if (options->json)
            invocation.console.Out(JsonText({ { QStringLiteral("port"), options->port },
                { QStringLiteral("profile"), path }, { QStringLiteral("id"), *options->id },
                { QStringLiteral("error"), errors.value(0) },
                { QStringLiteral("profile_errors"), QJsonArray::fromStringList(errors) } }));
        return ExitUsage;
    }
    return Run(invocation, *options, *profile, path);
}

const bool registered = Register({ QStringLiteral("configure"), 25,
    QStringLiteral("configura um rádio a partir de um perfil de instalação"),
    QStringLiteral("-p PORTA --id N [--low-voltage] [OPÇÕES] PERFIL.ini"),
    QStringLiteral("Configura o rádio no cabo como o assistente da janela, com os ajustes do "
                   "perfil (um arquivo INI, como o que qx284 profile grava): lê o rádio, dá-lhe o "
                   "ID N (CONFIGURA), o canal de RF, a senha e os códigos de cliente com a "
                   "partição dos eventos, o tipo de comunicação e os eventos das entradas, cada "
                   "gravação confirmada pela leitura que a segue na janela; depois lê o rádio de "
                   "novo, testa a senha e compara cada ajuste com o perfil. Uma chave omitida fica "
                   "como o rádio a tem; um valor inválido é recusado antes de qualquer envio. O "
                   "rádio MESTRE não é configurado."),
    { PortOption(false), IdOption(QStringLiteral("o novo ID do rádio, de 1 a 1023"), true),
        { QStringLiteral("low-voltage"), {}, {},
            QStringLiteral("Suspender com tensão abaixo 9,5V (senão, como diz o perfil)") },
        ReadTimeoutOption(), JsonOption() },
    QStringLiteral("PERFIL.ini"), { QStringLiteral("qx284 configure -p ttyUSB0 --id 7 obra.ini") },
    &Configure });

} // namespace

} // namespace cli
