// Figures of qx284 flash --watch on a bench of many ports: a simulated radio on each, served
// by this program's own event loop and pacing the line at 9600 baud with 5 ms per record (as
// bench_cli's radios), plugged in on every port at once, loaded, left on its cable a moment,
// then unplugged, several times over.
//   bench_watch [watch]
// QX_WATCH_PORTS (32), QX_WATCH_PLUGS (3 plugs a port), QX_WATCH_KIB (4: the firmware, in
// 16-byte records), QX_WATCH_IDLE_SECONDS (10: each period with every radio unplugged), and
// QX_WATCH_SAME_SERIAL=1 plugs the same radio back each time (with --again) instead of a new
// serial number each plug; QX_WATCH_RECORD_LINES=N starts with a record of N lines of other
// radios, as a bench's record after months (qx284 reads it for each radio found).
// It prints, and fails on a miss of the first: every radio loaded exactly once per plug (its
// erases counted by the radio, its flash image against the file) with one record line per
// load (by serial number and plug, result, firmware after); qx284's CPU per idle watched port
// (every radio unplugged) and per loading radio (the ports loading at once, over the time from
// the plug to the last record line), from /proc/PID/stat; its memory (VmRSS) after each plug
// and its peak (VmHWM) for the run.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

#include "benchfirmware.h"
#include "radiosim/ptyradio.h"
#include "radiosim/radiomodel.h"

using namespace bench;

namespace {

int Setting(const char* name, int byDefault)
{
    bool set = false;
    const int value = qEnvironmentVariableIntValue(name, &set);
    return set && value > 0 ? value : byDefault;
}

// CPU seconds of a process so far, every thread's, user and system (the ended threads'
// included), from the kernel's account in clock ticks.
double ProcessCpuSeconds(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    // The fields after the command's name, which may hold spaces: the third (the state) first.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong())
        / double(::sysconf(_SC_CLK_TCK));
}

// A line of /proc/PID/status in KiB ("VmRSS", "VmHWM").
long StatusKiB(qint64 pid, const char* name)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Runs this program's event loop (the radios' lines) for ms, or until done says so.
void Serve(double ms, const std::function<bool()>& done = {})
{
    const double end = MonotonicMs() + ms;
    if ((done && done()) || MonotonicMs() >= end)
        return;
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if ((done && done()) || MonotonicMs() >= end)
            loop.quit();
    });
    tick.start(50);
    loop.exec();
}

// The record's lines from byte from on (what this run wrote: the record may start long).
QList<QJsonObject> RecordLines(const QString& path, qint64 from)
{
    QList<QJsonObject> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(from))
        return lines;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            lines << QJsonDocument::fromJson(line).object();
    return lines;
}

qsizetype LineCount(const QString& path, qint64 from)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.seek(from) ? file.readAll().count('\n') : 0;
}

// A port of the bench: the radio model behind its pseudo-terminal.
struct BenchPort {
    radiosim::RadioModel model;
    std::unique_ptr<radiosim::PtyRadio> pty;
    int erasesAtPlug = 0;
    std::array<quint8, 4> serial {};

    bool Open()
    {
        // A load that ends well brings the radio back as 7r2 after a short restart (the first read
        // after the load meets it: one retry a load).
        model.state.loadedVersion = 7;
        model.state.loadedRevision = 2;
        model.state.bootMs = 300;
        pty = std::make_unique<radiosim::PtyRadio>(model);
        pty->faults.pace = true;
        pty->faults.processingMs = int(ProcessingMs);
        if (!pty->Open(nullptr))
            return false;
        pty->Unplug();
        return true;
    }
};

// A period of the run: qx284's CPU over it.
struct Period {
    double startMs = 0;
    double startCpu = 0;
    qint64 pid = 0;

    explicit Period(qint64 process)
        : startMs(MonotonicMs())
        , startCpu(ProcessCpuSeconds(process))
        , pid(process)
    {
    }
    double Seconds() const { return (MonotonicMs() - startMs) / 1000.0; }
    // % of a core, shared among count.
    double CpuShare(int count) const
    {
        return 100.0 * (ProcessCpuSeconds(pid) - startCpu) / Seconds() / count;
    }
};

QString Kib(const QList<long>& values)
{
    QStringList texts;
    for (const long value : values)
        texts << QString::number(value);
    return texts.join(QStringLiteral(", "));
}

