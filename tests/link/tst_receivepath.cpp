/*
 * Tests the receive path one piece at a time, with made-up bytes and no port or event loop.
 * RxBuffer cuts incoming data into bursts. CarryBuffer holds short bursts until a frame forms.
 * Classify picks a Route for a frame, given the selected radio. The remaining checks cover the
 * helpers that decide whether a reply confirms a write, mark echoes and count receiver
 * acknowledgements. Route is registered so it can serve as a data column.
 */
#include <QTest>

#include "link/dispatcher.h"
#include "link/receivepath.h"

using namespace comm;

Q_DECLARE_METATYPE(comm::Route)

class tst_ReceivePath : public QObject {
    Q_OBJECT

private slots:
    // A burst goes out once the buffer holds a thousand bytes. 600 bytes give nothing; 550 more
    // make 1150, so the first 1000 leave as one burst and 150 stay for Take, which must also empty
    // the buffer.
    void thousandBytesMakeOneBurstAndTheRestStartsTheNext()
    {
        RxBuffer buffer;
        QList<QByteArray> bursts;
        // Captures the list by reference so each burst the buffer hands to the callback lands in
        // this test's list.
        const auto collect = [&bursts](const QByteArray& burst) { bursts << burst; };
        buffer.Append(QByteArray(600, 'a'), collect);
        QVERIFY(bursts.isEmpty());
        buffer.Append(QByteArray(400, 'b') + QByteArray(150, 'c'), collect);
        QCOMPARE(bursts.size(), 1);
        QCOMPARE(bursts[0], QByteArray(600, 'a') + QByteArray(400, 'b'));
        QCOMPARE(buffer.Count(), 150);
        QCOMPARE(buffer.Take(), QByteArray(150, 'c'));
        QCOMPARE(buffer.Count(), 0);
    }

    // Each row feeds bursts in turn; the last one's result is checked.
    void carry_data()
    {
        QTest::addColumn<QList<QByteArray>>("bursts");
        // holdShort says whether a short burst may be kept waiting for the rest of a frame;
        // carried is what the carry must still hold after the last burst.
        QTest::addColumn<bool>("holdShort");
        QTest::addColumn<QByteArray>("frame"); // empty: nothing to examine
        QTest::addColumn<int>("carried");
        const QByteArray zero(1, '\0');
        // Seven bytes that begin with a zero byte, fed after the lone zero byte so the two
        // together form one eight-byte frame.
        const QByteArray seven = QByteArray::fromHex("00E2AABBCCDDEE");
        QTest::newRow("a zero byte then seven bytes make one frame")
            << QList<QByteArray> { zero, seven } << true << zero + seven << 0;
        QTest::newRow("three zero bytes are held")
            << QList<QByteArray> { zero, zero, zero } << true << QByteArray() << 3;
        // Holding stops at three zero bytes: a fourth must drop all of them rather than keep four.
        QTest::newRow("a fourth zero byte empties the carry")
            << QList<QByteArray> { zero, zero, zero, zero } << true << QByteArray() << 0;
        QTest::newRow("other short bursts are dropped")
            << QList<QByteArray> { QByteArray::fromHex("0102") } << true << QByteArray() << 0;
        // With holdShort false, the lone zero byte is not kept, so the second burst must come out
        // as a frame on its own.
        QTest::newRow("nothing is held while nothing is awaited")
            << QList<QByteArray> { zero, seven } << false << seven << 0;
        // Together with the next row this fixes the length limit: four bytes never make a frame,
        // and five do even with holdShort false.
        QTest::newRow("four bytes are too short")
            << QList<QByteArray> { QByteArray::fromHex("0100E2AA") } << true << QByteArray() << 0;
        QTest::newRow("five bytes are a frame")
            << QList<QByteArray> { QByteArray::fromHex("0100E2AABB") } << false
            << QByteArray::fromHex("0100E2AABB") << 0;
    }
    void carry()
    {
        QFETCH(QList<QByteArray>, bursts);
        QFETCH(bool, holdShort);
        CarryBuffer carry;
        std::optional<QByteArray> frame;
        for (const QByteArray& burst : bursts)
            frame = carry.Assemble(burst, holdShort);
        // value_or turns "no frame" into an empty array, which the frame column uses for that
        // case.
        QTEST(frame.value_or(QByteArray()), "frame");
        QTEST(carry.Count(), "carried");
    }

