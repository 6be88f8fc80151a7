// The line reader on a pseudo-terminal: bursts framed by the quiet gap, chunks handed over
// early, the other end hanging up, stopping; and writes that find no room.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "link/linereader_linux.h"
#include "ptyline.h"

using namespace comm;
using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds Gap { 40 };

struct Handed {
    QByteArray bytes;
    bool quiet;
    qint64 atMs;
};

} // namespace

class tst_LineReader : public QObject {
    Q_OBJECT

    LineReader* reader = nullptr;
    QList<Handed> handed;
    QElapsedTimer clock;

    // The bursts handed over whole (ended by a quiet gap), in order; unfinished gets the
    // bytes handed over after the last of them.
    QList<QByteArray> Bursts(QByteArray* unfinished = nullptr) const
    {
        QList<QByteArray> bursts;
        QByteArray gathering;
        for (const Handed& h : handed) {
            gathering += h.bytes;
            if (h.quiet)
                bursts << std::exchange(gathering, QByteArray());
        }
        if (unfinished)
            *unfinished = gathering;
        return bursts;
    }

    void Watch(LineReader& r)
    {
        reader = &r;
        handed.clear();
        clock.start();
        connect(&r, &LineReader::Received, this, [this](const QByteArray& bytes, bool quiet) {
            handed << Handed { bytes, quiet, clock.elapsed() };
        });
    }

private slots:
    // Pieces closer together than the gap are one burst; it ends no sooner than the gap after
    // its last byte, once and whole.
    void quietGapEndsTheBurst_data()
    {
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<QList<QByteArray>>("bursts");
        QTest::newRow("10 ms apart") << 10 << QList<QByteArray> { "abcdef" };
        QTest::newRow("200 ms apart") << 200 << QList<QByteArray> { "abc", "def" };
    }
    void quietGapEndsTheBurst()
    {
        QFETCH(int, pauseMs);
        PtyLine line;
        LineReader r;
        Watch(r);
        QVERIFY(r.Start(OpenForReading(line.Path()), Gap, 200));
        line.Write("abc");
        const qint64 firstPieceMs = clock.elapsed();
        QTest::qWait(pauseMs);
        line.Write("def");
        const qint64 lastByteMs = clock.elapsed();
        if (pauseMs < Gap.count() && lastByteMs - firstPieceMs > Gap.count() / 2)
            QSKIP(qPrintable(QStringLiteral("the machine held the test up: the pieces went %1 ms "
                                            "apart")
                                 .arg(lastByteMs - firstPieceMs)));
        QTest::qWait(200);
        QByteArray unfinished;
        QTEST(Bursts(&unfinished), "bursts");
        QVERIFY(unfinished.isEmpty());
        QVERIFY2(handed.last().atMs >= lastByteMs + Gap.count(),
            qPrintable(QString::number(handed.last().atMs - lastByteMs)));
    }

    // A burst expected to be long is slept through, yet still ends whole and no sooner than
    // the gap after its last byte: whether it comes paced as expected, shorter, or longer with
    // a pause inside. A slow line's sleep ends at the gap, so two bursts stay two.
    void expectedBurstEndsNoSoonerThanTheGap_data()
    {
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("characterMs");
        QTest::addColumn<QList<QByteArray>>("pieces"); // written 1 ms apart
        QTest::addColumn<int>("pauseMs"); // before the last piece
        QTest::addColumn<QList<QByteArray>>("bursts");
        QTest::newRow("paced, as long as expected")
            << 9 << 1 << QList<QByteArray> { "1", "2", "3", "4", "5", "6", "7", "8", "9" } << 1
            << QList<QByteArray> { "123456789" };
        QTest::newRow("shorter") << 9 << 1 << QList<QByteArray> { "abc" } << 0
                                 << QList<QByteArray> { "abc" };
        QTest::newRow("longer, with a pause") << 6 << 1 << QList<QByteArray> { "abc", "def", "ghi" }
                                              << 20 << QList<QByteArray> { "abcdefghi" };
        QTest::newRow("slower than the gap")
            << 12 << 10 << QList<QByteArray> { "a", "b" } << 65 << QList<QByteArray> { "a", "b" };
    }
    void expectedBurstEndsNoSoonerThanTheGap()
    {
        QFETCH(int, expected);
        QFETCH(int, characterMs);
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(int, pauseMs);
        PtyLine line;
        LineReader r;
        Watch(r);
        QSignalSpy lost(&r, &LineReader::Lost);
        const int fd = OpenForReading(line.Path());
        // As the serial component leaves the port: a read finding nothing returns 0 bytes.
        termios settings {};
        ::tcgetattr(fd, &settings);
        settings.c_cc[VMIN] = 0;
        settings.c_cc[VTIME] = 0;
        ::tcsetattr(fd, TCSANOW, &settings);
        QVERIFY(r.Start(fd, Gap, 200, std::chrono::milliseconds(characterMs)));
        r.ExpectBurst(expected);
        qsizetype written = 0;
        for (int i = 0; i < pieces.size(); ++i) {
            QThread::usleep(i == 0 ? 0 : i == pieces.size() - 1 ? pauseMs * 1000 : 1000);
            line.Write(pieces[i]);
            written += pieces[i].size();
        }
        const qint64 lastByteMs = clock.elapsed();
        QVERIFY(QTest::qWaitFor(
            [&] {
                qsizetype received = 0;
                for (const Handed& h : handed)
                    received += h.bytes.size();
                return received == written && handed.last().quiet;
            },
            1000));
        QTest::qWait(60);
        QTEST(Bursts(), "bursts");
        QCOMPARE(lost.size(), 0);
        QVERIFY2(handed.last().atMs >= lastByteMs + Gap.count(),
            qPrintable(QString::number(handed.last().atMs - lastByteMs)));
    }

