#pragma once
// The jobs a watch gives each radio found: a firmware load (the load of qx284 flash, with its
// check afterwards) and a set-up from a profile (the steps of qx284 configure).

#include <QMutex>

#include <functional>

#include "cli/configurejob.h"
#include "cli/load.h"
#include "cli/watch.h"

namespace cli {

// A job whose Cancel, from any thread, reaches what it runs: while that runs, or at once when
// it starts after the cancel.
class ForwardingWatchJob : public WatchJob {
public:
    void Cancel() final;

protected:
    // From now until Detach, a cancel calls cancel.
    void Attach(std::function<void()> cancel);
    void Detach();

private:
    QMutex mutex_;
    std::function<void()> cancel_;
    bool cancelled_ = false;
};

class FlashWatchJob : public ForwardingWatchJob {
public:
    explicit FlashWatchJob(LoadOrder order)
        : order_(std::move(order))
    {
    }
    RadioEnd Run(
        Session& session, const FoundRadio& radio, int id, const Progress& progress) override;

private:
    const LoadOrder order_;
};

class ConfigureWatchJob : public ForwardingWatchJob {
public:
    explicit ConfigureWatchJob(ConfigureOrder order)
        : order_(std::move(order))
    {
    }
    RadioEnd Run(
        Session& session, const FoundRadio& radio, int id, const Progress& progress) override;

private:
    const ConfigureOrder order_;
};

// The step of a load as a port's line shows it: "lendo", "apagando", "gravando"...
QString LoadStepText(LoadProgress::Step step);
// A load's end as a watch tells it.
RadioEnd LoadEnd(const LoadResult& result);
RadioEnd ConfigureEnd(const ConfigureOutcome& outcome);

} // namespace cli
