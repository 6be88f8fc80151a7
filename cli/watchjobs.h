#pragma once
// The jobs a watch gives each radio found: a firmware load (the load of qx284 flash, with its
// check afterwards) and a set-up from a profile (the steps of qx284 configure).

#include <QMutex>

#include "cli/configurejob.h"
#include "cli/load.h"
#include "cli/watch.h"

namespace cli {

class FlashWatchJob : public WatchJob {
public:
    explicit FlashWatchJob(LoadOrder order)
        : order_(std::move(order))
    {
    }
    RadioEnd Run(
        Session& session, const FoundRadio& radio, int id, const Progress& progress) override;
    void Cancel() override;

private:
    const LoadOrder order_;
    QMutex mutex_;
    LoadWorker* worker_ = nullptr; // while Run runs
    bool cancelled_ = false;
};

class ConfigureWatchJob : public WatchJob {
public:
    explicit ConfigureWatchJob(ConfigureOrder order)
        : order_(std::move(order))
    {
    }
    RadioEnd Run(
        Session& session, const FoundRadio& radio, int id, const Progress& progress) override;
    void Cancel() override;

private:
    const ConfigureOrder order_;
    QMutex mutex_;
    ConfigureJob* job_ = nullptr; // while Run runs
    bool cancelled_ = false;
};

// The step of a load as a port's line shows it: "lendo", "apagando", "gravando"...
QString LoadStepText(LoadProgress::Step step);
// A load's end as a watch tells it.
RadioEnd LoadEnd(const LoadResult& result);
RadioEnd ConfigureEnd(const ConfigureOutcome& outcome);

} // namespace cli
