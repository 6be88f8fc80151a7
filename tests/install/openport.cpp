// Helper of the port-permission test.
//   openport hold GROUP   opens a pseudo-terminal, gives its device to root:GROUP with mode
//                         0660, prints the device's path and keeps it until stdin closes
//   openport open PATH    opens PATH as the tool's CONECTAR does; prints "aberta" or the
//                         text of the error box (exit status 0 or 1)
//   openport keep PATH    opens PATH the same way and keeps it open until stdin closes (or
//                         the program is killed)
//   openport unlock PATH  removes the locks that programs now gone left for PATH and says so;
//                         says what lock stands in the way, with exit status 77, when one does
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

#include <grp.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../common/portlock.h"
#include "link/line.h"

namespace {

void WaitForInputToClose()
{
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) { }
}

int Hold(const char* groupName)
{
    const group* entry = ::getgrnam(groupName);
    if (!entry) {
        std::fprintf(stderr, "no group %s\n", groupName);
        return 2;
    }
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0
        || ::fchown(slave, 0, entry->gr_gid) != 0 || ::fchmod(slave, 0660) != 0) {
        std::perror("pseudo-terminal");
        return 2;
    }
    std::printf("%s\n", name);
    std::fflush(stdout);
    WaitForInputToClose();
    return 0;
}

// Opens the port as CONECTAR does and says how it went; keep: holds it until stdin closes.
int Open(const QString& path, bool keep)
{
    comm::PortSettings settings;
    settings.port = path;
    const std::unique_ptr<comm::Line> line = comm::MakeLine();
    const QString failure = line->Open(settings);
    QTextStream(stdout) << (failure.isEmpty() ? QStringLiteral("aberta") : failure) << Qt::endl;
    if (!failure.isEmpty())
        return 1;
    if (keep)
        WaitForInputToClose();
    return 0;
}

int Unlock(const QString& path)
{
    QStringList removed;
    const QString inTheWay = portlock::ClearStale(path, &removed);
    for (const QString& lock : removed)
        std::printf("removed %s\n", qPrintable(lock));
    if (inTheWay.isEmpty())
        return 0;
    std::printf("%s\n", qPrintable(inTheWay));
    return 77;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("hold"))
        return Hold(argv[2]);
    if (args.size() == 3 && args[1] == QLatin1String("open"))
        return Open(args[2], false);
    if (args.size() == 3 && args[1] == QLatin1String("keep"))
        return Open(args[2], true);
    if (args.size() == 3 && args[1] == QLatin1String("unlock"))
        return Unlock(args[2]);
    std::fprintf(stderr, "usage: openport hold GROUP | open PATH | keep PATH | unlock PATH\n");
    return 2;
}
