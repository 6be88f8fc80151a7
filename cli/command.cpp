/*
 * Holds the program's registry of commands and drives one run: Register inserts each command by
 * its order, and Run sends the words to one command after the shared checks. Run first answers
 * help and --version. It then finds the command, parses with --help added to its options, and
 * refuses missing required options and a wrong number of operands before calling the command's run
 * function. Usage errors go to the error stream as one line and, with --json, as a JSON document
 * on the output as well. The help texts are laid out in fixed columns by Wrap and Entry.
 */
#include "cli/command.h"

#include <QJsonDocument>

#include <algorithm>

#include "cli/console.h"

namespace cli {

namespace {

constexpr int HelpIndent = 2;
constexpr int HelpColumn = 24; // where the descriptions of options and commands begin
// Words are wrapped to stay within 79 columns, except a single word longer than the room left.
constexpr int HelpWidth = 79;

QList<Command>& Registry()
{
    // A function-local static is constructed on first use, so Register calls from other files'
    // static initialisers find it ready whatever order those files start in.
    static QList<Command> commands;
    return commands;
}

// Returns a pointer into the registry, which a later Register insertion may move.
const Command* Find(const QString& name)
{
    for (const Command& command : Registry())
        if (command.name == name)
            return &command;
    return nullptr;
}

QList<OptionSpec> WithHelp(const Command& command)
{
    // Help is put first, so it also heads each command's option listing.
    return QList<OptionSpec> { HelpOption() } + command.options;
}

// The text wrapped at HelpWidth, every line after the first indented by column.
QString Wrap(const QString& text, int column)
{
    QString wrapped;
    // width counts the columns used on the current line, starting at column because the caller has
    // already written that much.
    int width = column;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Example: with column 24 and width 70, a 9-character word needs 70+1+9 = 80 > 79 and
        // starts a new indented line. The first word on a line is always placed.
        if (width > column && width + 1 + word.size() > HelpWidth) {
            wrapped += QLatin1Char('\n') + QString(column, QLatin1Char(' '));
            width = column;
        } else if (width > column) {
            wrapped += QLatin1Char(' ');
            ++width;
        }
        wrapped += word;
        width += int(word.size());
    }
    return wrapped;
}

// "  left       text", the text beginning at HelpColumn or on the next line.
QString Entry(const QString& left, const QString& text)
{
    QString line = QString(HelpIndent, QLatin1Char(' ')) + left;
    // Left text that reaches 23 characters leaves no space before column 24, so the description
    // starts on the next line. "  -p, --port PORTA" is 18 characters and is padded instead.
    if (line.size() + 1 > HelpColumn)
        line += QLatin1Char('\n') + QString(HelpColumn, QLatin1Char(' '));
    else
        line = line.leftJustified(HelpColumn);
    return line + Wrap(text, HelpColumn) + QLatin1Char('\n');
}

QString OptionEntry(const OptionSpec& option)
{
    // Options without a short name are indented four spaces, so their "--" lines up with the one
    // in "-x, --".
    QString left = option.shortName.isNull()
        ? QStringLiteral("    --%1").arg(option.name)
        : QStringLiteral("-%1, --%2").arg(option.shortName).arg(option.name);
    if (!option.valueName.isEmpty())
        left += QLatin1Char(' ') + option.valueName;
    return Entry(left, option.help);
}

// An example command line, a paragraph of its own (the manual page keeps it so).
QString Example(const QString& example)
{
    return QStringLiteral("  $ %1\n\n").arg(example);
}

QString Usage(const Command& command)
{
    // trimmed drops the trailing space left when the synopsis is empty.
    return QStringLiteral("qx284 %1 %2").arg(command.name, command.synopsis).trimmed();
}

} // namespace

bool Register(Command command)
{
    QList<Command>& commands = Registry();
    // The command is inserted before the first command with a greater order, so commands with
    // equal orders stay in registration order (configure 25 comes before check 50).
    const auto place = std::find_if(commands.begin(), commands.end(),
        [&command](const Command& other) { return other.order > command.order; });
    commands.insert(place, std::move(command));
    // Returning true lets the call initialise a static bool.
    return true;
}

QList<Command> Commands()
{
    return Registry();
}

QString VersionText()
{
    return QStringLiteral("qx284 %1\n").arg(QStringLiteral(QX284_VERSION));
}

QString CommandHelp(const Command& command)
{
    QString text = QStringLiteral("Uso: %1\n").arg(Usage(command));
    text += Wrap(command.description, 0) + QStringLiteral("\n\nOpções:\n");
    for (const OptionSpec& option : WithHelp(command))
        text += OptionEntry(option);
    if (!command.examples.isEmpty()) {
        text += QStringLiteral("\nExemplos:\n");
        for (const QString& example : command.examples)
            text += Example(example);
        // Removes the blank line that Example leaves after the last example.
        text.chop(1);
    }
    return text;
}

