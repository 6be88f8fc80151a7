#pragma once
// Lines drawn at the foot of a terminal and drawn over again a moment later.

#include <QString>

namespace cli {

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

} // namespace cli
