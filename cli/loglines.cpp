/*
 * Cuts the log texts it is given at line ends, hands each completed line to onLine, and keeps the
 * tail after the last line end in open_ until a later text or Finish completes it.
 */
#include "cli/loglines.h"

namespace cli {

LogLines::LogLines(std::function<void(const QString& line)> onLine)
    : onLine_(std::move(onLine))
{
}

void LogLines::AddLogLine(const QString& text)
{
    if (open_.isEmpty()) {
        Take(text + QLatin1Char('\n'));
        return;
    }
    // An open line is closed by the leading line end, and this text stays open: open "x", then
    // "y", gives "x" and leaves "y".
    Take(QLatin1Char('\n') + text);
}

void LogLines::AppendLog(const QString& text)
{
    Take(text);
}

void LogLines::Take(const QString& text)
{
    qsizetype from = 0;
    for (qsizetype end = text.indexOf(QLatin1Char('\n')); end >= 0;
         end = text.indexOf(QLatin1Char('\n'), from)) {
        onLine_(open_ + text.mid(from, end - from));
        open_.clear();
        from = end + 1;
    }
    open_ += text.mid(from);
}

void LogLines::Finish()
{
    if (!open_.isEmpty())
        onLine_(std::exchange(open_, QString()));
}

} // namespace cli
