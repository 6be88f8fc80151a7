// radiosim: one simulated radio on a pseudo-terminal, for driving the tool by hand or in tests.
#include "radiosim/console.h"
#include "radiosim/options.h"
#include "radiosim/ptyradio.h"
#include "radiosim/radiomodel.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Both ends of a socket pair: OnSignal writes into the second, and a notifier in the event loop
// reads the first.
int signalPipe[2] = { -1, -1 };

// Does no more than a write(2), which is async-signal-safe; the event loop is quit on the Qt side
// once the byte arrives.
void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// Trace lines go out from a thread of their own: a write to a file that stalls (the disk
// busy, a pipe full) must never hold up the paced bytes of a reply, or the radio would
// seem to pause in the middle of a frame.
class TraceOut {
public:
    TraceOut()
        : thread_([this] { Run(); })
    {
    }
    // done_ is set under the lock so the writer cannot miss it, and the writer still empties the
    // queue before it returns, so lines printed before the end are not lost.
    ~TraceOut()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        ready_.notify_one();
        thread_.join();
    }
    void Print(QByteArray line)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            lines_.append(std::move(line));
        }
        ready_.notify_one();
    }

private:
    void Run()
    {
        for (;;) {
            QList<QByteArray> batch;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ready_.wait(lock, [this] { return done_ || !lines_.isEmpty(); });
                if (lines_.isEmpty())
                    return;
                // Taking the whole queue lets Print go on adding while this batch is written
                // outside the lock.
                batch.swap(lines_);
            }
            for (const QByteArray& line : batch)
                std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
            std::fflush(stdout);
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    QList<QByteArray> lines_;
    bool done_ = false;
    std::thread thread_; // last: it starts once the rest is in place
};

// Set at the top of main before anything prints; PrintLine needs it set.
TraceOut* trace = nullptr;

void PrintLine(const QString& line)
{
    trace->Print(line.toLocal8Bit() + '\n');
}

QString Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    TraceOut traceOut;
    trace = &traceOut;
    radiosim::SimConfig config;
    QString error;
    // Bad arguments end with status 2 and nothing on standard output.
    if (!radiosim::ParseArguments(app.arguments(), &config, &error)) {
        std::fprintf(
            stderr, "radiosim: %s\nTry radiosim --help.\n", error.toLocal8Bit().constData());
        return 2;
    }
    if (config.help) {
        std::fputs(radiosim::HelpText().toLocal8Bit().constData(), stdout);
        return 0;
    }

    radiosim::RadioModel model;
    // State and faults are assigned before the port opens, so the first request already sees them.
    model.state = config.state;
    radiosim::PtyRadio radio(model);
    radio.faults = config.faults;
    if (!radio.SetLink(config.link, &error)) { // the link is made as the port opens
        std::fprintf(stderr, "radiosim: %s\n", error.toLocal8Bit().constData());
        return 2;
    }
    if (!radio.Open(&error)) {
        std::fprintf(stderr, "radiosim: cannot open a pseudo-terminal: %s\n",
            error.toLocal8Bit().constData());
        return 1;
    }
    // The slave path is the first line out, before any trace, so a test can read it and open the
    // port.
    PrintLine(radio.SlavePath());

    QObject::connect(&radio, &radiosim::PtyRadio::frameReceived,
        [](const QByteArray& frame) { PrintLine(QStringLiteral("RX ") + Hex(frame)); });
    QObject::connect(&radio, &radiosim::PtyRadio::byteReceived,
        [](quint8 byte) { PrintLine(QStringLiteral("RX ") + Hex(QByteArray(1, char(byte)))); });
    QObject::connect(&radio, &radiosim::PtyRadio::replySent,
        [](const QByteArray& reply) { PrintLine(QStringLiteral("TX ") + Hex(reply)); });
    QObject::connect(&radio, &radiosim::PtyRadio::noteLogged,
        [](const QString& text) { PrintLine(QStringLiteral("# ") + text); });
    // Pulling the cable ends the event loop, and with it the program, once the flash image is
    // written.
    QObject::connect(&radio, &radiosim::PtyRadio::cablePulled, &app, [] {
        PrintLine(QStringLiteral("# line closed"));
        QCoreApplication::quit();
    });
    QObject::connect(&radio, &radiosim::PtyRadio::portVanished,
        [] { PrintLine(QStringLiteral("# port vanished")); });
    // The new port's path on a line of its own, as on the first line.
    QObject::connect(&radio, &radiosim::PtyRadio::portAppeared, PrintLine);

    // If the pair cannot be made, SIGINT and SIGTERM keep their default action and end the process
    // at once, without the flash image.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
        struct sigaction action { };
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, nullptr);
        ::sigaction(SIGTERM, &action, nullptr);
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(
            notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    }
    ::signal(SIGPIPE, SIG_IGN);

    radiosim::Console console(model, radio);
    console.print = [](const QString& text) { PrintLine(QStringLiteral("# ") + text); };
    QByteArray input;
    auto* stdinNotifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    // Captures input, console and the notifier by reference; all of them live in main until after
    // exec returns.
    QObject::connect(stdinNotifier, &QSocketNotifier::activated, &app, [&] {
        char buffer[512];
        // A read may end mid-line; the tail waits in input for the rest.
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            // Standard input closed: go on serving the line until a signal.
            stdinNotifier->setEnabled(false);
            return;
        }
        input.append(buffer, int(n));
        int end;
        // Several lines from one read run in order; once Run asks to end, the remaining lines are
        // left unread.
        while ((end = input.indexOf('\n')) >= 0) {
            const QString command = QString::fromLocal8Bit(input.left(end));
            input.remove(0, end + 1);
            if (!console.Run(command)) {
                QCoreApplication::quit();
                return;
            }
        }
    });

    const int result = app.exec();
    // Written after the loop ends, however it ended: by quit, pull or a signal. A failed write
    // turns the exit status into 1.
    if (!model.state.flashOutPath.isEmpty()
        && !model.WriteFlashImage(model.state.flashOutPath, &error)) {
        std::fprintf(stderr, "radiosim: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return result;
}
