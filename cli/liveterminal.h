#pragma once
// Lines drawn at the foot of a terminal and drawn over again a moment later.

#include <QString>
#include <QStringList>

#include <functional>

namespace cli {

class Console;

// Up over the lines drawn, to the start of the first, and everything below cleared: a window
// made smaller may have fewer lines to show now. "" when none were drawn.
inline QString EraseLiveLines(int drawn)
{
    return drawn > 0 ? QStringLiteral("\x1b[%1A\r\x1b[J").arg(drawn) : QString();
}

// A live line cut to the terminal's width, its last column left free: a line that wrapped
// would take two rows, and the next drawing would miss one.
inline QString FitLiveLine(const QString& text, int terminalColumns)
{
    const int columns = qMax(1, terminalColumns - 1);
    return text.size() > columns ? text.left(columns) : text;
}

// The live lines of a display on standard error, kept at the foot of the terminal: drawn
// again when what they show has changed or the terminal's size has, made way for a line
// written above them, and never drawn again once finished. Off a terminal nothing is live.
class LiveLines {
public:
    // lines: what to show in a terminal of rows and columns.
    LiveLines(Console& console, std::function<QStringList(int rows, int columns)> lines);

    bool Terminal() const { return terminal_; }
    void Changed() { dirty_ = true; }
    // When changed, resized, or nothing is drawn yet.
    void Draw();
    // A line on standard error, above the live lines.
    void Above(const QString& text);
    // Text on standard output, which may be the same terminal: the live lines make way.
    void Out(const QString& text);
    // The last drawing, when changed; nothing is drawn afterwards.
    void Finish();

private:
    Console& console_;
    const std::function<QStringList(int rows, int columns)> lines_;
    const bool terminal_;
    int drawn_ = 0; // live lines on the terminal
    int rows_ = 0; // the terminal's size when they were drawn
    int columns_ = 0;
    bool dirty_ = false;
    bool finished_ = false;
};

} // namespace cli