    // Text frames are receiver messages only when they start with 101, 5000 or 6000; "600" must
    // not match as a prefix of 6000. Binary frames are compared against radio 5, including the
    // high ID byte as the row name says.
    void classify_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<Route>("route");
        // Selected radio 5.
        QTest::newRow("code 128 from anyone")
            << QByteArray::fromHex("0500800000") << Route::Ignored;
        QTest::newRow("receiver message 101")
            << QByteArray("101 0000 18 E130") << Route::ReceiverMessage;
        QTest::newRow("receiver message 5000")
            << QByteArray("5000 12\x14") << Route::ReceiverMessage;
        QTest::newRow("receiver message 6000")
            << QByteArray("6000 12\x14") << Route::ReceiverMessage;
        QTest::newRow("600 alone is no message") << QByteArray("600 12\x14") << Route::Other;
        QTest::newRow("from the selected radio")
            << QByteArray::fromHex("0500EE0000") << Route::SelectedRadio;
        QTest::newRow("a loader code from the selected radio")
            << QByteArray::fromHex("0500EB0000") << Route::SelectedRadio;
        QTest::newRow("high ID byte counts") << QByteArray::fromHex("0501EE0000") << Route::Other;
        QTest::newRow("another radio") << QByteArray::fromHex("0700E20000") << Route::Other;
    }
    void classify()
    {
        QFETCH(QByteArray, frame);
        // 5 is the selected radio that every row above assumes.
        QTEST(Classify(frame, 5), "route");
    }

    // The re-read after a configuration write: only for a write pending, never during a load.
    void confirmsWrite_data()
    {
        // A confirmation needs the reply code to equal the last write command and no load to be
        // running. The code-0 rows show that two zeros matching is not a pending write.
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("lastWriteCommand");
        QTest::addColumn<bool>("loadRunning");
        QTest::addColumn<bool>("confirms");
        QTest::newRow("the write's reply") << 202 << 202 << false << true;
        QTest::newRow("another code") << 203 << 202 << false << false;
        QTest::newRow("code 0, no write pending") << 0 << 0 << false << false;
        QTest::newRow("code 0, no write pending, during a load") << 0 << 0 << true << false;
        QTest::newRow("the write's reply during a load") << 217 << 217 << true << false;
    }
    void confirmsWrite()
    {
        QFETCH(int, code);
        QFETCH(int, lastWriteCommand);
        QFETCH(bool, loadRunning);
        // The columns are ints, so they are narrowed to the quint8 values the function takes.
        QTEST(comm::ConfirmsWrite(quint8(code), quint8(lastWriteCommand), loadRunning), "confirms");
    }

    // Only a leading F0 or 0F marks an echo, giving " ECO " and " ECO1 "; an F0 further in gives
    // an empty string.
    void echoMarks()
    {
        QCOMPARE(EchoMark(QByteArray::fromHex("F0")), QStringLiteral(" ECO "));
        QCOMPARE(EchoMark(QByteArray::fromHex("0F0102")), QStringLiteral(" ECO1 "));
        QCOMPARE(EchoMark(QByteArray::fromHex("01F0")), QString());
    }

    // One acknowledgement per message that ends in the 0x14 byte: text without it counts zero, and
    // two terminated messages in one burst count two.
    void everyMessageOfABurstIsAcknowledged()
    {
        QCOMPARE(ReceiverAckCount("5000 12"), 0);
        QCOMPARE(ReceiverAckCount("5000 12\x14"), 1);
        QCOMPARE(ReceiverAckCount("5000 12\x14"
                                  "5000 13\x14"),
            2);
    }
};

QTEST_APPLESS_MAIN(tst_ReceivePath)
#include "tst_receivepath.moc"
