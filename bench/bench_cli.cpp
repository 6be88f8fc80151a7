// Figures of qx284 flash, the command line's firmware load, against simulated radios: each a
// simulator process of its own on a pseudo-terminal, pacing the line at 9600 baud with 5 ms
// per record, as bench_firmware's transfer.
//   bench_cli [parallel] [memory]                  (both when none is named)
// parallel: 4 KiB in 16-byte records (QX_CLI_RUNS times, 2 by default): to one radio with the
//   acknowledgements taken at their early end (the default), the same with --no-fast, to a
//   radio deaf for 20 ms after each reply (--timeout 1: it needs the gap, and one record
//   goes again), and to 8 radios at once with the early end. Each radio's time against its
//   protocol floor (every exchange's frame, processing, reply and the 40 ms receive gap,
//   from its simulator's trace, as bench_firmware counts it), the deaf radio's time beyond
//   the gap's, the 8 radios' time against the one's, qx284's CPU time a radio, and every
//   flash image against the file.
// memory: qx284's peak memory: the whole 4 KiB load on 1 and on 8 radios; the check pass of
//   64 KiB and 16 MiB; and the first QX_CLI_MEMORY_SECONDS (30 by default) of a load of 64 KiB
//   and of 16 MiB on 1 and on 8 radios, ended with Ctrl-C (a 16 MiB load at 9600 baud takes
//   about a day).
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <numeric>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "benchfirmware.h"

using namespace bench;

namespace {

// A simulated radio in a process of its own, its trace in a file.
class Simulator {
public:
    Simulator(const QString& folder, int index, const QStringList& options)
        : trace_(QStringLiteral("%1/trace%2.txt").arg(folder).arg(index))
        , image_(QStringLiteral("%1/flash%2.bin").arg(folder).arg(index))
    {
        QFile::remove(image_);
        QProcess radio;
        radio.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/radiosim"));
        radio.setArguments(QStringList { "--flash-out", image_ } + options);
        radio.setStandardOutputFile(trace_);
        radio.startDetached(&pid_);
        for (int i = 0; i < 300 && path_.isEmpty(); ++i) {
            QThread::msleep(10);
            QFile t(trace_);
            const QByteArray first = t.open(QIODevice::ReadOnly) ? t.readLine() : QByteArray();
            if (first.endsWith('\n'))
                path_ = QString::fromLocal8Bit(first).trimmed();
        }
    }
    ~Simulator()
    {
        if (pid_ > 0) {
            ::kill(pid_t(pid_), SIGTERM);
            ::waitpid(pid_t(pid_), nullptr, 0);
        }
    }
    QString Path() const { return path_; }
    double FloorMs() const
    {
        const QList<double> floors = ExchangeFloorsMs(TraceLines(trace_));
        return std::accumulate(floors.begin(), floors.end(), 0.0);
    }
    QByteArray Image() const
    {
        QFile file(image_);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

private:
    QString trace_;
    QString image_;
    QString path_;
    qint64 pid_ = 0;
};

// One run of qx284: its wall time, its CPU time, its peak memory, what it wrote.
struct Program {
    double wallMs = 0;
    double cpuSeconds = 0;
    long peakKiB = 0;
    int status = -1;
    QByteArray out;
};

// Runs qx284 with the arguments; after stopAfterMs (when > 0) sends it Ctrl-C.
Program RunQx284(const QString& folder, const QStringList& arguments, int stopAfterMs = 0)
{
    Program run;
    const QByteArray outPath = (folder + QStringLiteral("/qx284.out")).toLocal8Bit();
    QList<QByteArray> words { QByteArray(QX284_PROGRAM) };
    for (const QString& argument : arguments)
        words << argument.toLocal8Bit();
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const double start = MonotonicMs();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage {};
    if (stopAfterMs > 0) {
        while (::wait4(pid, &status, WNOHANG, &usage) == 0) {
            if (MonotonicMs() - start >= stopAfterMs) {
                ::kill(pid, SIGINT);
                ::wait4(pid, &status, 0, &usage);
                break;
            }
            QThread::msleep(50);
        }
    } else {
        ::wait4(pid, &status, 0, &usage);
    }
    run.wallMs = MonotonicMs() - start;
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.peakKiB = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    QFile out(QString::fromLocal8Bit(outPath));
    out.open(QIODevice::ReadOnly);
    run.out = out.readAll();
    return run;
}

// N paced radios on the bench, and the options of qx284 flash that name their ports.
struct Bench {
    std::vector<std::unique_ptr<Simulator>> radios;
    QStringList ports;

