/*
 * Tests comm::Engine through a FakeLine standing in for the port and an Owner standing in for the
 * front end. Each receive row feeds its bursts to Engine::Receive, then checks what the owner was
 * handed, the engine's damaged-reply count, the bytes written back to the line and the
 * acknowledgement failures reported. The engine takes the FakeLine by unique_ptr, so each test
 * keeps a reference to it before the move in order to inspect it. Further tests check that Send
 * writes only when the owner allows it and passes the expected reply on to the line, and that Open
 * drops a byte carried over from before.
 */
#include <QTest>

#include "link/engine.h"
#include "radiosim/wire.h"

using namespace comm;

namespace {

// How the line behaves when the engine writes.
enum class LineState { Open, Closed, Failing };

// A line that keeps what is written to it, and fails or stays closed when told to.
class FakeLine : public Line {
public:
    explicit FakeLine(LineState state)
        : Line(nullptr)
        , state_(state)
    {
    }
    // Every byte WritePort accepts is appended here; the receive rows compare it with the
    // acknowledgements they expect.
    QByteArray written;
    // Only the last reply handed to ExpectOnPort is kept; each call overwrites it.
    ExpectedReply expected;

protected:
    // A Closed line refuses to open and returns a failure text, so the engine has an unopened line
    // to write to.
    QString OpenPort(const PortSettings&) override
    {
        open_ = state_ != LineState::Closed;
        return open_ ? QString() : QStringLiteral("fechada");
    }
    void ClosePort() override { open_ = false; }
    bool PortIsOpen() const override { return open_; }
    // A Failing line returns a failure text for each write and keeps nothing; otherwise it keeps
    // the bytes and returns an empty WriteFailure.
    WriteFailure WritePort(const QByteArray& bytes, std::chrono::milliseconds) override
    {
        if (state_ == LineState::Failing)
            return { QStringLiteral("falha"), false };
        written += bytes;
        return {};
    }
    void ExpectOnPort(const ExpectedReply& reply) override { expected = reply; }

private:
    LineState state_;
    bool open_ = false;
};

// A front end that takes loader replies of one code and keeps whatever it is handed.
class Owner : public ReplyOwner {
public:
    bool awaits = false;
    // The default of -1 matches no frame, since quint8 only ranges from 0 to 255.
    int loaderCode = -1;
    bool mayWrite = true;
    QStringList replies; // route letter and hex: "S 0100e2..."
    QList<QByteArray> loaderReplies;
    QStringList ackFailures;

    bool AwaitsReply() const override { return awaits; }
    // Index 2 is the first body byte, which comes after the two-byte radio ID; the size guard
    // keeps shorter frames from being read past their end.
    bool TakesLoaderReply(const QByteArray& frame) override
    {
        return frame.size() > 2 && quint8(frame[2]) == loaderCode;
    }
    void LoaderReplied(const QByteArray& frame) override { loaderReplies << frame; }
    int SelectedRadio() const override { return 1; }
    bool MayWrite() const override { return mayWrite; }
    void AckFailed(const QString& failure) override { ackFailures << failure; }
    // The route letter and the hex go into one string, so a row can compare both with one
    // QStringList.
    void Replied(const QByteArray& frame, Route route) override
    {
        replies << QString::fromLatin1(
            (route == Route::SelectedRadio ? "S " : "O ") + frame.toHex());
    }
};

// Flips the lowest bit of the last byte, the CRC's high byte, so the length stays the same but the
// CRC no longer matches.
QByteArray Damaged(QByteArray frame)
{
    frame[frame.size() - 1] = char(frame.back() ^ 0x01);
    return frame;
}

} // namespace

// QFETCH and addColumn need these enums registered as metatypes.
Q_DECLARE_METATYPE(LineState)
Q_DECLARE_METATYPE(CrcRule)

