#pragma once
// flash --watch and configure --watch: the ports given (or every one with --all-ports)
// watched until Ctrl-C, each radio found given the command's job once, every end told (a line,
// or a JSON object, a radio) and written to the record, then a summary of the run by port.

#include <QList>

#include <optional>

#include "cli/command.h"
#include "cli/record.h"
#include "cli/watch.h"
#include "cli/watchledger.h"

namespace cli {

// The options a watch adds to its command.
OptionSpec WatchOption();
OptionSpec AllPortsOption();
OptionSpec BellOption();

// The option that asks for a record, on every command that writes one.
OptionSpec RecordOption();
OptionSpec AgainOption();

// The watch's options checked against each other and the command's; nothing when they agree,
// else ExitUsage once the error is written.
std::optional<int> CheckWatchOptions(const Invocation& invocation, const QJsonObject& known);

struct WatchCommand {
    RecordEntry work; // the command, and its file or profile with their sums
    JobFactory jobs;
    std::optional<int> id; // --id: every radio gets it
    std::optional<IdRange> ids; // --ids
};

// Runs the watch; the exit status: ExitOk when no radio failed or was cut short.
int RunWatch(const Invocation& invocation, const WatchCommand& command);

// Port names as ListPorts and ResolvePort give them: what a watch opens, the adapter's serial
// for the record, and every port present for --all-ports.
QString ResolvePortNow(const QString& name, QString* problem);
QString UsbSerialNow(const QString& device);
QStringList PortsPresent();

} // namespace cli
