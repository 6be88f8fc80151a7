#pragma once
// Figures the benchmarks share: this process's CPU time, wake-ups and peak memory.

#include <QDir>
#include <QFile>
#include <QMap>

#include <sys/resource.h>

inline double Seconds(const timeval& time)
{
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

inline double CpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// The part of it spent in the kernel.
inline double SystemCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return Seconds(usage.ru_stime);
}

// Times this process went to sleep waiting (voluntary context switches): its wake-ups.
inline long Wakeups()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

inline long PeakKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// CPU seconds of each of this process's threads, by thread name and id (from the
// scheduler's own account, to the nanosecond).
inline QMap<QString, double> ThreadCpuSeconds()
{
    QMap<QString, double> seconds;
    const QStringList tasks
        = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        QFile stat(QStringLiteral("/proc/self/task/%1/schedstat").arg(task));
        QFile name(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (stat.open(QIODevice::ReadOnly) && name.open(QIODevice::ReadOnly))
            seconds[QString::fromLocal8Bit(name.readAll().trimmed()) + QLatin1Char(' ') + task]
                = stat.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return seconds;
}
