// Firmware upgrade figures.
//   bench_firmware [transfer] [check] [memory]     (all three when none is named)
// transfer: a 4 KiB file in 16-byte records through the window to the simulator (its own
//   process, pacing the line at 9600 baud, 5 ms per record): the time against the protocol
//   floor (every exchange's frame, processing, reply and the 40 ms receive gap), and the
//   tool's CPU time against its wall time: as measured, and with every exchange at the
//   median cost of its kind, beside what the machine charges a fixed computation run
//   alongside.
// check: the check pass through the window on 4 MiB of data against srec_cat reading the
//   same file.
// memory: peak memory of the check pass and of the transfer engine for 64 KiB and 16 MiB
//   of data, each in a fresh process; and what the terminal log adds per record.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QThread>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

#include "../tests/common/tdualprobe.h"
#include "benchclock.h"
#include "benchfirmware.h"
#include "benchlines.h"
#include "firmware/loaderreply.h"
#include "firmware/transfer.h"
#include "link/frame.h"

namespace {

using namespace bench;

// Runs the event loop for a while. (processEvents with a time limit drops WaitForMoreEvents
// and would spin.)
void RunFor(int ms)
{
    QTest::qWait(ms);
}

// ---- transfer -----------------------------------------------------------------------

// A process forked from this one that runs body(descriptor) and reports through that pipe;
// it is stopped, if still running, when the object goes.
class Child {
public:
    template <typename Body> explicit Child(Body&& body)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            body(fds[1]);
            ::_exit(0);
        }
        ::close(fds[1]);
        from_ = fds[0];
    }
    ~Child()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (from_ >= 0)
            ::close(from_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    int From() const { return from_; }

private:
    pid_t pid_ = -1;
    int from_ = -1;
};

// A process of its own that sleeps 2 ms at a time and tells when it woke more than 5 ms late:
// the machine (here a virtual one, whose host may hold it up for tens of ms) stopped
// everything that long, the tool and the simulated radio included.
class StallMonitor {
public:
    struct Stall {
        double atMs; // when the sleeper should have woken (CLOCK_MONOTONIC)
        double lateMs;
    };

    StallMonitor()
        : child_([](int to) { Watch(to); })
    {
        if (child_.From() >= 0)
            ::fcntl(child_.From(), F_SETFL, O_NONBLOCK);
    }
    // The stalls between the two times.
    QList<Stall> Between(double fromMs, double toMs)
    {
        Stall stall {};
        while (::read(child_.From(), &stall, sizeof stall) == ssize_t(sizeof stall))
            seen_ << stall;
        QList<Stall> found;
        for (const Stall& s : seen_)
            if (s.atMs >= fromMs && s.atMs < toMs)
                found << s;
        return found;
    }

private:
    [[noreturn]] static void Watch(int to)
    {
        constexpr long PeriodNs = 2000000;
        constexpr double ReportMs = 5.0;
        timespec due {};
        ::clock_gettime(CLOCK_MONOTONIC, &due);
        for (;;) {
            due.tv_nsec += PeriodNs;
            if (due.tv_nsec >= 1000000000) {
                due.tv_nsec -= 1000000000;
                ++due.tv_sec;
            }
            ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
            timespec now {};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            const double dueMs = double(due.tv_sec) * 1e3 + double(due.tv_nsec) / 1e6;
            const double lateMs = double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6 - dueMs;
            if (lateMs > ReportMs) {
                const Stall stall { dueMs, lateMs };
                [[maybe_unused]] ssize_t n = ::write(to, &stall, sizeof stall);
            }
            if (lateMs > 1.0)
                due = now;
        }
    }

    Child child_;
    QList<Stall> seen_;
};

// When the window's thread took each complete reply, the process's CPU time then, and how
// many times the log had taken text in so far.
struct Handled {
    double atMs;
    double cpuSeconds;
    int logInsertions;
};

