// The watch engine on radios of the simulator that come and go: each radio's job runs once
// per plug, never again while it stays on its cable; a port that vanishes is waited for and
// the others go on; a stop in the middle of a job ends it and says so. The polls are quicker
// than the program's so that each step takes a fraction of a second.
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QTest>

#include "../firmware/firmwarefiles.h"
#include "benchrun.h"
#include "cli/session.h"
#include "cli/watch.h"
#include "cli/watchjobs.h"
#include "cli/watchledger.h"
#include "firmware/checkpass.h"
#include "link/dispatcher.h"
#include "link/frame.h"

namespace {

constexpr cli::WatchTiming QuickTiming { std::chrono::milliseconds(100),
    std::chrono::milliseconds(80), 2, std::chrono::milliseconds(200) };

// Every decision and every end, as the ports told them.
class TestLedger : public cli::WatchLedger {
public:
    cli::WatchDecision Decide(const QString&, const cli::FoundRadio& radio) override
    {
        const QMutexLocker lock(&mutex_);
        if (skip.contains(radio.serial))
            return { cli::WatchDecision::What::Skip, -1, QStringLiteral("já feito") };
        return { cli::WatchDecision::What::Go, radio.reading.radioId, {} };
    }
    QString Ended(const QString& port, const QString&, const cli::RadioEnd& end) override
    {
        const QMutexLocker lock(&mutex_);
        ends << qMakePair(port, end);
        return {};
    }
    // The serial numbers of the ends on port (all ports when empty), in order.
    QStringList Serials(
        const QString& port = {}, cli::RadioEnd::Result result = cli::RadioEnd::Result::Ok)
    {
        const QMutexLocker lock(&mutex_);
        QStringList serials;
        for (const auto& [p, end] : ends)
            if ((port.isEmpty() || p == port) && end.result == result)
                serials << end.serial;
        return serials;
    }
    QList<cli::RadioEnd> Ends()
    {
        const QMutexLocker lock(&mutex_);
        QList<cli::RadioEnd> all;
        for (const auto& [p, end] : ends)
            all << end;
        return all;
    }
    QStringList skip;

private:
    QMutex mutex_;
    QList<QPair<QString, cli::RadioEnd>> ends;
};

// A job that asks the radio for its noise levels (so that it is seen on the line) and, when
// told to, waits until it is cancelled.
class TestJob : public cli::WatchJob {
public:
    explicit TestJob(bool hold)
        : hold_(hold)
    {
    }
    cli::RadioEnd Run(cli::Session& session, const cli::FoundRadio& radio, int id,
        const Progress& progress) override
    {
        progress(QStringLiteral("trabalhando"), 50);
        cli::RadioEnd end;
        end.id = id;
        end.serial = radio.serial;
        const cli::Reply reply = session.Request(id, comm::CommandBody(comm::code::Noise, 0, 0, 0),
            cli::Awaited { { comm::code::Noise }, std::nullopt }, std::chrono::milliseconds(500));
        if (hold_ && !cancelled_)
            session.Await([](const QByteArray&) { return false; }, std::chrono::seconds(30));
        end.result = cancelled_                              ? cli::RadioEnd::Result::Cancelled
            : reply.outcome == cli::Reply::Outcome::Answered ? cli::RadioEnd::Result::Ok
                                                             : cli::RadioEnd::Result::Failed;
        return end;
    }
    void Cancel() override { cancelled_ = true; }

private:
    const bool hold_;
    std::atomic<bool> cancelled_ { false };
};

cli::FoundRadio Found(const QString& serial, int id = 1)
{
    cli::FoundRadio radio;
    radio.serial = serial;
    radio.reading.radioId = id;
    return radio;
}

QString Present(const QString& name, QString*)
{
    return QFileInfo::exists(name) ? name : QString();
}

// A radio off its cable answers nothing; SwapRadio puts another one on.
void Unplug(BenchRadio& radio)
{
    radio.pty->faults.dropEvery = 1;
}
void Plug(BenchRadio& radio, std::array<quint8, 4> serial)
{
    radio.model.SwapRadio(radio.model.state.id, serial);
    radio.pty->faults.dropEvery = 0;
}

// The polls a radio has heard: parameter reads.
int Polls(const BenchRadio& radio)
{
    return int(std::count_if(radio.model.framesReceived.cbegin(), radio.model.framesReceived.cend(),
        [](const QByteArray& frame) {
            return radiosim::FrameByte(frame, 2) == comm::code::LocalRead;
        }));
}

// Serves the radios until it has heard count more polls.
bool AwaitPolls(const BenchRadio& radio, int count)
{
    const int until = Polls(radio) + count;
    return QTest::qWaitFor([&] { return Polls(radio) >= until; }, 5000);
}

} // namespace

