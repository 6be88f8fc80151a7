// qx284: the command-line program for the bench.
#include <QCoreApplication>

#include "cli/command.h"
#include "cli/console.h"
#include "cli/stop.h"

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qx284"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QX284_VERSION));
    cli::StdConsole console;
    cli::StopRequests stop;
    return cli::Run(app.arguments().mid(1), console, stop);
}
