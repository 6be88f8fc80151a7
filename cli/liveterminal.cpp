/*
 * Keeps the live lines at the foot of standard error. Draw erases the lines last drawn and draws
 * them afresh only when they were marked changed, the terminal was resized, or none are on screen.
 * Above and Out erase first, write, then draw again, so other output never lands inside the live
 * block. Once finished, or off a terminal, writes pass straight through.
 */
#include "cli/liveterminal.h"

#include "cli/console.h"

namespace cli {

LiveLines::LiveLines(Console& console, std::function<QStringList(int rows, int columns)> lines)
    : console_(console)
    , lines_(std::move(lines))
    , terminal_(console.ErrIsTerminal())
{
}

void LiveLines::Draw()
{
    if (!terminal_ || finished_)
        return;
    const int rows = console_.Rows();
    const int columns = console_.Columns();
    const bool resized = rows != rows_ || columns != columns_;
    if (drawn_ > 0 && !dirty_ && !resized)
        return;
    QString text = EraseLiveLines(drawn_);
    const QStringList lines = lines_(rows, columns);
    for (const QString& line : lines)
        text += FitLiveLine(line, columns) + QLatin1Char('\n');
    console_.Err(text);
    drawn_ = int(lines.size());
    rows_ = rows;
    columns_ = columns;
    dirty_ = false;
}

void LiveLines::Above(const QString& text)
{
    if (!terminal_ || finished_) {
        console_.Err(text + QLatin1Char('\n'));
        return;
    }
    // Up over the live lines, down to the end of the screen cleared, the text, the lines.
    console_.Err(EraseLiveLines(drawn_) + text + QLatin1Char('\n'));
    // Setting drawn_ to 0 makes the next Draw run whatever the dirty flag says, which brings the
    // lines back below the text.
    drawn_ = 0;
    Draw();
}

void LiveLines::Out(const QString& text)
{
    const bool live = terminal_ && !finished_ && drawn_ > 0;
    if (live) {
        console_.Err(EraseLiveLines(drawn_));
        drawn_ = 0;
    }
    console_.Out(text);
    if (live)
        Draw();
}

void LiveLines::Finish()
{
    Draw();
    finished_ = true;
}

} // namespace cli
