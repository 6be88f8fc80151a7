// The serial line on a pseudo-terminal, every implementation through the same table: bursts
// framed by the quiet gap and cut at 1000 bytes, the early end of an expected reply, what a
// closing port carried, a port that vanishes, writes that find no room, ports refused and
// released.
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <memory>

#include "link/line.h"
#include "ptyline.h"

using namespace comm;

namespace {

// What a line hands over, in order.
struct Event {
    QByteArray burst;
    QString vanished; // the message, for a vanished port
    qint64 atMs = 0;
    bool early = false; // the burst ended by its early end
};

// A data acknowledgement of radio 3 for address 0100, with its CRC.
const QByteArray Ack = QByteArray::fromHex("0300eb00000100975e");

std::unique_ptr<Line> MakeNamed(const QString& name)
{
#ifdef Q_OS_LINUX
    if (name == QLatin1String("Linux"))
        return MakeLinuxLine();
#endif
    Q_UNUSED(name);
    return MakePortableLine();
}

// A line of the implementation under test, and what it hands over.
class Watched {
public:
    Watched()
    {
        QFETCH_GLOBAL(QString, implementation);
        line = MakeNamed(implementation);
        clock.start();
        QObject::connect(line.get(), &Line::Burst, [this](const QByteArray& bytes) {
            events << Event { bytes, QString(), clock.elapsed(), line->BurstEndedEarly() };
        });
        QObject::connect(line.get(), &Line::Vanished, [this](const QString& message) {
            events << Event { QByteArray(), message, clock.elapsed() };
        });
    }

    QString Open(const QString& port)
    {
        PortSettings settings;
        settings.port = port;
        return line->Open(settings);
    }
    QList<QByteArray> Bursts() const
    {
        QList<QByteArray> bursts;
        for (const Event& e : events)
            if (e.vanished.isEmpty())
                bursts << e.burst;
        return bursts;
    }
    qsizetype BytesHanded() const
    {
        qsizetype n = 0;
        for (const Event& e : events)
            n += e.burst.size();
        return n;
    }
    int Vanishings() const
    {
        return int(std::count_if(
            events.begin(), events.end(), [](const Event& e) { return !e.vanished.isEmpty(); }));
    }

    std::unique_ptr<Line> line;
    QList<Event> events;
    QElapsedTimer clock;
};

QByteArray Counting(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i % 251);
    return bytes;
}

} // namespace

class tst_Line : public QObject {
    Q_OBJECT

private slots:
    void initTestCase_data()
    {
        QTest::addColumn<QString>("implementation");
#ifdef Q_OS_LINUX
        QTest::newRow("Linux") << QStringLiteral("Linux");
#endif
        QTest::newRow("portable") << QStringLiteral("portable");
    }