// Lines of radios loaded before with another file, each its own serial number.
bool WriteOldRecord(const QString& path, int lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QJsonObject line { { "time", "2026-01-05T08:00:00.000Z" }, { "host", "bancada" },
        { "port", "/dev/ttyUSB0" }, { "device", QJsonValue() }, { "usb_serial", "A10KX3" },
        { "command", "flash" }, { "id", 1 }, { "hardware", "LUXAR_v8 460M" },
        { "firmware_version_before", 5 }, { "firmware_revision_before", 1 },
        { "firmware_version_after", 6 }, { "firmware_revision_after", 11 },
        { "file", "/srv/firmware/OLD.RAD" }, { "file_sha256", QString(64, QLatin1Char('a')) },
        { "flash_sum", "1234" }, { "profile", QJsonValue() }, { "profile_sha256", QJsonValue() },
        { "result", "ok" }, { "radio_state", "loaded" },
        { "message", "Firmware carregado com sucesso" }, { "seconds", 612.5 }, { "records", 4100 },
        { "retries", 0 } };
    QByteArray text;
    for (int i = 0; i < lines; ++i) {
        line["serial"] = QStringLiteral("9.%1.%2.%3").arg(i >> 16).arg((i >> 8) & 255).arg(i & 255);
        line["id"] = 1 + i % 250;
        text += QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    }
    return file.write(text) == text.size();
}