// The same figures over only the exchanges that no machine stall touched: exchange k runs
// from the handling of reply k - 1 to that of reply k, and its floor is the k-th of the
// trace. They say what the tool itself costs where the machine left it alone.
struct Untouched {
    int exchanges = 0;
    double ratio = 0;
    double cpuShare = 0;
};

Untouched UntouchedExchanges(const QList<Handled>& handled, const QList<double>& floorsMs,
    const QList<StallMonitor::Stall>& stalls)
{
    Untouched result;
    // Without one handled reply per exchange (a reply split by a stall, say) the two lists
    // do not line up.
    if (handled.size() != floorsMs.size())
        return result;
    double wallMs = 0, floorMs = 0, cpu = 0;
    for (qsizetype k = 1; k < handled.size(); ++k) {
        const double from = handled[k - 1].atMs, to = handled[k].atMs;
        const bool touched = std::any_of(stalls.begin(), stalls.end(),
            [&](const StallMonitor::Stall& s) { return s.atMs < to && s.atMs + s.lateMs > from; });
        if (touched)
            continue;
        ++result.exchanges;
        wallMs += to - from;
        floorMs += floorsMs[k];
        cpu += handled[k].cpuSeconds - handled[k - 1].cpuSeconds;
    }
    if (result.exchanges > 0) {
        result.ratio = wallMs / floorMs;
        result.cpuShare = 100.0 * cpu / (wallMs / 1000);
    }
    return result;
}

// This machine (a virtual one) now and then charges a thread that has just woken many times
// the CPU its work takes: a fixed computation costs up to 20 times its usual time, wall and
// CPU alike, mostly too briefly, or on one processor only, for the stall monitor to see
// (FixedWork measures it).
// Those hold-ups fall on whatever exchange was running, one in ten or so, and are most of
// the total. Every exchange counted at the median cost of its kind (with or without the
// log's once-a-second insertion) leaves them out; what the tool spent outside the exchanges
// (the header steps, the end of load) counts as measured.
struct Typical {
    double cpuSeconds = 0;
    double plainMedianMs = 0; // an exchange without the log's insertion
    double withLogMedianMs = 0;
    int costly = 0; // exchanges that cost over 5 times the median of their kind
    double costlyShare = 0; // of the CPU of all exchanges
};

Typical TypicalCpu(const QList<Handled>& handled, double cpuSeconds)
{
    Typical typical { cpuSeconds };
    if (handled.size() < 2)
        return typical;
    QList<double> plain, withLog;
    for (qsizetype k = 1; k < handled.size(); ++k) {
        const double spent = handled[k].cpuSeconds - handled[k - 1].cpuSeconds;
        (handled[k].logInsertions != handled[k - 1].logInsertions ? withLog : plain) << spent;
    }
    const double plainMedian = Median(plain), withLogMedian = Median(withLog);
    const double inExchanges = handled.last().cpuSeconds - handled.first().cpuSeconds;
    typical.cpuSeconds = cpuSeconds - inExchanges + plainMedian * double(plain.size())
        + withLogMedian * double(withLog.size());
    typical.plainMedianMs = plainMedian * 1000;
    typical.withLogMedianMs = withLogMedian * 1000;
    double costlySeconds = 0;
    for (const auto& [spent, median] :
        { std::pair { &plain, plainMedian }, { &withLog, withLogMedian } })
        for (const double s : *spent)
            if (s > 5 * median) {
                ++typical.costly;
                costlySeconds += s;
            }
    typical.costlyShare = inExchanges > 0 ? 100.0 * costlySeconds / inExchanges : 0;
    return typical;
}

// What the machine charges a fixed computation (about what the tool does for an exchange)
// woken at the pace of the exchanges, in a process of its own that runs alongside a
// transfer: its CPU share as measured, and as TypicalCpu counts it (every round at
// the median cost).
class FixedWork {
public:
    struct Figures {
        double measuredShare = 0;
        double typicalShare = 0;
        double medianMs = 0;
        double worstMs = 0;
    };

