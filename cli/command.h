#pragma once
// The commands of qx284. Each lives in a file of its own under cli/commands/ and registers
// itself there when the program starts; adding a command is adding a file.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "cli/arguments.h"

namespace cli {

class Console;
class StopRequests;

// Exit statuses.
constexpr int ExitOk = 0; // every radio did what was asked
constexpr int ExitFailed = 1; // a radio failed, never answered, or was cancelled
constexpr int ExitUsage = 2; // a usage error, or a firmware file the check pass refuses

// What a command is given when it runs.
struct Invocation {
    const Arguments& arguments;
    Console& console;
    StopRequests& stop;
    QString command; // its name
};

struct Command {
    QString name;
    int order = 0; // place in the list of commands
    QString summary; // one line in the list of commands
    QString synopsis; // what follows "qx284 NAME" in the usage line
    QString description;
    QList<OptionSpec> options; // --help comes with every command
    QString operand; // its name in messages, such as "ARQUIVO.RAD"; empty: none taken
    QStringList examples;
    std::function<int(const Invocation&)> run;
};

// Adds a command to the program, from a static initialiser of its file:
//   static const bool registered = cli::Register(cli::Command { ... });
bool Register(Command command);
// Every command, in the order of the list.
QList<Command> Commands();

QString ProgramHelp(); // qx284 --help: every command with its options
QString CommandHelp(const Command& command); // qx284 COMMAND --help
QString VersionText();

// Runs the program on its arguments (without the program's name); returns the exit status.
int Run(const QStringList& words, Console& console, StopRequests& stop);

// Writes a usage error of the command as one line and returns ExitUsage. With --json the
// command's document is written too: the keys it knows by then (known) and the error.
int UsageError(const Invocation& invocation, const QString& text, QJsonObject known = {});
// Writes a failure (a port, a radio) as one line, "qx284 COMMAND: text".
void Failure(const Invocation& invocation, const QString& text);

} // namespace cli