int WatchFigures(const QString& folder)
{
    const int ports = Setting("QX_WATCH_PORTS", 32);
    const int plugs = Setting("QX_WATCH_PLUGS", 3);
    const int kib = Setting("QX_WATCH_KIB", 4);
    const int idleSeconds = Setting("QX_WATCH_IDLE_SECONDS", 10);
    const bool same = !qEnvironmentVariableIsEmpty("QX_WATCH_SAME_SERIAL");
    const int oldLines = qMax(0, qEnvironmentVariableIntValue("QX_WATCH_RECORD_LINES"));
    const QString firmware = folder + QStringLiteral("/W.RAD");
    const QString record = folder + QStringLiteral("/bancada.jsonl");
    QByteArray data;
    if (!WriteFirmware(firmware, qint64(kib) * 1024, 16, true, &data)) {
        std::printf("FAIL: cannot write %s\n", qPrintable(firmware));
        return 1;
    }
    if (oldLines > 0 && !WriteOldRecord(record, oldLines)) {
        std::printf("FAIL: cannot write %s\n", qPrintable(record));
        return 1;
    }
    const qint64 runStart = QFileInfo(record).size(); // 0 when there is no record yet
    QFile firmwareFile(firmware);
    firmwareFile.open(QIODevice::ReadOnly);
    const QString sha = QString::fromLatin1(
        QCryptographicHash::hash(firmwareFile.readAll(), QCryptographicHash::Sha256).toHex());

    std::vector<std::unique_ptr<BenchPort>> bench;
    QStringList arguments { "flash", "--watch", "--record", record, "--json" };
    if (same)
        arguments << "--again";
    for (int i = 0; i < ports; ++i) {
        bench.push_back(std::make_unique<BenchPort>());
        if (!bench.back()->Open()) {
            std::printf("FAIL: no pseudo-terminal for port %d\n", i + 1);
            return 1;
        }
        arguments << "-p" << bench.back()->pty->SlavePath();
    }
    arguments << firmware;

    std::printf("qx284 flash --watch on %d ports, %d plug%s a port (%s), %d KiB in 16-byte records "
                "at 9600 baud, 5 ms per record, %d s idle with every radio unplugged before each "
                "plug%s (machine load %s):\n",
        ports, plugs, plugs > 1 ? "s" : "",
        same ? "the same radio each time, --again" : "a new serial number each time", kib,
        idleSeconds,
        oldLines > 0
            ? qPrintable(QStringLiteral(", a record of %1 lines before the run").arg(oldLines))
            : "",
        qPrintable(LoadAverage()));
    std::fflush(stdout);

    QProcess qx284;
    qx284.setProgram(QStringLiteral(QX284_PROGRAM));
    qx284.setArguments(arguments);
    qx284.setStandardOutputFile(folder + QStringLiteral("/qx284.out"));
    qx284.setStandardErrorFile(folder + QStringLiteral("/qx284.err"));
    qx284.start();
    if (!qx284.waitForStarted()) {
        std::printf("FAIL: qx284 does not start: %s\n", qPrintable(qx284.errorString()));
        return 1;
    }
    const qint64 pid = qx284.processId();

    QStringList problems;
    QList<double> idle, loading, left;
    QList<long> rss;
    const double recordsPerLoad = double(data.size()) / 16;
    // Generous: a record takes about 50 ms on the line, a bench may be busy.
    const double loadTimeoutMs = 60000 + recordsPerLoad * 300;
    // qx284 ending before its Ctrl-C (a usage error, a crash) fails the run at once.
    const auto ended = [&] {
        if (qx284.state() != QProcess::NotRunning)
            return false;
        QFile err(folder + QStringLiteral("/qx284.err"));
        err.open(QIODevice::ReadOnly);
        problems << QStringLiteral("qx284 ended before its Ctrl-C (status %1): %2")
                        .arg(qx284.exitCode())
                        .arg(QString::fromUtf8(err.readAll().trimmed()).section('\n', 0, 2));
        return true;
    };
    Serve(3000); // the ports opened and polled
    const long startKiB = StatusKiB(pid, "VmRSS");
    for (int plug = 1; plug <= plugs && problems.isEmpty() && !ended(); ++plug) {
        {
            const Period period(pid);
            Serve(idleSeconds * 1000.0);
            idle << period.CpuShare(ports);
            std::printf("  idle before plug %d, %.1f s: qx284 CPU %.4f %% of a core a port\n", plug,
                period.Seconds(), idle.last());
        }
        if (LineCount(record, runStart) != qsizetype(ports) * (plug - 1))
            problems << QStringLiteral("before plug %1: %2 record lines, %3 loads so far")
                            .arg(plug)
                            .arg(LineCount(record, runStart))
                            .arg(ports * (plug - 1));
        const qint64 before = QFileInfo(record).size();
        for (int i = 0; i < ports; ++i) {
            BenchPort& port = *bench[size_t(i)];
            port.serial = { { quint8(same ? 0 : plug), 1, quint8(i >> 8), quint8(i) } };
            port.pty->Plug(quint16(i + 1), port.serial, 6, 11);
            port.erasesAtPlug = port.model.state.erases;
        }
        const Period period(pid);
        Serve(loadTimeoutMs, [&] {
            return LineCount(record, before) >= ports || qx284.state() == QProcess::NotRunning;
        });
        if (ended())
            break;
        loading << period.CpuShare(ports);
        const double loadSeconds = period.Seconds();

        // Left on their cables: no radio is done again.
        const Period stay(pid);
        Serve(3000);
        left << stay.CpuShare(ports);
        rss << StatusKiB(pid, "VmRSS");

        const QList<QJsonObject> lines = RecordLines(record, before);
        QHash<QString, int> bySerial;
        QList<double> seconds;
        int retries = 0;
        for (const QJsonObject& line : lines) {
            ++bySerial[line["serial"].toString()];
            seconds << line["seconds"].toDouble();
            retries += line["retries"].toInt();
        }
        for (int i = 0; i < ports; ++i) {
            const BenchPort& port = *bench[size_t(i)];
            const QString serial = radiosim::SerialText(port.serial);
            const radiosim::RadioState& held = port.model.state;
            const auto line = std::find_if(lines.begin(), lines.end(),
                [&serial](const QJsonObject& l) { return l["serial"].toString() == serial; });
            QString wrong;
            if (bySerial.value(serial) != 1)
                wrong = QStringLiteral("%1 record lines").arg(bySerial.value(serial));
            else if ((*line)["result"].toString() != QLatin1String("ok")
                || (*line)["radio_state"].toString() != QLatin1String("loaded"))
                wrong = QStringLiteral("record says %1, %2: %3")
                            .arg((*line)["result"].toString(), (*line)["radio_state"].toString(),
                                (*line)["message"].toString());
            else if ((*line)["port"].toString() != port.pty->SlavePath())
                wrong = QStringLiteral("record names port %1").arg((*line)["port"].toString());
            else if ((*line)["file_sha256"].toString() != sha)
                wrong = QStringLiteral("record names another file");
            else if ((*line)["firmware_version_after"].toInt() != held.firmwareVersion
                || (*line)["firmware_revision_after"].toInt() != held.firmwareRevision)
                wrong = QStringLiteral("record says firmware %1r%2 after, radio %3r%4")
                            .arg((*line)["firmware_version_after"].toInt())
                            .arg((*line)["firmware_revision_after"].toInt())
                            .arg(held.firmwareVersion)
                            .arg(held.firmwareRevision);
            if (held.erases - port.erasesAtPlug != 1)
                wrong += QStringLiteral("%1erased %2 times")
                             .arg(wrong.isEmpty() ? "" : "; ")
                             .arg(held.erases - port.erasesAtPlug);
            else if (held.flash != data)
                wrong += QStringLiteral("%1flash differs from the file")
                             .arg(wrong.isEmpty() ? "" : "; ");
            if (!wrong.isEmpty())
                problems << QStringLiteral("plug %1, port %2, radio %3: %4")
                                .arg(plug)
                                .arg(i + 1)
                                .arg(serial, wrong);
        }
        if (lines.size() != ports)
            problems << QStringLiteral("plug %1: %2 record lines for %3 radios")
                            .arg(plug)
                            .arg(lines.size())
                            .arg(ports);
        std::printf("  plug %d: %lld record lines in %.1f s from the plug (each load %.1f-%.1f s "
                    "as qx284 timed it, %d retries); qx284 CPU %.3f %% of a core a "
                    "loading radio; then 3 s "
                    "left on their cables: %.4f %% a port; VmRSS %ld KiB\n",
            plug, qlonglong(lines.size()), loadSeconds,
            seconds.isEmpty() ? 0 : *std::min_element(seconds.begin(), seconds.end()),
            seconds.isEmpty() ? 0 : *std::max_element(seconds.begin(), seconds.end()), retries,
            loading.last(), left.last(), rss.last());
        std::fflush(stdout);

        for (const auto& port : bench)
            port->pty->Unplug();
        Serve(4000); // three polls unanswered: every radio has left
    }
    if (problems.isEmpty() && !ended()) {
        const Period period(pid);
        Serve(idleSeconds * 1000.0);
        idle << period.CpuShare(ports);
        std::printf("  idle after the last plug, %.1f s: qx284 CPU %.4f %% of a core a port\n",
            period.Seconds(), idle.last());
    }
    const long peak = StatusKiB(pid, "VmHWM");

    if (qx284.state() != QProcess::NotRunning)
        ::kill(pid_t(pid), SIGINT);
    Serve(30000, [&] { return qx284.state() == QProcess::NotRunning; });
    if (qx284.state() != QProcess::NotRunning) {
        problems << QStringLiteral("qx284 still running 30 s after Ctrl-C");
        qx284.kill();
        qx284.waitForFinished();
    } else if (problems.isEmpty()
        && !(qx284.exitStatus() == QProcess::CrashExit && qx284.exitCode() == SIGINT)) {
        // Ctrl-C ends it by that signal once the summary is written, every radio done.
        problems << QStringLiteral("qx284 ended with status %1, not by its Ctrl-C")
                        .arg(qx284.exitCode());
    }
    if (problems.isEmpty()) {
        const qsizetype total = LineCount(record, runStart);
        QFile outFile(folder + QStringLiteral("/qx284.out"));
        outFile.open(QIODevice::ReadOnly);
        const QList<QByteArray> out = outFile.readAll().trimmed().split('\n');
        const QJsonObject summary
            = QJsonDocument::fromJson(out.last()).object()["summary"].toObject();
        if (total != qsizetype(ports) * plugs)
            problems
                << QStringLiteral("%1 record lines for %2 loads").arg(total).arg(ports * plugs);
        if (out.size() != total + 1 || summary["done"].toInt() != ports * plugs
            || summary["failed"].toInt() != 0)
            problems << QStringLiteral("qx284 wrote %1 lines, its summary says %2 done, %3 failed")
                            .arg(out.size())
                            .arg(summary["done"].toInt())
                            .arg(summary["failed"].toInt());
    }

    for (const QString& problem : problems)
        std::printf("  FAIL: %s\n", qPrintable(problem));
    if (problems.isEmpty())
        std::printf(
            "  every radio loaded exactly once per plug, its flash image equal to the file, "
            "one record line per load\n");
    std::printf("  qx284 CPU: idle %.4f %% of a core a port (median; goal <= 0.1 %%), loading "
                "%.3f %% a radio (median; goal <= 0.5 %%), radios done and left on their cables "
                "%.4f %% a port\n",
        Median(idle), Median(loading), Median(left));
    // The growth a radio done, over the later half of the plugs: the first ones also fill
    // the threads' allocator pools.
    const qsizetype half = (rss.size() - 1) / 2;
    const double laterGrowth = rss.size() > 1
        ? double(rss.last() - rss[half]) / double((rss.size() - 1 - half) * ports)
        : 0.0;
    std::printf("  qx284 memory: peak (VmHWM) %ld KiB; VmRSS before the first plug %ld KiB, after "
                "each plug %s KiB (%+.1f KiB a radio done from plug %lld to the last)\n",
        peak, startKiB, qPrintable(Kib(rss)), laterGrowth, qlonglong(half + 1));
    std::printf("  machine load after: %s\n", qPrintable(LoadAverage()));
    return problems.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return RunFigures(app.arguments().mid(1), { { "watch", &WatchFigures } }) == 0 ? 0 : 1;
}
