/*
 * Holds one text line per port and shows them on standard error. On a terminal, the timer asks
 * LiveLines to draw every 250 ms, and it redraws only after Update or Done marked a change.
 * Elsewhere, Report writes the line of each changed, unfinished port every 5 s, and Done writes
 * each result once. Once a port is done, later Update and Done calls for it are ignored.
 */
#include "cli/loaddisplay.h"

#include "cli/console.h"
#include "cli/liveterminal.h"

namespace cli {

namespace {

constexpr std::chrono::milliseconds DrawInterval { 250 };
constexpr std::chrono::milliseconds ReportInterval { 5000 };

} // namespace

LoadDisplay::LoadDisplay(Console& console, const QStringList& ports)
    : console_(console)
    , ports_(ports)
    , done_(ports.size(), false)
    , outcomes_(ports.size(), LoadOutcome::Failed)
    , changed_(ports.size(), false)
    , live_(console, [this](int rows, int) { return LinesFor(rows); })
{
    // Ports are padded to the longest name, so the ID columns line up.
    for (const QString& port : ports)
        portWidth_ = qMax(portWidth_, int(port.size()));
    for (const QString& port : ports)
        lines_ << ProgressText(port, portWidth_, LoadProgress {});
    const bool terminal = live_.Terminal();
    connect(
        &timer_, &QTimer::timeout, this, [this, terminal] { terminal ? live_.Draw() : Report(); });
    timer_.start(terminal ? DrawInterval : ReportInterval);
    live_.Draw();
}

void LoadDisplay::Update(int port, const LoadProgress& progress)
{
    // An index out of range reads as done, so the call is ignored.
    if (done_.value(port, true))
        return;
    lines_[port] = ProgressText(ports_[port], portWidth_, progress);
    changed_[port] = true;
    live_.Changed();
}

void LoadDisplay::Done(int port, const LoadResult& result)
{
    if (done_.value(port, true))
        return;
    done_[port] = true;
    outcomes_[port] = result.outcome;
    lines_[port] = ResultText(ports_[port], portWidth_, result);
    live_.Changed();
    // Off a terminal, the result goes out at once; Report leaves done ports alone.
    if (!live_.Terminal())
        console_.Err(lines_[port] + QLatin1Char('\n'));
}

void LoadDisplay::Line(const QString& text)
{
    live_.Above(text);
}

void LoadDisplay::Finish()
{
    timer_.stop();
    live_.Finish();
}

// As many lines as the terminal holds below them, the cursor's line kept free: the ports
// still loading first, in their order, then those done; the rest counted on the last line.
QStringList LoadDisplay::LinesFor(int rows) const
{
    // With 24 rows and 30 ports, room is 23: 22 port lines, then one line counting the other 8.
    const int room = qMax(1, rows - 1);
    if (lines_.size() <= room)
        return lines_;
    QList<int> order;
    // Ports still loading come first, then finished ones, each group in port order.
    for (const bool done : { false, true })
        for (int port = 0; port < lines_.size(); ++port)
            if (done_[port] == done)
                order << port;
    QStringList shown;
    for (int i = 0; i < room - 1; ++i)
        shown << lines_[order[i]];
    int loading = 0;
    int loaded = 0;
    int failed = 0;
    for (int i = room - 1; i < order.size(); ++i) {
        const int port = order[i];
        if (!done_[port])
            ++loading;
        else if (outcomes_[port] == LoadOutcome::Ok)
            ++loaded;
        else
            ++failed;
    }
    shown << QStringLiteral("... e mais %1 portas: %2 em andamento, %3 carregadas, %4 sem carga")
                 .arg(order.size() - (room - 1))
                 .arg(loading)
                 .arg(loaded)
                 .arg(failed);
    return shown;
}

void LoadDisplay::Report()
{
    for (int port = 0; port < lines_.size(); ++port) {
        if (done_[port] || !changed_[port])
            continue;
        console_.Err(lines_[port] + QLatin1Char('\n'));
        changed_[port] = false;
    }
}

} // namespace cli