    // Stopping while the reader sleeps through an expected burst takes effect at once.
    void stopWhileSleepingThroughABurst()
    {
        PtyLine line;
        LineReader r;
        Watch(r);
        QVERIFY(r.Start(OpenForReading(line.Path()), 20s, 200, 10ms));
        r.ExpectBurst(1000); // ten seconds of sleep
        line.Write("a");
        QTest::qWait(20);
        QElapsedTimer stopping;
        stopping.start();
        r.Stop();
        QVERIFY2(stopping.elapsed() < 1000, qPrintable(QString::number(stopping.elapsed())));
        QTest::qWait(50);
        QVERIFY(handed.isEmpty());
    }

    // A long stream is handed over in chunks while it lasts, not only at its end.
    void chunksGoBeforeTheGap()
    {
        PtyLine line;
        LineReader r;
        Watch(r);
        QVERIFY(r.Start(OpenForReading(line.Path()), Gap, 8));
        line.Write("0123456789");
        QVERIFY(QTest::qWaitFor([this] { return !handed.isEmpty(); }, 1000));
        QVERIFY(!handed.first().quiet);
        QVERIFY(handed.first().bytes.size() >= 8);
        QVERIFY(QTest::qWaitFor([this] { return handed.last().quiet; }, 1000));
        QByteArray all;
        for (const Handed& h : handed)
            all += h.bytes;
        QCOMPARE(all, QByteArray("0123456789"));
    }

    // A handler that runs a nested event loop (a modal box) while older bursts wait to be
    // handed over still sees every burst in the order it came.
    void nestedEventLoopKeepsTheOrder()
    {
        PtyLine line;
        QList<QByteArray> seen;
        LineReader r;
        connect(&r, &LineReader::Received, this, [&](const QByteArray& bytes, bool) {
            seen << bytes;
            if (seen.size() > 1)
                return;
            line.Write("three");
            QThread::msleep(3 * Gap.count()); // handed over by now
            QCoreApplication::processEvents();
        });
        QVERIFY(r.Start(OpenForReading(line.Path()), Gap, 200));
        for (const char* burst : { "one", "two" }) {
            line.Write(burst);
            QThread::msleep(3 * Gap.count()); // both wait to be handed over
        }
        QVERIFY(QTest::qWaitFor([&] { return seen.join().size() == 11; }, 1000));
        QCOMPARE(seen, QList<QByteArray>({ "one", "two", "three" }));
    }

    // The other end gone: what came before is handed over, then the loss, once.
    void hangUpIsALoss()
    {
        auto line = std::make_unique<PtyLine>();
        LineReader r;
        Watch(r);
        QSignalSpy lost(&r, &LineReader::Lost);
        QVERIFY(r.Start(OpenForReading(line->Path()), Gap, 200));
        QElapsedTimer held;
        held.start();
        line->Write("xy");
        QTest::qWait(20);
        line.reset();
        const bool heldUp = held.elapsed() >= Gap.count();
        QVERIFY(lost.wait(1000));
        QCOMPARE(lost.size(), 1);
        QVERIFY(!lost.first().first().toString().isEmpty());
        if (heldUp && handed.size() > 1)
            QSKIP("the machine held the test up: the burst ended before the hang-up");
        QCOMPARE(handed.size(), 1);
        QCOMPARE(handed.first().bytes, QByteArray("xy"));
        r.Stop();
        QTest::qWait(50);
        QCOMPARE(lost.size(), 1);
    }

    // Stopped: the descriptor is closed and nothing read before arrives afterwards.
    void stopDropsWhatWasNotHandedOver()
    {
        PtyLine line;
        LineReader r;
        Watch(r);
        const int fd = OpenForReading(line.Path());
        QVERIFY(r.Start(fd, Gap, 200));
        line.Write("late");
        QTest::qWait(10); // read, but the gap has not passed
        r.Stop();
        QVERIFY(!r.IsRunning());
        QCOMPARE(::fcntl(fd, F_GETFD), -1);
        QTest::qWait(100);
        QVERIFY(handed.isEmpty());
    }

    void writesFindRoomOrTimeOut()
    {
        PtyLine line;
        const int fd
            = ::open(QFile::encodeName(line.Path()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(fd >= 0);
        QCOMPARE(WriteToLine(fd, "frame", 10ms), 0);
        QCOMPARE(line.ReadNow(), QByteArray("frame"));
        // Nobody reads the other end: the line's buffer fills and the write runs out of time.
        const QByteArray block(4096, 'x');
        int error = 0;
        for (int i = 0; i < 1000 && error == 0; ++i)
            error = WriteToLine(fd, block, 20ms);
        QCOMPARE(error, ETIMEDOUT);
        QVERIFY(!LineGone(error));
        QVERIFY(LineGone(EIO));
        ::close(fd);
    }
};

QTEST_MAIN(tst_LineReader)
#include "tst_linereader.moc"
