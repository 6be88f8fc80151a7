// qx284 configure: a radio set up from a site profile, by the wizard's writes in the wizard's
// order, each confirmed as the window confirms it, then read back and compared.
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>

#include "cli/configurejob.h"
#include "cli/profile.h"
#include "cli/radiocommand.h"
#include "cli/record.h"
#include "cli/reports.h"
#include "cli/watchcommand.h"
#include "cli/watchjobs.h"

namespace cli {

namespace {

// leftJustified pads without cutting, so a longer name or result pushes the rest of the line to
// the right.
constexpr int StepNameWidth = 13;
constexpr int ResultWidth = 8;

// The radio's record line; a line that cannot be written fails the command.
void WriteRecord(const Invocation& invocation, RadioCall& call, const QString& record,
    const RecordEntry& work, const RadioEnd& end)
{
    // The record is written for the first -p value. Only the text returned by Ended decides
    // whether the call fails; it replaces the problem from ResolvePortNow.
    const QString port = invocation.arguments.Value(QStringLiteral("port"));
    QString problem;
    const QString device = ResolvePortNow(port, &problem);
    problem = RecordLedger(work, record, false, &UsbSerialNow).Ended(port, device, end);
    if (!problem.isEmpty())
        call.Fail(QStringLiteral("registro não gravado: %1").arg(problem));
}

// The job on the command's session, each step said as it ends; the JSON document and the
// exit status as the call finishes.
int Run(const Invocation& invocation, const RadioOptions& options, const Profile& profile,
    const QString& path, const RecordEntry& work)
{
    RadioCall call(invocation, options);
    const QString record = invocation.arguments.Value(QStringLiteral("record"));
    QElapsedTimer clock;
    clock.start();
    QJsonArray steps;
    // Each step goes into the JSON steps and, without --json, is printed as one line in the name
    // and result columns.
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
    // A port that does not open is reported as a step, so the JSON still holds a steps array.
    if (!call.Open()) {
        said(PortFailedStep(call.FailureText()));
        json.insert(QStringLiteral("steps"), steps);
        return call.Finish(json);
    }
    // --again skips this record check, so the radio is configured even if the record shows it
    // done.
    if (!record.isEmpty() && !invocation.arguments.Has(QStringLiteral("again"))) {
        // The radio's serial number first, to find it in the record; nothing is written to a
        // radio the record shows set up with this profile and this ID.
        const std::optional<radio::ParameterReading> reading
            = AskParameters(call, radio::MasterRadioId);
        if (!reading) {
            said(ConfigureStep { QStringLiteral("read"), QStringLiteral("LEITURA"),
                ConfigureStep::Result::Failed, call.FailureText() });
            json.insert(QStringLiteral("steps"), steps);
            return call.Finish(json);
        }
        RecordLedger ledger(work, record, false, {});
        // The ledger gets this run's ID before Decide, which then weighs the radio's serial number
        // against the record.
        ledger.GiveId(*options.id);
        const QString serial = radio::SerialText(reading->serial);
        const FoundRadio radio { *reading, serial };
        const WatchDecision decision = ledger.Decide(options.port, radio);
        // Refuse fails the call without any step. Skip reports a Skipped read step and still
        // writes a record line for the radio that was left alone.
        if (decision.what == WatchDecision::What::Refuse) {
            call.Fail(decision.message);
            return call.Finish(json);
        }
        if (decision.what == WatchDecision::What::Skip) {
            said(ConfigureStep { QStringLiteral("read"), QStringLiteral("LEITURA"),
                ConfigureStep::Result::Skipped, decision.message });
            json.insert(QStringLiteral("steps"), steps);
            json.insert(QStringLiteral("serial"), serial);
            json.insert(QStringLiteral("skipped"), true);
            WriteRecord(invocation, call, record, work, LeftAloneEnd(radio, decision));
            return call.Finish(json);
        }
    }
    // The job runs on the call's session. Steps come back through said and failures through
    // call.Fail, in the order the job produces them.
    ConfigureJob job(ConfigureOrder { profile, *options.id,
        invocation.arguments.Has(QStringLiteral("low-voltage")), options.timeout });
    job.onStep = said;
    job.onFailure = [&call](const QString& text) { call.Fail(text); };
    const ConfigureOutcome outcome = job.Run(call.session());
    json.insert(QStringLiteral("steps"), steps);
    if (!outcome.serial.isEmpty())
        json.insert(QStringLiteral("serial"), outcome.serial);
    // Differences appear only when the job got as far as comparing. Without --json they are
    // printed one per line, indented two spaces.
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
    if (!record.isEmpty()) {
        RadioEnd end = ConfigureEnd(outcome);
        // The clock starts before the port opens, so the time covers the whole call; 12345 ms
        // gives 12.345 seconds.
        end.seconds = double(clock.elapsed()) / 1000.0;
        WriteRecord(invocation, call, record, work, end);
    }
    return call.Finish(json);
}

// The checks run in this order: radio options, watch options, a single -p without --watch, --id
// and --ids apart, ID 0, then the profile. Each failure returns before any port is opened.
int Configure(const Invocation& invocation)
{
    int status = ExitOk;
    const std::optional<RadioOptions> options = ReadRadioOptions(invocation, ReadTimeout, &status);
    if (!options)
        return status;
    // Every key is checked before the port is opened.
    const QString path = invocation.arguments.operands.value(0);
    const QJsonObject known { { QStringLiteral("port"), options->port },
        { QStringLiteral("profile"), path } };
    if (const std::optional<int> usage = CheckWatchOptions(invocation, known))
        return *usage;
    const bool watch = invocation.arguments.Has(QStringLiteral("watch"));
    // -p is declared repeatable, so more than one port is accepted only with --watch.
    if (!watch && invocation.arguments.Values(QStringLiteral("port")).size() > 1)
        return UsageError(invocation,
            QStringLiteral("sem --watch, configure atende um rádio: dê uma só -p"), known);
    std::optional<IdRange> ids;
    if (invocation.arguments.Has(QStringLiteral("ids"))) {
        QString error;
        if (options->id)
            return UsageError(invocation, QStringLiteral("--id e --ids não valem juntos"), known);
        ids = IdRangeArgument(invocation.arguments.Value(QStringLiteral("ids")), &error);
        if (!ids)
            return UsageError(invocation, error, known);
    }
    // ID 0 is refused, and this JSON also carries the ID.
    if (options->id && *options->id == radio::MasterRadioId)
        return UsageError(invocation,
            QStringLiteral("o ID 0 é o do rádio MESTRE: %1")
                .arg(MasterNotConfigurableText().toLower()),
            { { QStringLiteral("port"), options->port }, { QStringLiteral("profile"), path },
                { QStringLiteral("id"), *options->id } });
    const QJsonValue id = options->id ? QJsonValue(*options->id) : QJsonValue();
    QStringList errors;
    const std::optional<Profile> profile = ReadProfile(path, &errors);
    if (!profile) {
        for (const QString& error : errors)
            Failure(invocation, error);
        // Each profile error is printed. The JSON carries the first as "error" and all of them as
        // profile_errors.
        if (options->json)
            invocation.console.Out(JsonText(
                { { QStringLiteral("port"), options->port }, { QStringLiteral("profile"), path },
                    { QStringLiteral("id"), id }, { QStringLiteral("error"), errors.value(0) },
                    { QStringLiteral("profile_errors"), QJsonArray::fromStringList(errors) } }));
        return ExitUsage;
    }
    QFile bytes(path);
    RecordEntry work;
    work.command = QStringLiteral("configure");
    work.profile = path;
    // A file that cannot be opened here is hashed as empty bytes.
    work.profileSha256
        = Sha256Hex(bytes.open(QIODevice::ReadOnly) ? bytes.readAll() : QByteArray());
    if (watch) {
        // Without --id the order carries ID 1. The watch also receives options->id and the --ids
        // range separately.
        const ConfigureOrder order { *profile, options->id.value_or(1),
            invocation.arguments.Has(QStringLiteral("low-voltage")), options->timeout };
        return RunWatch(invocation,
            { work, [order] { return std::make_unique<ConfigureWatchJob>(order); }, options->id,
                ids });
    }
    return Run(invocation, *options, *profile, path, work);
}

// Order 25 places configure before check (50) in the command list.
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
                   "rádio MESTRE não é configurado. Com --watch, as portas são vigiadas até "
                   "Ctrl-C e cada rádio ligado a elas é configurado uma vez, com o ID de --id ou, "
                   "com --ids, o próximo ID livre da faixa; com --record, um rádio que o registro "
                   "mostra configurado com este perfil e este ID é pulado."),
    { PortOption(true), IdOption(QStringLiteral("o novo ID do rádio, de 1 a 1023"), true),
        { QStringLiteral("ids"), {}, QStringLiteral("PRIMEIRO-ÚLTIMO"),
            QStringLiteral("com --watch, cada rádio novo recebe o próximo ID da faixa que nenhum "
                           "outro recebeu (nesta execução ou no registro)") },
        { QStringLiteral("low-voltage"), {}, {},
            QStringLiteral("Suspender com tensão abaixo 9,5V (senão, como diz o perfil)") },
        ReadTimeoutOption(), WatchOption(), AllPortsOption(), BellOption(), RecordOption(),
        AgainOption(), JsonOption() },
    QStringLiteral("PERFIL.ini"),
    { QStringLiteral("qx284 configure -p ttyUSB0 --id 7 obra.ini"),
        QStringLiteral(
            "qx284 configure --watch --all-ports --ids 8-40 --record obra.jsonl obra.ini") },
    &Configure });

} // namespace

} // namespace cli
