// One port's firmware load, the worker that qx284 flash runs in a thread for each port,
// against a radio of the simulator that stops answering in the middle of the load: the
// record it went silent on is tried until its attempts run out, and the result says so and
// what the radio is left holding. The time-out is shorter than qx284 lets anyone choose, so
// that the 126 attempts take seconds; the program itself with its real time-outs is in
// tst_qx284. And the same load on a session a port's worker holds open, in its thread, stopped
// from another.
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include "../firmware/firmwarefiles.h"
#include "benchrun.h"
#include "cli/load.h"
#include "cli/loadreport.h"
#include "cli/session.h"
#include "ptyline.h"
#include "radio/parameters.h"

namespace {

constexpr std::chrono::milliseconds ShortAckTimeout { 100 };

// Data records of 16 bytes from address 0 for the simulator's radio 1 (hardware 14, bank A).
QByteArray Firmware(int records, QByteArray* data)
{
    QByteArray file = Header(0x1F, 14, 1);
    for (int r = 0; r < records; ++r) {
        QByteArray bytes(16, char(0x30 + r));
        file += Rec(quint16(r * 16), 0x00, bytes);
        *data += bytes;
    }
    return file + EndRecord;
}

// The addresses of the data frames the radio received, in order.
QList<int> DataAddresses(const radiosim::RadioModel& model)
{
    QList<int> addresses;
    for (const QByteArray& frame : model.framesReceived)
        if (radiosim::FrameByte(frame, 2) == 235)
            addresses << (radiosim::FrameByte(frame, 6) << 8 | radiosim::FrameByte(frame, 7));
    return addresses;
}

} // namespace

