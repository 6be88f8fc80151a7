#pragma once
// The lock files that the serial component takes for a device while a program has it open:
// LCK..<name> in the system's lock folder, <name> being the device's path without /dev/ and
// with every / as _ (/dev/pts/3: LCK..pts_3). A program killed while it held the device
// leaves its lock behind. The component itself removes such a stale lock when it may; one
// left by another user (root's, in the sticky lock folder) blocks the device for everybody
// else: "Permission error while locking the device". Tests clear these before they open a
// device, and skip, saying why, where a live program holds the lock.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <csignal>

#include <sys/types.h>

namespace portlock {

// Where the component may put its locks, in the order it looks.
inline const QStringList& Folders()
{
    static const QStringList folders { "/var/lock", "/etc/locks", "/var/spool/locks",
        "/var/spool/uucp", "/tmp", "/var/tmp", "/var/lock/lockdev", "/run/lock" };
    return folders;
}

inline QString FileName(const QString& device)
{
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

// The device's lock files that exist now, each once (/var/lock is often /run/lock).
inline QStringList Existing(const QString& device)
{
    QStringList found;
    for (const QString& folder : Folders()) {
        const QFileInfo file(folder + QLatin1Char('/') + FileName(device));
        if (file.exists() && !found.contains(file.canonicalFilePath()))
            found << file.canonicalFilePath();
    }
    return found;
}

// The process a lock file names (its first line), or 0 when it names none.
inline qint64 Holder(const QString& lockFile)
{
    QFile file(lockFile);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const qint64 pid = file.readLine().trimmed().toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

inline bool Running(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

inline QString ProgramOf(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll().trimmed())
                                          : QStringLiteral("?");
}

// Removes the device's stale locks (their process is gone), naming each in removed. Returns ""
// when no lock is left in the way of opening it, or what stands there: a lock of a running
// process (or one naming no process, which only its writer can judge), or a stale one this
// user may not remove.
inline QString ClearStale(const QString& device, QStringList* removed = nullptr)
{
    for (const QString& lock : Existing(device)) {
        const qint64 pid = Holder(lock);
        if (pid == 0)
            return QStringLiteral("%1 names no process").arg(lock);
        if (Running(pid))
            return QStringLiteral("%1 is held by process %2 (%3), which is running")
                .arg(lock)
                .arg(pid)
                .arg(ProgramOf(pid));
        QFile stale(lock);
        if (!stale.remove() && stale.exists())
            return QStringLiteral("%1, left by process %2 that is gone, may not be removed by "
                                  "this user (%3)")
                .arg(lock)
                .arg(pid)
                .arg(stale.errorString());
        if (removed)
            *removed << QStringLiteral("%1, left by process %2 that is gone").arg(lock).arg(pid);
    }
    return QString();
}

} // namespace portlock