    // Pieces closer together than the gap are one burst, further apart two; a burst ends no
    // sooner than the gap after its last byte, whole, even when a reply of some length is
    // expected and it comes shorter or paced a byte at a time, and whenever its early end is
    // not asked for or its bytes do not make it.
    void quietGapEndsTheBurst_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<int>("pauseMs"); // between pieces
        QTest::addColumn<int>("expected"); // bytes of the reply expected (0: none)
        QTest::addColumn<bool>("endsEarly"); // its early end asked for
        QTest::addColumn<QList<QByteArray>>("bursts");
        QTest::newRow("10 ms apart") << QList<QByteArray> { "abc", "def" } << 10 << 0 << false
                                     << QList<QByteArray> { "abcdef" };
        QTest::newRow("200 ms apart") << QList<QByteArray> { "abc", "def" } << 200 << 0 << false
                                      << QList<QByteArray> { "abc", "def" };
        // What lets a reply whose first byte (radio 0) came alone be joined again.
        QTest::newRow("a lone zero byte is a burst")
            << QList<QByteArray> { QByteArray(1, '\0'), QByteArray::fromHex("00E2AABBCCDDEE") }
            << 200 << 9 << false
            << QList<QByteArray> { QByteArray(1, '\0'), QByteArray::fromHex("00E2AABBCCDDEE") };
        QTest::newRow("expected, paced a byte a millisecond") << QList<QByteArray> { "1", "2", "3",
            "4", "5", "6", "7", "8", "9" } << 1 << 9 << false << QList<QByteArray> { "123456789" };
        QTest::newRow("expected, shorter")
            << QList<QByteArray> { "abc" } << 0 << 9 << false << QList<QByteArray> { "abc" };
        QByteArray badCrc = Ack;
        badCrc[8] = char(badCrc[8] ^ 0x01);
        QTest::newRow("early end: one byte short") << QList<QByteArray> { Ack.left(8) } << 0 << 9
                                                   << true << QList<QByteArray> { Ack.left(8) };
        QTest::newRow("early end: one byte more")
            << QList<QByteArray> { Ack + "x" } << 0 << 9 << true << QList<QByteArray> { Ack + "x" };
        QTest::newRow("early end: bad CRC")
            << QList<QByteArray> { badCrc } << 0 << 9 << true << QList<QByteArray> { badCrc };
        QTest::newRow("early end not asked for")
            << QList<QByteArray> { Ack } << 0 << 9 << false << QList<QByteArray> { Ack };
        QTest::newRow("early end of another reply (19 bytes)")
            << QList<QByteArray> { Ack } << 0 << 19 << true << QList<QByteArray> { Ack };
    }
    void quietGapEndsTheBurst()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(int, pauseMs);
        QFETCH(int, expected);
        QFETCH(bool, endsEarly);
        PtyLine pty;
        Watched w;
        QCOMPARE(w.Open(pty.Path()), QString());
        w.line->Expect(ExpectedReply { expected, endsEarly });
        qsizetype written = 0;
        QElapsedTimer apart;
        apart.start();
        for (int i = 0; i < pieces.size(); ++i) {
            if (i > 0 && pauseMs > ReceiveGap.count())
                QTest::qWait(pauseMs); // the line's events run meanwhile
            else if (i > 0)
                QThread::msleep(pauseMs);
            pty.Write(pieces[i]);
            written += pieces[i].size();
        }
        const qint64 lastByteMs = w.clock.elapsed();
        if (pauseMs < ReceiveGap.count()
            && apart.elapsed() > pauseMs * (pieces.size() - 1) + ReceiveGap.count() / 2)
            QSKIP(qPrintable(QStringLiteral("the machine held the test up: the pieces took %1 ms")
                                 .arg(apart.elapsed())));
        QVERIFY(QTest::qWaitFor([&] { return w.BytesHanded() == written; }, 3000));
        QTEST(w.Bursts(), "bursts");
        QVERIFY2(w.events.last().atMs >= lastByteMs + ReceiveGap.count(),
            qPrintable(QString::number(w.events.last().atMs - lastByteMs)));
        QVERIFY(!w.events.last().early);
        QCOMPARE(w.line->PendingBytes(), 0);
    }

    // The expected acknowledgement, at its length with its CRC, is handed over at once,
    // whole or paced a byte at a time, and says so; what comes right after it, within what
    // would have been its gap, begins the next burst, framed as that one is expected to be.
    void earlyEndHandsOverAtOnce_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<int>("pauseMs");
        QTest::newRow("whole") << QList<QByteArray> { Ack } << 0;
        QList<QByteArray> paced;
        for (const char byte : Ack)
            paced << QByteArray(1, byte);
        QTest::newRow("paced a byte a millisecond") << paced << 1;
    }
    void earlyEndHandsOverAtOnce()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(int, pauseMs);
        PtyLine pty;
        Watched w;
        QCOMPARE(w.Open(pty.Path()), QString());
        w.line->Expect(ExpectedReply { int(Ack.size()), true });
        QElapsedTimer apart;
        apart.start();
        for (int i = 0; i < pieces.size(); ++i) {
            if (i > 0)
                QThread::msleep(pauseMs);
            pty.Write(pieces[i]);
        }
        const qint64 lastByteMs = w.clock.elapsed();
        const bool writerHeld = apart.elapsed() > pauseMs * (pieces.size() - 1) + 10;
        // The longest this thread went without running its events while it waited.
        qint64 heldMs = 0;
        QElapsedTimer sinceLook;
        sinceLook.start();
        QVERIFY(QTest::qWaitFor(
            [&] {
                heldMs = qMax(heldMs, sinceLook.restart());
                return !w.events.isEmpty();
            },
            3000));
        if (writerHeld || heldMs >= ReceiveGap.count() / 2)
            QSKIP("the machine held the test up: the gap may have passed meanwhile");
        // The next one without its early end asked for: the gap frames it.
        w.line->Expect(ExpectedReply { int(Ack.size()) });
        pty.Write(Ack);
        const qint64 nextMs = w.clock.elapsed();
        QVERIFY(QTest::qWaitFor([&] { return w.events.size() == 2; }, 3000));
        QCOMPARE(w.Bursts(), QList<QByteArray>({ Ack, Ack }));
        QVERIFY2(w.events[0].atMs < lastByteMs + ReceiveGap.count(),
            qPrintable(QString::number(w.events[0].atMs - lastByteMs)));
        QVERIFY(w.events[0].early);
        QVERIFY2(w.events[1].atMs >= nextMs + ReceiveGap.count(),
            qPrintable(QString::number(w.events[1].atMs - nextMs)));
        QVERIFY(!w.events[1].early);
        QCOMPARE(w.line->PendingBytes(), 0);
    }

    // Bytes without a pause are cut every 1000; the rest starts the next burst.
    void thousandBytesAreCut_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<int>>("sizes");
        QTest::newRow("1000") << 1000 << QList<int> { 1000 };
        QTest::newRow("1300") << 1300 << QList<int> { 1000, 300 };
        QTest::newRow("2500") << 2500 << QList<int> { 1000, 1000, 500 };
    }
    void thousandBytesAreCut()
    {
        QFETCH(int, size);
        PtyLine pty;
        Watched w;
        QCOMPARE(w.Open(pty.Path()), QString());
        const QByteArray bytes = Counting(size);
        pty.Write(bytes);
        QVERIFY(QTest::qWaitFor([&] { return w.BytesHanded() == size; }, 3000));
        QList<int> sizes;
        for (const QByteArray& burst : w.Bursts())
            sizes << int(burst.size());
        QTEST(sizes, "sizes");
        QCOMPARE(w.Bursts().join(), bytes);
    }

    // A handler that runs a nested event loop (a modal box) on a burst cut at 1000 bytes
    // still sees every byte in the order it came: the rest of what came with the cut goes
    // before what comes while the handler runs.
    void nestedEventLoopKeepsTheOrder()
    {
        PtyLine pty;
        Watched w;
        QCOMPARE(w.Open(pty.Path()), QString());
        const QByteArray bytes = Counting(RxBuffer::Capacity + 100);
        QByteArray seen;
        QObject::connect(w.line.get(), &Line::Burst, [&](const QByteArray& burst) {
            seen += burst;
            if (seen.size() != RxBuffer::Capacity)
                return;
            pty.Write("tail");
            QVERIFY(QTest::qWaitFor([&] { return seen.size() == bytes.size() + 4; }, 3000));
        });
        pty.Write(bytes);
        QVERIFY(QTest::qWaitFor([&] { return seen.size() == bytes.size() + 4; }, 3000));
        QCOMPARE(seen, bytes + "tail");
    }

    // What the line carried when it closed ends as a burst of its own at the next turn of the
    // event loop, not inside Close; opening again at once starts afresh without it.
    void closingHandsOverWhatTheLineCarried_data()
    {
        QTest::addColumn<bool>("reopen");
        QTest::newRow("closed") << false;
        QTest::newRow("opened again at once") << true;
    }
    void closingHandsOverWhatTheLineCarried()
    {
        QFETCH(bool, reopen);
        PtyLine pty;
        Watched w;
        QCOMPARE(w.Open(pty.Path()), QString());
        // Long enough for the Linux reader to hand some over before the gap.
        const QByteArray bytes = Counting(2 * ReadChunk);
        pty.Write(bytes);
        QVERIFY(QTest::qWaitFor(
            [&] { return w.line->PendingBytes() > 0 || !w.events.isEmpty(); }, 3000));
        if (!w.events.isEmpty())
            QSKIP("the machine held the test up: the burst ended before the port closed");
        const int pending = w.line->PendingBytes();
        w.line->Close();
        QVERIFY(!w.line->IsOpen());
        QVERIFY(w.events.isEmpty());
        if (reopen) {
            QCOMPARE(w.Open(pty.Path()), QString());
            QCOMPARE(w.line->PendingBytes(), 0);
            QTest::qWait(3 * ReceiveGap.count());
            QVERIFY(w.events.isEmpty());
            return;
        }
        QVERIFY(QTest::qWaitFor([&] { return !w.events.isEmpty(); }, 1000));
        QCOMPARE(w.Bursts(), QList<QByteArray> { bytes.left(pending) });
        QCOMPARE(w.line->PendingBytes(), 0);
    }

    // The other end gone: what came before it is a burst, then the line closes and says so,
    // once; the port opens again on a new cable.
    void vanishedPortIsReportedOnce()
    {
        Watched w;
        {
            PtyLine pty;
            QCOMPARE(w.Open(pty.Path()), QString());
            QElapsedTimer held;
            held.start();
            pty.Write("xy");
            QTest::qWait(10);
            pty.Close();
            if (held.elapsed() >= ReceiveGap.count())
                QSKIP("the machine held the test up: the burst ended before the hang-up");
            QVERIFY(QTest::qWaitFor([&] { return w.Vanishings() > 0; }, 3000));
            QTest::qWait(100); // a storm of errors would come meanwhile
            QCOMPARE(w.Vanishings(), 1);
            QCOMPARE(w.events.size(), 2);
            QCOMPARE(w.events.first().burst, QByteArray("xy"));
            const QString message = w.events.last().vanished;
            QVERIFY2(message.startsWith(
                         QStringLiteral("A porta serial %1 deixou de responder: ").arg(pty.Path())),
                qPrintable(message));
            QVERIFY(!w.line->IsOpen());
        }
        PtyLine again;
        QCOMPARE(w.Open(again.Path()), QString());
        QCOMPARE(w.line->Write("frame"), QString());
        QCOMPARE(again.ReadAtLeast(5), QByteArray("frame"));
    }

    // Nobody reads the other end: once the line's buffer is full, a write runs out of time
    // and says so; the port stays open.
    void writeTimesOut()
    {
        PtyLine pty;
        Watched w;
        QCOMPARE(w.Open(pty.Path()), QString());
        QCOMPARE(w.line->Write("frame"), QString());
        QCOMPARE(pty.ReadAtLeast(5), QByteArray("frame"));
        // Short writes, each of which may wait 170 ms.
        QString failure;
        for (int i = 0; i < 100000 && failure.isEmpty(); ++i)
            failure = w.line->Write(QByteArray(16, 'x'));
        QVERIFY2(failure.startsWith(
                     QStringLiteral("Erro de escrita na porta serial %1: ").arg(pty.Path())),
            qPrintable(failure));
        QVERIFY(w.line->IsOpen());
        QTest::qWait(50);
        QCOMPARE(w.Vanishings(), 0);
    }

    void missingPortIsRefused()
    {
        Watched w;
        const QString failure = w.Open(QStringLiteral("/dev/no-such-port"));
        QVERIFY2(failure.startsWith(
                     QStringLiteral("Não foi possível abrir a porta /dev/no-such-port: ")),
            qPrintable(failure));
        QVERIFY(!w.line->IsOpen());
        QVERIFY(!w.line->Write("frame").isEmpty());
    }

    // An open port is this process's alone until it is closed.
    void closeReleasesThePort()
    {
        PtyLine pty;
        Watched first, second;
        QCOMPARE(first.Open(pty.Path()), QString());
        const QString refused = second.Open(pty.Path());
        QVERIFY2(refused.startsWith(
                     QStringLiteral("Não foi possível abrir a porta %1: ").arg(pty.Path())),
            qPrintable(refused));
        first.line->Close();
        first.line->Close(); // closing a closed port does nothing
        QCOMPARE(second.Open(pty.Path()), QString());
        QCOMPARE(second.line->Write("frame"), QString());
        QCOMPARE(pty.ReadAtLeast(5), QByteArray("frame"));
        pty.Write("reply");
        QVERIFY(QTest::qWaitFor([&] { return second.BytesHanded() == 5; }, 3000));
        QCOMPARE(second.Bursts(), QList<QByteArray> { "reply" });
        QVERIFY(first.events.isEmpty());
    }
};

QTEST_MAIN(tst_Line)
#include "tst_line.moc"