class tst_LoadTimeouts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<cli::LoadResult>(); }

    // The radio answers the header's record and nine of data, then nothing more.
    void recordUnansweredUntilItsAttemptsRunOut()
    {
        constexpr int Answered = 10;
        QByteArray data;
        const QByteArray file = Firmware(24, &data);
        BenchRadio radio(1, { { 0, 0, 1, 2 } });
        QObject::connect(radio.pty.get(), &radiosim::PtyRadio::frameReceived, [&] {
            if (radio.dataFrames == Answered)
                radio.pty->faults.dropEvery = 1;
        });

        cli::LoadOrder order;
        order.port = radio.Path();
        order.firmware = file;
        order.firmwareTotal = quint32(data.size()) + 1;
        order.ackTimeout = ShortAckTimeout;
        cli::LoadWorker worker(order);
        QThread thread;
        worker.moveToThread(&thread);
        QObject::connect(&thread, &QThread::started, &worker, &cli::LoadWorker::Run);
        QSignalSpy finished(&worker, &cli::LoadWorker::Finished);
        thread.start();
        // The radio is served by this thread's events while the worker waits in its own.
        const bool ended = finished.wait(90000);
        thread.quit();
        thread.wait();
        QVERIFY(ended);
        const auto result = finished.first().first().value<cli::LoadResult>();

        // What the radio received: the record it went silent on, 126 times, and nothing after.
        const QList<int> addresses = DataAddresses(radio.model);
        QCOMPARE(addresses.size(), Answered + 126);
        QCOMPARE(addresses.mid(Answered), QList<int>(126, (Answered - 1) * 16));
        QCOMPARE(radio.model.state.erases, 1);
        // What it holds: the records it answered and the one it wrote without a word.
        QCOMPARE(radio.model.state.flash, data.left(Answered * 16));

        QCOMPARE(result.outcome, cli::LoadOutcome::Failed);
        QCOMPARE(result.message, QStringLiteral("Erro de Transmissao - Time Out"));
        QCOMPARE(result.retries, 125);
        QCOMPARE(result.serial, QStringLiteral("0.0.1.2"));
        QCOMPARE(result.left, cli::RadioLeft::PartlyWritten);
        QCOMPARE(result.records, Answered); // the header's record and those of data
    }

    // A load on a session already open, with the radio as a parameter read to radio 0 just
    // found it: no read for its ID, the result's radio is that reading's, and the session is
    // left open. Stopped from this thread while the radio keeps a record unanswered: the wait
    // ends at once, not one frame more goes, and the radio is said partly written, as it is.
    void loadOnAnOpenSession_data()
    {
        QTest::addColumn<int>("stopAt"); // the data frame; 0: not stopped
        QTest::newRow("to the end") << 0;
        QTest::newRow("stopped at the fifth record") << 5;
    }
    void loadOnAnOpenSession()
    {
        QFETCH(int, stopAt);
        QByteArray data;
        const QByteArray file = Firmware(12, &data);
        BenchRadio radio(1, { { 0, 0, 1, 7 } });
        radio.model.state.firmwareVersion = 8;
        radio.model.state.firmwareRevision = 3;
        QString problem;
        const std::optional<radio::ParameterReading> known = radio::DecodeParameterReply(
            radio.model.ParameterReply(226), &problem); // as the worker read it
        QVERIFY2(known, qPrintable(problem));

        cli::LoadOrder order;
        order.firmware = file;
        order.firmwareTotal = quint32(data.size()) + 1;
        order.ackTimeout = std::chrono::milliseconds(7000); // a wait not ended fails the test
        cli::LoadWorker worker(order);
        QObject::connect(radio.pty.get(), &radiosim::PtyRadio::frameReceived, [&] {
            if (stopAt == 0)
                return;
            if (radio.dataFrames == stopAt - 1) // the next record is written, not answered
                radio.pty->faults.unanswered = { { 235, -1 } };
            if (radio.dataFrames == stopAt)
                worker.RequestCancel();
        });
        std::optional<cli::LoadResult> result;
        bool openAfter = false;
        const std::unique_ptr<QThread> thread(QThread::create([&] {
            cli::Session session;
            if (!session.Open(radio.Path()).isEmpty())
                return;
            result = worker.RunOn(session, known);
            // Still open: a read goes on it (unless the load was stopped, which stops it).
            openAfter = session
                            .Request(1, QByteArray::fromHex("e2000000"), cli::ParameterReplies(),
                                std::chrono::milliseconds(2000), radio::ParameterReplyLength)
                            .outcome
                == cli::Reply::Outcome::Answered;
        }));
        thread->start();
        QTRY_VERIFY_WITH_TIMEOUT(thread->isFinished(), 5000);
        RunEvents(100); // anything written before the thread ended
        QVERIFY(result);

        QCOMPARE(result->port, radio.Path());
        QCOMPARE(result->id, 1);
        QCOMPARE(result->serial, QStringLiteral("0.0.1.7"));
        QCOMPARE(result->hardware, QStringLiteral("LUXAR_v8 460M"));
        QCOMPARE(result->versionBefore, 8);
        QCOMPARE(result->revisionBefore, 3);
        // The first frame is the load's own identity step, to the radio's ID.
        QCOMPARE(radio.model.framesReceived.first(),
            radiosim::BuildFrame(1, QByteArray::fromHex("e2000000")));
        if (stopAt == 0) {
            QCOMPARE(result->outcome, cli::LoadOutcome::Ok);
            QCOMPARE(result->left, cli::RadioLeft::Loaded);
            QCOMPARE(result->versionAfter, 8);
            QCOMPARE(radio.model.state.flash, data);
            QVERIFY(openAfter);
        } else {
            QCOMPARE(result->outcome, cli::LoadOutcome::Cancelled);
            QCOMPARE(result->left, cli::RadioLeft::PartlyWritten);
            QCOMPARE(radio.dataFrames, stopAt);
            QCOMPARE(radiosim::FrameByte(radio.model.framesReceived.last(), 2), 235);
            QCOMPARE(radio.model.state.erases, 1);
            QVERIFY(radio.model.state.flash != data);
        }
    }
};

QTEST_GUILESS_MAIN(tst_LoadTimeouts)
#include "tst_loadtimeouts.moc"