    explicit FixedWork(int rounds)
        : child_([rounds](int to) {
            const Figures figures = Run(rounds);
            [[maybe_unused]] ssize_t n = ::write(to, &figures, sizeof figures);
        })
    {
    }
    // Waits for the rounds to end.
    Figures Result()
    {
        Figures figures;
        if (child_.From() < 0
            || ::read(child_.From(), &figures, sizeof figures) != ssize_t(sizeof figures))
            figures = {};
        return figures;
    }

private:
    static Figures Run(int rounds)
    {
        std::vector<quint32> memory(1 << 16);
        volatile quint32 sink = 0;
        QList<double> costs;
        const double startMs = MonotonicMs();
        for (int round = 0; round < rounds; ++round) {
            ::usleep(85000);
            timespec cpu0 {}, cpu1 {};
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
            quint32 sum = 0;
            for (int pass = 0; pass < 4; ++pass)
                for (quint32 i = 0; i < memory.size(); ++i)
                    sum += memory[(i * 7919u) & (memory.size() - 1)] += i;
            sink = sink + sum;
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
            costs << double(cpu1.tv_sec - cpu0.tv_sec) * 1e3
                    + double(cpu1.tv_nsec - cpu0.tv_nsec) / 1e6;
        }
        const double wallMs = MonotonicMs() - startMs;
        const double median = Median(costs);
        return { 100.0 * std::accumulate(costs.begin(), costs.end(), 0.0) / wallMs,
            100.0 * median * double(costs.size()) / wallMs, median,
            *std::max_element(costs.begin(), costs.end()) };
    }

    Child child_;
};

