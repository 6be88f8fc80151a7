#pragma once

#include <QString>

namespace cli {

// Where a command writes: its result on standard output; progress and what the person at
// the bench must read on standard error.
class Console {
public:
    virtual ~Console() = default;
    virtual void Out(const QString& text) = 0; // written as it is: callers end their lines
    virtual void Err(const QString& text) = 0;
    // Standard error is a terminal: progress may redraw itself there.
    virtual bool ErrIsTerminal() const = 0;
    // The terminal's width in characters, and its height in lines; asked afresh each time,
    // so that a live display follows a window made smaller.
    virtual int Columns() const { return 80; }
    virtual int Rows() const { return 24; }
};

// The process's standard output and error, in UTF-8.
class StdConsole : public Console {
public:
    StdConsole();
    void Out(const QString& text) override;
    void Err(const QString& text) override;
    bool ErrIsTerminal() const override { return errTerminal_; }
    int Columns() const override;
    int Rows() const override;

private:
    bool errTerminal_ = false;
};

// What a command wrote, kept for a test.
class BufferConsole : public Console {
public:
    QString out;
    QString err;
    bool terminal = false;
    int columns = 80;
    int rows = 24;

    void Out(const QString& text) override { out += text; }
    void Err(const QString& text) override { err += text; }
    bool ErrIsTerminal() const override { return terminal; }
    int Columns() const override { return columns; }
    int Rows() const override { return rows; }
};

} // namespace cli
