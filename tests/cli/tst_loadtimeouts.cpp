// One port's firmware load, the worker that qx284 flash runs in a thread for each port,
// against a radio of the simulator that stops answering in the middle of the load: the
// record it went silent on is tried until its attempts run out, and the result says so and
// what the radio is left holding. The time-out is shorter than qx284 lets anyone choose, so
// that the 126 attempts take seconds; the program itself with its real time-outs is in
// tst_qx284.
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include "../firmware/firmwarefiles.h"
#include "benchrun.h"
#include "cli/load.h"
#include "cli/loadreport.h"

namespace {

constexpr std::chrono::milliseconds ShortAckTimeout { 200 };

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
};

QTEST_GUILESS_MAIN(tst_LoadTimeouts)
#include "tst_loadtimeouts.moc"
