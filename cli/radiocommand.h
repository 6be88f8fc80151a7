#pragma once
// What the commands that talk to one radio share: their options, the session on the
// command's thread with Ctrl-C wired to it, and a request that either brings its reply or
// has said, in one line, why not.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "cli/command.h"
#include "cli/console.h"
#include "cli/session.h"
#include "link/dispatcher.h"
#include "link/frame.h"
#include "partitions/clientcodes.h"
#include "radio/parameters.h"
#include "readings/outputs.h"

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
// been written (*status is then ExitUsage), with the keys of its JSON document known (the
// port given, when none are).
std::optional<RadioOptions> ReadRadioOptions(const Invocation& invocation,
    std::chrono::milliseconds defaultTimeout, int* status, const QJsonObject* known = nullptr);

// The parameter reply, as the awaiting-reply stage takes it: 226 or 212 from any radio.
Awaited ParameterReplies();

// A stop asked from any thread of work that runs on a session in another thread: the flag is
// seen at once, so that nothing more is written, and the wait under way ends in the session's
// own thread (a session is not to be touched from any other).
class CrossThreadStop {
public:
    // From any thread.
    void Request();
    bool Requested() const { return requested_; }
    const std::atomic<bool>* Flag() const { return &requested_; }

    // For the time of one piece of work, in the session's thread: a request (made before it,
    // too) runs onStop there, while the work waits; never after the work has ended.
    class During {
    public:
        During(CrossThreadStop& stop, std::function<void()> onStop);
        ~During();
        During(const During&) = delete;
        During& operator=(const During&) = delete;

    private:
        CrossThreadStop& stop_;
        std::unique_ptr<QObject> context_; // lives in the work's thread; its death drops a
                                           // request still on its way
    };

private:
    std::atomic<bool> requested_ { false };
    std::mutex mutex_;
    QObject* context_ = nullptr; // while a piece of work runs
    std::function<void()> onStop_;
};

// Requests on an open session, by whatever thread it belongs to: each either brings its reply
// or has told, in one line, why not.
class RadioAsker {
public:
    // told: each failure as it happens. stopping: once set, nothing more is sent and each
    // request fails as cancelled.
    RadioAsker(Session& session, std::chrono::milliseconds timeout,
        std::function<void(const QString&)> told = {}, const std::atomic<bool>* stopping = nullptr);
    virtual ~RadioAsker() = default;
    RadioAsker(const RadioAsker&) = delete;
    RadioAsker& operator=(const RadioAsker&) = delete;

    // Sends the request and waits for what is awaited; nothing when it did not come.
    std::optional<QByteArray> Ask(
        int radioId, const QByteArray& body, const Awaited& awaited, int expectBytes = 0);
    void Fail(const QString& text);
    // The first failure told, "" while none.
    QString FailureText() const { return failure_; }
    bool Stopping() const { return (stopping_ && stopping_->load()) || session_.Stopped(); }

    Session& session() { return session_; }

private:
    Session& session_;
    const std::chrono::milliseconds timeout_;
    const std::function<void(const QString&)> told_;
    const std::atomic<bool>* stopping_;
    QString failure_;
};

namespace detail {
// Made before the asker that uses it.
struct OwnSession {
    Session ownSession_;
};
} // namespace detail

// The session of a command on one port, on the command's thread with Ctrl-C wired to it.
// Every failure is written at once as one line; the command ends with Finish, which writes
// the JSON document (with the failure as its "error") and gives the exit status.
class RadioCall : private detail::OwnSession, public RadioAsker {
public:
    RadioCall(const Invocation& invocation, const RadioOptions& options);
    ~RadioCall() override;

    bool Open();
    // Writes the JSON document with --json; ExitOk, or ExitFailed after a failure.
    int Finish(QJsonObject json = {});

private:
    const Invocation& invocation_;
    const RadioOptions& options_;
};

// The parameter read to radioId (0 reaches whatever radio is on the cable) and its reading;
// nothing once the failure has been told. *frame: the reply, when one came.
std::optional<radio::ParameterReading> AskParameters(
    RadioAsker& call, int radioId, QByteArray* frame = nullptr);
// The client-code read of LE COD CLIENTE to radioId; nothing once the failure has been told.
std::optional<partitions::ClientCodeReply> AskClientCodes(RadioAsker& call, int radioId);

// A radio as LEITURA LOCAL reads it: its parameters, then its client codes.
struct RadioRead {
    radio::ParameterReading reading;
    partitions::ClientCodeReply codes;
};
std::optional<RadioRead> ReadRadio(RadioAsker& call, int radioId);

// The time of day as the window's log shows a reply's: "hh:mm:ss".
QString TimeOfDayText();

// Reads the options, opens the port and runs body on the session; the exit status.
int WithRadio(const Invocation& invocation,
    const std::function<int(RadioCall& call, const RadioOptions& options)>& body);

// A reading of the LEITURAS tab: one request to the ID given, the reply that its code
// brings decoded (with the time of day it came at, for the log's line) and shown.
template <typename Reading>
int AskReading(const Invocation& invocation, quint8 code, int replyLength,
    std::optional<Reading> (*decode)(const QByteArray& frame, const QString& timeText),
    QString (*text)(const Reading&), QJsonObject (*json)(const Reading&))
{
    return WithRadio(invocation, [&](RadioCall& call, const RadioOptions& options) {
        const int id = options.id.value_or(0);
        const std::optional<QByteArray> frame
            = call.Ask(id, comm::CommandBody(code, 0, 0, 0), { { code }, id }, replyLength);
        if (!frame)
            return call.Finish();
        const std::optional<Reading> reading = decode(*frame, TimeOfDayText());
        if (!reading) {
            call.Fail(comm::IncompleteReplyText(frame->size()));
            return call.Finish();
        }
        if (!options.json)
            invocation.console.Out(text(*reading));
        return call.Finish(json(*reading));
    });
}

// A command of the outputs of the LEITURAS tab (238) to the ID given: refused as the window
// refuses it (a usage error), or sent and its reply awaited; done is said once it came.
int AskOutput(const Invocation& invocation,
    const std::function<readings::OutputCommand(int radioId)>& command, const QString& done,
    QJsonObject json);

QString JsonText(const QJsonObject& json);

} // namespace cli
