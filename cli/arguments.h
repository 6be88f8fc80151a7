#pragma once
// The words of a command line: options as each command declares them, and the checks of
// their values. Every refusal is one line for the user; the program then exits with 2.

#include <QChar>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace cli {

struct PortEntry;

struct OptionSpec {
    QString name; // the long name, without dashes: "port"
    QChar shortName; // 'p', or none
    QString valueName; // "PORTA"; empty for a flag
    QString help;
    bool repeatable = false; // may be given more than once (the ports of a load)
    bool required = false; // -p beside --all-ports, --id beside --ids are not missing
};

// Options every command takes.
OptionSpec HelpOption();
OptionSpec JsonOption();
OptionSpec PortOption(bool repeatable);
OptionSpec IdOption(const QString& help, bool required = false);
OptionSpec TimeoutOption(const QString& help);
OptionSpec VerboseOption(const QString& help);

// What the command line gave: option values by long name (a flag holds one empty value a
// use), and the operands in order.
struct Arguments {
    QHash<QString, QStringList> values;
    QStringList operands;

    bool Has(const QString& name) const { return values.contains(name); }
    QString Value(const QString& name) const { return values.value(name).value(0); }
    QStringList Values(const QString& name) const { return values.value(name); }
};

// The options missing from those required, spelt as the user types them ("-p/--port").
QString MissingOption(const QList<OptionSpec>& options, const Arguments& arguments);
QString Spelling(const OptionSpec& option);

// Reads the words after the command's name: "--name VALUE", "--name=VALUE", "-x VALUE",
// "-xVALUE", flags, operands, and "--" before operands that begin with a dash. Nothing and
// the reason in *error when a word is not one the command takes.
std::optional<Arguments> ParseArguments(
    const QList<OptionSpec>& options, const QStringList& words, QString* error);

// A radio ID, 0 to 1023, in decimal.
std::optional<int> RadioIdArgument(const QString& text, QString* error);

// The reply time-outs a load may choose, as the TIMEOUT buttons offer them: 1, 1,5 (or
// 1.5), 2, 3, 5 or 7 seconds, with or without an "s".
std::optional<std::chrono::milliseconds> TimeoutArgument(const QString& text, QString* error);

// The ports of a command: each one once (a name and its device path are the same port, and so
// is usb:SERIAL and the port its adapter is now), every usb: name with a serial number.
bool DistinctPorts(const QStringList& ports, QString* error);
bool DistinctPorts(const QStringList& ports, const QList<PortEntry>& present, QString* error);

} // namespace cli
