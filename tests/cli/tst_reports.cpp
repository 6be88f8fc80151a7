// What qx284 prints: the window's rows and log lines as text and JSON, the transfer's log laid
// out as the window lays it out, and a load's progress, result and summary.
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include "../firmware/firmwarefiles.h"
#include "cli/console.h"
#include "cli/loaddisplay.h"
#include "cli/loadreport.h"
#include "cli/loglines.h"
#include "cli/reports.h"
#include "link/frame.h"
#include "partitions/clientcodes.h"
#include "radio/parameters.h"
#include "radiosim/radiomodel.h"
#include "readings/diagnostics.h"

using cli::LoadOutcome;
using cli::LoadProgress;
using cli::LoadResult;
using cli::RadioLeft;

namespace {

// Runs a simulated radio holding the given state, takes its reply to code 226 and decodes it into
// the reading the report functions take. The decode result is dereferenced at once, so each test
// that calls this expects the decode to succeed.
radio::ParameterReading Reading(const radiosim::RadioState& state)
{
    radiosim::RadioModel model;
    model.state = state;
    return *radio::DecodeParameterReply(model.ParameterReply(226), nullptr);
}

// Does the same for the client-code reply: the simulated radio builds the reply from the state,
// and the decoded result is dereferenced.
partitions::ClientCodeReply Codes(const radiosim::RadioState& state)
{
    radiosim::RadioModel model;
    model.state = state;
    return *partitions::DecodeClientCodes(model.ClientCodeReply());
}

// QJsonObject keeps its keys sorted, so the compact text lists keys alphabetically whatever order
// the report inserted them in. The expected byte strings below are written in that order.
QByteArray Compact(const QJsonObject& json)
{
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

} // namespace

// Each private slot is a Qt Test case. A slot ending in _data supplies named rows to the slot of
// the same name, which reads them with QFETCH and compares with QTEST.
class tst_Reports : public QObject {
    Q_OBJECT

private slots:
    // Each column is padded to its widest cell plus two spaces, and trailing blanks are cut.
    // Column 0 holds "A", "ddd" and "e", so it is 3 wide and "A" becomes "A" plus four spaces. The
    // row "ddd", "", "" shrinks to "ddd". The cell "   7" keeps its own leading spaces. No rows
    // give an empty string, not a lone newline.
    void table()
    {
        QCOMPARE(cli::Table({ { "A", "bb", "c" }, { "ddd", "", "" }, { "e", "f", "   7" } }),
            QStringLiteral("A    bb  c\nddd\ne    f      7\n"));
        QCOMPARE(cli::Table({}), QString());
    }

    // The read's JSON: the identity a script needs, from the parameter reply.
    void parameterJson_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("bank");
        QTest::addColumn<QByteArray>("json");
        // Bank 0 prints as "A" and bank 1 as "B". The non-master row carries low_voltage_suspend,
        // while the master row (id 0) has no such key at all.
        QTest::newRow("radio 7, bank A")
            << 7 << 0
            << QByteArray("{\"bank\":\"A\",\"channel\":12,\"firmware_revision\":11,"
                          "\"firmware_version\":6,\"hardware\":14,\"hardware_name\":\"LUXAR_v8 "
                          "460M\",\"id\":7,\"low_voltage_suspend\":false,\"master\":false,"
                          "\"serial\":\"0.0.154.78\"}");
        QTest::newRow("the master, bank B")
            << 0 << 1
            << QByteArray("{\"bank\":\"B\",\"channel\":12,\"firmware_revision\":11,"
                          "\"firmware_version\":6,\"hardware\":14,\"hardware_name\":\"LUXAR_v8 "
                          "460M\",\"id\":0,\"master\":true,\"serial\":\"0.0.154.78\"}");
    }
    void parameterJson()
    {
        QFETCH(int, id);
        QFETCH(int, bank);
        radiosim::RadioState state;
        state.id = quint16(id);
        state.bank = quint8(bank);
        state.channel = 12;
        // ParameterJson also carries a "rows" array for the table view. take() removes it after
        // checking its 10 entries, so the remaining identity fields can be compared byte for byte.
        QJsonObject json = cli::ParameterJson(Reading(state));
        QCOMPARE(json.take("rows").toArray().size(), 10);
        QTEST(Compact(json), "json");
    }

