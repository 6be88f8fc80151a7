/*
 * Builds the watch's options and checks them against each other, finds ports by listing them
 * afresh on every call, and turns a radio's end and the run's tallies into lines, tables and JSON.
 * RunWatch connects these pieces. It gives the RecordLedger the ID rules, connects the Watch's
 * signals to a WatchDisplay, and adds the ports. It then blocks in Exec until the Watch stops,
 * prints the summary, and picks the exit status. The `names` list it fills from PortAdded is the
 * only state the signal handlers share.
 */
#include "cli/watchcommand.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include "cli/console.h"
#include "cli/loadreport.h"
#include "cli/portnames.h"
#include "cli/radiocommand.h"
#include "cli/record.h"
#include "cli/reports.h"
#include "cli/stop.h"
#include "cli/watchdisplay.h"

namespace cli {

OptionSpec WatchOption()
{
    return { QStringLiteral("watch"), {}, {},
        QStringLiteral("vigia as portas até Ctrl-C: cada rádio ligado é atendido uma vez, e a "
                       "porta espera que ele saia e que venha o próximo") };
}

OptionSpec AllPortsOption()
{
    return { QStringLiteral("all-ports"), {}, {},
        QStringLiteral("com --watch, todas as portas seriais presentes e as que forem ligadas "
                       "depois") };
}

OptionSpec BellOption()
{
    return { QStringLiteral("bell"), {}, {},
        QStringLiteral("com --watch, toca a campainha do terminal quando um rádio termina ou "
                       "falha") };
}

OptionSpec RecordOption()
{
    // This is the only option here whose third field is set, and its value matches the ARQUIVO
    // named in its help text.
    return { QStringLiteral("record"), {}, QStringLiteral("ARQUIVO"),
        QStringLiteral("acrescenta uma linha JSON por rádio ao registro ARQUIVO (qx284 history o "
                       "mostra); flash e configure pulam um rádio que o registro mostra feito com "
                       "o mesmo arquivo, ou o mesmo perfil e ID") };
}

OptionSpec AgainOption()
{
    return { QStringLiteral("again"), {}, {},
        QStringLiteral("com --record, refaz também os rádios que o registro mostra feitos") };
}

// The checks run in order, and the first one that fails returns UsageError. For example, --bell
// without --watch stops at the loop with "--bell só vale com --watch", before any port or record
// is looked at.
std::optional<int> CheckWatchOptions(const Invocation& invocation, const QJsonObject& known)
{
    const Arguments& arguments = invocation.arguments;
    const bool watch = arguments.Has(QStringLiteral("watch"));
    for (const char* option : { "all-ports", "bell", "ids" })
        if (!watch && arguments.Has(QLatin1String(option)))
            return UsageError(invocation,
                QStringLiteral("--%1 só vale com --watch").arg(QLatin1String(option)), known);
    // The log of many loads at once, interleaved, would tell nobody anything.
    if (watch && arguments.Has(QStringLiteral("verbose")))
        return UsageError(invocation, QStringLiteral("-v/--verbose não vale com --watch"), known);
    // This holds with or without --watch, because the record is kept by every command that writes
    // one.
    if (arguments.Has(QStringLiteral("again")) && !arguments.Has(QStringLiteral("record")))
        return UsageError(invocation, QStringLiteral("--again só vale com --record"), known);
    // A watch may start with no --port at all, relying on --all-ports or adding nothing. Without
    // --watch, at least one port is required.
    if (!watch && arguments.Values(QStringLiteral("port")).isEmpty())
        return UsageError(invocation, QStringLiteral("falta a opção -p/--port"), known);
    // A bare --record is refused here, before RecordProblem is ever asked about an empty path.
    if (arguments.Has(QStringLiteral("record"))
        && arguments.Value(QStringLiteral("record")).isEmpty())
        return UsageError(invocation, QStringLiteral("a opção --record precisa de ARQUIVO"), known);
    // Said before any radio is touched: a radio done without its line is a radio the record
    // does not know, and a file that is not a record is not appended to.
    if (arguments.Has(QStringLiteral("record")))
        if (const QString problem = RecordProblem(arguments.Value(QStringLiteral("record")));
            !problem.isEmpty())
            return UsageError(invocation, problem, known);
    // Getting here means every option agrees.
    return std::nullopt;
}

// The port list is read again on each call, so a port plugged in later resolves on a later call.
// Any state other than Found writes the resolution's message through `problem` and returns "",
// which marks the port as absent. `problem` must not be null, because it is written without a
// check.
QString ResolvePortNow(const QString& name, QString* problem)
{
    const PortResolution resolution = ResolvePort(name, ListPorts());
    if (resolution.state == PortResolution::State::Found)
        return resolution.device;
    *problem = resolution.message;
    return QString();
}

QString UsbSerialNow(const QString& device)
{
    // The device is looked up in a fresh list each time, so the serial matches the adapter that is
    // plugged in now.
    return UsbSerialOf(device, ListPorts());
}

QStringList PortsPresent()
{
    const QList<PortEntry> present = ListPorts();
    QStringList names;
    // StableName is given the whole list, so one port's name may depend on the other ports
    // present.
    for (const PortEntry& port : present)
        names << StableName(port, present);
    return names;
}

namespace {

QString FirmwareText(int version, int revision)
{
    // A negative version, such as the -1 default, means unknown and prints "?". Version 3 with
    // revision 7 prints "3r7".
    return version < 0 ? QStringLiteral("?") : QStringLiteral("%1r%2").arg(version).arg(revision);
}

QString ResultWord(RadioEnd::Result result)
{
    switch (result) {
    case RadioEnd::Result::Ok: return QStringLiteral("ok");
    case RadioEnd::Result::Failed: return QStringLiteral("falhou");
    case RadioEnd::Result::Cancelled: return QStringLiteral("cancelado");
    case RadioEnd::Result::Skipped: return QStringLiteral("pulado");
    }
    // This is reached only for a value outside the enum.
    return QString();
}

// A radio's end in one line: the port, the result, the radio, its firmware, the state it is
// left in unless all went well, and why.
QString EndLine(const QString& port, const QString& command, const RadioEnd& end)
{
    // Parts are joined by two spaces. For example, a flash ending Ok with ID 5 reads "PORT  ok  ID
    // 5  série S  firmware 3r7→3r8  DURATION". Any message is appended after ": ".
    QStringList parts { port, ResultWord(end.result) };
    if (end.id >= 0)
        parts << QStringLiteral("ID %1").arg(end.id);
    if (!end.serial.isEmpty())
        parts << QStringLiteral("série %1").arg(end.serial);
    QString firmware = FirmwareText(end.versionBefore, end.revisionBefore);
    // A skipped radio was never written to, so only the firmware read by its poll is shown.
    if (command == QLatin1String("flash") && end.result != RadioEnd::Result::Skipped)
        firmware += QStringLiteral("→") + FirmwareText(end.versionAfter, end.revisionAfter);
    parts << QStringLiteral("firmware %1").arg(firmware);
    if (end.result != RadioEnd::Result::Skipped)
        parts << DurationText(end.seconds);
    // The radio's state is shown only when something went wrong, since a success already implies
    // it.
    if (end.result != RadioEnd::Result::Ok && !end.stateText.isEmpty())
        parts << end.stateText;
    QString line = parts.join(QStringLiteral("  "));
    if (!end.message.isEmpty())
        line += QStringLiteral(": ") + end.message;
    return line;
}

QString Summary(const QList<Watch::PortTally>& tallies)
{
    QList<QStringList> rows { { QStringLiteral("PORTA"), QStringLiteral("PRONTOS"),
        QStringLiteral("FALHAS"), QStringLiteral("CANCELADOS"), QStringLiteral("PULADOS") } };
    // This row starts at zero counts and becomes the last row, after every port's row.
    Watch::PortTally total { QStringLiteral("total") };
    for (const Watch::PortTally& t : tallies) {
        rows << QStringList { t.port, QString::number(t.done), QString::number(t.failed),
            QString::number(t.cancelled), QString::number(t.skipped) };
        total.done += t.done;
        total.failed += t.failed;
        total.cancelled += t.cancelled;
        total.skipped += t.skipped;
    }
    rows << QStringList { total.port, QString::number(total.done), QString::number(total.failed),
        QString::number(total.cancelled), QString::number(total.skipped) };
    return Table(rows);
}

QJsonObject SummaryJson(const QList<Watch::PortTally>& tallies)
{
    QJsonArray ports;
    int done = 0, failed = 0, cancelled = 0, skipped = 0;
    for (const Watch::PortTally& t : tallies) {
        ports.append(QJsonObject { { QStringLiteral("port"), t.port },
            { QStringLiteral("done"), t.done }, { QStringLiteral("failed"), t.failed },
            { QStringLiteral("cancelled"), t.cancelled },
            { QStringLiteral("skipped"), t.skipped } });
        done += t.done;
        failed += t.failed;
        cancelled += t.cancelled;
        skipped += t.skipped;
    }
    // These are the same sums as Summary's total row, nested under "summary" along with the
    // per-port array.
    return { { QStringLiteral("summary"),
        QJsonObject { { QStringLiteral("done"), done }, { QStringLiteral("failed"), failed },
            { QStringLiteral("cancelled"), cancelled }, { QStringLiteral("skipped"), skipped },
            { QStringLiteral("ports"), ports } } } };
}

} // namespace

int RunWatch(const Invocation& invocation, const WatchCommand& command)
{
    const Arguments& arguments = invocation.arguments;
    const QStringList ports = arguments.Values(QStringLiteral("port"));
    const bool all = arguments.Has(QStringLiteral("all-ports"));
    const bool json = arguments.Has(QStringLiteral("json"));
    // The ledger decides for every port, so the --id and --ids rules below are handed to it before
    // any port is added.
    RecordLedger ledger(command.work, arguments.Value(QStringLiteral("record")),
        arguments.Has(QStringLiteral("again")), &UsbSerialNow);
    if (command.id)
        ledger.GiveId(*command.id);
    if (command.ids)
        ledger.GiveIds(*command.ids);

    WatchDisplay display(invocation.console, arguments.Has(QStringLiteral("bell")), json);
    Watch watch(WatchTiming {}, &ResolvePortNow, command.jobs, ledger);
    // RadioEnded reads names[index], so each port's PortAdded must reach this list before its
    // RadioEnded does.
    QStringList names;
    QObject::connect(&watch, &Watch::PortAdded, &display, [&](int, const QString& port) {
        names << port;
        display.AddPort(port);
    });
    QObject::connect(&watch, &Watch::Changed, &display,
        [&](int index, const WatchPortView& status) { display.Update(index, status); });
    QObject::connect(&watch, &Watch::RadioEnded, &display, [&](int index, const RadioEnd& end) {
        // The ledger's record entry comes first. Keys from the command's own document then replace
        // any key of the same name.
        QJsonObject object = RecordJson(ledger.Entry(names[index], end.device, end));
        for (auto i = end.json.constBegin(); i != end.json.constEnd(); ++i)
            object.insert(i.key(), i.value());
        display.RadioEnded(
            index, EndedView(end), EndLine(names[index], command.work.command, end), object);
    });
    // The "Parando" line is printed only on the first request. Later requests still call Stop
    // again.
    QObject::connect(&invocation.stop, &StopRequests::Stop, &watch, [&] {
        if (!watch.Stopping())
            display.Line(QStringLiteral("Parando: nada mais é enviado aos rádios"));
        watch.Stop();
    });
    for (const QString& port : ports)
        watch.AddPort(port);
    if (all)
        watch.WatchAll(&PortsPresent);
    // This lets queued signals run. The check after it catches a stop that was requested before
    // the connection above existed.
    QCoreApplication::processEvents();
    if (invocation.stop.Requested())
        watch.Stop();
    watch.Exec();
    QCoreApplication::processEvents(); // the last ends and states, queued by the workers
    display.Finish();

    const QList<Watch::PortTally> tallies = watch.Tallies();
    if (json) {
        // With --json, the table goes to stderr so that stdout stays pure JSON.
        invocation.console.Err(Summary(tallies));
        // A line like each radio's, so that the output stays one JSON object a line.
        invocation.console.Out(
            QString::fromUtf8(QJsonDocument(SummaryJson(tallies)).toJson(QJsonDocument::Compact))
            + QLatin1Char('\n'));
    } else {
        invocation.console.Out(Summary(tallies));
    }
    // A skip does not fail the run. For example, tallies of 4 done and 2 skipped return ExitOk,
    // while a single cancelled radio on any port returns ExitFailed.
    for (const Watch::PortTally& t : tallies)
        if (t.failed > 0 || t.cancelled > 0)
            return ExitFailed;
    return ExitOk;
}

} // namespace cli