class tst_Watch : public QObject {
    Q_OBJECT

private slots:
    void eachRadioOncePerPlug()
    {
        BenchRadio a(3, { { 1, 0, 0, 1 } });
        BenchRadio b(4, { { 2, 0, 0, 1 } });
        TestLedger ledger;
        ledger.skip << QStringLiteral("2.0.0.9");
        cli::Watch watch(
            QuickTiming, &Present, [] { return std::make_unique<TestJob>(false); }, ledger);
        watch.AddPort(a.Path());
        watch.AddPort(b.Path());

        QTRY_COMPARE_WITH_TIMEOUT(ledger.Serials().size(), 2, 5000);
        // Still on their cables: not done again.
        QTest::qWait(600);
        QCOMPARE(ledger.Serials(a.Path()), QStringList { QStringLiteral("1.0.0.1") });
        QCOMPARE(ledger.Serials(b.Path()), QStringList { QStringLiteral("2.0.0.1") });

        // Another radio on a's cable; the same radio unplugged and plugged again on b's.
        Unplug(a);
        Unplug(b);
        QTest::qWait(400);
        Plug(a, { { 1, 0, 0, 2 } });
        Plug(b, { { 2, 0, 0, 1 } });
        QTRY_COMPARE_WITH_TIMEOUT(ledger.Serials().size(), 4, 5000);
        QCOMPARE(ledger.Serials(a.Path()),
            (QStringList { QStringLiteral("1.0.0.1"), QStringLiteral("1.0.0.2") }));
        QCOMPARE(ledger.Serials(b.Path()), (QStringList(2, QStringLiteral("2.0.0.1"))));

        // A radio swapped for another between two polls is another radio all the same; one
        // the ledger skips gets no job.
        Plug(a, { { 1, 0, 0, 3 } });
        Plug(b, { { 2, 0, 0, 9 } });
        QTRY_COMPARE_WITH_TIMEOUT(ledger.Serials(a.Path()).size(), 3, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(
            ledger.Serials(b.Path(), cli::RadioEnd::Result::Skipped).size(), 1, 5000);
        const int jobsOnB = int(std::count_if(b.model.framesReceived.cbegin(),
            b.model.framesReceived.cend(), [](const QByteArray& frame) {
                return radiosim::FrameByte(frame, 2) == comm::code::Noise;
            }));
        QCOMPARE(jobsOnB, 2);

        // b's port vanishes: a's goes on.
        b.pty->PullCable();
        Unplug(a);
        QTest::qWait(400);
        Plug(a, { { 1, 0, 0, 4 } });
        QTRY_COMPARE_WITH_TIMEOUT(ledger.Serials(a.Path()).size(), 4, 5000);

        watch.Stop();
        watch.Exec();
        QCOMPARE(watch.Tallies().value(0).done, 4);
        QCOMPARE(watch.Tallies().value(1).done, 2);
        QCOMPARE(watch.Tallies().value(1).skipped, 1);
    }

    // --ids on a stream of radios, with a record another bench wrote to before: each new
    // radio gets the next ID no other radio has, a radio seen again gets its own back, one the
    // record shows done with this profile is skipped, and the range runs out.
    void idsOnAStreamOfRadios()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("record.jsonl"));
        cli::RecordEntry work;
        work.command = QStringLiteral("configure");
        work.profile = QStringLiteral("obra.ini");
        work.profileSha256 = QStringLiteral("aa");
        const auto line = [&](const QString& serial, int id, const QString& result,
                              const QString& sha = QStringLiteral("aa")) {
            cli::RecordEntry entry = work;
            entry.serial = serial;
            entry.id = id;
            entry.result = result;
            entry.state = result == QLatin1String("ok") ? QStringLiteral("configured")
                                                        : QStringLiteral("partly_configured");
            entry.profileSha256 = sha;
            QCOMPARE(cli::AppendRecord(path, entry), QString());
        };
        line(QStringLiteral("9.0.0.1"), 8, QStringLiteral("ok")); // done: skipped, 8 taken
        line(QStringLiteral("9.0.0.2"), 9, QStringLiteral("failed")); // 9 still free
        line(QStringLiteral("9.0.0.3"), 10, QStringLiteral("ok"), QStringLiteral("bb"));