class tst_Engine : public QObject {
    Q_OBJECT

private slots:
    // Each row hands the bursts to the engine in turn, as the line would.
    void receive_data()
    {
        QTest::addColumn<QList<QByteArray>>("bursts");
        QTest::addColumn<bool>("awaits");
        QTest::addColumn<int>("loaderCode"); // the loader step takes this code (-1: none)
        QTest::addColumn<CrcRule>("rule");
        QTest::addColumn<LineState>("line");
        QTest::addColumn<QStringList>("replies");
        QTest::addColumn<int>("loaderReplies");
        QTest::addColumn<int>("damaged");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<int>("ackFailures");

        // Radio 1 is the one Owner::SelectedRadio names, so this frame takes route S and the
        // radio-2 frame takes route O.
        const QByteArray selected = radiosim::BuildFrame(1, QByteArray::fromHex("E2AABB"));
        const QByteArray other = radiosim::BuildFrame(2, QByteArray::fromHex("E2AABB"));
        // Its first body byte 0x80 is the code 128 that the row below expects to go nowhere.
        const QByteArray ignored = radiosim::BuildFrame(1, QByteArray::fromHex("80AABB"));
        // Code 0xEB is the loaderCode the loader rows set, so TakesLoaderReply claims this frame.
        const QByteArray loader = radiosim::BuildFrame(1, QByteArray::fromHex("EB0010"));
        // Radio 0 makes the frame's first byte zero, which the held-over rows split off on its
        // own.
        const QByteArray fromZero = radiosim::BuildFrame(0, QByteArray::fromHex("E2AABB"));
        // Two messages of an alarm receiver: each 0x14 byte is one.
        const QByteArray message = QByteArray("101") + '\x14' + "abc" + '\x14';
        const QByteArray ack = QByteArray::fromHex("06");
        // Turns a brace list into the QList the bursts column holds.
        const auto L
            = [](std::initializer_list<QByteArray> bursts) { return QList<QByteArray>(bursts); };

        QTest::newRow("the selected radio's reply")
            << L({ selected }) << false << -1 << CrcRule::LoaderReplies << LineState::Open
            << QStringList { "S " + selected.toHex() } << 0 << 0 << QByteArray() << 0;
        QTest::newRow("another radio's reply")
            << L({ other }) << false << -1 << CrcRule::LoaderReplies << LineState::Open
            << QStringList { "O " + other.toHex() } << 0 << 0 << QByteArray() << 0;
        QTest::newRow("code 128 goes nowhere")
            << L({ ignored }) << false << -1 << CrcRule::LoaderReplies << LineState::Open
            << QStringList() << 0 << 0 << QByteArray() << 0;
        // The message has two 0x14 bytes, so the row expects two 0x06 bytes written.
        QTest::newRow("a receiver message is acknowledged once per message")
            << L({ message }) << false << -1 << CrcRule::AllReplies << LineState::Open
            << QStringList() << 0 << 0 << ack + ack << 0;
        QTest::newRow("no acknowledgement on a closed line")
            << L({ message }) << false << -1 << CrcRule::LoaderReplies << LineState::Closed
            << QStringList() << 0 << 0 << QByteArray() << 0;
        // Two messages, but only one failure is expected: after the first failed write no further
        // acknowledgement is attempted.
        QTest::newRow("a failed acknowledgement is told once and ends the others")
            << L({ message }) << false << -1 << CrcRule::LoaderReplies << LineState::Failing
            << QStringList() << 0 << 0 << QByteArray() << 1;
        // With awaits true and a matching code, the frame goes to LoaderReplied and not to
        // Replied.
        QTest::newRow("the loader step comes first")
            << L({ loader }) << true << 0xEB << CrcRule::LoaderReplies << LineState::Open
            << QStringList() << 1 << 0 << QByteArray() << 0;
        QTest::newRow("a damaged loader reply is dropped and counted")
            << L({ Damaged(loader) }) << true << 0xEB << CrcRule::LoaderReplies << LineState::Open
            << QStringList() << 0 << 1 << QByteArray() << 0;
        // Under LoaderReplies a damaged reply that is not the loader's is still passed on and is
        // not counted.
        QTest::newRow("the window's rule hands other damaged replies over")
            << L({ Damaged(selected) }) << false << -1 << CrcRule::LoaderReplies << LineState::Open
            << QStringList { "S " + Damaged(selected).toHex() } << 0 << 0 << QByteArray() << 0;
        // Under AllReplies both damaged frames are dropped and both are counted, so damaged is 2.
        QTest::newRow("the command line's rule drops every damaged reply")
            << L({ Damaged(selected), Damaged(loader) }) << true << 0xEB << CrcRule::AllReplies
            << LineState::Open << QStringList() << 0 << 2 << QByteArray() << 0;
        // The lone zero byte is kept while a reply is awaited and joined with the next burst; the
        // whole frame is handed over once, on route O because radio 0 is not the selected radio.
        QTest::newRow("a zero byte held over begins the awaited reply")
            << L({ fromZero.left(1), fromZero.mid(1) }) << true << -1 << CrcRule::AllReplies
            << LineState::Open << QStringList { "O " + fromZero.toHex() } << 0 << 0 << QByteArray()
            << 0;
        // When no reply is awaited the zero byte is not joined with the next burst and shows up in
        // no reply.
        QTest::newRow("nothing is held over while nothing is awaited")
            << L({ fromZero.left(1), selected }) << false << -1 << CrcRule::AllReplies
            << LineState::Open << QStringList { "S " + selected.toHex() } << 0 << 0 << QByteArray()
            << 0;
    }
    void receive()
    {
        QFETCH(QList<QByteArray>, bursts);
        QFETCH(bool, awaits);
        QFETCH(int, loaderCode);
        QFETCH(CrcRule, rule);
        QFETCH(LineState, line);
        Owner owner;
        owner.awaits = awaits;
        owner.loaderCode = loaderCode;
        auto fake = std::make_unique<FakeLine>(line);
        // A reference is taken before std::move hands ownership to the engine, so that
        // port.written can be read afterwards.
        FakeLine& port = *fake;
        Engine engine(std::move(fake), owner, rule);
        (void)engine.Open(PortSettings {});
        for (const QByteArray& burst : bursts)
            engine.Receive(burst);
        QTEST(owner.replies, "replies");
        QTEST(int(owner.loaderReplies.size()), "loaderReplies");
        QTEST(engine.DamagedReplies(), "damaged");
        QTEST(port.written, "written");
        QTEST(int(owner.ackFailures.size()), "ackFailures");
    }

