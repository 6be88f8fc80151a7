/*
 * Tests the frame helpers of comm against fixed bytes: Crc16 values; CrcMatches, which accepts a
 * frame only when its last two bytes are the CRC of the rest, low byte first; BuildFrame's layout
 * (radio ID low byte first, then the body, then the CRC) and its limits on body length; and
 * CommandBody.
 */
#include <QTest>

#include "link/frame.h"

class tst_Frame : public QObject {
    Q_OBJECT

private slots:
    void crc_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("crc");
        QTest::newRow("empty input is the initial value") << QByteArray() << 0xC181;
        QTest::newRow("check string") << QByteArray("123456789") << 0x719C;
        // Row 341 is these same bytes followed by 0xB815 written low byte first, as 15 B8.
        QTest::newRow("local read to radio 0") << QByteArray::fromHex("0000E2000000") << 0xB815;
    }
    void crc()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, crc);
        QCOMPARE(comm::Crc16(bytes), quint16(crc));
    }

    // A reply is believed only when its last two bytes are the CRC of the rest, low byte
    // first.
    void crcMatches_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("matches");
        QTest::newRow("local read") << QByteArray::fromHex("0000E200000015B8") << true;
        QTest::newRow("data acknowledgement, status 4")
            << QByteArray::fromHex("0300EB00040004D6CC") << true;
        // A byte changed without a new CRC must fail the check.
        QTest::newRow("status 4 turned 0 on the line, the old CRC")
            << QByteArray::fromHex("0300EB00000004D6CC") << false;
        QTest::newRow("CRC high byte first") << QByteArray::fromHex("0000E2000000B815") << false;
        QTest::newRow("a byte short") << QByteArray::fromHex("0000E2000015B8") << false;
        QTest::newRow("a byte more") << QByteArray::fromHex("0000E200000015B85A") << false;
        // These bytes are 0xC181 written low byte first, the CRC of nothing; a frame with nothing
        // before its CRC is still refused.
        QTest::newRow("the CRC of nothing") << QByteArray::fromHex("81C1") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void crcMatches()
    {
        QFETCH(QByteArray, frame);
        QTEST(comm::CrcMatches(frame), "matches");
    }

    void frames_data()
    {
        QTest::addColumn<int>("radioId");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("local read, radio 0")
            << 0 << QByteArray::fromHex("E2000000") << QByteArray::fromHex("0000E200000015B8");
        QTest::newRow("diagnostics, radio 5")
            << 5 << QByteArray::fromHex("E7000000") << QByteArray::fromHex("0500E70000001521");
        // 300 is 0x012C, so the ID goes out as 2C 01.
        QTest::newRow("noise, radio 300 (ID low byte first)")
            << 300 << QByteArray::fromHex("D8000000") << QByteArray::fromHex("2C01D8000000230C");
    }
    void frames()
    {
        QFETCH(int, radioId);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, frame);
        const auto built = comm::BuildFrame(radioId, body);
        QVERIFY(built);
        QCOMPARE(built->toHex(), frame.toHex());
    }

    void commandBodyIsCodeAndThreeArguments()
    {
        // Each value is packed into one byte: 238, 128, 100 and 0 become EE 80 64 00.
        QCOMPARE(comm::CommandBody(238, 128, 100, 0), QByteArray::fromHex("EE806400"));
    }

    void bodyLengthLimits()
    {
        QVERIFY(!comm::BuildFrame(1, QByteArray()));
        const auto longest = comm::BuildFrame(1, QByteArray(comm::MaxBodyLength, 'x'));
        QVERIFY(longest);
        // 2 ID bytes, the body and 2 CRC bytes make 1000, so MaxBodyLength is 996.
        QCOMPARE(longest->size(), 1000);
        QVERIFY(!comm::BuildFrame(1, QByteArray(comm::MaxBodyLength + 1, 'x')));
    }
};

QTEST_APPLESS_MAIN(tst_Frame)
#include "tst_frame.moc"