// What the machine itself charges for reading a line whose bytes come one at a time, as the
// simulator sends them: a bare reader (poll, then read) against a writer process that sends
// bursts of 10 bytes 1.04 ms apart, 75 ms between bursts. Its CPU share is the part of the
// tool's that no reader of such a line can avoid here.
double BareReaderShare(int bursts)
{
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return -1;
    termios tio {};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
    constexpr int BurstBytes = 10;
    const pid_t writer = ::fork();
    if (writer == 0) {
        timespec due {};
        ::clock_gettime(CLOCK_MONOTONIC, &due);
        const auto after = [&due](long ns) {
            due.tv_nsec += ns;
            due.tv_sec += due.tv_nsec / 1000000000;
            due.tv_nsec %= 1000000000;
            ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
        };
        for (int b = 0; b < bursts; ++b) {
            for (int i = 0; i < BurstBytes; ++i) {
                after(long(CharacterMs * 1e6));
                [[maybe_unused]] ssize_t n = ::write(master, "x", 1);
            }
            after(75000000);
        }
        ::_exit(0);
    }
    ::close(master);
    ::fcntl(slave, F_SETFL, O_NONBLOCK);
    timespec cpu0 {}, cpu1 {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
    const double startMs = MonotonicMs();
    long got = 0;
    char buffer[64];
    pollfd line { slave, POLLIN, 0 };
    while (got<long(bursts) * BurstBytes&& ::poll(&line, 1, 2000)> 0) {
        const ssize_t n = ::read(slave, buffer, sizeof buffer);
        if (n > 0)
            got += n;
    }
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
    const double wallMs = MonotonicMs() - startMs;
    ::close(slave);
    ::waitpid(writer, nullptr, 0);
    const double cpuMs
        = double(cpu1.tv_sec - cpu0.tv_sec) * 1e3 + double(cpu1.tv_nsec - cpu0.tv_nsec) / 1e6;
    return 100.0 * cpuMs / wallMs;
}

int TransferThrough(const QString& folder, const LineKind& kind)
{
    const QString sim = QCoreApplication::applicationDirPath() + "/radiosim";
    const QString firmware = folder + "/T4K.RAD";
    const QString image = folder + "/t4k-flash.bin";
    const QString trace = folder + "/t4k-trace.txt";
    QByteArray data;
    if (!WriteFirmware(firmware, 4096, 16, true, &data)) {
        std::printf("transfer: cannot write %s\n", qPrintable(firmware));
        return 1;
    }
    StallMonitor stalls;
    // Detached, so that watching the child costs the tool's event loop nothing.
    QProcess radio;
    radio.setProgram(sim);
    radio.setArguments({ "--pace", "--processing-ms", "5", "--flash-out", image });
    radio.setStandardOutputFile(trace);
    qint64 radioPid = 0;
    if (!radio.startDetached(&radioPid)) {
        std::printf("transfer: cannot start %s\n", qPrintable(sim));
        return 1;
    }
    QString path;
    for (int i = 0; i < 200 && path.isEmpty(); ++i) {
        QThread::msleep(10);
        QFile t(trace);
        const QByteArray first = t.open(QIODevice::ReadOnly) ? t.readLine() : QByteArray();
        if (first.endsWith('\n'))
            path = QString::fromLocal8Bit(first).trimmed();
    }

    TDual d;
    TDualProbe::UseLine(d, kind.make(nullptr));
    auto errors = TDualProbe::CatchErrors(d);
    TDualProbe::PortSettings(d).port = path;
    TDualProbe::Button(d, "Terminal")->click();
    RunFor(300);
    TDualProbe::SelectRadio(d, 1);
    // On the firmware tab, as a technician is: the progress bar shows, and paints.
    TDualProbe::W<QTabWidget>(d, "PG")->setCurrentIndex(2);
    TDualProbe::AnswerFirmwareDialog(d, firmware);
    TDualProbe::Button(d, "OpenFile")->click();
    RunFor(100);
    // The line, the machine and its other users vary: the same load, a few times over
    // (QX_TRANSFER_RUNS=N for more).
    bool runsSet = false;
    const int runsAsked = qEnvironmentVariableIntValue("QX_TRANSFER_RUNS", &runsSet);
    const int Runs = runsSet && runsAsked > 0 ? runsAsked : 3;
    std::printf("transfer of 4 KiB in 16-byte records at 9600 baud, 5 ms per record, through "
                "the %s (%d runs; targets: ratio <= 1.02, CPU <= 1 %%):\n",
        kind.name, Runs);
    bool ok = true;
    QList<double> ratios, cpuShares, untouchedRatios, untouchedShares, typicalShares;
    for (int run = 0; run < Runs; ++run) {
        const qsizetype traceBefore = TraceLines(trace).size();
        const double cpuBefore = CpuSeconds();
        const long wakeupsBefore = Wakeups();
        const double systemBefore = SystemCpuSeconds();
        const QMap<QString, double> threadsBefore = ThreadCpuSeconds();
        int loops = 0;
        const QMetaObject::Connection counting
            = QObject::connect(QAbstractEventDispatcher::instance(),
                &QAbstractEventDispatcher::awake, [&loops] { ++loops; });
        QList<Handled> handled;
        handled.reserve(400);
        int logInsertions = 0;
        const QMetaObject::Connection insertions
            = QObject::connect(TDualProbe::W<QPlainTextEdit>(d, "Tx")->document(),
                &QTextDocument::contentsChanged, [&logInsertions] { ++logInsertions; });
        const QMetaObject::Connection replies = QObject::connect(&TDualProbe::Line(d),
            &comm::Line::Burst, [&handled, &logInsertions](const QByteArray&) {
                handled << Handled { MonotonicMs(), CpuSeconds(), logInsertions };
            });
        // About as many rounds as the transfer has exchanges.
        FixedWork fixed(250);
        const double startMs = MonotonicMs();
        QElapsedTimer wall;
        wall.start();
        TDualProbe::Button(d, "programa")->click();
        const double wallMs = double(wall.nsecsElapsed()) / 1e6;
        QObject::disconnect(replies);
        QObject::disconnect(insertions);
        const QList<StallMonitor::Stall> held = stalls.Between(startMs, MonotonicMs());
        double heldMs = 0, longestMs = 0;
        for (const StallMonitor::Stall& stall : held) {
            heldMs += stall.lateMs;
            longestMs = std::max(longestMs, stall.lateMs);
        }
        const double cpu = CpuSeconds() - cpuBefore;
        const long wakeups = Wakeups() - wakeupsBefore;
        const double system = SystemCpuSeconds() - systemBefore;
        const QMap<QString, double> threadsAfter = ThreadCpuSeconds();
        QObject::disconnect(counting);
        QStringList threads;
        for (auto t = threadsAfter.begin(); t != threadsAfter.end(); ++t)
            if (t.value() - threadsBefore.value(t.key()) > 0.0005)
                threads << QStringLiteral("%1: %2 s")
                               .arg(t.key())
                               .arg(t.value() - threadsBefore.value(t.key()), 0, 'f', 3);
        RunFor(300); // the simulator writes its flash image after the end of load
        const QList<double> floors = ExchangeFloorsMs(TraceLines(trace).mid(traceBefore));
        const int exchanges = int(floors.size());
        const double floorMs = std::accumulate(floors.begin(), floors.end(), 0.0);
        const Untouched untouched = UntouchedExchanges(handled, floors, held);
        QFile img(image);
        img.open(QIODevice::ReadOnly);
        const bool loaded = TDualProbe::Log(d).endsWith("Firmware carregado com sucesso")
            && img.readAll() == data;
        ok = ok && loaded && errors->isEmpty();
        const double ratio = wallMs / floorMs;
        const double share = 100.0 * cpu / (wallMs / 1000);
        const Typical typical = TypicalCpu(handled, cpu);
        const double typicalShare = 100.0 * typical.cpuSeconds / (wallMs / 1000);
        ratios << ratio;
        cpuShares << share;
        typicalShares << typicalShare;
        std::printf("  %s, %d exchanges: time %.3f s, protocol floor %.3f s, ratio %.4f; "
                    "tool CPU %.3f s (%.3f s in the kernel), %.3f %%, %.1f wake-ups an exchange\n",
            loaded ? "loaded, flash image right" : "FAILED", exchanges, wallMs / 1000,
            floorMs / 1000, ratio, cpu, system, share, double(wakeups) / std::max(exchanges, 1));
        std::printf("    by thread: %s; window event-loop rounds an exchange: %.1f\n",
            qPrintable(threads.join(", ")), double(loops) / std::max(exchanges, 1));
        std::printf("    machine stalls over 5 ms: %d, longest %.0f ms, %.0f ms in all\n",
            int(held.size()), longestMs, heldMs);
        std::printf(
            "    every exchange at the median cost of its kind (the machine's hold-ups left "
            "out): tool CPU %.3f %% (medians %.3f ms, %.3f ms with the log's text); "
            "%d exchanges cost over 5 times that and carry %.0f %% of the exchanges' CPU\n",
            typicalShare, typical.plainMedianMs, typical.withLogMedianMs, typical.costly,
            typical.costlyShare);
        const FixedWork::Figures reference = fixed.Result();
        std::printf("    alongside, a fixed computation woken every 85 ms: median %.3f ms, worst "
                    "%.3f ms; CPU %.3f %% as measured, %.3f %% at its median cost\n",
            reference.medianMs, reference.worstMs, reference.measuredShare, reference.typicalShare);
        if (untouched.exchanges > 0) {
            std::printf("    the %d exchanges no stall touched: ratio %.4f, tool CPU %.3f %%\n",
                untouched.exchanges, untouched.ratio, untouched.cpuShare);
            untouchedRatios << untouched.ratio;
            untouchedShares << untouched.cpuShare;
        } else {
            std::printf("    exchanges and handled replies do not line up (%d, %d)\n", exchanges,
                int(handled.size()));
        }
    }
    std::sort(ratios.begin(), ratios.end());
    std::sort(cpuShares.begin(), cpuShares.end());
    std::printf("  ratio: best %.4f, median %.4f; CPU: best %.3f %%, median %.3f %%; "
                "at the median cost of each kind of exchange: median %.3f %%\n",
        ratios.first(), ratios[ratios.size() / 2], cpuShares.first(),
        cpuShares[cpuShares.size() / 2], Median(typicalShares));
    if (!untouchedRatios.isEmpty()) {
        std::sort(untouchedRatios.begin(), untouchedRatios.end());
        std::sort(untouchedShares.begin(), untouchedShares.end());
        std::printf("  exchanges no stall touched: ratio median %.4f, CPU median %.3f %%\n",
            untouchedRatios[untouchedRatios.size() / 2],
            untouchedShares[untouchedShares.size() / 2]);
    }
    ::kill(pid_t(radioPid), SIGTERM);
    return ok ? 0 : 1;
}

// Each line in turn, on the same machine in the same run.
int Transfer(const QString& folder)
{
    int failures = 0;
    for (const LineKind& kind : LineKinds())
        failures += TransferThrough(folder, kind);
    std::printf("for reference, a bare reader of the same byte-paced line here (poll, then read, "
                "a byte at a time): CPU %.3f %%\n",
        BareReaderShare(60));
    return failures;
}

// ---- check pass ---------------------------------------------------------------------

int Check(const QString& folder)
{
    const QString srec = QStandardPaths::findExecutable("srec_cat");
    const QString firmware = folder + "/C4M.RAD";
    if (!WriteFirmware(firmware, 4 << 20, 16, false)) {
        std::printf("check: cannot write %s\n", qPrintable(firmware));
        return 1;
    }
    TDual d;
    TDualProbe::W(d, "PG")->setEnabled(true); // as after CONECTAR
    TDualProbe::AnswerFirmwareDialog(d, firmware);
    double best = 1e9, bestSrec = 1e9;
    bool ok = true;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer clock;
        clock.start();
        TDualProbe::Button(d, "OpenFile")->click();
        best = std::min(best, double(clock.nsecsElapsed()) / 1e9);
        ok = ok && TDualProbe::Log(d).endsWith("Arquivo Pronto para ser enviado");
        if (srec.isEmpty())
            continue;
        QProcess process;
        clock.restart();
        process.start(srec, { firmware, "-intel", "-o", "/dev/null", "-binary" });
        process.waitForFinished(60000);
        bestSrec = std::min(bestSrec, double(clock.nsecsElapsed()) / 1e9);
        ok = ok && process.exitCode() == 0;
    }
    std::printf("check pass on 4 MiB of data (%.1f MB file, 16-byte records): %.3f s%s\n",
        double(QFileInfo(firmware).size()) / 1e6, best, ok ? "" : " FAILED");
    if (srec.isEmpty())
        std::printf("  srec_cat not installed (Debian package srecord): no comparison\n");
    else
        std::printf("  srec_cat FILE -intel -o /dev/null -binary: %.3f s: ratio %.3f "
                    "(target <= 1)\n",
            bestSrec, best / bestSrec);
    return ok ? 0 : 1;
}