        cli::RecordLedger ledger(work, path, false, {});
        ledger.GiveIds({ 8, 11 });
        using What = cli::WatchDecision::What;
        // id: the ID the radio answers with.
        const auto decide = [&](const QString& serial, int id = 1) {
            const cli::WatchDecision decision
                = ledger.Decide(QStringLiteral("p"), Found(serial, id));
            return qMakePair(decision.what, decision.id);
        };
        QCOMPARE(decide(QStringLiteral("9.0.0.1"), 8), qMakePair(What::Skip, 8));
        QCOMPARE(decide(QStringLiteral("1.0.0.1")), qMakePair(What::Go, 9));
        QCOMPARE(decide(QStringLiteral("1.0.0.2")), qMakePair(What::Go, 10));
        QCOMPARE(decide(QStringLiteral("1.0.0.1")), qMakePair(What::Go, 9));
        // Another bench gives 11 meanwhile: the range has run out for a new radio.
        line(QStringLiteral("7.0.0.7"), 11, QStringLiteral("ok"));
        QCOMPARE(decide(QStringLiteral("1.0.0.3")).first, What::Refuse);

        // The end of a radio is its record line; once ok, it is skipped at its next plug.
        cli::RadioEnd end;
        end.result = cli::RadioEnd::Result::Ok;
        end.id = 10;
        end.serial = QStringLiteral("1.0.0.2");
        end.state = QStringLiteral("configured");
        QCOMPARE(
            ledger.Ended(QStringLiteral("usb:A1"), QStringLiteral("/dev/ttyUSB0"), end), QString());
        QCOMPARE(decide(QStringLiteral("1.0.0.2"), 10), qMakePair(What::Skip, 10));
        const cli::RecordRead read = cli::ReadRecord(path);
        QCOMPARE(read.entries.size(), 5);
        QCOMPARE(read.entries.last().port, QStringLiteral("usb:A1"));
        QCOMPARE(read.entries.last().device, QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(read.entries.last().profile, QStringLiteral("obra.ini"));

        // --again: the radio done gets its own ID again.
        cli::RecordLedger again(work, path, true, {});
        again.GiveIds({ 8, 11 });
        QCOMPARE(again.Decide(QStringLiteral("p"), Found(QStringLiteral("9.0.0.1"))).id, 8);

        QString error;
        for (const char* bad : { "8", "0-3", "9-8", "8-1024", "a-b", "" })
            QVERIFY2(!cli::IdRangeArgument(QString::fromLatin1(bad), &error), bad);
        QCOMPARE(cli::IdRangeArgument(QStringLiteral("8-40"), &error)->last, 40);
    }