    void sendWritesTheFrameWhenTheOwnerMay()
    {
        Owner owner;
        auto fake = std::make_unique<FakeLine>(LineState::Open);
        FakeLine& port = *fake;
        Engine engine(std::move(fake), owner, CrcRule::AllReplies);
        QVERIFY(engine.Open(PortSettings {}).isEmpty());
        // The 8 bytes are 2 of ID, 4 of body and 2 of CRC, the full length of the frame sent.
        const ExpectedReply expected { 8, true };
        Sent sent = engine.Send(1, QByteArray::fromHex("E2000000"), &expected);
        QCOMPARE(port.written, radiosim::BuildFrame(1, QByteArray::fromHex("E2000000")));
        QCOMPARE(sent.frameLength, 8);
        QVERIFY(sent.written);
        QCOMPARE(port.expected.bytes, 8);
        QVERIFY(port.expected.endsEarly);

        // With MayWrite false, Send still reports the frame length but writes nothing and returns
        // no failure; the 8 bytes from the first send stay the only ones written.
        owner.mayWrite = false;
        sent = engine.Send(1, QByteArray::fromHex("E2000000"));
        QCOMPARE(sent.frameLength, 8);
        QVERIFY(!sent.written);
        QVERIFY(sent.failure.isEmpty());
        QCOMPARE(port.written.size(), 8);

        QCOMPARE(engine.Send(1, QByteArray()).frameLength, 0); // no frame for an empty body
    }

    // A connection starts afresh: a zero byte held over from the last one is gone.
    void openDropsTheCarriedBytes()
    {
        Owner owner;
        owner.awaits = true;
        Engine engine(std::make_unique<FakeLine>(LineState::Open), owner, CrcRule::AllReplies);
        // A zero byte received while awaits is true is carried over, not handed on.
        engine.Receive(QByteArray(1, '\0'));
        QCOMPARE(engine.CarriedBytes(), 1);
        QVERIFY(engine.Open(PortSettings {}).isEmpty());
        QCOMPARE(engine.CarriedBytes(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_Engine)
#include "tst_engine.moc"
