/*
 * Watches serial ports for radios and gives each radio its turn at the work a job does. Each port
 * has a PortWatcher in a thread of its own. The watcher resolves the port's name, claims the
 * device so that two names of one device are not watched at once, opens a Session and polls it
 * with a parameter read. A serial number other than the last one seen goes to the ledger's
 * decision, then to a job. Watchers report through queued signals to Watch, which counts each
 * port's ends, and Exec runs until Stop and every watcher has finished.
 */
#include "cli/watch.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>

#include "cli/radiocommand.h"
#include "cli/session.h"
#include "link/dispatcher.h"
#include "link/frame.h"

namespace cli {

QString RadioEndResultKey(RadioEnd::Result result)
{
    switch (result) {
    case RadioEnd::Result::Ok: return QStringLiteral("ok");
    case RadioEnd::Result::Failed: return QStringLiteral("failed");
    case RadioEnd::Result::Cancelled: return QStringLiteral("cancelled");
    case RadioEnd::Result::Skipped: return QStringLiteral("skipped");
    }
    return QString();
}

// The canonical path follows symbolic links, so a by-path name and the device it points to share
// one key. It is "" for a file that does not exist, and the name itself is used then.
QString DeviceClaims::Key(const QString& device)
{
    const QString canonical = QFileInfo(device).canonicalFilePath();
    return canonical.isEmpty() ? device : canonical;
}

// Returns "" when port now holds the device, including when it already held it. Otherwise it
// returns the port that holds the device, which keeps it.
QString DeviceClaims::Claim(const QString& device, const QString& port)
{
    const QMutexLocker lock(&mutex_);
    const QString key = Key(device);
    const auto holder = holders_.constFind(key);
    if (holder != holders_.constEnd() && *holder != port)
        return *holder;
    holders_.insert(key, port);
    return QString();
}

void DeviceClaims::Release(const QString& device, const QString& port)
{
    const QMutexLocker lock(&mutex_);
    const QString key = Key(device);
    // Only the holder frees a claim, so a port that was refused cannot free another port's claim.
    if (holders_.value(key) == port)
        holders_.remove(key);
}

WatchPortView EndedView(const RadioEnd& end)
{
    WatchPortView view;
    view.id = end.id;
    view.serial = end.serial;
    view.message = end.message;
    switch (end.result) {
    case RadioEnd::Result::Ok: view.state = WatchPortView::State::Done; break;
    case RadioEnd::Result::Skipped: view.state = WatchPortView::State::Skipped; break;
    case RadioEnd::Result::Failed:
    // A cancelled radio is shown as failed; the tallies still count the two apart.
    case RadioEnd::Result::Cancelled: view.state = WatchPortView::State::Failed; break;
    }
    return view;
}

RadioEnd LeftAloneEnd(const FoundRadio& radio, const WatchDecision& decision)
{
    RadioEnd end;
    // Every decision other than Skip counts as a failure; the radio is reported untouched either
    // way.
    end.result = decision.what == WatchDecision::What::Skip ? RadioEnd::Result::Skipped
                                                            : RadioEnd::Result::Failed;
    end.id = radio.reading.radioId;
    end.serial = radio.serial;
    end.hardware = radio::HardwareText(radio.reading.model);
    end.versionBefore = radio.reading.version;
    end.revisionBefore = radio.reading.revision;
    end.state = QStringLiteral("untouched");
    end.stateText = QStringLiteral("rádio não tocado");
    end.message = decision.message;
    return end;
}

PortWatcher::PortWatcher(int index, QString port, WatchTiming timing, PortResolver resolve,
    JobFactory jobs, WatchLedger& ledger, DeviceClaims& claims)
    : index_(index)
    , port_(std::move(port))
    , timing_(timing)
    , resolve_(std::move(resolve))
    , jobs_(std::move(jobs))
    , ledger_(ledger)
    , claims_(claims)
{
}

PortWatcher::~PortWatcher() = default;

void PortWatcher::Run()
{
    // Each pass finds the device anew, claims it, opens it and watches it. A pass that cannot
    // reach the device waits a second and starts over.
    while (!stopping_) {
        QString problem;
        const QString device = resolve_(port_, &problem);
        if (device.isEmpty()) {
            Show({ WatchPortView::State::NoPort, -1, {}, {}, -1,
                problem.isEmpty() ? QStringLiteral("porta ausente") : problem });
            Pause(std::chrono::milliseconds(1000), nullptr);
            continue;
        }
        const QString holder = claims_.Claim(device, port_);
        if (!holder.isEmpty()) {
            Show({ WatchPortView::State::NoPort, -1, {}, {}, -1,
                QStringLiteral("é a mesma porta que %1, já vigiada").arg(holder) });
            Pause(std::chrono::milliseconds(1000), nullptr);
            continue;
        }
        // The session is made in this thread, where Run runs, so its waits use this thread's event
        // loop.
        Session session;
        session.StopWritingWhen(&stopping_);
        const QString failure = session.Open(device);
        if (!failure.isEmpty()) {
            claims_.Release(device, port_);
            // Busy, or gone again: tried anew in a second, as the person may mend it.
            Show({ WatchPortView::State::NoPort, -1, {}, {}, -1, failure });
            Pause(std::chrono::milliseconds(1000), nullptr);
            continue;
        }
        device_ = device;
        ledger_.Opened(port_, device);
        // Stop reaches the session through session_, which is cleared before the session goes out
        // of scope.
        session_ = &session;
        const bool gone = Watch(session);
        session_ = nullptr;
        session.Close();
        claims_.Release(device, port_);
        // Watch returns false when stopped, which ends the watcher. It returns true when the port
        // vanished, which shows why and tries the port again.
        if (!gone)
            break;
        Show({ WatchPortView::State::NoPort, -1, {}, {}, -1,
            session.LostMessage().isEmpty() ? QStringLiteral("porta ausente")
                                            : session.LostMessage() });
    }
    emit Finished(index_);
}

// Polls the open port until it goes (true) or the watch stops (false).
bool PortWatcher::Watch(Session& session)
{
    QString present; // the radio that has had its turn and is still on the cable
    // present has not answered since its job left it silent: it may be restarting, however
    // long, so its silence does not tell it has left.
    bool silentAfter = false;
    // The polls in a row that brought no sign of a radio.
    int misses = 0;
    Show({ WatchPortView::State::Waiting, -1, {}, {}, -1, {} });
    QElapsedTimer clock;
    for (;;) {
        clock.restart();
        const int damaged = session.DamagedReplies();
        const Reply reply = session.Request(radio::MasterRadioId,
            comm::CommandBody(comm::code::LocalRead, 0, 0, 0), ParameterReplies(),
            timing_.pollTimeout, radio::ParameterReplyLength);
        if (reply.outcome == Reply::Outcome::Stopped || stopping_)
            return false;
        if (reply.outcome == Reply::Outcome::Lost)
            return true;
        std::optional<radio::ParameterReading> reading;
        if (reply.outcome == Reply::Outcome::Answered) {
            QString problem;
            reading = radio::DecodeParameterReply(reply.frame, &problem);
        }
        if (reading) {
            misses = 0;
            const QString serial = radio::SerialText(reading->serial);
            // Another serial number is another radio: the one before has gone.
            if (serial != present) {
                present = serial;
                // A turn that cannot go on returns whether the port is gone, so a vanished port is
                // reopened and a stop ends the watch.
                if (!TakeRadio(session, { *reading, serial }, &silentAfter))
                    return session.Lost();
            } else {
                // present answered again, so its silence counts from now on.
                silentAfter = false;
            }
        }
        if (stopping_)
            return false;
        if (session.Lost())
            return true;
        // A reply that cannot be read, one damaged on the line, or one that comes after the
        // poll's time-out: a radio is there all the same.
        bool heard = reply.outcome == Reply::Outcome::Answered;
        // Only what is left of the interval is paused: with a 1000 ms interval and a poll that
        // took 300 ms, the pause is 700 ms.
        const auto left = timing_.pollInterval - std::chrono::milliseconds(clock.elapsed());
        if (left.count() > 0)
            Pause(left, &session, &heard);
        if (stopping_)
            return false;
        if (session.Lost())
            return true;
        if (!reading) {
            // A damaged reply seen during the poll or the pause also counts as heard, since
            // DamagedReplies grew.
            heard = heard || session.DamagedReplies() != damaged;
            // Silence: no radio to work on. The radio that had its turn has left once it has
            // missed several polls in a row.
            if (heard)
                misses = 0;
            else if (!present.isEmpty() && !silentAfter && ++misses >= timing_.leaveMisses) {
                // With leaveMisses at 3, the third silent poll in a row forgets present, so the
                // same radio put back is taken again.
                present.clear();
                Show({ WatchPortView::State::Waiting, -1, {}, {}, -1, {} });
            }
        }
    }
}

// A radio's turn: decided, then its job; false when the port cannot go on (stopped, gone).
bool PortWatcher::TakeRadio(Session& session, const FoundRadio& radio, bool* silentAfter)
{
    *silentAfter = false;
    const WatchDecision decision = ledger_.Decide(port_, radio);
    if (decision.what != WatchDecision::What::Go) {
        End(LeftAloneEnd(radio, decision), device_);
        return true;
    }
    Show({ WatchPortView::State::Working, decision.id, radio.serial, QStringLiteral("lendo"), -1,
        {} });
    std::unique_ptr<WatchJob> job = jobs_();
    {
        // job_ is guarded because RequestStop cancels it from Watch's thread.
        const QMutexLocker lock(&jobMutex_);
        job_ = job.get();
    }
    // A stop that came before job_ was set found no job to cancel, so it is checked here.
    if (stopping_)
        job->Cancel();
    RadioEnd end = job->Run(
        session, radio, decision.id, [this, &decision, &radio](const QString& step, int percent) {
            Show({ WatchPortView::State::Working, decision.id, radio.serial, step, percent, {} });
        });
    {
        const QMutexLocker lock(&jobMutex_);
        job_ = nullptr;
    }
    *silentAfter = end.silentAfter;
    End(end, device_);
    // True lets the polls go on; a stop or a vanished port ends the watch.
    return !stopping_ && !session.Lost();
}

void PortWatcher::End(RadioEnd end, const QString& device)
{
    end.device = device;
    // A ledger problem does not hold the end back. It is added to the message and the JSON, and
    // the end is still reported.
    const QString problem = ledger_.Ended(port_, device, end);
    if (!problem.isEmpty()) {
        end.message += QStringLiteral(" (registro não gravado: %1)").arg(problem);
        end.json.insert(QStringLiteral("record_error"), problem);
    }
    emit RadioEnded(index_, end);
    Show(EndedView(end));
}

// Waits, on the open session (whose replies are dropped) or, without one, on a timer; a stop
// ends it at once.
void PortWatcher::Pause(std::chrono::milliseconds time, Session* session, bool* heard)
{
    if (stopping_)
        return;
    // The taker never accepts, so the wait lasts the full time unless the session is stopped or
    // lost; any reply during it sets *heard.
    if (session) {
        session->Await(
            [heard](const QByteArray&) {
                if (heard)
                    *heard = true;
                return false;
            },
            time);
        return;
    }
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(time);
    // pause_ lets Stop, which runs in this thread, quit the timer's loop early.
    pause_ = &loop;
    loop.exec();
    pause_ = nullptr;
}

void PortWatcher::Show(WatchPortView status)
{
    // Only a change is emitted, so a port that stays silent does not repeat its view at every
    // poll.
    if (status.state == shown_.state && status.id == shown_.id && status.serial == shown_.serial
        && status.step == shown_.step && status.percent == shown_.percent
        && status.message == shown_.message)
        return;
    shown_ = status;
    emit Changed(index_, status);
}

void PortWatcher::RequestStop()
{
    // This is called from another thread. The flag and the job's cancel take effect at once, while
    // Stop is queued to this watcher's thread, where its session and pause live.
    stopping_ = true;
    {
        const QMutexLocker lock(&jobMutex_);
        if (job_)
            job_->Cancel();
    }
    QMetaObject::invokeMethod(this, &PortWatcher::Stop, Qt::QueuedConnection);
}

void PortWatcher::Stop()
{
    if (session_)
        session_->Stop();
    if (pause_)
        pause_->quit();
}

Watch::Watch(WatchTiming timing, PortResolver resolve, JobFactory jobs, WatchLedger& ledger)
    : timing_(timing)
    , resolve_(std::move(resolve))
    , jobs_(std::move(jobs))
    , ledger_(ledger)
{
    // These types are registered so that the queued signals from the watchers' threads can carry
    // them.
    qRegisterMetaType<cli::WatchPortView>();
    qRegisterMetaType<cli::RadioEnd>();
    connect(&rescan_, &QTimer::timeout, this, &Watch::Rescan);
}

Watch::~Watch()
{
    // Each watcher is asked to stop before its thread is told to quit and waited for.
    for (const auto& watcher : watchers_)
        watcher->RequestStop();
    for (const auto& thread : threads_) {
        thread->quit();
        thread->wait();
    }
}

int Watch::AddPort(const QString& port)
{
    // A port already added under the same name keeps its index; indexes are positions in tallies_.
    for (int i = 0; i < tallies_.size(); ++i)
        if (tallies_[i].port == port)
            return i;
    const int index = int(tallies_.size());
    tallies_.append({ port });
    emit PortAdded(index, port);
    // After a stop, a new port is listed but gets no watcher.
    if (stopping_)
        return index;
    watchers_.push_back(
        std::make_unique<PortWatcher>(index, port, timing_, resolve_, jobs_, ledger_, claims_));
    threads_.push_back(std::make_unique<QThread>());
    PortWatcher* watcher = watchers_.back().get();
    QThread* thread = threads_.back().get();
    watcher->moveToThread(thread);
    connect(thread, &QThread::started, watcher, &PortWatcher::Run);
    connect(watcher, &PortWatcher::Changed, this, &Watch::Changed);
    // The watcher lives in another thread, so this runs queued, in Watch's own thread.
    connect(watcher, &PortWatcher::RadioEnded, this, [this](int i, const RadioEnd& end) {
        PortTally& tally = tallies_[i];
        switch (end.result) {
        case RadioEnd::Result::Ok: ++tally.done; break;
        case RadioEnd::Result::Failed: ++tally.failed; break;
        case RadioEnd::Result::Cancelled: ++tally.cancelled; break;
        case RadioEnd::Result::Skipped: ++tally.skipped; break;
        }
        emit RadioEnded(i, end);
    });
    connect(watcher, &PortWatcher::Finished, this, [this, thread](int) {
        thread->quit();
        // Exec's loop ends once a stop has been asked for and the last running watcher has
        // finished.
        if (--running_ == 0 && stopping_ && loop_)
            loop_->quit();
    });
    ++running_;
    thread->start();
    // A thread that neither runs nor has finished never started, so no Finished will come to count
    // it down.
    if (!thread->isRunning() && !thread->isFinished()) {
        // A thread the system refuses leaves this port unwatched; the others go on.
        --running_;
        emit Changed(index,
            { WatchPortView::State::NoPort, -1, {}, {}, -1,
                QStringLiteral("não foi possível vigiar a porta: o sistema recusou uma nova "
                               "thread") });
    }
    return index;
}

// Ports are looked for at once and then at every rescan interval. A port no longer listed keeps
// its watcher, as Rescan only adds ports.
void Watch::WatchAll(std::function<QStringList()> lister)
{
    lister_ = std::move(lister);
    Rescan();
    rescan_.start(timing_.rescanInterval);
}

void Watch::Rescan()
{
    if (!lister_ || stopping_)
        return;
    for (const QString& port : lister_())
        AddPort(port);
}

void Watch::Stop()
{
    // A second Stop does nothing.
    if (std::exchange(stopping_, true))
        return;
    rescan_.stop();
    for (const auto& watcher : watchers_)
        watcher->RequestStop();
    if (running_ == 0 && loop_)
        loop_->quit();
}

void Watch::Exec()
{
    // When stopped with no watcher running, nothing would quit the loop, so it is skipped; every
    // thread is still waited for.
    if (!(stopping_ && running_ == 0)) {
        QEventLoop loop;
        loop_ = &loop;
        loop.exec();
        loop_ = nullptr;
    }
    for (const auto& thread : threads_)
        thread->wait();
}

} // namespace cli
