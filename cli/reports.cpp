/*
 * Turns what the reading commands got from a radio into output: the parameter grid, the partition
 * codes, the noise levels and the diagnostics, each as text for a person and as a JSON object for
 * a script. The text forms lay their rows out through Table, and the JSON forms carry the same
 * rows as caption and value pairs through RowsJson, so both show the same cells. Log texts go
 * through LogTextLines, which drops empty lines. The functions keep no state and may be called in
 * any order.
 */
#include "cli/reports.h"

#include <QJsonArray>

#include "partitions/clientcodes.h"
#include "radio/parameters.h"
#include "readings/diagnostics.h"
#include "readings/noise.h"

namespace cli {

namespace {

// The text output's yes and no; the JSON forms keep the booleans.
QString YesNo(bool yes)
{
    return yes ? QStringLiteral("sim") : QStringLiteral("não");
}

// Each row becomes a caption and a value from its first two cells. A shorter row gives "" for what
// it lacks, and cells past the second are left out.
QJsonArray RowsJson(const QList<QStringList>& rows)
{
    QJsonArray array;
    for (const QStringList& row : rows)
        array.append(QJsonObject { { QStringLiteral("caption"), row.value(0) },
            { QStringLiteral("value"), row.value(1) } });
    return array;
}

// One row per parameter index; a value that was not read shows as an empty cell.
QList<QStringList> ParameterRows(const radio::ParameterReading& reading)
{
    QList<QStringList> rows;
    for (int row = 0; row < radio::ParamRows; ++row)
        rows << QStringList { reading.captions[size_t(row)],
            reading.values[size_t(row)].value_or(QString()) };
    return rows;
}

QList<QStringList> DiagnosticRows(const readings::DiagnosticsReading& reading)
{
    QList<QStringList> rows;
    for (const readings::DiagRow& row : reading.rows)
        rows << QStringList { row.caption, row.value };
    return rows;
}

QJsonObject InputJson(int pin, const partitions::InputSetting& input)
{
    return { { QStringLiteral("pin"), pin }, { QStringLiteral("event"), input.event },
        { QStringLiteral("invert"), input.invert } };
}

} // namespace

// Column widths grow as rows show more columns, so rows may have different cell counts. For rows
// {"ab", "x"} and {"abcd", "y"} the widths are 4 and 1, and the first line is "ab" padded to six
// characters, then "x".
QString Table(const QList<QStringList>& rows)
{
    QList<int> widths;
    for (const QStringList& row : rows)
        for (int column = 0; column < row.size(); ++column) {
            if (widths.size() <= column)
                widths << 0;
            widths[column] = qMax(widths[column], int(row[column].size()));
        }
    QString text;
    for (const QStringList& row : rows) {
        QString line;
        // Every cell but the last is padded to its column's width plus two. The last is left as it
        // is, so a line carries no padding after its final cell.
        for (int column = 0; column < row.size(); ++column)
            line += column + 1 < row.size() ? row[column].leftJustified(widths[column] + 2)
                                            : row[column];
        // The padding before an empty last cell goes; a cell's own blanks (a client code
        // shown right-aligned) stay.
        if (!row.isEmpty() && row.last().isEmpty())
            while (line.endsWith(QLatin1Char(' ')))
                line.chop(1);
        text += line + QLatin1Char('\n');
    }
    return text;
}

QString MasterLabelText()
{
    return QStringLiteral("Este é um rádio MESTRE!!!");
}

QString MasterNotConfigurableText()
{
    return QStringLiteral("Não é possível configurá-lo com este software");
}

// A master radio's labels take the place of the low-voltage line; the two never both appear.
QString ParameterText(const radio::ParameterReading& reading)
{
    QString text = Table(ParameterRows(reading));
    if (reading.master)
        text += MasterLabelText() + QLatin1Char('\n') + MasterNotConfigurableText()
            + QLatin1Char('\n');
    else if (reading.lowVoltageShown)
        text += QStringLiteral("Suspender com tensão abaixo 9,5V: %1\n")
                    .arg(YesNo(reading.lowVoltageTicked));
    return text;
}

QJsonObject ParameterJson(const radio::ParameterReading& reading)
{
    // "hardware" is the model's number and "hardware_name" its text. "bank" is the seventh
    // parameter row's value, "" when it was not read.
    QJsonObject json { { QStringLiteral("id"), reading.radioId },
        { QStringLiteral("serial"), radio::SerialText(reading.serial) },
        { QStringLiteral("hardware"), int(reading.model) },
        { QStringLiteral("hardware_name"), radio::HardwareText(reading.model) },
        { QStringLiteral("firmware_version"), int(reading.version) },
        { QStringLiteral("firmware_revision"), int(reading.revision) },
        { QStringLiteral("channel"), int(reading.channel) },
        { QStringLiteral("bank"), reading.values[6].value_or(QString()) },
        { QStringLiteral("master"), reading.master },
        { QStringLiteral("rows"), RowsJson(ParameterRows(reading)) } };
    // The key is present only where the window shows the option, so a script can tell its absence
    // from false.
    if (reading.lowVoltageShown)
        json.insert(QStringLiteral("low_voltage_suspend"), reading.lowVoltageTicked);
    return json;
}

QString ClientCodesText(const partitions::ClientCodeReply& reply)
{
    // A header row comes first, then one row per partition numbered from 0. X marks the partition
    // that eventsPartition names; no row is marked when it matches no index.
    QList<QStringList> rows { { QStringLiteral("Partição"), QStringLiteral("Código Cliente"),
        QStringLiteral("Eventos Rádio") } };
    for (int k = 0; k < reply.codes.size(); ++k)
        rows << QStringList { QString::number(k), reply.codes[k],
            k == reply.eventsPartition ? QStringLiteral("X") : QString() };
    QString text = Table(rows);
    // The basic format carries no type, so it is shown as the text of type item 0 with a note that
    // the format is basic.
    text += QStringLiteral("Comunicação: %1\n")
                .arg(reply.extended ? partitions::CommunicationTypeText(reply.typeItem)
                                    : QStringLiteral("%1 (formato básico)")
                                          .arg(partitions::CommunicationTypeText(0)));
    const partitions::TypeDisplay display = partitions::DisplayForType(reply.typeItem);
    // The pin table needs all three: the extended format, a type whose display has inputs, and
    // inputs that the reply does not leave unchanged.
    if (reply.extended && display.inputs
        && reply.inputs != partitions::ClientCodeReply::Inputs::Unchanged)
        text += Table({ { QStringLiteral("Pino"), QStringLiteral("Evento"),
                            QStringLiteral("Inverte E e R") },
            { QStringLiteral("1"), QString::number(reply.pin1.event), YesNo(reply.pin1.invert) },
            { QStringLiteral("2"), QString::number(reply.pin2.event), YesNo(reply.pin2.invert) } });
    if (reply.extended && display.notWorkingLabels)
        text += QStringLiteral("NÃO FUNCIONA - 460M 5r2 ou inferior - 915M 50r15 ou inferior\n");
    if (reply.extended && display.jflLabels)
        text += QStringLiteral("JFL: 460MHz FW 6r11 e NS acima de 00.0.154.078 / "
                               "915MHz FW 50r25 e NS acima de 0.0.15.232\n");
    return text;
}

// Unlike the text, the codes are trimmed here. The communication type is given by its code and
// named by its item; both, and the inputs, appear only in the extended format.
QJsonObject ClientCodesJson(const partitions::ClientCodeReply& reply)
{
    QJsonArray partitions;
    for (int k = 0; k < reply.codes.size(); ++k)
        partitions.append(QJsonObject { { QStringLiteral("partition"), k },
            { QStringLiteral("code"), reply.codes[k].trimmed() },
            { QStringLiteral("radio_events"), k == reply.eventsPartition } });
    QJsonObject json { { QStringLiteral("format"),
                           reply.extended ? QStringLiteral("extended") : QStringLiteral("basic") },
        { QStringLiteral("partitions"), partitions },
        { QStringLiteral("events_partition"), reply.eventsPartition } };
    if (reply.extended) {
        json.insert(QStringLiteral("communication_type"), int(reply.typeCode));
        json.insert(QStringLiteral("communication_type_name"),
            partitions::CommunicationTypeText(reply.typeItem));
        if (reply.inputs != partitions::ClientCodeReply::Inputs::Unchanged)
            json.insert(QStringLiteral("inputs"),
                QJsonArray { InputJson(1, reply.pin1), InputJson(2, reply.pin2) });
    }
    return json;
}

// An empty log gives a single newline.
QString NoiseText(const readings::NoiseReading& reading)
{
    return LogTextLines(reading.logText).join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QJsonObject NoiseJson(const readings::NoiseReading& reading)
{
    // Each level is given negated as dBm: a level of 87 becomes -87. "text" is the first non-empty
    // log line, "" when there is none.
    return { { QStringLiteral("id"), reading.radioId },
        { QStringLiteral("min_dbm"), -int(reading.min.level) },
        { QStringLiteral("med_dbm"), -int(reading.med.level) },
        { QStringLiteral("max_dbm"), -int(reading.max.level) },
        { QStringLiteral("text"), LogTextLines(reading.logText).value(0) } };
}

QString DiagnosticsText(const readings::DiagnosticsReading& reading)
{
    // Table ends its last line with a newline, so the one added here leaves an empty line between
    // the grid and the log.
    return Table(DiagnosticRows(reading)) + QLatin1Char('\n')
        + LogTextLines(reading.logText).join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QJsonObject DiagnosticsJson(const readings::DiagnosticsReading& reading)
{
    // Every counter of the log, by its label, as the number it is.
    QJsonObject fields;
    for (const readings::DiagField& field : reading.fields)
        fields.insert(field.label, field.value);
    const QStringList lines = LogTextLines(reading.logText);
    return { { QStringLiteral("id"), reading.radioId },
        { QStringLiteral("rows"), RowsJson(DiagnosticRows(reading)) },
        { QStringLiteral("fields"), fields },
        { QStringLiteral("log"), QJsonArray::fromStringList(lines) } };
}

// Splits on newlines only and drops the empty pieces: "a\n\nb\n" gives "a" and "b".
QStringList LogTextLines(const QString& text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace cli
