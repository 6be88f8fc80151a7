// The terminal log Tx: AppendLog, LogTail, AddLogLine.
#include "TDual.h"

#include <QScrollBar>
#include <QTextBlock>

namespace {

// Longest time text waits to go into the log while pieces of it keep coming. Each insertion
// lays out and paints; once a second is as often as anyone reads a streaming log.
constexpr std::chrono::milliseconds LogFlushInterval { 1000 };

} // namespace

// Text goes in at the end of the log, even when the user has clicked into it or selected
// something: replies must never overwrite or split what the log already shows.
void TDual::AppendLog(const QString& text)
{
    LogPending += text;
    LogChanged();
}

void TDual::LogTail()
{
    // The window's style sheet sets every font, so the log's own one goes through a style
    // sheet too. Once in force it is not set again: a font change lays out the whole log.
    const QFont font = Tx->font();
    if (font.family() != QLatin1String("Terminal") || font.pointSize() != 8)
        Tx->setStyleSheet(QStringLiteral("font-family: \"Terminal\"; font-size: 8pt;"));
    LogChanged();
}

// The text becomes the log's new last line. After a finished line it is written with its
// line end; after an unfinished one it starts a new line and stays open, so that later
// AppendLog text continues it.
void TDual::AddLogLine(const QString& text)
{
    const bool lastLineEmpty = LogPending.isEmpty() ? Tx->document()->lastBlock().length() <= 1
                                                    : LogPending.endsWith(QLatin1Char('\n'));
    LogPending += lastLineEmpty ? text + QLatin1Char('\n') : QLatin1Char('\n') + text;
    LogChanged();
}

void TDual::ClearLog()
{
    LogPending.clear();
    Tx->clear();
}

// Every insertion lays out the log's end, moves its scroll bar and repaints it. Text goes in
// at the next turn of the event loop, not inside the handler that wrote it: during a firmware
// transfer that turn comes once the next frame is on its way, so the work falls in the line's
// dead time. While pieces keep coming (a transfer writes some for every record) they gather,
// and go in with the first change once LogFlushInterval has passed, or at the latest
// LogFlushInterval after the first of them. The progress bar, which paints itself at every
// change, goes along.
void TDual::LogChanged()
{
    if (!LogFlushed.isValid() || LogFlushed.hasExpired(LogFlushInterval.count())) {
        if (!LogFlushTimer.isActive() || LogFlushTimer.remainingTime() > 0)
            LogFlushTimer.start(0);
    } else if (!LogFlushTimer.isActive()) {
        LogFlushTimer.start(LogFlushInterval);
    }
}

// What has gathered goes in at the end; the caret follows it into view.
void TDual::FlushLog()
{
    LogFlushTimer.stop();
    LogFlushed.start();
    if (!LogPending.isEmpty()) {
        QTextCursor cursor(Tx->document());
        // Inside an edit block the cursor does not lay the last line out to find its x.
        cursor.beginEditBlock();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(LogPending);
        cursor.endEditBlock();
        LogPending.clear();
    }
    // The log's own cursor, left at the end, moves along with text inserted there; setting
    // it again would lay its line out once more for nothing.
    const QTextCursor current = Tx->textCursor();
    if (current.hasSelection() || !current.atEnd()) {
        QTextCursor end(Tx->document());
        end.movePosition(QTextCursor::End);
        Tx->setTextCursor(end);
    }
    Tx->ensureCursorVisible();
    // Last: the bar paints at once, and with it whatever else is due, the log included.
    ShowProgress();
}

void TDual::ShowProgress()
{
    if (ProgressPending >= 0)
        andamento->setValue(std::exchange(ProgressPending, -1));
}
