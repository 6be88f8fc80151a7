#include "cli/console.h"

#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace cli {

namespace {

void Write(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

StdConsole::StdConsole()
{
#ifdef Q_OS_WIN
    // The console shows UTF-8, and the escape sequences that redraw the progress bars.
    SetConsoleOutputCP(CP_UTF8);
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (_isatty(_fileno(stderr)) && GetConsoleMode(handle, &mode)
        && SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING))
        errTerminal_ = true;
#else
    errTerminal_ = ::isatty(STDERR_FILENO) == 1;
#endif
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
