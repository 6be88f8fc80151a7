/*
 * Runs the two jobs a watch gives a radio and turns each job's own result into a RadioEnd for the
 * watch. FlashWatchJob hands a LoadWorker the session's port and the ID it is given, passes its
 * steps on as text and a percent, and reports the ID the poll read. ConfigureWatchJob does the
 * same with a ConfigureJob, reports each step by name and result, and takes the radio's identity
 * from the poll when the job read none. Both attach a cancel callback only while their worker
 * runs, so a Cancel from another thread reaches it; ForwardingWatchJob keeps that callback and a
 * cancelled flag under one mutex.
 */
#include "cli/watchjobs.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QMutexLocker>

#include "cli/session.h"

namespace cli {

QString LoadStepText(LoadProgress::Step step)
{
    switch (step) {
    case LoadProgress::Step::Opening: return QStringLiteral("abrindo");
    case LoadProgress::Step::LearningId: return QStringLiteral("lendo o ID");
    case LoadProgress::Step::Identity: return QStringLiteral("conferindo a identidade");
    case LoadProgress::Step::Erasing: return QStringLiteral("apagando");
    case LoadProgress::Step::Writing: return QStringLiteral("gravando");
    case LoadProgress::Step::Ending: return QStringLiteral("finalizando");
    case LoadProgress::Step::Checking: return QStringLiteral("conferindo a volta do rádio");
    case LoadProgress::Step::Done: return QStringLiteral("fim");
    }
    // A value outside the listed steps gives an empty text.
    return QString();
}

RadioEnd LoadEnd(const LoadResult& result)
{
    // Fields LoadResult has nothing for, such as json, keep RadioEnd's defaults.
    RadioEnd end;
    switch (result.outcome) {
    case LoadOutcome::Ok: end.result = RadioEnd::Result::Ok; break;
    case LoadOutcome::Failed: end.result = RadioEnd::Result::Failed; break;
    case LoadOutcome::Cancelled: end.result = RadioEnd::Result::Cancelled; break;
    case LoadOutcome::Skipped: end.result = RadioEnd::Result::Skipped; break;
    }
    end.id = result.id;
    end.serial = result.serial;
    end.hardware = result.hardware;
    end.versionBefore = result.versionBefore;
    end.revisionBefore = result.revisionBefore;
    end.versionAfter = result.versionAfter;
    end.revisionAfter = result.revisionAfter;
    end.state = RadioLeftKey(result.left);
    end.stateText = RadioLeftText(result.left);
    end.message = result.message;
    end.seconds = result.seconds;
    end.records = result.records;
    end.retries = result.retries;
    return end;
}

RadioEnd FlashWatchJob::Run(
    Session& session, const FoundRadio& radio, int id, const Progress& progress)
{
    LoadOrder order = order_;
    order.port = session.Port();
    order.id = id;
    LoadWorker worker(order);
    // Emitted in this thread: a direct call.
    QObject::connect(&worker, &LoadWorker::Progressed, [&progress](const LoadProgress& p) {
        // Only the Writing step passes its percent; every other step passes -1, so the port's line
        // shows no count for it.
        progress(LoadStepText(p.step), p.step == LoadProgress::Step::Writing ? p.percent : -1);
    });
    // Attached before RunOn: a cancel that came earlier calls RequestCancel at once. The lambda
    // holds worker by reference, so Detach must run before worker goes out of scope.
    Attach([&worker] { worker.RequestCancel(); });
    const LoadResult result = worker.RunOn(session, radio.reading);
    Detach();
    RadioEnd end = LoadEnd(result);
    // A load leaves the radio's ID as it was: the one the poll read, whatever the load was
    // sent to.
    end.id = radio.reading.radioId;
    // Marks a radio that took the load but gave no answer afterwards.
    end.silentAfter = result.left == RadioLeft::LoadedNoAnswer;
    return end;
}

void ForwardingWatchJob::Cancel()
{
    // The flag is set even with nothing attached, so a later Attach still sees the cancel.
    const QMutexLocker lock(&mutex_);
    cancelled_ = true;
    if (cancel_)
        cancel_();
}

void ForwardingWatchJob::Attach(std::function<void()> cancel)
{
    const QMutexLocker lock(&mutex_);
    cancel_ = std::move(cancel);
    // The callback runs with the mutex held, so it must not call Cancel, Attach or Detach again.
    if (cancelled_)
        cancel_();
}

void ForwardingWatchJob::Detach()
{
    const QMutexLocker lock(&mutex_);
    // From here a cancel only sets the flag. Nothing in this class clears the flag, so once
    // cancelled, every later Attach cancels at once.
    cancel_ = nullptr;
}

RadioEnd ConfigureEnd(const ConfigureOutcome& outcome)
{
    RadioEnd end;
    // ok wins over cancelled; anything else is a failure.
    end.result = outcome.ok ? RadioEnd::Result::Ok
        : outcome.cancelled ? RadioEnd::Result::Cancelled
                            : RadioEnd::Result::Failed;
    // Nothing written: the radio keeps the ID it had, not the one it was to get.
    end.id = outcome.state == RadioConfigured::Untouched ? outcome.foundId : outcome.id;
    end.serial = outcome.serial;
    end.hardware = outcome.hardware;
    end.versionBefore = outcome.version;
    end.revisionBefore = outcome.revision;
    end.state = RadioConfiguredKey(outcome.state);
    end.stateText = RadioConfiguredText(outcome.state);
    // With ok and ID 12 the message reads "o rádio 12 confere com o perfil".
    end.message = outcome.ok ? QStringLiteral("o rádio %1 confere com o perfil").arg(outcome.id)
        : outcome.cancelled  ? QStringLiteral("cancelado")
                             : outcome.failure;
    // end.json becomes {"steps": [...], "differences": [...]}: each step with its key, name,
    // result key and message, each difference with its key, the profile's value and the radio's.
    QJsonArray steps;
    for (const ConfigureStep& step : outcome.steps)
        steps.append(QJsonObject { { QStringLiteral("step"), step.key },
            { QStringLiteral("name"), step.name },
            { QStringLiteral("result"), ConfigureResultKey(step.result) },
            { QStringLiteral("message"), step.message } });
    QJsonArray differences;
    for (const Difference& difference : outcome.differences)
        differences.append(QJsonObject { { QStringLiteral("key"), difference.key },
            { QStringLiteral("profile"), difference.expected },
            { QStringLiteral("radio"), difference.found } });
    end.json
        = { { QStringLiteral("steps"), steps }, { QStringLiteral("differences"), differences } };
    return end;
}

RadioEnd ConfigureWatchJob::Run(
    Session& session, const FoundRadio& radio, int id, const Progress& progress)
{
    ConfigureOrder order = order_;
    order.id = id;
    ConfigureJob job(order);
    job.onStep = [&progress](const ConfigureStep& step) {
        // Each step shows as its name and result text, with no percent.
        progress(QStringLiteral("%1 %2").arg(step.name, ConfigureResultText(step.result)), -1);
    };
    Attach([&job] { job.RequestCancel(); });
    QElapsedTimer clock;
    clock.start();
    const ConfigureOutcome outcome = job.Run(session);
    Detach();
    RadioEnd end = ConfigureEnd(outcome);
    // Nothing written and no ID found by the job: the ID the poll read.
    if (outcome.state == RadioConfigured::Untouched && end.id < 0)
        end.id = radio.reading.radioId;
    // A reading that failed: the radio as the poll read it.
    if (end.serial.isEmpty()) {
        end.serial = radio.serial;
        end.hardware = radio::HardwareText(radio.reading.model);
        end.versionBefore = radio.reading.version;
        end.revisionBefore = radio.reading.revision;
    }
    // Timed here around the whole job, including any wait for a cancel.
    end.seconds = double(clock.elapsed()) / 1000.0;
    return end;
}

} // namespace cli
