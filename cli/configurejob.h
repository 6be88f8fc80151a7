#pragma once
// A radio set up from a site profile on a session already open, in whatever thread the session
// belongs to: the wizard's writes in the wizard's order, each confirmed as the window confirms
// it, then the radio read back and compared. What it says goes to callbacks as it happens; what
// it comes to, and the state it leaves the radio in, is returned.

#include <QList>
#include <QString>

#include <chrono>
#include <functional>

#include "cli/profile.h"
#include "cli/profileplan.h"
#include "cli/radiocommand.h"

namespace cli {

class Session;

struct ConfigureStep {
    enum class Result { Ok, Skipped, Failed };
    QString key; // for a script: "read", "configure", "channel", ...
    QString name; // in the window's words: "LEITURA", "CONFIGURA", ...
    Result result = Result::Ok;
    QString message;
};
QString ConfigureResultKey(ConfigureStep::Result result); // "ok", "skipped", "failed"
QString ConfigureResultText(ConfigureStep::Result result); // "ok", "pulado", "falhou"
// The first step failed by a port that did not open.
ConfigureStep PortFailedStep(const QString& failure);

// What a configuration leaves in the radio, from what went out to it.
enum class RadioConfigured {
    Untouched, // nothing written
    PartlyConfigured, // a write went out, and then a failure or a difference
    Configured, // read back, it agrees with the profile
};
QString RadioConfiguredKey(RadioConfigured state); // in JSON
QString RadioConfiguredText(RadioConfigured state);

struct ConfigureOutcome {
    bool ok = false;
    bool cancelled = false; // stopped before the end
    int id = -1; // the ID given
    int foundId = -1; // the ID the radio answered with when first read; -1 while not read
    // The radio as first read; "" and -1 while not read.
    QString serial;
    QString hardware;
    int version = -1;
    int revision = -1;
    QList<ConfigureStep> steps;
    bool compared = false; // the read back got as far as the comparison
    QList<Difference> differences;
    QString failure; // the first failure told; "" when none
    RadioConfigured state = RadioConfigured::Untouched;
};

struct ConfigureOrder {
    Profile profile;
    int id = 1; // to give the radio, 1..1023
    bool lowVoltage = false; // --low-voltage
    std::chrono::milliseconds timeout = ReadTimeout; // for each reply
};

class ConfigureJob {
public:
    explicit ConfigureJob(ConfigureOrder order);

    // Each step as it ends; each failure line as it happens (a failure comes before the step
    // it fails).
    std::function<void(const ConfigureStep&)> onStep;
    std::function<void(const QString&)> onFailure;

    // The steps on the open session, in the session's thread, until one fails. Run once.
    ConfigureOutcome Run(Session& session);
    // From any thread: the wait under way ends at once and nothing more is written. The
    // session stays stopped.
    void RequestCancel() { stop_.Request(); }

private:
    bool Read();
    bool Configure();
    bool Channel();
    bool Password();
    bool ClientCodes();
    bool Verify();
    bool ReRead(const ConfigureStep& step);
    // A write goes out: from now on the radio may hold part of the profile.
    std::optional<QByteArray> Write(
        int radioId, const QByteArray& body, const Awaited& awaited, int expectBytes = 0);
    bool Fail(const ConfigureStep& step, const QString& text);
    bool Step(const ConfigureStep& step, ConfigureStep::Result result, const QString& message);

    const ConfigureOrder order_;
    CrossThreadStop stop_;
    RadioAsker* asker_ = nullptr; // while Run runs
    std::optional<RadioRead> radio_; // as last read
    std::array<quint8, 4> serial_ {};
    bool lowVoltage_ = false;
    bool wrote_ = false;
    Expected expected_;
    ConfigureOutcome outcome_;
};

} // namespace cli
