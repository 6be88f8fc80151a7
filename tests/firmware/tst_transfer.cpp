// The transfer step by step against a scripted loader: frames, attempts, refusals, stop
// requests, resume, end results, statistics.
#include <QTemporaryDir>
#include <QtTest>

#include "link/receivepath.h"
#include "radiosim/options.h"
#include "radiosim/wire.h"
#include "scriptedloader.h"

using firmware::StatisticsLine;

// Runs firmware transfers through a ScriptedLoader whose hooks script what happens to each frame.
// `line` may drop or replace a reply, and `refuses` answers a request with a given reply in place
// of the radio acting. `arrivingFirst` and `arrivingBehind` queue extra frames around a reply, and
// `duringWait` runs at each numbered wait so a test can raise stop requests or drop the link
// there. After Run returns, the tests read what the loader recorded: frames sent, wait lengths,
// progress, log text, the radio's flash and the result. Pause-and-resume tests reuse one loader:
// the first Run pauses, the test clears the request and its hook, then runs again with resume set.
Q_DECLARE_METATYPE(firmware::LoadPhase)
Q_DECLARE_METATYPE(firmware::TransferReason)

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so a space inside an expected
// frame's hex text only aids reading.
QByteArray Bytes(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// The optional from comm::BuildFrame is dereferenced without a check, so only bodies it accepts
// may be given here.
QByteArray Frame(int radioId, const QByteArray& body)
{
    return *comm::BuildFrame(radioId, body);
}

// Header for hardware 14, slave, bank A; then two data records and the end record.
const QByteArray SmallFile = Header(0x1F, 0x0E, 0x01) + Rec(0x0000, 0, Bytes("DEADBEEF"))
    + Rec(0x0004, 0, Bytes("0102")) + EndRecord;

// A header for any bank (type 0x2F passes both banks in checksTheRadioBeforeErasing), four 8-byte
// records at 0, 8, 16 and 24 filled with 0x10 to 0x13, and the end record. That makes five data
// commands, and 33 firmware bytes with the header counted as one.
QByteArray FourRecords()
{
    QByteArray file = Header(0x2F, 0x0E, 0x01);
    for (int i = 0; i < 4; ++i)
        file += Rec(quint16(i * 8), 0, QByteArray(8, char(0x10 + i)));
    return file + EndRecord;
}

// The reply with one byte more before its CRC.
QByteArray Longer(const QByteArray& reply)
{
    // mid(2, size - 4) keeps the body between the frame's two leading bytes and its two CRC bytes;
    // the body plus 'x' is framed again under the same id with a new CRC, so the longer reply
    // still checks out.
    return radiosim::BuildFrame(
        radiosim::FrameId(reply), reply.mid(2, reply.size() - 4) + QByteArray(1, 'x'));
}

// Keeps the data commands (code 235) in send order, repeats included, so a test can see which
// record each attempt carried.
QList<QByteArray> DataFrames(const ScriptedLoader& loader)
{
    QList<QByteArray> frames;
    for (const QByteArray& frame : loader.sent)
        if (comm::FrameCode(frame) == 235)
            frames << frame;
    return frames;
}

// The log without the line end that closes a line written on an empty last line.
QString Trimmed(const QString& log)
{
    // Only one '\n' is removed, so a log ending in "x \n" gives "x " as its last line.
    return log.endsWith(QLatin1Char('\n')) ? log.chopped(1) : log;
}

QString LastLine(const QString& log)
{
    // With -1, section takes the text after the last '\n', or the whole log when there is none.
    return Trimmed(log).section(QLatin1Char('\n'), -1);
}

} // namespace

// Each test that needs a loader builds its own, so no recorded state passes from one test to the
// next.
class tst_Transfer : public QObject {
    Q_OBJECT

private slots:
    // One whole load of SmallFile, every reply on time, checked frame by frame and line by line.
    void loadsAFileStepByStep()
    {
        ScriptedLoader t;
        t.firmwareTotal = 7; // as the check pass counts this file
        // Every reply takes 500 ms; these times set the seconds in the statistics lines.
        t.replyMs = 500;
        t.awaitingReply = true; // a read still awaited when the load starts
        QList<bool> readAwaited; // at every wait
        // The hook runs once per wait, so readAwaited gets one entry per command sent: six here.
        t.duringWait = [&](int) { readAwaited << t.awaitingReply; };
        QVERIFY(t.Run(SmallFile));

        // The commands are identity, erase, three data commands (header record and two data
        // records) and end of load. Each data frame ends in the complement of the XOR of the bytes
        // listed beside it.
        QCOMPARE(t.sent,
            QList<QByteArray>({ Frame(3, Bytes("e2000000")), Frame(3, Bytes("e9000000")),
                Frame(3, Bytes("eb001f000000d2") + char(~(0xEB ^ 0x1F ^ 0xD2))),
                Frame(3,
                    Bytes("eb0000040000deadbeefc4")
                        + char(~(0xEB ^ 0x04 ^ 0xDE ^ 0xAD ^ 0xBE ^ 0xEF ^ 0xC4))),
                Frame(3,
                    Bytes("eb000002000401 02f7")
                        + char(~(0xEB ^ 0x02 ^ 0x04 ^ 0x01 ^ 0x02 ^ 0xF7))),
                Frame(3, Bytes("ea0000ff")) }));
        // Every command waits 7000 ms except the end of load, which waits 10000 ms.
        QCOMPARE(t.waits, QList<int>({ 7000, 7000, 7000, 7000, 7000, 10000 }));
        // The values fit firmwareSent as a truncated percentage of firmwareTotal: 1, 5 and 7 of 7
        // give 14, 71 and 100. The second 100 comes with the end of load.
        QCOMPARE(t.progress, QList<int>({ 14, 71, 100, 100 }));
        // Each rate is bytes × 10 / seconds: 6 × 10 / 3.04 = 19.736842 and 42 × 10 / 3.04 =
        // 138.157895. FILE counts only the record data, 4 + 2 bytes.
        QCOMPARE(t.log.text,
            QStringLiteral(" OK  \n Memória Apagada OK \n"
                           "Section 0 : [0000] words from [0000] OK \n"
                           "Section 1 : [0004] words from [0000] OK \n"
                           "Section 2 : [0002] words from [0004] OK  OK \n"
                           "Gravação ok\n"
                           "Fim da Gravação\n"
                           " \n"
                           "FILE: 6 bytes sent in 3.040000 seconds [19.736842 bits/sec] \n"
                           "RF:   42 bytes sent in 3.040000 seconds [138.157895 bits/sec] "));
        QCOMPARE(t.log.tails, 3);
        // The two data records lie back to back from address 0; the header record adds nothing to
        // the flash.
        QCOMPARE(t.radio.state.flash.toHex(), QByteArray("deadbeef0102"));
        QCOMPARE(t.radio.state.erases, 1);
        // No record went twice, so nothing is owed; the record at the header's address waits
        // for the line to fall quiet, in case the header's acknowledgement came twice.
        QCOMPARE(t.drains, QList<int>({ int(comm::ReceiveGap.count()) }));
        QVERIFY(t.firmwareActive);
        // While the load runs, its own commands leave no read awaited, so that a stray frame
        // is not taken for a read's answer; once it is over, they do.
        QCOMPARE(readAwaited, QList<bool>(6, false));
        QVERIFY(t.awaitingReply);
        QCOMPARE(int(t.lastWriteCommand), 0);
        QCOMPARE(t.radioModel, 0); // the end-of-load result
        // The address of the last data record sent, 0004.
        QCOMPARE(t.expectedAddress, 4);
        // Equals firmwareTotal: the header counts 1, then the records 4 and 2.
        QCOMPARE(t.firmwareSent, 7u);
        // The result counts what the statistics lines say.
        QCOMPARE(t.result.end, firmware::TransferEnd::Loaded);
        QCOMPARE(t.result.reason, firmware::TransferReason::None);
        // The header record counts as one of the three.
        QCOMPARE(t.result.records, 3);
        QCOMPARE(t.result.retries, 0);
        QCOMPARE(t.result.fileBytes, 6);
        QCOMPARE(t.result.radioBytes, 42);
    }

