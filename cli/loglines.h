#pragma once

#include <QString>

#include <functional>

#include "firmware/logsink.h"

namespace cli {

// The firmware routines' log, as the window's terminal log lays it out, handed on a line at
// a time: AddLogLine writes its text as a new line (left open after an open line, so that
// AppendLog continues it), AppendLog continues the last line, and a line end inside a text
// ends a line. A line goes to onLine once complete; Finish completes the last one.
class LogLines : public firmware::LogSink {
public:
    explicit LogLines(std::function<void(const QString& line)> onLine);

    void AddLogLine(const QString& text) override;
    void AppendLog(const QString& text) override;
    void LogTail() override { }
    void Finish();

private:
    void Take(const QString& text);

    std::function<void(const QString&)> onLine_;
    QString open_; // the last line, not yet complete
};

} // namespace cli