    // A radio the record shows done is skipped only while it still holds what the line says:
    // the firmware after the load, the ID of the set-up. One changed since is done again.
    void skipOnlyWhatTheRadioHolds_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("range"); // configure: --ids 8-9 (1) or --id 8 (0)
        QTest::addColumn<int>("idNow");
        QTest::addColumn<int>("versionNow");
        QTest::addColumn<bool>("skipped");
        QTest::newRow("loaded, same firmware") << "flash" << 0 << 3 << 7 << true;
        QTest::newRow("loaded, firmware changed since") << "flash" << 0 << 3 << 6 << false;
        QTest::newRow("set up, same ID") << "configure" << 0 << 8 << 7 << true;
        QTest::newRow("set up, ID changed since") << "configure" << 0 << 3 << 7 << false;
        QTest::newRow("IDs, same ID") << "configure" << 1 << 8 << 7 << true;
        QTest::newRow("IDs, ID changed since") << "configure" << 1 << 3 << 7 << false;
    }
    void skipOnlyWhatTheRadioHolds()
    {
        QFETCH(QString, command);
        QFETCH(int, range);
        QFETCH(int, idNow);
        QFETCH(int, versionNow);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("record.jsonl"));
        cli::RecordEntry work;
        work.command = command;
        work.fileSha256 = work.profileSha256 = QStringLiteral("aa");
        cli::RecordEntry done = work;
        done.serial = QStringLiteral("1.0.0.1");
        done.id = command == QLatin1String("flash") ? 3 : 8;
        done.versionAfter = command == QLatin1String("flash") ? 7 : -1;
        done.revisionAfter = 2;
        done.result = QStringLiteral("ok");
        done.state = command == QLatin1String("flash") ? QStringLiteral("loaded")
                                                       : QStringLiteral("configured");
        QCOMPARE(cli::AppendRecord(path, done), QString());
        cli::RecordLedger ledger(work, path, false, {});
        if (range)
            ledger.GiveIds({ 8, 9 });
        else if (command == QLatin1String("configure"))
            ledger.GiveId(8);
        cli::FoundRadio radio = Found(done.serial, idNow);
        radio.reading.version = versionNow;
        radio.reading.revision = 2;
        const cli::WatchDecision decision = ledger.Decide(QStringLiteral("p"), radio);
        QTEST(decision.what == cli::WatchDecision::What::Skip, "skipped");
        if (command == QLatin1String("configure"))
            QCOMPARE(decision.id, 8);
    }

    // Two benches give IDs of one range from one record: a radio on one, whose line is not
    // written yet, has its ID all the same for the other; once a bench has ended, its record
    // lines say which IDs its radios hold.
    void idsSharedByTwoBenches()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("record.jsonl"));
        cli::RecordEntry work;
        work.command = QStringLiteral("configure");
        work.profileSha256 = QStringLiteral("aa");
        auto one = std::make_unique<cli::RecordLedger>(work, path, false, nullptr);
        cli::RecordLedger two(work, path, false, {});
        one->GiveIds({ 8, 10 });
        two.GiveIds({ 8, 10 });
        using What = cli::WatchDecision::What;
        const auto decide = [](cli::RecordLedger& ledger, const char* serial) {
            const cli::WatchDecision decision
                = ledger.Decide(QStringLiteral("p"), Found(QString::fromLatin1(serial)));
            return qMakePair(decision.what, decision.id);
        };
        QCOMPARE(decide(*one, "1.0.0.1"), qMakePair(What::Go, 8));
        QCOMPARE(decide(two, "2.0.0.1"), qMakePair(What::Go, 9));
        QCOMPARE(decide(*one, "1.0.0.2"), qMakePair(What::Go, 10));
        QCOMPARE(decide(two, "2.0.0.2").first, What::Refuse);

        // One bench ends: 1.0.0.1 set up with 8, 1.0.0.2 failed before anything was written.
        cli::RadioEnd end;
        end.serial = QStringLiteral("1.0.0.1");
        end.id = 8;
        end.result = cli::RadioEnd::Result::Ok;
        end.state = QStringLiteral("configured");
        QCOMPARE(one->Ended(QStringLiteral("p"), QString(), end), QString());
        end.serial = QStringLiteral("1.0.0.2");
        end.id = 3;
        end.result = cli::RadioEnd::Result::Failed;
        end.state = QStringLiteral("untouched");
        QCOMPARE(one->Ended(QStringLiteral("p"), QString(), end), QString());
        one.reset();
        QCOMPARE(decide(two, "2.0.0.2"), qMakePair(What::Go, 10));
        QCOMPARE(decide(two, "2.0.0.3").first, What::Refuse);
    }

    // The port vanishes in the middle of a job: the radio's line still names the adapter.
    void adapterNamedWhenItVanishes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("record.jsonl"));
        cli::RecordEntry work;
        work.command = QStringLiteral("flash");
        cli::RecordLedger ledger(work, path, false, [](const QString& device) {
            return QFileInfo::exists(device) ? QStringLiteral("FT4X2A") : QString();
        });
        BenchRadio a(3, { { 1, 0, 0, 1 } });
        const QString device = a.Path();
        cli::Watch watch(
            QuickTiming, &Present, [] { return std::make_unique<TestJob>(true); }, ledger);
        bool working = false;
        QObject::connect(&watch, &cli::Watch::Changed, [&](int, const cli::WatchPortView& s) {
            working = working || s.state == cli::WatchPortView::State::Working;
        });
        watch.AddPort(device);
        QTRY_VERIFY_WITH_TIMEOUT(working, 5000);
        a.pty->PullCable();
        QTRY_COMPARE_WITH_TIMEOUT(cli::ReadRecord(path).entries.size(), 1, 5000);
        watch.Stop();
        watch.Exec();
        const cli::RecordEntry line = cli::ReadRecord(path).entries.first();
        QCOMPARE(line.serial, QStringLiteral("1.0.0.1"));
        QCOMPARE(line.usbSerial, QStringLiteral("FT4X2A"));
    }

    void stopInTheMiddleOfAJob()
    {
        BenchRadio a(3, { { 1, 0, 0, 1 } });
        TestLedger ledger;
        cli::Watch watch(
            QuickTiming, &Present, [] { return std::make_unique<TestJob>(true); }, ledger);
        QList<cli::WatchPortView> shown;
        QObject::connect(&watch, &cli::Watch::Changed,
            [&](int, const cli::WatchPortView& status) { shown << status; });
        watch.AddPort(a.Path());
        watch.AddPort(QStringLiteral("/nonexistent/port"));
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(shown.cbegin(), shown.cend(),
                                     [](const cli::WatchPortView& s) {
                                         return s.state == cli::WatchPortView::State::Working
                                             && s.percent == 50;
                                     }),
            5000);
        watch.Stop();
        watch.Exec();
        QCOMPARE(ledger.Serials({}, cli::RadioEnd::Result::Cancelled),
            QStringList { QStringLiteral("1.0.0.1") });
        QCOMPARE(watch.Tallies().value(0).cancelled, 1);
        QVERIFY(std::any_of(shown.cbegin(), shown.cend(), [](const cli::WatchPortView& s) {
            return s.state == cli::WatchPortView::State::NoPort;
        }));
    }

    // One adapter named twice (its device and a stable name of it): one worker has it, and
    // while its job runs nothing else goes out on the line.
    void oneDeviceUnderTwoNames()
    {
        QTemporaryDir dir;
        BenchRadio a(3, { { 1, 0, 0, 1 } });
        const QString link = dir.filePath(QStringLiteral("cabo"));
        QVERIFY(a.pty->SetLink(link, nullptr));
        TestLedger ledger;
        const auto resolve
            = [](const QString& name, QString*) { return QFileInfo(name).canonicalFilePath(); };
        cli::Watch watch(
            QuickTiming, resolve, [] { return std::make_unique<TestJob>(true); }, ledger);
        QHash<int, cli::WatchPortView> shown;
        bool working = false;
        QObject::connect(&watch, &cli::Watch::Changed, [&](int index, const cli::WatchPortView& s) {
            shown[index] = s;
            working = working || s.state == cli::WatchPortView::State::Working;
        });
        watch.AddPort(a.Path());
        watch.AddPort(link);
        QTRY_VERIFY_WITH_TIMEOUT(working, 5000);
        const int polls = Polls(a);
        QTest::qWait(5 * int(QuickTiming.pollInterval.count()));
        QCOMPARE(Polls(a), polls);
        const int other = shown[0].state == cli::WatchPortView::State::Working ? 1 : 0;
        // Not left to the system to refuse (it may not, to a privileged user): it is told.
        QCOMPARE(shown[other].state, cli::WatchPortView::State::NoPort);
        const QString holder = other == 1 ? a.Path() : link;
        QVERIFY2(shown[other].message.contains(holder), qPrintable(shown[other].message));
        watch.Stop();
        watch.Exec();
        QCOMPARE(ledger.Serials({}, cli::RadioEnd::Result::Cancelled),
            QStringList { QStringLiteral("1.0.0.1") });
    }

    // A radio done stays on its cable while its replies come damaged, or too late for the
    // poll: it is still there, and it is not done again.
    void aRadioHeardBadlyStays_data()
    {
        QTest::addColumn<int>("damageEvery");
        QTest::addColumn<int>("delayMs");
        QTest::newRow("damaged replies") << 1 << 0;
        QTest::newRow("late replies") << 0 << 120;
    }
    void aRadioHeardBadlyStays()
    {
        QFETCH(int, damageEvery);
        QFETCH(int, delayMs);
        // A reply later than the poll's time-out still comes before the next poll.
        constexpr cli::WatchTiming timing { std::chrono::milliseconds(200),
            std::chrono::milliseconds(50), 2, std::chrono::milliseconds(200) };
        BenchRadio a(3, { { 1, 0, 0, 1 } });
        TestLedger ledger;
        cli::Watch watch(
            timing, &Present, [] { return std::make_unique<TestJob>(false); }, ledger);
        watch.AddPort(a.Path());
        QTRY_COMPARE_WITH_TIMEOUT(ledger.Serials().size(), 1, 5000);
        a.pty->faults.damageEvery = damageEvery;
        a.pty->faults.delayMs = delayMs;
        QVERIFY(AwaitPolls(a, timing.leaveMisses + 2));
        a.pty->faults.damageEvery = 0;
        a.pty->faults.delayMs = 0;
        QVERIFY(AwaitPolls(a, 3));
        watch.Stop();
        watch.Exec();
        QCOMPARE(ledger.Ends().size(), 1);
    }

    // A radio loaded that restarts for longer than the check after the load waits: it is said
    // loaded and not answering, and when it answers at last, still on its cable, it is not
    // loaded again. Another radio on the cable is.
    void aRadioSlowToRestartIsLoadedOnce()
    {
        QTemporaryDir dir;
        QByteArray text = Header(0x1F, 14, 1);
        for (int r = 0; r < 8; ++r)
            text += Rec(quint16(r * 16), 0x00, QByteArray(16, char(0x40 + r)));
        const QString path = dir.filePath(QStringLiteral("fw.rad"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text + EndRecord);
        file.close();
        LogModel log;
        cli::LoadOrder order;
        QVERIFY(firmware::CheckFirmwareFile(path, log, order.firmwareTotal, {}, &order.firmware)
                    .Accepted());
        order.ackTimeout = std::chrono::milliseconds(100);

        BenchRadio a(3, { { 1, 0, 0, 1 } });
        a.model.state.bootMs = 1500;
        TestLedger ledger;
        cli::Watch watch(
            QuickTiming, &Present, [order] { return std::make_unique<cli::FlashWatchJob>(order); },
            ledger);
        watch.AddPort(a.Path());
        QTRY_COMPARE_WITH_TIMEOUT(ledger.Ends().size(), 1, 10000);
        QCOMPARE(ledger.Ends().first().state, QStringLiteral("loaded_no_answer"));
        QTRY_VERIFY_WITH_TIMEOUT(a.model.power() == radiosim::RadioModel::Power::On, 5000);
        QVERIFY(AwaitPolls(a, 3));
        QCOMPARE(ledger.Ends().size(), 1);
        QCOMPARE(a.model.state.erases, 1);

        a.pty->Plug(4, { { 1, 0, 0, 2 } });
        QTRY_COMPARE_WITH_TIMEOUT(ledger.Ends().size(), 2, 10000);
        watch.Stop();
        watch.Exec();
        QCOMPARE(ledger.Ends().last().serial, QStringLiteral("1.0.0.2"));
    }

    // configure --ids: the record says of each radio the ID it holds. One that cannot be set
    // up (a master radio), or whose reading fails, is left untouched with its own ID, not the
    // one it was to be given, and is known by the serial number its poll read.
    void idsRecordWhatEachRadioHolds()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("record.jsonl"));
        cli::RecordEntry work;
        work.command = QStringLiteral("configure");
        work.profile = QStringLiteral("obra.ini");
        work.profileSha256 = QStringLiteral("aa");
        cli::RecordLedger ledger(work, path, false, {});
        ledger.GiveIds({ 8, 11 });
        BenchRadio master(0, { { 1, 0, 0, 1 } });
        BenchRadio slave(3, { { 2, 0, 0, 1 } });
        BenchRadio mute(4, { { 3, 0, 0, 1 } });
        mute.pty->faults.unanswered[comm::code::ClientCodes] = -1;
        cli::Watch watch(
            QuickTiming, &Present,
            [] {
                cli::ConfigureOrder order;
                order.timeout = std::chrono::milliseconds(150);
                return std::make_unique<cli::ConfigureWatchJob>(order);
            },
            ledger);
        watch.AddPort(master.Path());
        watch.AddPort(slave.Path());
        watch.AddPort(mute.Path());
        QTRY_COMPARE_WITH_TIMEOUT(cli::ReadRecord(path).entries.size(), 3, 10000);
        watch.Stop();
        watch.Exec();
        QHash<QString, cli::RecordEntry> bySerial;
        for (const cli::RecordEntry& line : cli::ReadRecord(path).entries)
            bySerial.insert(line.serial, line);
        const cli::RecordEntry m = bySerial.value(QStringLiteral("1.0.0.1"));
        const cli::RecordEntry s = bySerial.value(QStringLiteral("2.0.0.1"));
        QCOMPARE(m.state, QStringLiteral("untouched"));
        QCOMPARE(m.id, int(master.model.state.id));
        QCOMPARE(s.state, QStringLiteral("configured"));
        QCOMPARE(s.id, int(slave.model.state.id));
        const cli::RecordEntry u = bySerial.value(QStringLiteral("3.0.0.1"));
        QCOMPARE(u.state, QStringLiteral("untouched"));
        QCOMPARE(u.id, int(mute.model.state.id));
        QCOMPARE(u.versionBefore, int(mute.model.state.firmwareVersion));
    }
};

QTEST_GUILESS_MAIN(tst_Watch)
#include "tst_watch.moc"
