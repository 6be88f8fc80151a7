#pragma once
// What the commands that talk to one radio share: their options, the session on the
// command's thread with Ctrl-C wired to it, and a request that either brings its reply or
// has said, in one line, why not.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <optional>

#include "cli/command.h"
#include "cli/session.h"

namespace cli {

// A reading comes straight back from the radio on the cable: the longest reply (the client
// codes, 58 bytes) takes 60 ms on the line, the quiet gap 40 ms more. Two seconds is many
// times that, with room for a busy computer and a USB adapter's latency, and still short
// enough that "the radio never answers" is said before the technician wonders.
constexpr std::chrono::milliseconds ReadTimeout { 2000 };

// --timeout of a reading.
OptionSpec ReadTimeoutOption();

struct RadioOptions {
    QString port;
    std::optional<int> id;
    std::chrono::milliseconds timeout = ReadTimeout;
    bool json = false;
};

// The options of a command that talks to one radio, checked; nothing when a usage error has
// been written (*status is then ExitUsage).
std::optional<RadioOptions> ReadRadioOptions(
    const Invocation& invocation, std::chrono::milliseconds defaultTimeout, int* status);

// The parameter reply, as the awaiting-reply stage takes it: 226 or 212 from any radio.
Awaited ParameterReplies();

// The session of a command on one port. Every failure is written at once as one line; the
// command ends with Finish, which writes the JSON document (with the failure as its
// "error") and gives the exit status.
class RadioCall {
public:
    RadioCall(const Invocation& invocation, const RadioOptions& options);
    ~RadioCall();
    RadioCall(const RadioCall&) = delete;
    RadioCall& operator=(const RadioCall&) = delete;

    bool Open();
    // Sends the request and waits for what is awaited; nothing when it did not come.
    std::optional<QByteArray> Ask(
        int radioId, const QByteArray& body, const Awaited& awaited, int expectBytes = 0);
    void Fail(const QString& text);
    // Writes the JSON document with --json; ExitOk, or ExitFailed after a failure.
    int Finish(QJsonObject json = {});

    Session& session() { return session_; }

private:
    const Invocation& invocation_;
    const RadioOptions& options_;
    Session session_;
    QString failure_;
};

QString JsonText(const QJsonObject& json);

} // namespace cli