// ---- memory ---------------------------------------------------------------------------

// A loader that answers every command at once; the log goes nowhere, or to the window.
class InstantLoader : public firmware::TransferHost, public firmware::TransferState {
public:
    explicit InstantLoader(TDual* window)
        : window_(window)
    {
        ackTimeout = 1000;
    }
    QString position;
    qint64 frames = 0;

    void AddLogLine(const QString& text) override
    {
        if (window_)
            window_->AddLogLine(text);
    }
    void AppendLog(const QString& text) override
    {
        if (window_)
            window_->AppendLog(text);
    }
    void LogTail() override { }
    void SendCommand(int radioId, quint8 code, quint8 a1, quint8 a2, quint8 a3) override
    {
        SendFrame(radioId, comm::CommandBody(code, a1, a2, a3));
    }
    int SendFrame(int radioId, const QByteArray& body) override
    {
        const QByteArray frame = *comm::BuildFrame(radioId, body);
        ++frames;
        reply_ = frame.left(5);
        if (comm::FrameCode(frame) == 235)
            reply_ = frame.left(2) + QByteArray::fromHex("eb0000") + frame.mid(6, 2);
        if (comm::FrameCode(frame) == 234)
            reply_[4] = 0;
        return int(frame.size());
    }
    void WaitLoaderReply(int) override
    {
        loaderState = firmware::DecodeLoaderReply(reply_, expectedAddress).state;
    }
    bool LinkLost() override { return false; }
    void SetProgress(int) override { }
    QString ResumePosition() override { return position; }
    void SetResumePosition(const QString& text) override { position = text; }
    qint64 ElapsedMs() override { return 0; }
    void DrainLine(int) override { } // every reply comes at once: none is owed
    int DamagedReplies() override { return 0; }

private:
    TDual* window_;
    QByteArray reply_;
};