    // Each row sets the radio's ID and bank and the header's type, hardware and role bytes.
    // Hardware 0x15 is refused for this radio, and role 0 passes only on radio 0. Role 1 passes on
    // radio 3, role 2 is refused on radio 0, 0x1F is refused on bank 1 and 0x0F on bank 0. Type
    // 0x2F passes on both banks, and bank 2 takes 0x1F and 0x0F.
    void checksTheRadioBeforeErasing_data()
    {
        QTest::addColumn<int>("radioId");
        QTest::addColumn<int>("bank");
        QTest::addColumn<int>("headerType");
        QTest::addColumn<int>("hardware");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("refusal"); // "" when it passes

        QTest::newRow("other hardware")
            << 3 << 0 << 0x1F << 0x15 << 1 << "Firmware não é para esta versão de Hardware";
        QTest::newRow("master firmware, radio 3")
            << 3 << 0 << 0x1F << 0x0E << 0 << "Este firmware é só para o rádio Mestre";
        QTest::newRow("slave firmware, radio 0")
            << 0 << 0 << 0x1F << 0x0E << 2 << "Este firmware é só para o rádio Escravo";
        QTest::newRow("master firmware, radio 0") << 0 << 0 << 0x1F << 0x0E << 0 << "";
        QTest::newRow("slave firmware, radio 3") << 3 << 0 << 0x1F << 0x0E << 1 << "";
        QTest::newRow("bank A firmware, bank B radio")
            << 3 << 1 << 0x1F << 0x0E << 1 << "Firmware não é para este Banco de Memória";
        QTest::newRow("bank B firmware, bank A radio")
            << 3 << 0 << 0x0F << 0x0E << 1 << "Firmware não é para este Banco de Memória";
        QTest::newRow("bank B firmware, bank B radio") << 3 << 1 << 0x0F << 0x0E << 1 << "";
        QTest::newRow("any bank, bank A") << 3 << 0 << 0x2F << 0x0E << 1 << "";
        QTest::newRow("any bank, bank B") << 3 << 1 << 0x2F << 0x0E << 1 << "";
        QTest::newRow("bank 2 passes bank B firmware") << 3 << 2 << 0x0F << 0x0E << 1 << "";
        QTest::newRow("bank 2 passes bank A firmware") << 3 << 2 << 0x1F << 0x0E << 1 << "";
    }
    void checksTheRadioBeforeErasing()
    {
        QFETCH(int, radioId);
        QFETCH(int, bank);
        QFETCH(int, headerType);
        QFETCH(int, hardware);
        QFETCH(int, role);
        QFETCH(QString, refusal);
        ScriptedLoader t;
        t.radio.state.id = quint16(radioId);
        t.radio.state.bank = quint8(bank);
        const QByteArray file = Header(quint8(headerType), quint8(hardware), quint8(role))
            + Rec(0, 0, Bytes("55")) + EndRecord;
        // Run gets the row's radio ID as the load's radio, and succeeds only for a passing row.
        QCOMPARE(t.Run(file, false, radioId), refusal.isEmpty());
        if (refusal.isEmpty()) {
            // A passing check goes on to the erase, the header record, the one data record and the
            // end of load.
            QCOMPARE(t.Codes(), QList<int>({ 226, 233, 235, 235, 234 }));
        } else {
            // A refusal comes right after the identity reply, before any erase; its text is both
            // the log's last line and the result's reasonText.
            QCOMPARE(t.Codes(), QList<int>({ 226 }));
            QCOMPARE(LastLine(t.log.text), refusal);
            QCOMPARE(t.result.reasonText, refusal);
            QCOMPARE(t.result.end, firmware::TransferEnd::Failed);
            QCOMPARE(t.radio.state.erases, 0);
        }
    }

    // Every reply to one command is lost: the step's attempts, then its message.
    void countsTheAttempts_data()
    {
        // silent is the code whose every reply is lost. attempts counts that code's frames sent,
        // and records counts the data commands accepted before the failure.
        QTest::addColumn<int>("silent");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<int>("timeout");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("statistics");
        QTest::addColumn<firmware::TransferReason>("reason");
        QTest::addColumn<int>("records");
        using R = firmware::TransferReason;
        QTest::newRow("identity") << 226 << 6 << 7000 << "Sem resposta leitura do Rádio" << false
                                  << R::NoIdentityReply << 0;
        QTest::newRow("erase") << 233 << 6 << 7000 << "Sem resposta do Rádio" << false
                               << R::NoEraseReply << 0;
        // The data step tries 126 times, logging each of its 125 repeats as a time-out. Statistics
        // lines follow its failure; the other steps end the log with their message.
        QTest::newRow("data") << 235 << 126 << 7000 << "Erro de Transmissao - Time Out" << true
                              << R::DataTimedOut << 0;
        // The end of load tries 21 times at 10000 ms each, after all three data commands were
        // accepted.
        QTest::newRow("end of load") << 234 << 21 << 10000 << "Verifique se o Firmware foi ativado"
                                     << false << R::NoEndReply << 3;
    }
    void countsTheAttempts()
    {
        QFETCH(int, silent);
        QFETCH(int, timeout);
        ScriptedLoader t;
        // Only requests with the silent code lose their reply; every other request gets the
        // radio's own.
        t.line = [silent](const QByteArray& request, const QByteArray& reply) {
            return comm::FrameCode(request) == silent ? std::nullopt
                                                      : std::optional<QByteArray>(reply);
        };
        QVERIFY(!t.Run(SmallFile));
        QTEST(t.Count(silent), "attempts");
        QCOMPARE(t.Codes().last(), silent);
        QCOMPARE(t.waits.last(), timeout);
        // Only the data step logs a repeat message, one for each repeat.
        QCOMPARE(int(t.log.text.count("Time Out - Repetindo ")), silent == 235 ? 125 : 0);
        QFETCH(QString, line);
        QFETCH(bool, statistics);
        // For the data step the message is followed by an empty line and then the statistics,
        // which report no file bytes.
        QVERIFY2(t.log.text.contains(line + (statistics ? "\n \nFILE: 0 bytes" : "")),
            qPrintable(t.log.text.right(300)));
        QCOMPARE(Trimmed(t.log.text).endsWith(line), !statistics);
        // The result says it as the log does, with the attempts after the first.
        QCOMPARE(t.result.end, firmware::TransferEnd::Failed);
        QTEST(t.result.reason, "reason");
        QCOMPARE(t.result.reasonText, line);
        QTEST(t.result.records, "records");
        // retries counts only the attempts after the first.
        QCOMPARE(t.result.retries, t.Count(silent) - 1);
    }

