// Loader replies as the dispatcher's loader step decodes them.
#include <QtTest>

#include "firmware/loaderreply.h"
#include "firmware/transfer.h"

using firmware::DecodeLoaderReply;
using firmware::Wait;

// Registers Wait with Qt's metatype system so that it can serve as a QTest column type in
// takes_data.
Q_DECLARE_METATYPE(firmware::Wait)

class tst_LoaderReply : public QObject {
    Q_OBJECT

private slots:
    // Rows give a raw frame, the address a data wait expects, and the decoded completeness, state,
    // model, variant and log text; -1 in the variant column also means left unset.
    void decodes_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("expectedAddress");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("radioModel"); // -1: unchanged
        QTest::addColumn<int>("radioVariant");
        QTest::addColumn<QString>("text");

        const auto hex = [](const char* h) { return QByteArray::fromHex(h); };
        // The expected address 0x0120 goes to the decoder; each of the following 235 rows changes
        // a single byte, either the status or the address, and each change maps to its own state
        // and text.
        QTest::newRow("235 accepted")
            << hex("0300eb000001200000") << 0x0120 << true << 20 << -1 << -1 << " OK ";
        QTest::newRow("235 another address")
            << hex("0300eb000001210000") << 0x0120 << true << 2 << -1 << -1
            << " Erro: Ack de Outro Endereço Recebido ";
        QTest::newRow("235 flash address range") << hex("0300eb000201200000") << 0x0120 << true << 4
                                                 << -1 << -1 << " Erro: Faixa de Endereço FLASH ";
        QTest::newRow("235 flash write") << hex("0300eb000401200000") << 0x0120 << true << 6 << -1
                                         << -1 << " Erro: Gravação na Flash ";
        QTest::newRow("235 ROM address") << hex("0300eb001001200000") << 0x0120 << true << 18 << -1
                                         << -1 << " Erro: Endereço ROM ";
        QTest::newRow("235 other status")
            << hex("0300eb000101200000") << 0x0120 << true << 3 << -1 << -1 << " Outro Erro ";
        // The state 18 given for the ROM error is not a status value: a status byte of 0x12 is
        // just the generic error, state 3.
        QTest::newRow("235 status 18: an error, never the acceptance")
            << hex("0300eb001201200000") << 0x0120 << true << 3 << -1 << -1 << " Outro Erro ";
        // Status 254 leaves the state at 0, still waiting, though the text reads as the generic
        // error.
        QTest::newRow("235 status 254: waiting again")
            << hex("0300eb00fe01200000") << 0x0120 << true << 0 << -1 << -1 << " Outro Erro ";
        // Seven bytes are enough for a data acknowledgement; six leave it incomplete, with state 0
        // and empty text.
        QTest::newRow("235 of 7 bytes: no CRC needed")
            << hex("0300eb00000120") << 0x0120 << true << 20 << -1 << -1 << " OK ";
        QTest::newRow("235 of 6 bytes")
            << hex("0300eb000001") << 0x0120 << false << 0 << -1 << -1 << "";
        QTest::newRow("233 erased")
            << hex("0300e9000000") << 0 << true << 10 << -1 << -1 << " \n Memória Apagada OK ";
        // A 234 reply sets the model from its payload and is complete even at five bytes.
        QTest::newRow("234 result") << hex("0300ea000100") << 0 << true << 1 << 1 << -1 << " OK ";
        QTest::newRow("234 of 5 bytes") << hex("0300ea0007") << 0 << true << 1 << 7 << -1 << " OK ";
        // Identity replies set both model and variant; the 19-byte 212 row decodes and the 18-byte
        // row below does not, so 19 is the shortest length shown to decode.
        QTest::newRow("226 identity")
            << hex("0300e2000000009a4e0e000b0100000000060100000000000000000000") << 0 << true << 1
            << 0x0E << 1 << " OK ";
        QTest::newRow("212 identity, 19 bytes") << hex("0300d4000000009a4e15000b01000000000602")
                                                << 0 << true << 1 << 0x15 << 2 << " OK ";
        QTest::newRow("226 of 18 bytes")
            << hex("0300e2000000009a4e0e000b010000000006") << 0 << false << 0 << -1 << -1 << "";
    }
    // Each frame is decoded on its own with no shared state; value_or(-1) turns an unset model or
    // variant into the table's -1.
    void decodes()
    {
        QFETCH(QByteArray, frame);
        QFETCH(int, expectedAddress);
        const firmware::LoaderReply reply = DecodeLoaderReply(frame, expectedAddress);
        QTEST(reply.complete, "complete");
        QTEST(int(reply.state), "state");
        QTEST(reply.radioModel.value_or(-1), "radioModel");
        QTEST(reply.radioVariant.value_or(-1), "radioVariant");
        QTEST(reply.text, "text");
    }

    // A parameter reply says which radio answered.
    void identity()
    {
        // The first two bytes, 07 then 01, give id 0x107, low byte first; the 234 reply checked
        // below carries no identity.
        const firmware::LoaderReply reply
            = DecodeLoaderReply(QByteArray::fromHex("0701d4000000009a4f15000b01000000000602"), 0);
        QVERIFY(reply.identity);
        QCOMPARE(reply.identity->id, 0x107);
        QCOMPARE(int(reply.identity->hardware), 0x15);
        QCOMPARE(reply.identity->serial, (std::array<quint8, 4> { { 0, 0, 0x9a, 0x4f } }));
        QVERIFY(!DecodeLoaderReply(QByteArray::fromHex("0300ea000100"), 0).identity);
    }

    // The dispatcher's loader step: each wait takes only its own reply, from the radio being
    // loaded (7 here), or from any radio when it identifies the radio on the cable.
    void takes_data()
    {
        // Each row sets the wait kind, the transfer flag and the current outcome, then asks
        // whether the frame is taken with radio 7 as the target.
        QTest::addColumn<Wait>("wait");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("firmwareActive");
        QTest::addColumn<int>("loaderState");
        QTest::addColumn<bool>("takes");
        const auto hex = [](const char* h) { return QByteArray::fromHex(h); };
        // Identity waits take 226 or 212 only from radio 7, with both id bytes matching, and no
        // other code.
        QTest::newRow("identity: 226") << Wait::Identity << hex("0700E20000") << true << 0 << true;
        QTest::newRow("identity: 212") << Wait::Identity << hex("0700D40000") << true << 0 << true;
        QTest::newRow("identity: 226 from another radio")
            << Wait::Identity << hex("0500E20000") << true << 0 << false;
        QTest::newRow("identity: 226 with another high ID byte")
            << Wait::Identity << hex("0701E20000") << true << 0 << false;
        QTest::newRow("identity: 233") << Wait::Identity << hex("0700E90000") << true << 0 << false;
        // A resume-identity wait takes identity replies from any radio, 5 or 0x0109 alike, but
        // still refuses other codes.
        QTest::newRow("identity on the cable: 226 from another radio")
            << Wait::ResumeIdentity << hex("0500E20000") << true << 0 << true;
        QTest::newRow("identity on the cable: 212 from radio 0x0109")
            << Wait::ResumeIdentity << hex("0901D40000") << true << 0 << true;
        QTest::newRow("identity on the cable: 235")
            << Wait::ResumeIdentity << hex("0700EB0000") << true << 0 << false;
        QTest::newRow("erase: 233") << Wait::Erase << hex("0700E90000") << true << 0 << true;
        QTest::newRow("erase: 226") << Wait::Erase << hex("0700E20000") << true << 0 << false;
        QTest::newRow("data: 235") << Wait::Data << hex("0700EB0000") << true << 0 << true;
        QTest::newRow("data: 226") << Wait::Data << hex("0700E20000") << true << 0 << false;
        QTest::newRow("data: 234") << Wait::Data << hex("0700EA0000") << true << 0 << false;
        QTest::newRow("data: code 0") << Wait::Data << hex("0700000000") << true << 0 << false;
        QTest::newRow("end of load: 234")
            << Wait::EndOfLoad << hex("0700EA0000") << true << 0 << true;
        QTest::newRow("end of load: 226")
            << Wait::EndOfLoad << hex("0700E20000") << true << 0 << false;
        QTest::newRow("end of load: 212")
            << Wait::EndOfLoad << hex("0700D40000") << true << 0 << false;
        QTest::newRow("owed: 235") << Wait::Owed << hex("0700EB0000") << true << 0 << true;
        QTest::newRow("owed: 226") << Wait::Owed << hex("0700E20000") << true << 0 << false;
        QTest::newRow("owed: 235 from another radio")
            << Wait::Owed << hex("0500EB0000") << true << 0 << false;
        // With no wait, with a wait that already holds a reply (state 20), or with no transfer
        // running, nothing is taken even though the code and the sender fit.
        QTest::newRow("no wait") << Wait::None << hex("0700EB0000") << true << 0 << false;
        QTest::newRow("the wait has its reply")
            << Wait::Data << hex("0700EB0000") << true << 20 << false;
        QTest::newRow("no transfer") << Wait::Data << hex("0700EB0000") << false << 0 << false;
    }
    // Builds a fresh TransferState for each row, so no outcome carries over between rows.
    void takes()
    {
        QFETCH(Wait, wait);
        QFETCH(QByteArray, frame);
        firmware::TransferState held;
        held.loaderWait = wait;
        QFETCH(bool, firmwareActive);
        held.firmwareActive = firmwareActive;
        QFETCH(int, loaderState);
        held.loaderState = firmware::LoaderOutcome(loaderState);
        QTEST(firmware::TakesLoaderReply(frame, 7, held), "takes");
    }

    // A reply taken goes into the shared values; one too short leaves them as they were.
    void take()
    {
        // A resume-identity wait, so the identity reply from radio 5 is decoded into the shared
        // values.
        firmware::TransferState held;
        held.firmwareActive = true;
        held.loaderWait = Wait::ResumeIdentity;
        const QByteArray identity
            = QByteArray::fromHex("0500e2000000009a4f15000b010000000006010000000000000000000000");
        // Cut to 18 bytes the reply is incomplete and changes nothing: the state stays 0 and no
        // identity is recorded.
        QCOMPARE(firmware::TakeLoaderReply(identity.left(18), held).complete, false);
        QCOMPARE(int(held.loaderState), 0);
        QVERIFY(!held.answered);
        QCOMPARE(firmware::TakeLoaderReply(identity, held).text, QStringLiteral(" OK "));
        QCOMPARE(int(held.loaderState), 1);
        QCOMPARE(held.radioModel, 0x15);
        QCOMPARE(held.radioVariant, 1);
        QVERIFY(held.answered);
        QCOMPARE(held.answered->id, 5);
        QCOMPARE(held.answered->serial[3], quint8(0x4f));

        // Reset to Waiting, since the outcome left by the last take would otherwise stand for this
        // one.
        held.loaderState = firmware::LoaderOutcome::Waiting;
        held.loaderWait = Wait::EndOfLoad;
        firmware::TakeLoaderReply(QByteArray::fromHex("0700ea0001"), held);
        QCOMPARE(held.radioModel, 1);
        QCOMPARE(held.answered->id, 5); // only a parameter reply says who answered

        // What an earlier attempt still owes is taken only to be dropped: neither an
        // acceptance nor a refusal of the record that goes next.
        held.loaderWait = Wait::Owed;
        // The expected address is 4, and both owed acknowledgements, whatever their status byte,
        // leave the outcome at Waiting with no text.
        held.loaderState = firmware::LoaderOutcome::Waiting;
        held.expectedAddress = 4;
        for (const char* owed : { "0300eb00000004970d", "0300eb00040004d6cc" }) {
            const firmware::LoaderReply reply
                = firmware::TakeLoaderReply(QByteArray::fromHex(owed), held);
            QCOMPARE(int(reply.state), 0);
            QVERIFY(reply.text.isEmpty());
            QCOMPARE(int(held.loaderState), 0);
        }

        // A refused record: the outcome, and the radio's own status byte beside it.
        held.loaderWait = Wait::Data;
        // Status 0x10, as in the decode table's ROM address row, sets RomAddressError and keeps
        // the raw byte in loaderStatus.
        held.expectedAddress = 0x0120;
        firmware::TakeLoaderReply(QByteArray::fromHex("0300eb001001200000"), held);
        QCOMPARE(held.loaderState, firmware::LoaderOutcome::RomAddressError);
        QCOMPARE(int(held.loaderStatus), 0x10);
    }
};

QTEST_GUILESS_MAIN(tst_LoaderReply)
#include "tst_loaderreply.moc"