    void parameterText()
    {
        radiosim::RadioState state;
        state.lowVoltage = true;
        // In a default state the id shows as 1 and the labels are padded to an 18-column value
        // position. With lowVoltage set, the trailing line answers "sim".
        QCOMPARE(cli::ParameterText(Reading(state)),
            QStringLiteral("ID RADIO          1\n"
                           "NUMERO SERIE      0.0.154.78\n"
                           "VERSÃO HARDWARE   LUXAR_v8 460M\n"
                           "VERSÃO FIRMWARE   6\n"
                           "REVISÃO FIRMWARE  11\n"
                           "CANAL             1\n"
                           "BANCO MEMÓRIA     A\n"
                           "COMUNICAÇÃO       CONTACT-ID\n"
                           "PARTIÇÃO RÁDIO    0\n"
                           ".\n"
                           "Suspender com tensão abaixo 9,5V: sim\n"));
        // Id 0 makes the radio the master. The text then gains the periodic-test line, ends with
        // the two master warnings and loses the low-voltage line, matching the missing JSON key
        // above.
        state.id = 0;
        const QString master = cli::ParameterText(Reading(state));
        QVERIFY(master.contains("TESTE PERIÓDICO   60 min\n"));
        QVERIFY(master.endsWith("Este é um rádio MESTRE!!!\n"
                                "Não é possível configurá-lo com este software\n"));
        QVERIFY(!master.contains("Suspender"));
    }