    // Where the line offers the early end, every data command asks for it until a radio does
    // not hear one sent right after an acknowledgement that ended early: that one goes again
    // after its time-out, the rest of the load keeps the gap, and the log says so once. A
    // time-out after a reply framed by the gap (a longer acknowledgement) changes nothing.
    void earlyEnd_data()
    {
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("deaf");
        QTest::addColumn<bool>("longerAck"); // one byte more than the loader's own
        QTest::addColumn<int>("lost"); // the data command whose first reply is lost (-1: none)
        QTest::addColumn<QList<bool>>("asked"); // by every data command
        QTest::addColumn<int>("timeouts");
        QTest::addColumn<bool>("fallback");
        // One entry per data command of FourRecords when none goes twice.
        const QList<bool> always { true, true, true, true, true };
        // Without the offer no data command asks, even to a deaf radio.
        QTest::newRow("not offered (the window)")
            << false << true << false << -1 << QList<bool>(5, false) << 0 << false;
        QTest::newRow("a radio that hears at once")
            << true << false << false << -1 << always << 0 << false;
        // The third data command goes unheard and is repeated after its time-out. That repeat and
        // the two records after it do not ask, giving six data commands.
        QTest::newRow("a radio deaf right after its acknowledgement")
            << true << true << false << -1 << QList<bool> { true, true, true, false, false, false }
            << 1 << true;
        // All six data commands ask, the repeat included, and the one time-out logs no fallback
        // message.
        QTest::newRow("longer acknowledgements, a reply lost")
            << true << true << true << 1 << QList<bool> { true, true, true, true, true, true } << 1
            << false;
    }
    void earlyEnd()
    {
        QFETCH(bool, offered);
        QFETCH(bool, deaf);
        QFETCH(bool, longerAck);
        QFETCH(int, lost);
        ScriptedLoader t;
        t.offersEarlyEnd = offered;
        t.deaf = deaf;
        int dataCommands = 0;
        t.line = [&](const QByteArray& request, const QByteArray& reply) {
            if (comm::FrameCode(request) != 235)
                return std::optional<QByteArray>(reply);
            // The post-increment compares the count from 0, so lost = 1 drops the first reply of
            // the second data command; its repeat counts on and is answered.
            if (dataCommands++ == lost)
                return std::optional<QByteArray>();
            return std::optional<QByteArray>(longerAck ? Longer(reply) : reply);
        };
        QVERIFY(t.Run(FourRecords()));
        QTEST(t.askedEarlyEnd, "asked");
        QTEST(int(t.log.text.count("Time Out - Repetindo ")), "timeouts");
        QFETCH(bool, fallback);
        // EarlyEndOffText appears once where the fallback happened, right after that time-out
        // line, and never otherwise.
        QCOMPARE(int(t.log.text.count(firmware::EarlyEndOffText)), fallback ? 1 : 0);
        if (fallback)
            QVERIFY2(t.log.text.contains(
                         "Time Out - Repetindo \n" + firmware::EarlyEndOffText + " OK \n"),
                qPrintable(t.log.text));
        // Whatever path the load took, the flash must hold the four records in order, 32 bytes.
        QByteArray image;
        for (int i = 0; i < 4; ++i)
            image += QByteArray(8, char(0x10 + i));
        QCOMPARE(t.radio.state.flash, image);
    }

