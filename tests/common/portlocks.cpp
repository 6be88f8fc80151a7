// Every test program, before its tests run, keeps out of its own way the pseudo-terminals
// whose lock it could not take: a stale lock it may remove is removed; for one it may not
// (a killed root program's, when the tests run as another user) or one a running program
// holds, the program opens that pseudo-terminal itself and keeps it for as long as it runs.
// The system hands out the lowest free number first, so none of the lines the tests open
// later is one of those, and no test depends on what earlier runs left behind.
#include <QRegularExpression>
#include <QtGlobal>

#include <set>
#include <utility>
#include <vector>

#include <pty.h>
#include <unistd.h>

#include "portlock.h"

namespace {

class LockedPseudoTerminalsPassedOver {
public:
    LockedPseudoTerminalsPassedOver()
    {
        std::set<int> seen;
        std::set<int> wanted; // blocked, and free to be taken now
        const QRegularExpression lockName(QStringLiteral("^LCK\\.\\.pts_(\\d+)$"));
        for (const QString& folder : portlock::Folders()) {
            const QStringList locks = QDir(folder).entryList(
                { QStringLiteral("LCK..pts_*") }, QDir::Files | QDir::System | QDir::Hidden);
            for (const QString& lock : locks) {
                const QRegularExpressionMatch match = lockName.match(lock);
                const int number = match.captured(1).toInt();
                if (!match.hasMatch() || !seen.insert(number).second)
                    continue;
                const QString device = QStringLiteral("/dev/pts/%1").arg(number);
                const QString why = portlock::ClearStale(device);
                if (!why.isEmpty() && !QFile::exists(device)) {
                    wanted.insert(number);
                    qInfo("%s: the tests use other pseudo-terminals", qPrintable(why));
                }
            }
        }
        std::vector<std::pair<int, int>> taken;
        while (!wanted.empty() && taken.size() < MaxOpened) {
            int master = -1;
            int slave = -1;
            char name[256] = {};
            if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
                break;
            const int number = QString::fromLocal8Bit(name).section(QLatin1Char('/'), -1).toInt();
            (wanted.erase(number) ? held_ : taken).emplace_back(master, slave);
        }
        for (const auto& [master, slave] : taken) {
            ::close(slave);
            ::close(master);
        }
    }
    ~LockedPseudoTerminalsPassedOver()
    {
        for (const auto& [master, slave] : held_) {
            ::close(slave);
            ::close(master);
        }
    }
    LockedPseudoTerminalsPassedOver(const LockedPseudoTerminalsPassedOver&) = delete;
    LockedPseudoTerminalsPassedOver& operator=(const LockedPseudoTerminalsPassedOver&) = delete;

private:
    // Other programs take numbers too: the search for the wanted ones ends somewhere.
    static constexpr size_t MaxOpened = 256;
    std::vector<std::pair<int, int>> held_;
};

const LockedPseudoTerminalsPassedOver passedOver;

} // namespace