    Bench(const QString& folder, int count, const QStringList& options = {})
    {
        for (int i = 0; i < count; ++i) {
            radios.push_back(std::make_unique<Simulator>(folder, i,
                QStringList { "--pace", "--processing-ms", "5", "--id", QString::number(i + 1) }
                    + options));
            ports << "-p" << radios.back()->Path();
        }
    }
};

// N paced radios loaded at once.
struct Parallel {
    bool loaded = false; // every radio loaded, every image equal to the file
    double wallMs = 0; // of qx284
    double slowestSeconds = 0; // the slowest radio's load, as qx284 timed it
    double worstRatio = 0; // of a radio's time to its protocol floor
    double cpuPerRadio = 0; // % of a core
    long peakKiB = 0;
};

Parallel LoadParallel(const QString& folder, const QString& firmware, const QByteArray& data,
    int radios, const QStringList& extra = {}, const QStringList& radioOptions = {})
{
    const Bench bench(folder, radios, radioOptions);
    const Program run = RunQx284(
        folder, QStringList { "flash", "--json" } + bench.ports + extra + QStringList { firmware });
    QThread::msleep(300); // the simulators write their images after the end of load
    Parallel figures;
    figures.wallMs = run.wallMs;
    figures.cpuPerRadio = 100.0 * run.cpuSeconds / (run.wallMs / 1000.0) / radios;
    figures.peakKiB = run.peakKiB;
    const QJsonArray results = QJsonDocument::fromJson(run.out).object()["radios"].toArray();
    figures.loaded = run.status == 0 && results.size() == radios;
    for (int i = 0; i < results.size() && i < radios; ++i) {
        const Simulator& radio = *bench.radios[size_t(i)];
        const double seconds = results[i].toObject()["seconds"].toDouble();
        figures.slowestSeconds = std::max(figures.slowestSeconds, seconds);
        figures.worstRatio = std::max(figures.worstRatio, seconds * 1000.0 / radio.FloorMs());
        figures.loaded = figures.loaded && radio.Image() == data;
    }
    return figures;
}

// One way of loading, and its figures over the runs.
struct Way {
    const char* name;
    int radios;
    QStringList options; // of qx284 flash
    QStringList radioOptions; // of the simulators
    QList<double> seconds, ratios, cpu;
};

int ParallelFigures(const QString& folder)
{
    const QString firmware = folder + QStringLiteral("/P4K.RAD");
    QByteArray data;
    if (!WriteFirmware(firmware, 4096, 16, true, &data)) {
        std::printf("parallel: cannot write %s\n", qPrintable(firmware));
        return 1;
    }
    bool runsSet = false;
    const int runsAsked = qEnvironmentVariableIntValue("QX_CLI_RUNS", &runsSet);
    const int runs = runsSet && runsAsked > 0 ? runsAsked : 2;
    std::printf("qx284 flash, 4 KiB in 16-byte records at 9600 baud, 5 ms per record, %d runs "
                "(machine load %s):\n",
        runs, qPrintable(LoadAverage()));
    constexpr double DeafTimeoutSeconds = 1;
    Way early { "1 radio, early end", 1, {}, {}, {}, {}, {} };
    Way gap { "1 radio, --no-fast", 1, { "--no-fast" }, {}, {}, {}, {} };
    Way deaf { "1 radio deaf 20 ms after each reply, early end, --timeout 1", 1,
        { "--timeout", "1" }, { "--deaf-after-reply", "20" }, {}, {}, {} };
    Way eight { "8 radios, early end", 8, {}, {}, {}, {}, {} };
    bool ok = true;
    for (int run = 0; run < runs; ++run) {
        for (Way* way : { &early, &gap, &deaf, &eight }) {
            const Parallel p = LoadParallel(
                folder, firmware, data, way->radios, way->options, way->radioOptions);
            ok = ok && p.loaded;
            std::printf("  %s: %s; qx284 %.3f s, slowest radio %.3f s, worst ratio to its "
                        "protocol floor %.4f; qx284 CPU %.3f %% of a core a radio\n",
                way->name, p.loaded ? "all loaded, images equal to the file" : "FAILED",
                p.wallMs / 1000, p.slowestSeconds, p.worstRatio, p.cpuPerRadio);
            way->seconds << p.slowestSeconds;
            way->ratios << p.worstRatio;
            way->cpu << p.cpuPerRadio;
        }
    }
    std::printf("  medians:\n");
    for (const Way* way : { &early, &gap, &deaf, &eight })
        std::printf("    %s: %.3f s, ratio %.4f, CPU %.3f %% a radio\n", way->name,
            Median(way->seconds), Median(way->ratios), Median(way->cpu));
    std::printf("  early end against the floor: %.4f (target <= 0.6); --no-fast: %.4f (target "
                "<= 1.02); deaf radio beyond --no-fast: %.3f s, %.2f time-outs (target <= 2: the "
                "record again, then the wait for what its first attempt may owe); "
                "8 radios against 1: %.4f (target <= 1.05); CPU <= 1 %% a radio\n",
        Median(early.ratios), Median(gap.ratios), Median(deaf.seconds) - Median(gap.seconds),
        (Median(deaf.seconds) - Median(gap.seconds)) / DeafTimeoutSeconds,
        Median(eight.seconds) / Median(early.seconds));
    std::printf("  machine load after: %s\n", qPrintable(LoadAverage()));
    return ok ? 0 : 1;
}

int MemoryFigures(const QString& folder)
{
    bool secondsSet = false;
    const int secondsAsked = qEnvironmentVariableIntValue("QX_CLI_MEMORY_SECONDS", &secondsSet);
    const int seconds = secondsSet && secondsAsked > 0 ? secondsAsked : 30;
    const QString small = folder + QStringLiteral("/M64K.RAD");
    const QString large = folder + QStringLiteral("/M16M.RAD");
    const QString tiny = folder + QStringLiteral("/M4K.RAD");
    QByteArray data;
    if (!WriteFirmware(small, 64 << 10, 16, true) || !WriteFirmware(large, 16 << 20, 16, true)
        || !WriteFirmware(tiny, 4096, 16, true, &data)) {
        std::printf("memory: cannot write the files\n");
        return 1;
    }
    std::printf("qx284's peak memory (machine load %s):\n", qPrintable(LoadAverage()));
    bool ok = true;
    for (const int radios : { 1, 8 }) {
        const Parallel whole = LoadParallel(folder, tiny, data, radios);
        ok = ok && whole.loaded;
        std::printf("  4 KiB, the whole load, %d radio%s: %ld KiB\n", radios, radios > 1 ? "s" : "",
            whole.peakKiB);
        for (const QString& file : { small, large }) {
            const Bench bench(folder, radios);
            const Program first = RunQx284(folder,
                QStringList { "flash" } + bench.ports + QStringList { file }, seconds * 1000);
            std::printf("  %s, its first %d s, %d radio%s: %ld KiB\n",
                file == small ? "64 KiB" : "16 MiB", seconds, radios, radios > 1 ? "s" : "",
                first.peakKiB);
        }
    }
    for (const QString& file : { small, large }) {
        const Program check = RunQx284(folder, { "check", file });
        ok = ok && check.status == 0;
        std::printf("  check pass of %s (%.1f MB file): %ld KiB in %.3f s\n",
            file == small ? "64 KiB" : "16 MiB", double(QFile(file).size()) / 1e6, check.peakKiB,
            check.wallMs / 1000);
    }
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int failures = RunFigures(
        app.arguments().mid(1), { { "parallel", &ParallelFigures }, { "memory", &MemoryFigures } });
    return failures == 0 ? 0 : 1;
}