    // The partition grid, the type, and the inputs where the window shows them.
    void clientCodes_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        // Partition 1's code "12*#" is expected as "12BC", and partition 3's NUL-padded code as
        // just "5". The X marks the events partition set in the test below, and partitions with no
        // code print only their index.
        const QString grid = QStringLiteral("Partição  Código Cliente  Eventos Rádio\n"
                                            "0         1234\n"
                                            "1         12BC\n"
                                            "2\n"
                                            "3            5            X\n"
                                            "4\n5\n6\n7\n8\n");
        const QString basicGrid = QString(grid)
                                      .replace("5            X", "5\n0")
                                      .remove(QRegularExpression("^0         1234\n",
                                          QRegularExpression::MultilineOption));
        // The same grid follows every format, and the lines after it depend on the type. Type 6
        // adds the input pin table (event number and whether it inverts) plus a firmware warning
        // line. Type 7 adds the firmware and serial requirement line.
        QTest::newRow("extended with inputs, type 6") << 0x56 << 6
                                                      << grid
                + "Comunicação: CONTACT-ID + ENTRADA PGM\n"
                  "Pino  Evento  Inverte E e R\n1     130     não\n2     401     sim\n"
                  "NÃO FUNCIONA - 460M 5r2 ou inferior - 915M 50r15 ou inferior\n";
        QTest::newRow("extended, type 7: JFL") << 0x55 << 7
                                               << grid
                + "Comunicação: JFL / COMPATEC\n"
                  "JFL: 460MHz FW 6r11 e NS acima de 00.0.154.078 / 915MHz FW 50r25 e NS acima "
                  "de 0.0.15.232\n";
        QTest::newRow("extended, inputs untouched (0x57)")
            << 0x57 << 5 << grid + "Comunicação: NÃO MONITORADA (ENT. PGM)\n";
    }
    void clientCodes()
    {
        QFETCH(int, format);
        QFETCH(int, type);
        radiosim::RadioState state;
        state.clientFormat = quint8(format);
        state.communicationType = quint8(type);
        state.eventsPartition = 3;
        state.clientCodes[0] = "1234";
        state.clientCodes[1] = "12*#";
        // The explicit length keeps the three NUL bytes in the QByteArray. Built from the literal
        // alone, the array would stop at the first NUL and the padding case would go untested.
        state.clientCodes[3] = QByteArray("5\0\0\0", 4);
        QTEST(cli::ClientCodesText(Codes(state)), "text");
    }

    void clientCodesBasic()
    {
        // A default state gives the basic format, so only partition 2 gets a code. The JSON still
        // lists all nine partitions, 0 to 8, and radio_events is true only for events_partition 0,
        // the default.
        radiosim::RadioState state;
        state.clientCodes[2] = "77";
        const partitions::ClientCodeReply reply = Codes(state);
        QVERIFY(cli::ClientCodesText(reply).endsWith("Comunicação: CONTACT-ID (formato básico)\n"));
        QCOMPARE(Compact(cli::ClientCodesJson(reply)),
            QByteArray("{\"events_partition\":0,\"format\":\"basic\",\"partitions\":["
                       "{\"code\":\"\",\"partition\":0,\"radio_events\":true},"
                       "{\"code\":\"\",\"partition\":1,\"radio_events\":false},"
                       "{\"code\":\"77\",\"partition\":2,\"radio_events\":false},"
                       "{\"code\":\"\",\"partition\":3,\"radio_events\":false},"
                       "{\"code\":\"\",\"partition\":4,\"radio_events\":false},"
                       "{\"code\":\"\",\"partition\":5,\"radio_events\":false},"
                       "{\"code\":\"\",\"partition\":6,\"radio_events\":false},"
                       "{\"code\":\"\",\"partition\":7,\"radio_events\":false},"
                       "{\"code\":\"\",\"partition\":8,\"radio_events\":false}]}"));
    }

    // Every counter of the log by its label, as the number the window's line shows.
    void diagnosticsJson()
    {
        radiosim::RadioState state;
        // An all-ones 32-bit counter is expected to come out as -1, the value read as a signed
        // number, as the window's line shows it.
        state.diagnostics.eventsSent = 0xFFFFFFFF;
        radiosim::RadioModel model;
        model.state = state;
        // The time string passed in becomes the first log entry, wrapped in brackets.
        const auto reading = readings::DecodeDiagnostics(model.DiagnosticsReply(), "10:00:00");
        QVERIFY(reading);
        const QJsonObject json = cli::DiagnosticsJson(*reading);
        const QJsonObject fields = json["fields"].toObject();
        // Twenty-five labelled counters sit beside a 16-entry row array for the table view.
        QCOMPARE(fields.size(), 25);
        QCOMPARE(fields["ID RADIO"].toInt(), 1);
        QCOMPARE(fields["Eventos ok"].toInt(), -1);
        QCOMPARE(fields["Tensao de Linha"].toInt(), 12);
        QCOMPARE(fields["VBateria Med"].toInt(), 125);
        QCOMPARE(json["log"].toArray().first().toString(), QStringLiteral("[10:00:00]"));
        QCOMPARE(json["rows"].toArray().size(), 16);
    }

    // The lines of the firmware routines' log as the window's log shows them.
    void logLines_data()
    {
        QTest::addColumn<QStringList>("calls"); // "+text": AddLogLine, "=text": AppendLog
        QTest::newRow("check pass") << QStringList { "+", "=Section 0 :  [0100]-", "=[011F]", "+",
            "=Section 1 :  [0400]-", "=[040F]", "+Checksum Flash: 1A2B " };
        QTest::newRow("transfer") << QStringList { "+", "+", "= \n Memória Apagada OK ",
            "+Section 0 : [0010] words from "
            "[0000]",
            "= OK ", "+Section 1 : [0010] words from [0010]", "=Time Out - Repetindo ", "= OK ",
            "+Erro de Transmissao - Time Out", "+ ", "+FILE: 32 bytes" };
        QTest::newRow("text after a line end") << QStringList { "=a\nb", "=c", "+d", "=e\n" };
    }
    void logLines()
    {
        QFETCH(QStringList, calls);
        // The firmware tests' model of the window log is the reference. cli::LogLines must emit,
        // line by line, the same text the window accumulates from the same sequence of calls.
        LogModel window; // the window's log, as the firmware tests model it
        QStringList lines;
        // The callback receives each completed line, without its newline.
        cli::LogLines log([&lines](const QString& line) { lines << line; });
        for (const QString& call : calls) {
            const QString text = call.mid(1);
            if (call.startsWith('+')) {
                window.AddLogLine(text);
                log.AddLogLine(text);
            } else {
                window.AppendLog(text);
                log.AppendLog(text);
            }
        }
        // Finish emits any text still waiting for a line end. Without it, a last line such as
        // "FILE: 32 bytes" or the "d" plus "e" line would never reach the list.
        log.Finish();
        QStringList expected = window.text.split('\n');
        // When the window's text ends in a newline, split leaves an empty last element. Dropping
        // it makes the count match the lines LogLines emits.
        if (expected.last().isEmpty())
            expected.removeLast();
        QCOMPARE(lines, expected);
    }

    // What each exchange leaves the radio in.
    void radioLeft()
    {
        using cli::AfterSending, cli::AfterWait;
        // The state only moves forward. Sending the identity read changes nothing, and only a wait
        // that reports an answer moves the radio to Identified.
        RadioLeft left = RadioLeft::Untouched;
        left = AfterSending(left, comm::code::LocalRead);
        QCOMPARE(left, RadioLeft::Untouched);
        QCOMPARE(AfterWait(left, comm::code::LocalRead, false), RadioLeft::Untouched);
        left = AfterWait(left, comm::code::LocalRead, true);
        QCOMPARE(left, RadioLeft::Identified);
        // Erase, data and end-of-load each count as writing as soon as they are sent, before any
        // reply, so an interrupted load is never reported as untouched.
        QCOMPARE(AfterSending(left, comm::code::Erase), RadioLeft::PartlyWritten);
        // A file without a header record writes without an erase.
        QCOMPARE(AfterSending(RadioLeft::Untouched, comm::code::Data), RadioLeft::PartlyWritten);
        QCOMPARE(
            AfterSending(RadioLeft::Identified, comm::code::EndOfLoad), RadioLeft::PartlyWritten);
        // Another identity read later never takes a written radio back.
        QCOMPARE(AfterWait(RadioLeft::PartlyWritten, comm::code::LocalRead, true),
            RadioLeft::PartlyWritten);
    }

    void answered_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("answered");
        // A row pairs a sent code with a loader outcome. The same outcome value counts as the
        // answer for one code and not another, as outcome 10 does for 226 and 233.
        QTest::newRow("226, identity") << 226 << 1 << true;
        QTest::newRow("226, timed out") << 226 << 5 << false;
        QTest::newRow("226, erase reply") << 226 << 10 << false;
        QTest::newRow("233, erased") << 233 << 10 << true;
        QTest::newRow("233, identity") << 233 << 1 << false;
        QTest::newRow("235, accepted") << 235 << 20 << true;
        QTest::newRow("235, other address") << 235 << 2 << false;
        QTest::newRow("235, flash write error") << 235 << 6 << false;
        QTest::newRow("234, result") << 234 << 1 << true;
        QTest::newRow("234, timed out") << 234 << 5 << false;
    }
    void answered()
    {
        QFETCH(int, code);
        QFETCH(int, state);
        // The int is cast straight to the enum, so these rows depend on LoaderOutcome's numeric
        // values.
        QTEST(cli::Answered(quint8(code), firmware::LoaderOutcome(state)), "answered");
    }

    void progress()
    {
        // The fraction of a second does not show, so 65.4 gives 1:05. Hours appear only when there
        // is at least one, so 3723 gives 1:02:03.
        QCOMPARE(cli::DurationText(0), QStringLiteral("0:00"));
        QCOMPARE(cli::DurationText(65.4), QStringLiteral("1:05"));
        QCOMPARE(cli::DurationText(3723), QStringLiteral("1:02:03"));
        LoadProgress p;
        // The port is padded to the given width plus two. "ttyUSB0" has 7 characters, so a width
        // of 10 gives five spaces after it and a width of 7 gives two. An empty progress shows ID
        // "?" and the opening step.
        QCOMPARE(cli::ProgressText("ttyUSB0", 10, p),
            QStringLiteral("ttyUSB0     ID ?     abrindo a porta"));
        p.step = LoadProgress::Step::Writing;
        p.id = 12;
        p.percent = 50;
        p.records = 128;
        p.bytesSent = 2048;
        p.bytesTotal = 4096;
        p.rate = 204.8;
        // The bar has 20 cells, so 50% fills 10 of them. A rate of 204.8 prints as 205. The
        // remaining time is (4096 - 2048) / 204.8 = 10 s, which prints as "faltam 0:10".
        QCOMPARE(cli::ProgressText("ttyUSB0", 7, p),
            QStringLiteral(
                "ttyUSB0  ID 12    [##########----------]  50%  128 reg.  205 B/s  faltam 0:10"));
        // The retry count is appended only once it is nonzero.
        p.retries = 3;
        QVERIFY(cli::ProgressText("ttyUSB0", 7, p).endsWith("faltam 0:10  3 repet."));
        // The checking step replaces the bar and the counters with a bare status.
        p.step = LoadProgress::Step::Checking; // after the end of the load
        QCOMPARE(cli::ProgressText("ttyUSB0", 7, p),
            QStringLiteral("ttyUSB0  ID 12    conferindo a carga"));
    }

    // Every radio named with its result, and the state a radio is left in unless loaded.
    // More ports than the terminal has rows: the live lines fit, the ports still loading
    // first and one line counting the rest, each drawing over the one before it, and all of
    // them once the window is tall enough.
    void displayFitsTheTerminal()
    {
        cli::BufferConsole console;
        console.terminal = true;
        // Five rows leave four live lines: three ports and the line counting the rest.
        console.rows = 5;
        QStringList ports;
        for (int i = 0; i < 10; ++i)
            ports << QStringLiteral("ttyUSB%1").arg(i);
        cli::LoadDisplay display(console, ports);
        cli::LoadResult loaded;
        loaded.outcome = cli::LoadOutcome::Ok;
        display.Done(0, loaded);
        display.Done(1, cli::LoadResult {});
        display.Done(2, loaded);
        display.Line(QStringLiteral("ttyUSB5: um aviso"));
        // The taller window takes effect at Finish, which draws every port.
        console.rows = 30;
        display.Finish();

        // Up over the live lines and the screen below cleared, then what is drawn there; a
        // line of the log stays above the live lines.
        const QString move = QStringLiteral("\x1b[4A\r\x1b[J");
        // Splitting on the move sequence gives exactly three parts, so this sequence of calls
        // draws twice more after the first drawing, at the log line and at Finish. Both moves go
        // up four lines because each earlier drawing had four live lines.
        const QStringList drawings = console.err.split(move);
        QCOMPARE(drawings.size(), 3);
        // Only text ended by a newline counts as a line, so anything left unterminated after the
        // last newline is dropped.
        const auto lines
            = [](const QString& text) { return text.split('\n').mid(0, text.count('\n')); };
        const QStringList first = lines(drawings[0]);
        QCOMPARE(first.size(), 4);
        QVERIFY(first[0].startsWith("ttyUSB0 "));
        QCOMPARE(first[3], "... e mais 7 portas: 7 em andamento, 0 carregadas, 0 sem carga");
        const QStringList second = lines(drawings[1]);
        QCOMPARE(second.size(), 5);
        QCOMPARE(second[0], "ttyUSB5: um aviso");
        QVERIFY(second[1].startsWith("ttyUSB3 "));
        QVERIFY(second[3].startsWith("ttyUSB5 "));
        // Finished ports 0 to 2 leave the live lines for ports 3 to 5, which are still loading.
        // The seven others are ports 0 to 2 (two loaded, one not) and ports 6 to 9 (four loading).
        QCOMPARE(second[4], "... e mais 7 portas: 4 em andamento, 2 carregadas, 1 sem carga");
        const QStringList last = lines(drawings[2]);
        QCOMPARE(last.size(), 10);
        QVERIFY(last[0].startsWith("ttyUSB0 "));
        QVERIFY(last[9].startsWith("ttyUSB9 "));
    }

    void summary()
    {
        // The fields go in this order: port, id, serial, outcome, message, radio state, seconds,
        // records, retries, hardware, version, revision, and the version and revision after the
        // load. Fields left out keep their defaults, which the JSON below shows as null.
        LoadResult ok { "/dev/pts/4", 1, "0.0.1.1", LoadOutcome::Ok,
            "Firmware carregado com sucesso", RadioLeft::Loaded, 52.26, 256, 0, "LUXAR_v8 460M", 6,
            11, 7, 2 };
        LoadResult failed { "/dev/pts/5", 2, "0.0.1.2", LoadOutcome::Failed,
            "Erro de Transmissao - Time Out", RadioLeft::PartlyWritten, 131.5, 40, 125,
            "LUXAR_v8 460M", 6, 11 };
        LoadResult cancelled { "ttyUSB7", -1, "", LoadOutcome::Cancelled,
            "Carga do firmware Cancelada", RadioLeft::Untouched, 0.2, 0, 0 };
        LoadResult gone { "/dev/pts/6", 3, "0.0.1.3", LoadOutcome::Failed,
            "o rádio em /dev/pts/6 não respondeu em 1 s", RadioLeft::LoadedNoAnswer, 58, 256, 5, "",
            -1, -1 };
        // The firmware column shows version r revision, with an arrow to the new pair only when
        // one is known. An id of -1 and an empty serial print as "?", and so does a version of -1.
        // Seconds have one decimal and a comma, so 52.26 gives "52,3 s" and 58 gives "58,0 s".
        // Every message except a loaded radio's gets its state in parentheses.
        QCOMPARE(cli::SummaryTable({ ok, failed, cancelled, gone }),
            QStringLiteral(
                "PORTA       ID  SÉRIE    FIRMWARE  RESULTADO  TEMPO    REGISTROS  REPETIÇÕES  "
                "MENSAGEM\n"
                "/dev/pts/4  1   0.0.1.1  6r11→7r2  ok         52,3 s   256        0           "
                "Firmware carregado com sucesso\n"
                "/dev/pts/5  2   0.0.1.2  6r11      falhou     131,5 s  40         125         "
                "Erro "
                "de Transmissao - Time Out (apagado e gravado em parte: precisa de nova carga "
                "completa)\n"
                "ttyUSB7     ?   ?        ?         cancelado  0,2 s    0          0           "
                "Carga do firmware Cancelada (rádio não tocado)\n"
                "/dev/pts/6  3   0.0.1.3  ?         falhou     58,0 s   256        5           o "
                "rádio em /dev/pts/6 não respondeu em 1 s (carregado, não respondeu depois da "
                "carga)\n"));
        QCOMPARE(Compact(cli::LoadJson(ok)),
            QByteArray("{\"hardware\":\"LUXAR_v8 460M\",\"id\":1,\"message\":\"Firmware "
                       "carregado com sucesso\",\"port\":\"/dev/pts/4\",\"radio_state\":"
                       "\"loaded\",\"records\":256,\"result\":\"ok\",\"retries\":0,"
                       "\"revision_after\":2,\"revision_before\":11,\"seconds\":52.26,"
                       "\"serial\":\"0.0.1.1\",\"version_after\":7,\"version_before\":6}"));
        QCOMPARE(Compact(cli::LoadJson(failed)),
            QByteArray("{\"hardware\":\"LUXAR_v8 460M\",\"id\":2,\"message\":\"Erro de "
                       "Transmissao - Time Out\",\"port\":\"/dev/pts/5\",\"radio_state\":"
                       "\"partly_written\",\"records\":40,\"result\":\"failed\",\"retries\":"
                       "125,\"revision_after\":null,\"revision_before\":11,\"seconds\":131.5,"
                       "\"serial\":\"0.0.1.2\",\"version_after\":null,\"version_before\":6}"));
        // An id of -1 and empty serial and hardware become JSON null rather than -1 or "".
        QCOMPARE(Compact(cli::LoadJson(cancelled)),
            QByteArray("{\"hardware\":null,\"id\":null,\"message\":\"Carga do firmware "
                       "Cancelada\",\"port\":\"ttyUSB7\",\"radio_state\":\"untouched\","
                       "\"records\":0,\"result\":\"cancelled\",\"retries\":0,"
                       "\"revision_after\":null,\"revision_before\":null,\"seconds\":0.2,"
                       "\"serial\":null,\"version_after\":null,\"version_before\":null}"));
        QCOMPARE(cli::LoadJson(gone)["radio_state"].toString(), QStringLiteral("loaded_no_answer"));
        // The status is 0 only when every result is ok. Any failed or cancelled load, including a
        // radio that was loaded and then went silent, gives 1.
        QCOMPARE(cli::LoadExitStatus({ ok, ok }), 0);
        QCOMPARE(cli::LoadExitStatus({ ok, failed }), 1);
        QCOMPARE(cli::LoadExitStatus({ cancelled }), 1);
        QCOMPARE(cli::LoadExitStatus({ ok, gone }), 1);
    }
};

// This builds a main that runs the tests with a QCoreApplication, without a GUI. The moc include
// is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_Reports)
#include "tst_reports.moc"
