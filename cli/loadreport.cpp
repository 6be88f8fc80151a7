/*
 * Turns a load's progress and result into text for people and JSON for programs: a line per port,
 * a summary table and the process's exit status. It also holds the rules that follow the radio's
 * state through a load. RadioLeft is only raised with qMax as commands go out and replies come
 * back, so it relies on the enum's declared order. StepOf and Answered classify each command code.
 */
#include "cli/loadreport.h"

#include <QLocale>

#include "cli/command.h"
#include "cli/reports.h"
#include "firmware/loaderreply.h"
#include "link/frame.h"
#include "radio/parameters.h"

namespace cli {

namespace {

constexpr int BarWidth = 20;

QString OutcomeText(LoadOutcome outcome)
{
    switch (outcome) {
    case LoadOutcome::Ok: return QStringLiteral("ok");
    case LoadOutcome::Failed: return QStringLiteral("falhou");
    case LoadOutcome::Cancelled: return QStringLiteral("cancelado");
    case LoadOutcome::Skipped: return QStringLiteral("pulado");
    }
    // Reached only by a value outside the listed ones.
    return QString();
}

QString OutcomeKey(LoadOutcome outcome)
{
    switch (outcome) {
    case LoadOutcome::Ok: return QStringLiteral("ok");
    case LoadOutcome::Failed: return QStringLiteral("failed");
    case LoadOutcome::Cancelled: return QStringLiteral("cancelled");
    case LoadOutcome::Skipped: return QStringLiteral("skipped");
    }
    return QString();
}

QString StepText(LoadProgress::Step step)
{
    switch (step) {
    case LoadProgress::Step::Opening: return QStringLiteral("abrindo a porta");
    case LoadProgress::Step::LearningId: return QStringLiteral("lendo o ID do rádio");
    case LoadProgress::Step::Identity: return QStringLiteral("conferindo o rádio");
    case LoadProgress::Step::Erasing: return QStringLiteral("apagando");
    case LoadProgress::Step::Writing: return QStringLiteral("gravando");
    case LoadProgress::Step::Ending: return QStringLiteral("finalizando a carga");
    case LoadProgress::Step::Checking: return QStringLiteral("conferindo a carga");
    case LoadProgress::Step::Done: return QString();
    }
    return QString();
}

QString IdText(int id)
{
    // A negative ID is unknown and shows as a question mark.
    return id >= 0 ? QStringLiteral("ID %1").arg(id) : QStringLiteral("ID ?");
}

QJsonValue Known(int value)
{
    // Negative values mean unknown and go into the JSON as null.
    return value >= 0 ? QJsonValue(value) : QJsonValue();
}

QString Decimal(double value)
{
    // Portuguese formatting gives a decimal comma: 12.34 becomes "12,3".
    return QLocale(QLocale::Portuguese).toString(value, 'f', 1);
}

} // namespace

QString RadioLeftText(RadioLeft left)
{
    switch (left) {
    case RadioLeft::Untouched: return QStringLiteral("rádio não tocado");
    case RadioLeft::Identified: return QStringLiteral("identidade lida, nada apagado");
    case RadioLeft::PartlyWritten:
        return QStringLiteral("apagado e gravado em parte: precisa de nova carga completa");
    case RadioLeft::Loaded: return QStringLiteral("carregado");
    case RadioLeft::LoadedNoAnswer:
        return QStringLiteral("carregado, não respondeu depois da carga");
    }
    return QString();
}

QString RadioLeftKey(RadioLeft left)
{
    switch (left) {
    case RadioLeft::Untouched: return QStringLiteral("untouched");
    case RadioLeft::Identified: return QStringLiteral("identified");
    case RadioLeft::PartlyWritten: return QStringLiteral("partly_written");
    case RadioLeft::Loaded: return QStringLiteral("loaded");
    case RadioLeft::LoadedNoAnswer: return QStringLiteral("loaded_no_answer");
    }
    return QString();
}

RadioLeft AfterSending(RadioLeft before, quint8 code)
{
    const bool writes
        = code == comm::code::Erase || code == comm::code::Data || code == comm::code::EndOfLoad;
    // Any erase, data or end command leaves the radio at least PartlyWritten; a state already at
    // or beyond it stays as it was.
    return writes ? qMax(before, RadioLeft::PartlyWritten) : before;
}

RadioLeft AfterWait(RadioLeft before, quint8 code, bool answered)
{
    const bool identity = radio::IsParameterReply(code);
    // Only an answered parameter read marks the radio Identified; anything else leaves the state
    // alone.
    return identity && answered ? qMax(before, RadioLeft::Identified) : before;
}

bool Answered(quint8 code, firmware::LoaderOutcome outcome)
{
    // Each code has its own accepting outcome: a data record needs Accepted and an erase needs
    // Erased. Any other code never counts as answered.
    switch (code) {
    case comm::code::Data: return outcome == firmware::LoaderOutcome::Accepted;
    case comm::code::Erase: return outcome == firmware::LoaderOutcome::Erased;
    case comm::code::LocalRead:
    case comm::code::RemoteRead:
    case comm::code::EndOfLoad: return outcome == firmware::LoaderOutcome::Answered;
    default: return false;
    }
}

LoadProgress::Step StepOf(quint8 code)
{
    switch (code) {
    case comm::code::Erase: return LoadProgress::Step::Erasing;
    case comm::code::Data: return LoadProgress::Step::Writing;
    case comm::code::EndOfLoad: return LoadProgress::Step::Ending;
    // Any other code, reads included, counts as the identity step.
    default: return LoadProgress::Step::Identity;
    }
}

QString FirmwareChangeText(const LoadResult& result)
{
    // Version 3, revision 7 reads "3r7", and an unknown version reads "?". The after part is added
    // only when it is known, as in "3r7→4r0".
    const auto version = [](int version, int revision) {
        return version >= 0 ? QStringLiteral("%1r%2").arg(version).arg(revision)
                            : QStringLiteral("?");
    };
    const QString before = version(result.versionBefore, result.revisionBefore);
    return result.versionAfter >= 0
        ? before + QStringLiteral("→") + version(result.versionAfter, result.revisionAfter)
        : before;
}

QString DurationText(double seconds)
{
    // Rounded to whole seconds and never negative: 3725.4 s gives 1:02:05 and 65.6 s gives 1:06,
    // with minutes unpadded when there are no hours.
    const qint64 whole = qMax<qint64>(0, qint64(seconds + 0.5));
    const qint64 hours = whole / 3600, minutes = (whole / 60) % 60, rest = whole % 60;
    return hours > 0 ? QStringLiteral("%1:%2:%3")
                           .arg(hours)
                           .arg(minutes, 2, 10, QLatin1Char('0'))
                           .arg(rest, 2, 10, QLatin1Char('0'))
                     : QStringLiteral("%1:%2").arg(minutes).arg(rest, 2, 10, QLatin1Char('0'));
}

QString ProgressText(const QString& port, int portWidth, const LoadProgress& progress)
{
    // The ID is padded to 7, so the step or the bar starts in the same column on every line.
    const QString head = port.leftJustified(portWidth) + QStringLiteral("  ")
        + IdText(progress.id).leftJustified(7);
    // Only the writing step has a bar; the other steps show their name after the ID.
    if (progress.step != LoadProgress::Step::Writing)
        return head + QStringLiteral("  ") + StepText(progress.step);
    // Percent is bounded so the bar stays 20 wide: 57% fills 57 × 20 / 100 = 11 marks and leaves 9
    // dashes.
    const int filled = qBound(0, progress.percent, 100) * BarWidth / 100;
    QString text = head
        + QStringLiteral("  [%1%2] %3%  %4 reg.")
              .arg(QString(filled, QLatin1Char('#')), QString(BarWidth - filled, QLatin1Char('-')))
              .arg(progress.percent, 3)
              .arg(progress.records);
    if (progress.rate > 0) {
        // Time left comes from the remaining bytes at the current rate: 60000 bytes at 5000 B/s
        // leave 12 s, shown as 0:12. With no rate yet, there is no estimate.
        const double left = double(progress.bytesTotal - progress.bytesSent) / progress.rate;
        text += QStringLiteral("  %1 B/s  faltam %2")
                    .arg(qRound(progress.rate))
                    .arg(DurationText(left));
    }
    if (progress.retries > 0)
        text += QStringLiteral("  %1 repet.").arg(progress.retries);
    return text;
}

QString ResultText(const QString& port, int portWidth, const LoadResult& result)
{
    // Uses the same port and ID columns as the progress line, so a finished port's line replaces
    // its progress in place.
    return port.leftJustified(portWidth) + QStringLiteral("  ") + IdText(result.id).leftJustified(7)
        + QStringLiteral("  ") + OutcomeText(result.outcome) + QStringLiteral(": ")
        + result.message;
}

QJsonObject LoadJson(const LoadResult& result)
{
    return { { QStringLiteral("port"), result.port },
        { QStringLiteral("id"), result.id >= 0 ? QJsonValue(result.id) : QJsonValue() },
        { QStringLiteral("serial"),
            result.serial.isEmpty() ? QJsonValue() : QJsonValue(result.serial) },
        { QStringLiteral("result"), OutcomeKey(result.outcome) },
        { QStringLiteral("message"), result.message },
        { QStringLiteral("radio_state"), RadioLeftKey(result.left) },
        { QStringLiteral("seconds"), qRound(result.seconds * 1000) / 1000.0 },
        { QStringLiteral("records"), result.records },
        { QStringLiteral("retries"), result.retries },
        { QStringLiteral("hardware"),
            result.hardware.isEmpty() ? QJsonValue() : QJsonValue(result.hardware) },
        { QStringLiteral("version_before"), Known(result.versionBefore) },
        { QStringLiteral("revision_before"), Known(result.revisionBefore) },
        { QStringLiteral("version_after"), Known(result.versionAfter) },
        { QStringLiteral("revision_after"), Known(result.revisionAfter) } };
}

QString SummaryTable(const QList<LoadResult>& results)
{
    QList<QStringList> rows { { QStringLiteral("PORTA"), QStringLiteral("ID"),
        QStringLiteral("SÉRIE"), QStringLiteral("FIRMWARE"), QStringLiteral("RESULTADO"),
        QStringLiteral("TEMPO"), QStringLiteral("REGISTROS"), QStringLiteral("REPETIÇÕES"),
        QStringLiteral("MENSAGEM") } };
    for (const LoadResult& r : results) {
        QString message = r.message;
        // The radio's state is added only for loads that did not succeed, so the state of a radio
        // left unloaded shows beside the reason.
        if (r.outcome != LoadOutcome::Ok)
            message += QStringLiteral(" (%1)").arg(RadioLeftText(r.left));
        rows << QStringList { r.port, r.id >= 0 ? QString::number(r.id) : QStringLiteral("?"),
            r.serial.isEmpty() ? QStringLiteral("?") : r.serial, FirmwareChangeText(r),
            OutcomeText(r.outcome), Decimal(r.seconds) + QStringLiteral(" s"),
            QString::number(r.records), QString::number(r.retries), message };
    }
    return Table(rows);
}

int LoadExitStatus(const QList<LoadResult>& results)
{
    // A skipped radio counts as success; the first failed or cancelled load makes the whole run
    // fail.
    for (const LoadResult& result : results)
        if (result.outcome != LoadOutcome::Ok && result.outcome != LoadOutcome::Skipped)
            return ExitFailed;
    return ExitOk;
}

} // namespace cli