QString ProgramHelp()
{
    QString text = QStringLiteral("Uso: qx284 COMANDO [OPÇÕES]\n")
        + Wrap(QStringLiteral("Programa de bancada para rádios QX284: lê rádios pelo cabo de "
                              "programação, configura-os a partir de um perfil de instalação e "
                              "grava firmware em vários rádios ao mesmo tempo, um "
                              "cabo (uma porta serial) por rádio, com o mesmo protocolo da "
                              "janela do qx284-config. A porta é usada a 9600 baud, 8N1."),
            0)
        + QStringLiteral("\n\nComandos:\n");
    for (const Command& command : Registry())
        text += Entry(command.name, command.summary);
    text += QStringLiteral("\nOpções:\n") + OptionEntry(HelpOption())
        + Entry(QStringLiteral("    --version"), QStringLiteral("mostra a versão do programa"));
    // A heading for each command, its usage and what it does, then its options.
    for (const Command& command : Registry()) {
        text += QStringLiteral("\nComando %1:\n  %2\n\n").arg(command.name, Usage(command));
        text += QString(HelpIndent, QLatin1Char(' ')) + Wrap(command.description, HelpIndent)
            + QStringLiteral("\n\n");
        // Only the command's own options are listed here, because help is listed once above.
        for (const OptionSpec& option : command.options)
            text += OptionEntry(option);
    }
    text += QStringLiteral(
        "\nSituação de saída:\n"
        "  0  todos os rádios fizeram o que foi pedido (check: o arquivo seria aceito)\n"
        "  1  algum rádio falhou, não respondeu ou foi cancelado\n"
        "  2  erro de uso, arquivo de firmware recusado pela conferência ou perfil com\n"
        "     valor inválido\n"
        "  interrompido (Ctrl-C, SIGTERM, SIGHUP): termina por esse sinal, após o resumo\n"
        "\nExemplos:\n");
    for (const Command& command : Registry())
        for (const QString& example : command.examples)
            text += Example(example);
    text.chop(1);
    return text;
}

namespace {

// A script that asked for JSON gets a document whatever went wrong.
void ErrorJson(Console& console, QJsonObject known, const QString& text)
{
    // The error text replaces any "error" key already in known.
    known.insert(QStringLiteral("error"), text);
    console.Out(QString::fromUtf8(QJsonDocument(known).toJson(QJsonDocument::Indented)));
}

} // namespace

int UsageError(const Invocation& invocation, const QString& text, QJsonObject known)
{
    invocation.console.Err(
        QStringLiteral("qx284 %1: %2 (qx284 %1 --help)\n").arg(invocation.command, text));
    // JSON is written only when the parsed arguments hold --json. When parsing failed they are
    // empty, and Run handles that case itself.
    if (invocation.arguments.Has(QStringLiteral("json")))
        ErrorJson(invocation.console, std::move(known), text);
    return ExitUsage;
}

void Failure(const Invocation& invocation, const QString& text)
{
    invocation.console.Err(QStringLiteral("qx284 %1: %2\n").arg(invocation.command, text));
}

int Run(const QStringList& words, Console& console, StopRequests& stop)
{
    // With no words this is the empty string, which leads to the missing-command message. For
    // "help NAME" an unknown or missing NAME gives the program help, still with exit 0.
    const QString first = words.value(0);
    if (first == QLatin1String("--help") || first == QLatin1String("-h")
        || first == QLatin1String("help")) {
        const Command* command = Find(words.value(1));
        console.Out(command ? CommandHelp(*command) : ProgramHelp());
        return ExitOk;
    }
    if (first == QLatin1String("--version")) {
        console.Out(VersionText());
        return ExitOk;
    }
    const Command* command = Find(first);
    if (!command) {
        console.Err(first.isEmpty()
                ? QStringLiteral("qx284: falta o COMANDO (qx284 --help lista os comandos)\n")
                : QStringLiteral("qx284: comando desconhecido: \"%1\" (qx284 --help lista os "
                                 "comandos)\n")
                      .arg(first));
        return ExitUsage;
    }
    QString error;
    const std::optional<Arguments> arguments
        = ParseArguments(WithHelp(*command), words.mid(1), &error);
    // Invocation holds a reference. none lives to the end of Run, so the reference stays valid
    // when parsing failed.
    const Arguments none;
    const Invocation invocation { arguments ? *arguments : none, console, stop, command->name };
    if (!arguments) {
        UsageError(invocation, error);
        // The words were not understood, but a script may still have asked for JSON.
        if (words.contains(QLatin1String("--json")))
            ErrorJson(console, {}, error);
        return ExitUsage;
    }
    // Help is answered before the required options are checked, so "configure --help" works
    // without -p.
    if (arguments->Has(QStringLiteral("help"))) {
        console.Out(CommandHelp(*command));
        return ExitOk;
    }
    const QString missing = MissingOption(command->options, *arguments);
    if (!missing.isEmpty())
        return UsageError(invocation, QStringLiteral("falta a opção %1").arg(missing));
    // A command that names an operand takes exactly one: none gives "falta o ARQUIVO.RAD", and two
    // report the second.
    if (command->operand.isEmpty() && !arguments->operands.isEmpty())
        return UsageError(
            invocation, QStringLiteral("argumento a mais: \"%1\"").arg(arguments->operands[0]));
    if (!command->operand.isEmpty() && arguments->operands.size() != 1)
        return UsageError(invocation,
            arguments->operands.isEmpty()
                ? QStringLiteral("falta o %1").arg(command->operand)
                : QStringLiteral("argumento a mais: \"%1\"").arg(arguments->operands[1]));
    return command->run(invocation);
}

} // namespace cli
