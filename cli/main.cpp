// qx284: the command-line program for the bench.
#include <QCoreApplication>

#include <csignal>

#include "cli/command.h"
#include "cli/console.h"
#include "cli/stop.h"
#include "link/stopsignals.h"

int main(int argc, char* argv[])
{
#ifndef Q_OS_WIN
    // A reader of the output that goes away (qx284 ... | head) must not end the program
    // in the middle of a load: the writes fail quietly and the loads go on.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qx284"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QX284_VERSION));
    cli::StdConsole console;
    cli::StopRequests stop;
    // Ctrl-C, SIGTERM and SIGHUP come to the event loop: the loads are cancelled, the ports
    // closed and their locks released, the summary written; then the program ends by that
    // signal, so that a shell loop around it stops too.
    comm::StopSignals stopSignals;
    int signalTaken = 0;
    QObject::connect(&stopSignals, &comm::StopSignals::Requested, &stop,
        [&stop, &signalTaken](int signalNumber) {
            signalTaken = signalNumber;
            stop.Request();
        });
    const int status = cli::Run(app.arguments().mid(1), console, stop);
    if (signalTaken != 0)
        comm::EndAsSignalled(signalTaken);
    return status;
}