    // The first acknowledgement of every record is wrong: each record goes twice.
    void repeatsARefusedRecord_data()
    {
        QTest::addColumn<int>("status"); // -1: the address after the record's
        QTest::addColumn<QString>("text");
        QTest::newRow("another address") << -1 << " Erro: Ack de Outro Endereço Recebido ";
        QTest::newRow("flash address range") << 2 << " Erro: Faixa de Endereço FLASH ";
        QTest::newRow("flash write") << 4 << " Erro: Gravação na Flash ";
        QTest::newRow("ROM address") << 16 << " Erro: Endereço ROM ";
        QTest::newRow("other error") << 1 << " Outro Erro ";
        QTest::newRow("status 254 waits on to the time-out") << 254 << " Outro Erro ";
    }
    void repeatsARefusedRecord()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        ScriptedLoader t;
        QSet<QByteArray> refused;
        // refused keys on the whole request frame, so only each data command's first copy is
        // answered wrongly; the repeat is the same frame and gets the real reply.
        t.line = [&](const QByteArray& request, const QByteArray& reply) {
            if (comm::FrameCode(request) != 235 || refused.contains(request))
                return std::optional<QByteArray>(reply);
            refused.insert(request);
            // The body lies between the two leading bytes and the two CRC bytes.
            QByteArray body = reply.mid(2, reply.size() - 4);
            // A negative status raises body byte 4 by one; any other value goes into body byte 2.
            if (status < 0)
                body[4] = char(body[4] + 1);
            else
                body[2] = char(status);
            // Framed again under radio 3 so the CRC fits the altered body and the reply is not
            // dropped as damaged.
            return std::optional<QByteArray>(radiosim::BuildFrame(3, body));
        };
        QVERIFY(t.Run(SmallFile));
        // Each of the three data commands goes twice, each repeat right after its own refusal.
        QCOMPARE(t.Codes(), QList<int>({ 226, 233, 235, 235, 235, 235, 235, 235, 234 }));
        // Each refusal logs its text followed at once by the repeat message, three times in all.
        QCOMPARE(int(t.log.text.count(text + "Time Out - Repetindo ")), 3);
        QCOMPARE(t.radio.state.flash.toHex(), QByteArray("deadbeef0102"));
    }

    // A reply whose CRC does not match its bytes is not believed: its wait runs into the
    // time-out and the command goes again, and the log counts it once. Each reply here has
    // one bit flipped on the line, the CRC left as the radio sent it.
    void damagedReplyIsNotBelieved_data()
    {
        QTest::addColumn<int>("code"); // of the request whose first reply is damaged
        QTest::addColumn<QByteArray>("damaged");
        QTest::addColumn<bool>("refused"); // the radio did not act on that request
        QTest::addColumn<QList<int>>("codes");
        // Status 4 (flash write error) for the record at 0004, turned 0.
        QTest::newRow("a refused record passing for written")
            << 235 << Bytes("0300eb00000004d6cc") << true
            << QList<int>({ 226, 233, 235, 235, 235, 235, 234 });
        // Hardware 14 turned 15.
        QTest::newRow("an identity of other hardware")
            << 226 << Bytes("0300e2000000009a4e0f000b010000000006000000000000000000002351") << false
            << QList<int>({ 226, 226, 233, 235, 235, 235, 234 });
        // Result 0 turned 1.
        QTest::newRow("an end of load reported bad")
            << 234 << Bytes("0300ea00016416") << false
            << QList<int>({ 226, 233, 235, 235, 235, 234, 234 });
    }
    void damagedReplyIsNotBelieved()
    {
        QFETCH(int, code);
        QFETCH(QByteArray, damaged);
        QFETCH(bool, refused);
        ScriptedLoader t;
        bool first = true;
        // True for the first target request only, since std::exchange returns the old value of
        // first and clears it. For code 235 the target is only the frame whose byte 7 is 0x04.
        const auto isFirst = [&](const QByteArray& request) {
            const bool target = comm::FrameCode(request) == code
                && (code != 235 || quint8(request[7]) == 0x04); // the record at 0004
            return target && std::exchange(first, false);
        };
        // Thanks to the && short circuit, refuses and line each call isFirst only under their own
        // value of refused, so exactly one of them uses up first.
        t.refuses = [&](const QByteArray& request) {
            return refused && isFirst(request) ? std::optional<QByteArray>(damaged) : std::nullopt;
        };
        t.line = [&](const QByteArray& request, const QByteArray& reply) {
            // The reply is replaced, never dropped.
            return !refused && isFirst(request) ? damaged : reply;
        };
        QVERIFY2(t.Run(SmallFile), qPrintable(t.log.text));
        QTEST(t.Codes(), "codes");
        // t.damaged counts replies dropped for a bad CRC: one in each row.
        QCOMPARE(t.damaged, 1);
        // Only the data command's repeat logs a time-out line; the repeated identity and end of
        // load do not.
        QCOMPARE(int(t.log.text.count("Time Out - Repetindo ")), code == 235 ? 1 : 0);
        // The count of discarded replies closes the log on a line of its own.
        QVERIFY2(
            t.log.text.endsWith("\n" + firmware::DamagedRepliesText(1)), qPrintable(t.log.text));
        QCOMPARE(firmware::DamagedRepliesText(1),
            QStringLiteral("Respostas descartadas por CRC inválido: 1"));
        // The repeat gets the true reply, so the load still ends well.
        QVERIFY(t.log.text.contains("Gravação ok"));
        QCOMPARE(t.radio.state.flash.toHex(), QByteArray("deadbeef0102"));
    }

    // A record goes again after its time-out, and its first attempt's acknowledgement comes
    // late, right behind the repeat's. The next record sits at the same address, and its own
    // first reply is a refusal: the late acknowledgement must not pass for its, or the record
    // would never go again and the radio would miss it.
    void lateAcknowledgementIsNotTakenForTheNextRecord_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("refusal"); // status 4 for the next record, at 0000
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<QByteArray>("flash"); // from 0, or from 0x10000 after type 04
        QTest::newRow("header record, then the first data record at 0000")
            << SmallFile << Bytes("0300eb00040000d70f")
            << QList<int>({ 226, 233, 235, 235, 235, 235, 235, 234 }) << Bytes("deadbeef0102");
        // No header, so no identity check or erase; the data lands from flashBase.
        QTest::newRow("extended address record, then the data after it")
            << Rec(0, 0x04, Bytes("0001")) + Rec(0, 0, Bytes("aabb")) + EndRecord
            << Bytes("0300eb00040000d70f") << QList<int>({ 235, 235, 235, 235, 234 })
            << Bytes("aabb");
    }
    void lateAcknowledgementIsNotTakenForTheNextRecord()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, refusal);
        ScriptedLoader t;
        int dataCommands = 0;
        QByteArray late;
        // dataCommands counts the data commands line has seen, so it is 2 only while the third
        // goes: the first attempt of the record after the lost one.
        t.refuses = [&](const QByteArray& request) -> std::optional<QByteArray> {
            if (comm::FrameCode(request) == 235 && dataCommands == 2)
                return refusal; // the next record's first attempt
            return std::nullopt;
        };
        t.line = [&](const QByteArray& request, const QByteArray& reply) {
            if (comm::FrameCode(request) != 235)
                return std::optional<QByteArray>(reply);
            // Case 1 keeps the first reply and drops it. Case 2, the repeat, has that kept reply
            // queued right behind its own.
            switch (++dataCommands) {
            case 1: late = reply; return std::optional<QByteArray>(); // comes late
            case 2: t.arrivingBehind << late; break;
            default: break;
            }
            return std::optional<QByteArray>(reply);
        };
        QVERIFY2(t.Run(file), qPrintable(t.log.text));
        QTEST(t.Codes(), "codes");
        // In DataFrames, 0 and 1 are the lost record and its repeat, and 2 and 3 are the refused
        // record and its repeat.
        QCOMPARE(DataFrames(t)[2], DataFrames(t)[3]); // the refused record went again
        QFETCH(QByteArray, flash);
        QCOMPARE(t.radio.state.flash.mid(t.radio.state.flashBase).toHex(), flash.toHex());
        // Dropped for as long again as the record took: 7 s from its first attempt.
        QCOMPARE(t.drains.first(), 7000);
    }

    // A record accepted at once, its acknowledgement sent twice: the copy comes right behind
    // it, and the next record sits at the same address with a refusal as its own first reply.
    // The copy must not pass for that record's acknowledgement; the line falls quiet for the
    // gap before it goes.
    void doubledAcknowledgementIsNotTakenForTheNextRecord_data()
    {
        // Same files and refusal; the codes lose one 235 below, since no first attempt is lost
        // here.
        lateAcknowledgementIsNotTakenForTheNextRecord_data();
    }
    void doubledAcknowledgementIsNotTakenForTheNextRecord()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, refusal);
        ScriptedLoader t;
        int dataCommands = 0;
        t.refuses = [&](const QByteArray& request) -> std::optional<QByteArray> {
            // dataCommands is 1 only while the second data command goes: the record after the one
            // whose acknowledgement is doubled.
            if (comm::FrameCode(request) == 235 && dataCommands == 1)
                return refusal; // the next record's first attempt
            return std::nullopt;
        };
        t.line = [&](const QByteArray& request, const QByteArray& reply) {
            // Only the first data command's reply is queued a second time behind itself.
            if (comm::FrameCode(request) == 235 && ++dataCommands == 1)
                t.arrivingBehind << reply; // the copy
            return std::optional<QByteArray>(reply);
        };
        QVERIFY2(t.Run(file), qPrintable(t.log.text));
        QFETCH(QList<int>, codes);
        codes.removeAt(codes.indexOf(235)); // no late first attempt to repeat here
        QCOMPARE(t.Codes(), codes);
        QCOMPARE(DataFrames(t)[1], DataFrames(t)[2]); // the refused record went again
        QFETCH(QByteArray, flash);
        QCOMPARE(t.radio.state.flash.mid(t.radio.state.flashBase).toHex(), flash.toHex());
        // Only the receive gap is drained here, not the 7000 ms owed when a record went twice.
        QCOMPARE(t.drains.first(), int(comm::ReceiveGap.count()));
    }

    // CANCELA sets RetriesLeft to 0 and CancelRequested; PAUSA sets PauseRequested.
    void stopRequests_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<int>("atWait"); // 1 identity, 2 erase, 3 header data, 4, 5 data, 6 end
        QTest::addColumn<bool>("replyLost");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<QString>("lastLine");
        QTest::addColumn<bool>("statistics");
        // Every command of SmallFile, for rows that reach the end of load.
        const QList<int> all { 226, 233, 235, 235, 235, 234 };
        // Cancel during the wait of the record at 0000: its reply still comes, and the next
        // record's section line is logged, but its frame never goes.
        QTest::newRow("cancel, the record is accepted: stops before the next")
            << true << 4 << false << false << QList<int>({ 226, 233, 235, 235 })
            << "Section 2 : [0002] words from [0004]" << false;
        // With the reply lost no repeat follows, since retriesLeft is 0, and the step fails with
        // its time-out text.
        QTest::newRow("cancel, the record's reply is lost: gives up at once")
            << true << 4 << true << false << QList<int>({ 226, 233, 235, 235 })
            << "Erro de Transmissao - Time Out" << false;
        // The identity reply still arrives and the check logs OK, yet no erase is sent.
        QTest::newRow("cancel in the identity check, the identity comes: nothing erased")
            << true << 1 << false << false << QList<int>({ 226 }) << " OK " << false;
        QTest::newRow("cancel in the identity check without reply")
            << true << 1 << true << false << QList<int>({ 226 }) << "Sem resposta leitura do Rádio"
            << false;
        // Cancel during the end-of-load wait: the end of load completes, but the result is
        // Cancelled and no statistics are written.
        QTest::newRow("cancel in the end of load: it ends, but failed")
            << true << 6 << false << false << all << "Fim da Gravação" << false;
        // A pause asked during the identity wait takes effect at the first data attempt. The erase
        // goes and the first section line is logged, but nothing more.
        QTest::newRow("pause in the identity check: stops at the first data attempt")
            << false << 1 << false << false << QList<int>({ 226, 233 })
            << "Section 0 : [0000] words from [0000]" << false;
        // A pause at the end of load comes too late to stop anything: the load ends Loaded, with
        // statistics.
        QTest::newRow("pause in the end of load: no data command follows")
            << false << 6 << false << true << all << "" << true;
    }
    void stopRequests()
    {
        QFETCH(bool, cancel);
        QFETCH(int, atWait);
        QFETCH(bool, replyLost);
        ScriptedLoader t;
        int requests = 0;
        // requests counts every request, so with atWait the lost reply belongs to the command
        // whose wait sees the stop request.
        t.line = [&](const QByteArray&, const QByteArray& reply) {
            return ++requests == atWait && replyLost ? std::nullopt
                                                     : std::optional<QByteArray>(reply);
        };
        t.duringWait = [&](int n) {
            if (n != atWait)
                return;
            if (cancel) {
                t.retriesLeft = 0;
                t.cancelRequested = true;
            } else {
                t.pauseRequested = true;
            }
        };
        QTEST(t.Run(SmallFile), "result");
        QTEST(t.Codes(), "codes");
        QFETCH(bool, result);
        // Loaded when Run succeeded; otherwise Cancelled or Paused, after the request raised.
        QCOMPARE(t.result.end,
            result       ? firmware::TransferEnd::Loaded
                : cancel ? firmware::TransferEnd::Cancelled
                         : firmware::TransferEnd::Paused);
        QFETCH(QString, lastLine);
        QFETCH(bool, statistics);
        QCOMPARE(t.log.text.contains("FILE: "), statistics);
        // Without statistics, the log's last line shows where the transfer stopped.
        if (!statistics)
            QCOMPARE(LastLine(t.log.text), lastLine);
    }

    // A paused transfer resumes at the record it stopped at, under the same section number,
    // once the radio on the cable is the load's, without a new erase; the radio gets what an
    // uninterrupted load gives.
    void resumesWhereItStopped()
    {
        // A load with no pause gives the frames and flash the resumed one must match.
        ScriptedLoader whole;
        whole.firmwareTotal = 33;
        QVERIFY(whole.Run(FourRecords()));

        ScriptedLoader t;
        t.firmwareTotal = 33;
        t.duringWait = [&](int n) { t.pauseRequested = n == 4; }; // the second data record
        QVERIFY(!t.Run(FourRecords()));
        // The header and the record at 0000 went; the load stops at the record at 0008.
        QCOMPARE(t.Codes(), QList<int>({ 226, 233, 235, 235 }));
        // Section 2 is the record at 0008, since the header is section 0.
        QCOMPARE(t.resumeSection, 2);
        // The header counts 1 and the record at 0000 eight, so 9 of 33, shown as progress 3 and
        // 27.
        QCOMPARE(t.firmwareSent, 9u);
        QCOMPARE(t.progress, QList<int>({ 3, 27 }));
        // position is a file offset at or before the record at 0008, and the next ':' from it is
        // that record's start.
        const int stoppedAt = t.position.toInt();
        // The offset of the record at 0008: the header line plus the first record's line.
        const qsizetype secondRecord
            = Header(0x2F, 0x0E, 0x01).size() + Rec(0, 0, QByteArray(8, 0x10)).size();
        QVERIFY(stoppedAt <= secondRecord);
        QCOMPARE(FourRecords().indexOf(':', stoppedAt), secondRecord);
        QVERIFY(t.log.text.endsWith("Section 2 : [0008] words from [0008]"));
        QCOMPARE(t.phase, firmware::LoadPhase::Paused);

        // The loader keeps its paused state; only the stop request, the hook and what was recorded
        // are cleared before resuming.
        t.pauseRequested = false;
        t.duringWait = {};
        t.log.text.clear();
        t.sent.clear();
        // Resuming checks the identity again but does not erase, then sends the three records left
        // and the end of load.
        QVERIFY(t.Run(FourRecords(), true));
        QCOMPARE(t.Codes(), QList<int>({ 226, 235, 235, 235, 234 }));
        QCOMPARE(t.sent.first(), Frame(3, Bytes("e2000000")));
        QVERIFY(t.log.text.startsWith(" OK \nSection 2 : [0008] words from [0008]"));
        QCOMPARE(t.phase, firmware::LoadPhase::Idle);
        // The last record keeps its number: section 4, at 0018.
        QVERIFY(t.log.text.contains("Section 4 : [0008] words from [0018]"));
        // Progress goes on from 9: 17, 25 and 33 of 33 give 51, 75 and 100.
        QCOMPARE(t.progress.mid(2), QList<int>({ 51, 75, 100, 100 }));
        // The resumed run sends exactly what the whole load sent after the header and the first
        // record.
        QCOMPARE(DataFrames(whole).mid(2), DataFrames(t));
        QCOMPARE(t.radio.state.flash, whole.radio.state.flash);
        QCOMPARE(t.radio.state.erases, 1);
    }

    // A paused load goes on only when the radio on the cable is its own; otherwise it sends
    // nothing more and stays paused, saying whose it is and who answered.
    void resumesOnlyOnTheLoadsRadio_data()
    {
        QTest::addColumn<int>("id"); // of the radio on the cable at CONTINUA
        QTest::addColumn<QString>("serial");
        QTest::addColumn<int>("hardware");
        QTest::addColumn<bool>("answers");
        QTest::addColumn<QString>("answered"); // "": resumed
        QTest::newRow("the load's radio") << 3 << "0.0.154.78" << 14 << true << "";
        QTest::newRow("another serial number")
            << 3 << "0.0.154.79" << 14 << true
            << "Respondeu o rádio ID 3, série 0.0.154.79, hardware 14";
        QTest::newRow("another ID") << 4 << "0.0.154.78" << 14 << true
                                    << "Respondeu o rádio ID 4, série 0.0.154.78, hardware 14";
        QTest::newRow("another hardware")
            << 3 << "0.0.154.78" << 21 << true
            << "Respondeu o rádio ID 3, série 0.0.154.78, hardware 21";
        QTest::newRow("no radio answers")
            << 3 << "0.0.154.78" << 14 << false << "Nenhum rádio respondeu";
    }
    void resumesOnlyOnTheLoadsRadio()
    {
        QFETCH(int, id);
        QFETCH(QString, serial);
        QFETCH(int, hardware);
        QFETCH(bool, answers);
        QFETCH(QString, answered);
        ScriptedLoader t;
        t.loadRadio.serial = { { 0, 0, 154, 78 } }; // as the window takes it before the load
        t.duringWait = [&](int n) { t.pauseRequested = n == 4; };
        QVERIFY(!t.Run(FourRecords()));
        QCOMPARE(t.phase, firmware::LoadPhase::Paused);
        // Kept to show that a refused resume writes nothing.
        const QByteArray halfLoaded = t.radio.state.flash;

        t.pauseRequested = false;
        t.duringWait = {};
        t.radio.state.id = quint16(id);
        // The row's serial text is parsed into the radio's serial and must parse.
        QVERIFY(radiosim::ParseSerial(serial, &t.radio.state.serial, nullptr));
        t.radio.state.hardware = quint8(hardware);
        if (!answers)
            t.line = [](const QByteArray&, const QByteArray&) { return std::nullopt; };
        t.sent.clear();
        t.log.text.clear();
        const bool loaded = t.Run(FourRecords(), true);
        QCOMPARE(loaded, answered.isEmpty());
        if (loaded) {
            QCOMPARE(t.Codes(), QList<int>({ 226, 235, 235, 235, 234 }));
            QCOMPARE(t.phase, firmware::LoadPhase::Idle);
            return;
        }
        // A radio that answers is refused after one identity request; a silent one after the
        // identity step's six attempts.
        QCOMPARE(t.Codes(), QList<int>(answers ? 1 : 6, 226));
        QCOMPARE(t.sent.last(), Frame(3, Bytes("e2000000")));
        // The log closes with whose load it is, who answered, and that the load stays paused.
        QCOMPARE(Trimmed(t.log.text).section('\n', -3),
            "Carga pausada é do rádio ID 3, série 0.0.154.78, hardware 14\n" + answered
                + "\nCarga continua pausada");
        QCOMPARE(t.phase, firmware::LoadPhase::OtherRadio);
        QCOMPARE(t.radio.state.flash, halfLoaded);

        // The load's radio back: CONTINUA goes on from the same record.
        t.radio.state = radiosim::RadioState();
        t.radio.state.id = 3;
        t.radio.state.flash = halfLoaded;
        // An empty hook lets every reply through again.
        t.line = {};
        t.sent.clear();
        QVERIFY(t.Run(FourRecords(), true));
        QCOMPARE(t.Codes(), QList<int>({ 226, 235, 235, 235, 234 }));
    }

    // CANCELA during the check of a paused load ends it; PAUSA keeps it paused.
    void stopRequestsDuringTheResumeCheck_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<firmware::LoadPhase>("phase");
        QTest::newRow("cancel") << true << firmware::LoadPhase::Idle;
        QTest::newRow("pause") << false << firmware::LoadPhase::Paused;
    }
    void stopRequestsDuringTheResumeCheck()
    {
        QFETCH(bool, cancel);
        ScriptedLoader t;
        // The first run pauses at wait 4, as in resumesWhereItStopped.
        t.duringWait = [&](int n) { t.pauseRequested = n == 4; };
        QVERIFY(!t.Run(FourRecords()));
        // During the resume's identity wait the request also leaves no retries.
        t.duringWait = [&](int) {
            t.retriesLeft = 0;
            (cancel ? t.cancelRequested : t.pauseRequested) = true;
        };
        t.pauseRequested = false;
        t.sent.clear();
        QVERIFY(!t.Run(FourRecords(), true));
        // Either request stops the resume after its identity request.
        QCOMPARE(t.Codes(), QList<int>({ 226 }));
        QTEST(t.phase, "phase");
    }

    // Each wait takes only its own reply: another that comes first (a parameter reply to
    // LEITURA LOCAL, a stray acknowledgement) leaves it waiting, and the load goes on as if
    // it had not come.
    void waitsTakeOnlyTheirOwnReply_data()
    {
        QTest::addColumn<int>("atWait"); // 1 identity, 2 erase, 3..5 data, 6 end of load
        QTest::addColumn<QByteArray>("stray");
        radiosim::RadioModel radio;
        radio.state.id = 3;
        const QByteArray identity = radio.ParameterReply(226);
        radio.state.hardware = 0;
        const QByteArray hardware0 = radio.ParameterReply(212);
        const QByteArray erased = radiosim::BuildFrame(3, Bytes("e900"));
        const QByteArray ack = radiosim::BuildFrame(3, Bytes("eb0000001f"));
        const QByteArray ended = radiosim::BuildFrame(3, Bytes("ea0001"));
        QTest::newRow("identity wait, an erase reply") << 1 << erased;
        QTest::newRow("identity wait, an end-of-load result") << 1 << ended;
        QTest::newRow("erase wait, a parameter reply") << 2 << identity;
        QTest::newRow("data wait, a parameter reply") << 4 << identity;
        QTest::newRow("data wait, an end-of-load result") << 4 << ended;
        QTest::newRow("data wait, an erase reply") << 4 << erased;
        QTest::newRow("end-of-load wait, a parameter reply") << 6 << identity;
        QTest::newRow("end-of-load wait, a parameter reply of hardware 0") << 6 << hardware0;
        QTest::newRow("end-of-load wait, a data acknowledgement") << 6 << ack;
    }
    void waitsTakeOnlyTheirOwnReply()
    {
        QFETCH(int, atWait);
        QFETCH(QByteArray, stray);
        ScriptedLoader t;
        // With the radio reporting a bad end, the run must fail with radioModel 1, which only the
        // end-of-load reply itself gives.
        t.radio.state.endResult = 1; // the radio reports the load as bad
        t.duringWait = [&](int n) {
            // The stray is queued to arrive before that wait's own reply.
            if (n == atWait)
                t.arrivingFirst << stray;
        };
        QVERIFY(!t.Run(SmallFile));
        // No step went twice, so every wait passed over its stray and took its own reply.
        QCOMPARE(t.Codes(), QList<int>({ 226, 233, 235, 235, 235, 234 }));
        QVERIFY(t.log.text.contains("Gravação com problemas\nFim da Gravação"));
        QCOMPARE(t.radioModel, 1);
    }

    // Rows change one field of the answering radio, or what the load knows, at a time.
    void loadRadio_data()
    {
        QTest::addColumn<int>("answeredId");
        QTest::addColumn<int>("answeredHardware");
        QTest::addColumn<int>("answeredSerialEnd");
        QTest::addColumn<bool>("loadKnowsHardware");
        QTest::addColumn<bool>("loadKnowsSerial");
        QTest::addColumn<bool>("same");
        QTest::addColumn<QString>("loadText");
        const QString full = "Carga pausada é do rádio ID 5, série 0.0.154.78, hardware 14";
        QTest::newRow("the same radio") << 5 << 14 << 78 << true << true << true << full;
        QTest::newRow("another ID") << 6 << 14 << 78 << true << true << false << full;
        QTest::newRow("another hardware") << 5 << 21 << 78 << true << true << false << full;
        QTest::newRow("another serial") << 5 << 14 << 79 << true << true << false << full;
        QTest::newRow("serial and hardware unknown to the load")
            << 5 << 21 << 79 << false << false << true << "Carga pausada é do rádio ID 5";
        QTest::newRow("hardware unknown to the load")
            << 5 << 21 << 79 << false << true << false
            << "Carga pausada é do rádio ID 5, série 0.0.154.78";
    }
    void loadRadio()
    {
        QFETCH(int, answeredId);
        QFETCH(int, answeredHardware);
        QFETCH(int, answeredSerialEnd);
        QFETCH(bool, loadKnowsHardware);
        QFETCH(bool, loadKnowsSerial);
        // A default LoadRadio knows neither hardware nor serial; each row sets only what it knows.
        firmware::LoadRadio load;
        if (loadKnowsHardware)
            load.hardware = 14;
        if (loadKnowsSerial)
            load.serial = { { 0, 0, 154, 78 } };
        const firmware::RadioIdentity answered { answeredId, quint8(answeredHardware),
            { { 0, 0, 154, quint8(answeredSerialEnd) } } };
        // ID 5 is the load's, and fields the load does not know are not compared. So the row where
        // both are unknown matches despite another hardware and serial.
        QTEST(firmware::IsLoadRadio(5, load, answered), "same");
        // The text names only the fields the load knows.
        QTEST(firmware::LoadRadioText(5, load), "loadText");
        QCOMPARE(firmware::AnsweredRadioText(answered),
            QStringLiteral("Respondeu o rádio ID %1, série 0.0.154.%2, hardware %3")
                .arg(answeredId)
                .arg(answeredSerialEnd)
                .arg(answeredHardware));
    }

    // With the end record only result 0 passes; with the end flag, in these rows, only result 1
    // passes.
    void endResult_data()
    {
        QTest::addColumn<QByteArray>("end");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("ok");
        QTest::newRow("end record, result 0")
            << EndRecord << 0 << QByteArray("ea0000ff") << "Gravação ok" << true;
        QTest::newRow("end record, result 1")
            << EndRecord << 1 << QByteArray("ea0000ff") << "Gravação com problemas" << false;
        QTest::newRow("end flag, result 1") << QByteArray(":00000011A5C3\n") << 1
                                            << QByteArray("ea01a5c3") << "Gravação ok" << true;
        QTest::newRow("end flag, result 0")
            << QByteArray(":00000011A5C3\n") << 0 << QByteArray("ea01a5c3")
            << "Gravação com problemas" << false;
        QTest::newRow("end flag, result 7")
            << QByteArray(":000000117\n") << 7 << QByteArray("ea010007") << "Gravação com problemas"
            << false;
    }
    void endResult()
    {
        QFETCH(QByteArray, end);
        QFETCH(int, result);
        QFETCH(QByteArray, command);
        QFETCH(QString, line);
        ScriptedLoader t;
        t.radio.state.endResult = result;
        // One data record and the row's end; the radio answers the end-of-load command with the
        // row's result.
        QTEST(t.Run(Rec(0, 0, Bytes("01")) + end), "ok");
        // The end-of-load command's body depends on how the file ended.
        QCOMPARE(t.sent.last(), Frame(3, QByteArray::fromHex(command)));
        QVERIFY(t.log.text.contains(line + "\nFim da Gravação\n \nFILE: 1 bytes"));
        QCOMPARE(t.progress.last(), 100);
        // radioModel keeps the radio's raw end result.
        QCOMPARE(t.radioModel, result);
        // A bad end gives LoadBad; a good one gives no reason.
        QCOMPARE(t.result.reason,
            t.result.Loaded() ? firmware::TransferReason::None : firmware::TransferReason::LoadBad);
    }

    void readsTheFileRecordByRecord_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<QString>("logPart");
        QTest::addColumn<QByteArray>("lastBody"); // of the last frame sent; "" not checked

        // Without a header there is no identity check or erase.
        QTest::newRow("no header: the first data record goes at once")
            << Rec(0x0100, 0, Bytes("0102")) + EndRecord << true << QList<int>({ 235, 234 })
            << "Section 0 : [0002] words from [0100]" << QByteArray();
        // Blank lines after the last record fail the read, but only after that record was
        // acknowledged.
        QTest::newRow("no end record: fails after the last record was accepted")
            << Rec(0, 0, Bytes("01")) + Rec(1, 0, Bytes("02")) + "\n\n"
            << false << QList<int>({ 235, 235 }) << " OK \nNão começa com ':'" << QByteArray();
        QTest::newRow("an Intel HEX end record gives V 00FF")
            << Rec(0, 0, Bytes("01")) + EndRecord << true << QList<int>({ 235, 234 }) << ""
            << QByteArray("ea0000ff");
        // Types 04 and 02 are sent like data; the second is logged as section 1.
        QTest::newRow("extended address records go as data commands")
            << Rec(0, 0x04, Bytes("0001")) + Rec(0, 0x02, Bytes("1000")) + EndRecord << true
            << QList<int>({ 235, 235, 234 }) << "Section 1 : [0002] words from [0000]"
            << QByteArray();
        QTest::newRow("a CRC line goes as a data command")
            << Rec(0, 0x90, Bytes("abcd")) + EndRecord << true << QList<int>({ 235, 234 }) << ""
            << QByteArray();
        // 24 data bytes are logged with their size in hex, 0x18.
        QTest::newRow("24 data bytes")
            << Rec(0, 0, QByteArray(24, 'x')) + EndRecord << true << QList<int>({ 235, 234 })
            << "tam 0x18\nSection 0 : [0018] words from [0000]" << QByteArray();
        // Type 06 stops the load with an out-of-spec message once the first record is
        // acknowledged.
        QTest::newRow("a type the loader does not know")
            << Rec(0, 0, Bytes("01")) + Rec(1, 0x06, Bytes("02")) + EndRecord << false
            << QList<int>({ 235 }) << " OK \nSource file out of spec" << QByteArray();
        // The bad line fails before it is framed, so only the first record goes.
        QTest::newRow("a malformed record is not sent")
            << Rec(0, 0, Bytes("01")) + ":02000100 01ZZ00\n" + EndRecord << false
            << QList<int>({ 235 }) << " OK \nRegistro inválido na posição 14" << QByteArray();
        QTest::newRow("a record cut off by the end of the file is not sent")
            << Rec(0, 0, Bytes("01")) + ":04000100AABB" << false << QList<int>({ 235 })
            << " OK \nNão começa com ':'" << QByteArray();
        // A type 01 record ends the reading, so the record after it is never sent.
        QTest::newRow("records after the end are not read")
            << Rec(0, 0, Bytes("01")) + ":0000000100FF\n" + Rec(1, 0, Bytes("02")) << true
            << QList<int>({ 235, 234 }) << "" << QByteArray("ea0000ff");
    }
    void readsTheFileRecordByRecord()
    {
        QFETCH(QByteArray, file);
        ScriptedLoader t;
        QTEST(t.Run(file), "ok");
        QTEST(t.Codes(), "codes");
        QFETCH(QString, logPart);
        QVERIFY2(t.log.text.contains(logPart), qPrintable(t.log.text));
        QFETCH(QByteArray, lastBody);
        // The frame's body lies between its two leading bytes and its two CRC bytes.
        if (!lastBody.isEmpty())
            QCOMPARE(t.sent.last().mid(2, t.sent.last().size() - 4).toHex(), lastBody);
    }

    // The cable pulled: the next attempt ends the transfer instead of the time-outs.
    void lostLinkEndsAtTheNextAttempt_data()
    {
        QTest::addColumn<int>("atWait");
        QTest::addColumn<QList<int>>("codes");
        QTest::newRow("identity check") << 1 << QList<int>({ 226 });
        QTest::newRow("data") << 4 << QList<int>({ 226, 233, 235, 235 });
        QTest::newRow("end of load") << 6 << QList<int>({ 226, 233, 235, 235, 235, 234 });
    }
    void lostLinkEndsAtTheNextAttempt()
    {
        QFETCH(int, atWait);
        ScriptedLoader t;
        // The link drops during the chosen wait; that wait's command is the last one sent.
        t.duringWait = [&](int n) {
            if (n == atWait)
                t.linkLost = true;
        };
        QVERIFY(!t.Run(SmallFile));
        QTEST(t.Codes(), "codes");
        // The transfer ends with LinkLostText in place of the repeats.
        QCOMPARE(LastLine(t.log.text), firmware::LinkLostText);
        QVERIFY(!t.log.text.contains("Time Out - Repetindo "));
    }

    void missingFile()
    {
        // A new temporary directory, so the path names no file.
        QTemporaryDir dir;
        ScriptedLoader t;
        const QString path = dir.filePath("gone.RAD");
        // TransferFirmware is called directly with the loader in both of its roles; the load fails
        // before any command.
        QVERIFY(!firmware::TransferFirmware(path, false, 3, t, t).Loaded());
        // firmwareActive is true after this failure too, as after a whole load.
        QVERIFY(t.firmwareActive);
        // The log is only the path in brackets and the not-found text.
        QCOMPARE(t.log.text, "[" + path + "] file not found\n");
        QVERIFY(t.sent.isEmpty());
    }

    // The rate is bytes × 10 / seconds: 1234 × 10 / 0.123 = 100325.203252. With no time the rate
    // is 0, and every number has six decimals.
    void statistics_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("line");
        QTest::newRow("rate") << 1234 << 0.123
                              << "FILE: 1234 bytes sent in 0.123000 seconds [100325.203252 "
                                 "bits/sec] ";
        QTest::newRow("no time: rate 0") << 100 << 0.0
                                         << "FILE: 100 bytes sent in 0.000000 seconds [0.000000 "
                                            "bits/sec] ";
    }
    void statistics()
    {
        QFETCH(int, bytes);
        QFETCH(double, seconds);
        // The label is passed in, as the FILE and RF lines of a load show.
        QTEST(StatisticsLine("FILE: ", bytes, seconds), "line");
    }
};

// Runs the tests without a GUI application; the moc include supplies the code Q_OBJECT needs.
QTEST_GUILESS_MAIN(tst_Transfer)
#include "tst_transfer.moc"
