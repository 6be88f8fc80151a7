// qx284 history: the record of a bench (--record), as a table, a spreadsheet or JSON.
#include <QJsonArray>
#include <QLocale>

#include <algorithm>

#include "cli/console.h"
#include "cli/radiocommand.h"
#include "cli/record.h"
#include "cli/reports.h"

namespace cli {

namespace {

// The record keeps UTC; a person at the bench reads the local time.
QString LocalTimeText(const QDateTime& time)
{
    // The pattern carries no zone, so the text is the local clock time.
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A negative number means unknown. For example, (3, 12) gives "3r12", (3, -1) gives "3r?", and
// (-1, 5) gives "?".
QString FirmwareText(int version, int revision)
{
    return version >= 0 ? QStringLiteral("%1r%2").arg(version).arg(
               revision >= 0 ? QString::number(revision) : QStringLiteral("?"))
                        : QStringLiteral("?");
}

// The column is empty when neither version is known. Before 3r1 and after 3r2 give "3r1 → 3r2".
// With only the after version known, it gives "? → 3r2"; with only the before version, "3r1".
QString FirmwareColumn(const RecordEntry& entry)
{
    const bool before = entry.versionBefore >= 0, after = entry.versionAfter >= 0;
    if (!before && !after)
        return QString();
    const QString from = FirmwareText(entry.versionBefore, entry.revisionBefore);
    return after
        ? from + QStringLiteral(" → ") + FirmwareText(entry.versionAfter, entry.revisionAfter)
        : from;
}

// Turns the record's English result words into Portuguese. Any other word is shown unchanged.
QString ResultText(const QString& result)
{
    if (result == QLatin1String("ok"))
        return QStringLiteral("ok");
    if (result == QLatin1String("failed"))
        return QStringLiteral("falhou");
    if (result == QLatin1String("cancelled"))
        return QStringLiteral("cancelado");
    if (result == QLatin1String("skipped"))
        return QStringLiteral("pulado");
    return result;
}

// The same mapping for the radio's state, with unknown states also passed through unchanged.
QString StateText(const QString& state)
{
    if (state == QLatin1String("untouched"))
        return QStringLiteral("não tocado");
    if (state == QLatin1String("identified"))
        return QStringLiteral("identificado");
    if (state == QLatin1String("partly_written"))
        return QStringLiteral("gravado em parte");
    if (state == QLatin1String("loaded"))
        return QStringLiteral("carregado");
    if (state == QLatin1String("configured"))
        return QStringLiteral("configurado");
    return state;
}

// A cell of one line: a message's own line breaks would break the table's rows.
QString OneLine(QString text)
{
    // CRLF is replaced first, so it becomes one space rather than two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

QString TableText(const QList<RecordEntry>& entries)
{
    // Gives the seconds a decimal comma: 12.34 is shown as "12,3 s".
    const QLocale portuguese(QLocale::Portuguese);
    QList<QStringList> rows { { QStringLiteral("DATA E HORA"), QStringLiteral("PORTA"),
        QStringLiteral("COMANDO"), QStringLiteral("ID"), QStringLiteral("SÉRIE"),
        QStringLiteral("FIRMWARE"), QStringLiteral("ARQUIVO"), QStringLiteral("RESULTADO"),
        QStringLiteral("ESTADO"), QStringLiteral("TEMPO"), QStringLiteral("MENSAGEM") } };
    // An unknown (negative) ID and an empty serial are shown as "?". The file column holds the
    // file for flash lines and the profile for every other command.
    for (const RecordEntry& e : entries)
        rows << QStringList { LocalTimeText(e.time), OneLine(e.port), OneLine(e.command),
            e.id >= 0 ? QString::number(e.id) : QStringLiteral("?"),
            e.serial.isEmpty() ? QStringLiteral("?") : OneLine(e.serial), FirmwareColumn(e),
            OneLine(e.command == QLatin1String("flash") ? e.file : e.profile), ResultText(e.result),
            StateText(e.state), portuguese.toString(e.seconds, 'f', 1) + QStringLiteral(" s"),
            OneLine(e.message) };
    return Table(rows);
}

// RFC 4180: a field with a comma, a quote or a line break is quoted, its quotes doubled.
QString CsvField(const QString& text)
{
    // Any other text is written unchanged. For example, a "b" becomes "a ""b""" once the quotes
    // are doubled and the field is quoted.
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"'))
        && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Numbers are written with up to 15 significant digits, so a count such as 1234567 keeps all its
// digits. Nulls, booleans and anything else not a string give an empty cell.
QString CsvCell(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    return QString();
}

// A byte-order mark first, so that a spreadsheet takes the file as UTF-8; lines end in CRLF.
// Written a few hundred lines at a time: a long record is never all in memory twice.
void WriteCsv(Console& console, const QList<RecordEntry>& entries)
{
    // Flushes every 256 rows. For example, 600 entries are written after rows 256 and 512, and the
    // last 88 rows at the end.
    constexpr int LinesAtOnce = 256;
    // The header and every row follow the order of RecordKeys. A key missing from an entry's JSON
    // leaves an empty cell, so the columns stay aligned.
    const QStringList keys = RecordKeys();
    QString text = QChar(0xFEFF) + keys.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (int n = 0; n < entries.size(); ++n) {
        const QJsonObject json = RecordJson(entries[n]);
        QStringList cells;
        for (const QString& key : keys)
            cells << CsvField(CsvCell(json.value(key)));
        text += cells.join(QLatin1Char(',')) + QStringLiteral("\r\n");
        if ((n + 1) % LinesAtOnce == 0) {
            console.Out(text);
            text.clear();
        }
    }
    if (!text.isEmpty())
        console.Out(text);
}

// --since: a day (from its local midnight), or a date and time in ISO 8601 (local time unless
// it carries its zone).
std::optional<QDateTime> SinceArgument(const QString& text)
{
    // Exactly ten characters forming a valid date give the start of that local day. A longer text
    // must contain 'T' and is read as an ISO date and time, with optional milliseconds.
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (text.size() == 10 && day.isValid())
        return day.startOfDay();
    // Text without a 'T' that is not a ten-character date is refused outright.
    if (!text.contains(QLatin1Char('T')))
        return std::nullopt;
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    return time.isValid() ? std::optional<QDateTime>(time) : std::nullopt;
}

int History(const Invocation& invocation)
{
    const Arguments& arguments = invocation.arguments;
    const QString path = arguments.operands.value(0);
    const bool json = arguments.Has(QStringLiteral("json"));
    const bool csv = arguments.Has(QStringLiteral("csv"));
    QJsonObject known { { QStringLiteral("file"), path } };
    // --csv and --json exclude each other. This is checked before any other argument.
    if (json && csv)
        return UsageError(invocation, QStringLiteral("--csv e --json não vão juntos"), known);
    std::optional<int> id;
    if (arguments.Has(QStringLiteral("id"))) {
        QString error;
        id = RadioIdArgument(arguments.Value(QStringLiteral("id")), &error);
        if (!id)
            return UsageError(invocation, error, known);
    }
    std::optional<QDateTime> since;
    if (arguments.Has(QStringLiteral("since"))) {
        since = SinceArgument(arguments.Value(QStringLiteral("since")));
        if (!since)
            return UsageError(invocation,
                QStringLiteral("data inválida: \"%1\" (AAAA-MM-DD ou AAAA-MM-DDThh:mm:ss)")
                    .arg(arguments.Value(QStringLiteral("since"))),
                known);
    }
    const bool bySerial = arguments.Has(QStringLiteral("serial"));
    const QString serial = arguments.Value(QStringLiteral("serial"));

    // Only entries that match every given filter are kept. --since is inclusive, and --serial must
    // match the stored text exactly.
    RecordRead record = ReadRecord(path, [&](const RecordEntry& entry) {
        return (!bySerial || entry.serial == serial) && (!id || entry.id == *id)
            && (!since || entry.time >= *since);
    });
    QString failure = record.error;
    // A missing file replaces whatever error text the read gave.
    if (!record.found)
        failure = QStringLiteral("%1: arquivo não encontrado").arg(path);
    // With --json, stdout still gets a document that holds the file and the error.
    if (!failure.isEmpty()) {
        Failure(invocation, failure);
        if (json) {
            known.insert(QStringLiteral("error"), failure);
            invocation.console.Out(JsonText(known));
        }
        return ExitFailed;
    }
    // A file that is not a record at all is told in a few lines, not in one line per line.
    constexpr int BadLinesTold = 10;
    // At most ten bad lines are named. For example, 25 bad lines give ten lines followed by one "e
    // mais 15" line.
    for (int line : record.badLines.mid(0, BadLinesTold))
        Failure(invocation, QStringLiteral("%1: linha %2 não é um registro").arg(path).arg(line));
    if (record.badLines.size() > BadLinesTold)
        Failure(invocation,
            QStringLiteral("%1: e mais %2 linhas que não são um registro")
                .arg(path)
                .arg(record.badLines.size() - BadLinesTold));

    // The entries are a reference into the read result, so the sort below reorders them in place.
    QList<RecordEntry>& entries = record.entries;
    // Several computers may share a record: their lines are put in the order of their times.
    std::stable_sort(entries.begin(), entries.end(),
        [](const RecordEntry& a, const RecordEntry& b) { return a.time < b.time; });

    // The JSON lists every bad line, not only the first ten that were printed.
    if (json) {
        QJsonArray lines;
        for (const RecordEntry& entry : entries)
            lines.append(RecordJson(entry));
        QJsonArray bad;
        for (int line : record.badLines)
            bad.append(line);
        known.insert(QStringLiteral("entries"), lines);
        known.insert(QStringLiteral("bad_lines"), bad);
        invocation.console.Out(JsonText(known));
    } else if (csv) {
        WriteCsv(invocation.console, entries);
    } else if (entries.isEmpty()) {
        invocation.console.Err(QStringLiteral("Nenhuma linha do registro\n"));
    } else {
        invocation.console.Out(TableText(entries));
    }
    return ExitOk;
}

const bool registered = Register({ QStringLiteral("history"), 70,
    QStringLiteral("mostra o registro dos rádios gravados e configurados"),
    QStringLiteral("ARQUIVO [--serial SÉRIE] [--id N] [--since DATA] [--csv|--json]"),
    QStringLiteral("Mostra o registro que --record escreve, uma linha por rádio, da mais antiga à "
                   "mais nova: data e hora (locais), porta, comando, ID, número de série, "
                   "firmware antes e depois da carga, arquivo ou perfil, resultado, estado do "
                   "rádio, tempo e mensagem. Linhas que não são um registro (cortadas ou "
                   "editadas) são ditas e puladas. Com --csv, todos os campos de cada linha, "
                   "para uma planilha (UTF-8, datas em UTC)."),
    { { QStringLiteral("serial"), {}, QStringLiteral("SÉRIE"),
          QStringLiteral("só as linhas do rádio com esse número de série (a.b.c.d)") },
        IdOption(QStringLiteral("só as linhas do rádio com esse ID")),
        { QStringLiteral("since"), {}, QStringLiteral("DATA"),
            QStringLiteral("só as linhas desde essa data: AAAA-MM-DD (desde a meia-noite local) "
                           "ou data e hora ISO 8601 (AAAA-MM-DDThh:mm:ss, hora local sem "
                           "fuso)") },
        { QStringLiteral("csv"), {}, {},
            QStringLiteral("escreve as linhas em CSV (RFC 4180), com todos os campos") },
        JsonOption() },
    QStringLiteral("ARQUIVO"),
    { QStringLiteral("qx284 history bancada.jsonl --since 2026-03-01"),
        QStringLiteral("qx284 history bancada.jsonl --serial 0.0.154.78 --csv > radio.csv") },
    &History });

} // namespace

} // namespace cli
