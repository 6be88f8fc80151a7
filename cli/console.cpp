/*
 * Writes console text as UTF-8 to standard output or standard error, flushing after each write. It
 * asks the terminal size of standard error on every call and falls back to Console's defaults when
 * no size is given. The constructor records whether standard error is a terminal; on Windows it
 * also switches the console to UTF-8 and enables escape-sequence processing.
 */
#include "cli/console.h"

#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace cli {

namespace {

void Write(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // Flushing each write keeps stdout and stderr in order and shows progress redraws at once.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// The size of the terminal standard error writes to; 0 where it is none or will not say.
struct TerminalSize {
    int columns = 0;
    int rows = 0;
};

TerminalSize ErrTerminalSize()
{
#ifdef Q_OS_WIN
    CONSOLE_SCREEN_BUFFER_INFO info;
    // The visible window is measured, not the buffer: Left 0 and Right 119 give 120 columns.
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
        return { info.srWindow.Right - info.srWindow.Left + 1,
            info.srWindow.Bottom - info.srWindow.Top + 1 };
#else
    winsize size {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0)
        return { size.ws_col, size.ws_row };
#endif
    return {};
}

} // namespace

StdConsole::StdConsole()
{
#ifdef Q_OS_WIN
    // The console shows UTF-8, and the escape sequences that redraw the progress bars.
    SetConsoleOutputCP(CP_UTF8);
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    // On Windows stderr counts as a terminal only when escape-sequence mode could actually be set.
    if (_isatty(_fileno(stderr)) && GetConsoleMode(handle, &mode)
        && SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING))
        errTerminal_ = true;
#else
    errTerminal_ = ::isatty(STDERR_FILENO) == 1;
#endif
}

int StdConsole::Columns() const
{
    const int columns = ErrTerminalSize().columns;
    // The size is read on each call, so a resized terminal is picked up.
    return columns > 0 ? columns : Console::Columns();
}

int StdConsole::Rows() const
{
    const int rows = ErrTerminalSize().rows;
    return rows > 0 ? rows : Console::Rows();
}

void StdConsole::Out(const QString& text)
{
    Write(stdout, text);
}

void StdConsole::Err(const QString& text)
{
    Write(stderr, text);
}

} // namespace cli
