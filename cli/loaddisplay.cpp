#include "cli/loaddisplay.h"

#include "cli/console.h"

namespace cli {

namespace {

constexpr std::chrono::milliseconds DrawInterval { 250 };
constexpr std::chrono::milliseconds ReportInterval { 5000 };

} // namespace

LoadDisplay::LoadDisplay(Console& console, const QStringList& ports)
    : console_(console)
    , ports_(ports)
    , terminal_(console.ErrIsTerminal())
    , done_(ports.size(), false)
    , changed_(ports.size(), false)
{
    for (const QString& port : ports)
        portWidth_ = qMax(portWidth_, int(port.size()));
    for (const QString& port : ports)
        lines_ << ProgressText(port, portWidth_, LoadProgress {});
    connect(&timer_, &QTimer::timeout, this, [this] { terminal_ ? Draw() : Report(); });
    timer_.start(terminal_ ? DrawInterval : ReportInterval);
    if (terminal_)
        Draw();
}

void LoadDisplay::Update(int port, const LoadProgress& progress)
{
    if (done_.value(port, true))
        return;
    lines_[port] = ProgressText(ports_[port], portWidth_, progress);
    changed_[port] = true;
    dirty_ = true;
}

void LoadDisplay::Done(int port, const LoadResult& result)
{
    if (done_.value(port, true))
        return;
    done_[port] = true;
    lines_[port] = ResultText(ports_[port], portWidth_, result);
    dirty_ = true;
    if (!terminal_)
        console_.Err(lines_[port] + QLatin1Char('\n'));
}

void LoadDisplay::Line(const QString& text)
{
    if (!terminal_ || finished_) {
        console_.Err(text + QLatin1Char('\n'));
        return;
    }
    // Up over the live lines, down to the end of the screen cleared, the text, the lines.
    console_.Err((drawn_ > 0 ? QStringLiteral("\x1b[%1A\r\x1b[J").arg(drawn_) : QString()) + text
        + QLatin1Char('\n'));
    drawn_ = 0;
    Draw();
}

void LoadDisplay::Finish()
{
    timer_.stop();
    if (terminal_)
        Draw();
    finished_ = true;
}

void LoadDisplay::Draw()
{
    if (finished_ || (drawn_ > 0 && !dirty_))
        return;
    QString text = drawn_ > 0 ? QStringLiteral("\x1b[%1A").arg(drawn_) : QString();
    for (const QString& line : lines_)
        text += QStringLiteral("\r\x1b[2K") + Fit(line) + QLatin1Char('\n');
    console_.Err(text);
    drawn_ = int(lines_.size());
    dirty_ = false;
}

void LoadDisplay::Report()
{
    for (int port = 0; port < lines_.size(); ++port) {
        if (done_[port] || !changed_[port])
            continue;
        console_.Err(lines_[port] + QLatin1Char('\n'));
        changed_[port] = false;
    }
    dirty_ = false;
}

// A live line longer than the terminal would wrap, and the next drawing would miss it.
QString LoadDisplay::Fit(const QString& text) const
{
    const int columns = qMax(20, console_.Columns() - 1);
    return text.size() > columns ? text.left(columns) : text;
}

} // namespace cli