// In a fresh process: what one run costs at its peak.
int MemoryChild(const QString& kind, const QString& firmware)
{
    TDual d;
    TDualProbe::W(d, "PG")->setEnabled(true);
    RunFor(50);
    bool ok = false;
    if (kind == "check") {
        TDualProbe::AnswerFirmwareDialog(d, firmware);
        TDualProbe::Button(d, "OpenFile")->click();
        ok = TDualProbe::Log(d).endsWith("Arquivo Pronto para ser enviado");
    } else {
        InstantLoader loader(kind == "window-log" ? &d : nullptr);
        ok = firmware::TransferFirmware(firmware, false, 1, loader, loader).Loaded();
    }
    std::printf("%ld %d\n", PeakKiB(), ok ? 1 : 0);
    return 0;
}

long MemoryOf(const QString& kind, const QString& firmware)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), { "memory-child", kind, firmware });
    child.waitForFinished(-1);
    const QList<QByteArray> out = child.readAllStandardOutput().trimmed().split(' ');
    return out.size() == 2 && out[1] == "1" ? out[0].toLong() : -1;
}

int Memory(const QString& folder)
{
    const QString small = folder + "/M64K.RAD";
    const QString large = folder + "/M16M.RAD";
    const QString medium = folder + "/M1M.RAD";
    if (!WriteFirmware(small, 64 << 10, 16, false) || !WriteFirmware(large, 16 << 20, 16, false)
        || !WriteFirmware(medium, 1 << 20, 16, false)) {
        std::printf("memory: cannot write the files\n");
        return 1;
    }
    const long checkSmall = MemoryOf("check", small), checkLarge = MemoryOf("check", large);
    const long sendSmall = MemoryOf("transfer", small), sendLarge = MemoryOf("transfer", large);
    std::printf("peak memory (KiB), 64 KiB / 16 MiB of data (%.0f MB file):\n",
        double(QFileInfo(large).size()) / 1e6);
    std::printf("  check pass through the window: %ld / %ld: +%ld KiB (target within 2048)\n",
        checkSmall, checkLarge, checkLarge - checkSmall);
    std::printf("  transfer engine (instant loader, log discarded): %ld / %ld: +%ld KiB "
                "(target within 2048)\n",
        sendSmall, sendLarge, sendLarge - sendSmall);
    const long logSmall = MemoryOf("window-log", small), logMedium = MemoryOf("window-log", medium);
    std::printf("  transfer with its log lines in the window, 64 KiB / 1 MiB: %ld / %ld: "
                "+%ld KiB, about %.0f bytes a record\n",
        logSmall, logMedium, logMedium - logSmall,
        double(logMedium - logSmall) * 1024.0 / double(((1 << 20) - (64 << 10)) / 16));
    const bool ok = checkSmall > 0 && checkLarge > 0 && sendSmall > 0 && sendLarge > 0;
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", "/tmp/qx284-bench-config");
    QApplication app(argc, argv);
    const QStringList modes = app.arguments().mid(1);
    if (modes.value(0) == "memory-child")
        return MemoryChild(modes.value(1), modes.value(2));
    const int failures = RunFigures(
        modes, { { "transfer", &Transfer }, { "check", &Check }, { "memory", &Memory } });
    return failures == 0 ? 0 : 1;
}
