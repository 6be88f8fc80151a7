// qx284 run as a program against simulated radios on pseudo-terminals, as a script on the
// bench would run it: its exit status, its JSON, what went over each line, and the flash
// images the loads leave.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

#include <csignal>

#include "../firmware/firmwarefiles.h"
#include "benchrun.h"
#include "link/line.h"
#include "ptyline.h"
#include "radiosim/ptyradio.h"
#include "radiosim/radiomodel.h"
#include "radiosim/wire.h"

namespace {

// What becomes of the radio as its load ends.
enum class After {
    NewFirmware, // it starts the firmware loaded
    Silent, // it never answers again
    AnotherRadio, // another radio is on the cable
};

// A file for the simulator's radio 1 (hardware 14, bank A, a slave) with data from address 0
// in 16-byte records; data holds what the flash must end up holding.
QByteArray Firmware(int records, QByteArray* data)
{
    QByteArray file = Header(0x1F, 14, 1);
    for (int r = 0; r < records; ++r) {
        QByteArray bytes;
        for (int i = 0; i < 16; ++i)
            bytes.append(char((r * 16 + i) * 7 + 3));
        file += Rec(quint16(r * 16), 0x00, bytes);
        *data += bytes;
    }
    return file + EndRecord;
}

} // namespace

class tst_Qx284 : public QObject {
    Q_OBJECT

private slots:
    // read: 226 to radio 0 as CONECTAR, then 203 to the ID it answered with; the JSON carries
    // the radio's identity and its codes.
    void read()
    {
        BenchRadio radio(37, { { 0, 2, 3, 4 } });
        radio.model.state.hardware = 21;
        radio.model.state.firmwareVersion = 50;
        radio.model.state.firmwareRevision = 25;
        radio.model.state.channel = 9;
        radio.model.state.bank = 1;
        radio.model.state.clientFormat = 0x56;
        radio.model.state.clientCodes[0] = "4321";
        Run run;
        QVERIFY(RunToEnd(run, { "read", "-p", radio.Path(), "--json" }));
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QString());
        const QJsonObject json = run.Json();
        QCOMPARE(json["port"].toString(), radio.Path());
        QCOMPARE(json["id"].toInt(), 37);
        QCOMPARE(json["serial"].toString(), QStringLiteral("0.2.3.4"));
        QCOMPARE(json["hardware"].toInt(), 21);
        QCOMPARE(json["hardware_name"].toString(), QStringLiteral("LUXAR_v8 915M"));
        QCOMPARE(json["firmware_version"].toInt(), 50);
        QCOMPARE(json["firmware_revision"].toInt(), 25);
        QCOMPARE(json["channel"].toInt(), 9);
        QCOMPARE(json["bank"].toString(), QStringLiteral("B"));
        QCOMPARE(json["master"].toBool(), false);
        QCOMPARE(json["client_codes"]["partitions"][0]["code"].toString(), QStringLiteral("4321"));
        QCOMPARE(radio.model.framesReceived,
            QList<QByteArray>({ radiosim::BuildFrame(0, QByteArray::fromHex("e2000000")),
                radiosim::BuildFrame(37, QByteArray::fromHex("cb020000")) }));

        // The text: the window's rows.
        Run text;
        QVERIFY(RunToEnd(text, { "read", "-p", radio.Path(), "--id", "37" }));
        QCOMPARE(text.status, 0);
        QVERIFY(text.out.startsWith("ID RADIO          37\nNUMERO SERIE      0.2.3.4\n"));
        QVERIFY(text.out.contains("\nPartição  Código Cliente  Eventos Rádio\n0         4321  "));
    }

    // After CONECTAR a reply marked 226 in byte 3 ends there: no client-code read follows.
    void readStopsAtTheMarkedReply()
    {
        BenchRadio radio(5);
        radio.model.state.marker3 = 226;
        Run run;
        QVERIFY(RunToEnd(run, { "read", "-p", radio.Path(), "--json" }));
        QCOMPARE(run.status, 0);
        QCOMPARE(run.Json()["id"].toInt(), 5);
        QVERIFY(!run.Json().contains("client_codes"));
        QCOMPARE(radio.Codes(), QList<int>({ 226 }));
    }

    // noise and diag: one request to the ID given, the window's log lines, the JSON.
    void readings()
    {
        BenchRadio radio(300);
        radio.model.state.noiseMin = 95;
        Run noise;
        QVERIFY(RunToEnd(noise, { "noise", "-p", radio.Path(), "--id", "300", "--json" }));
        QCOMPARE(noise.status, 0);
        QCOMPARE(noise.Json()["min_dbm"].toInt(), -95);
        QVERIFY(noise.Json()["text"].toString().endsWith(
            "] RUIDO RADIO [300] Min -95 dBm / Med -104 dBm / Max -96 dBm"));
        Run diag;
        QVERIFY(RunToEnd(diag, { "diag", "-p", radio.Path(), "--id", "300" }));
        QCOMPARE(diag.status, 0);
        QVERIFY(diag.out.contains("\nID RADIO       :300\nTemp Min       :21\n"));
        QCOMPARE(radio.model.framesReceived,
            QList<QByteArray>({ radiosim::BuildFrame(300, QByteArray::fromHex("d8000000")),
                radiosim::BuildFrame(300, QByteArray::fromHex("e7000000")) }));
    }

    // Bad input: one line on standard error, nothing on standard output but a JSON document
    // that says the error, and the status the program documents.
    void badInput_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("line");
        QTest::newRow("unknown option") << QStringList { "read", "-p", "ttyS9", "--bogus" } << 2
                                        << "qx284 read: opção desconhecida: --bogus (qx284 read "
                                           "--help)";
        QTest::newRow("no port") << QStringList { "flash", "F.RAD" } << 2
                                 << "qx284 flash: falta a opção -p/--port (qx284 flash --help)";
        QTest::newRow("missing file")
            << QStringList { "check", "/nonexistent/F.RAD" } << 2
            << "qx284 check: /nonexistent/F.RAD: arquivo recusado: [/nonexistent/F.RAD] file "
               "not found";
        // It would be read for ever.
        QTest::newRow("a device, not a file")
            << QStringList { "check", "/dev/zero" } << 2
            << "qx284 check: /dev/zero: arquivo recusado: [/dev/zero] não é um arquivo comum";
        QTest::newRow("a port that cannot be opened")
            << QStringList { "read", "-p", "/nonexistent/ttyUSB0" } << 1
            << "qx284 read: Não foi possível abrir a porta /nonexistent/ttyUSB0: No such file or "
               "directory";
    }
    void badInput()
    {
        QFETCH(QStringList, arguments);
        Run run;
        QVERIFY(RunToEnd(run, arguments));
        QTEST(run.status, "status");
        QTEST(run.err.trimmed(), "line");
        QCOMPARE(run.err.count('\n'), 1);
        if (!arguments.contains("check"))
            QCOMPARE(run.out, QByteArray());
    }

    // A port another program holds: the advice ends in what a command line can do.
    void heldPort()
    {
        BenchRadio radio(1);
        const std::unique_ptr<comm::Line> holder = comm::MakeLine();
        comm::PortSettings settings;
        settings.port = radio.Path();
        QCOMPARE(holder->Open(settings), QString());
        Run run;
        QVERIFY(RunToEnd(run, { "read", "-p", radio.Path() }));
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(QStringLiteral("Outro programa está usando a porta %1. Feche "
                                                 "esse programa (um terminal serial ou outra "
                                                 "janela desta ferramenta, por exemplo) e tente "
                                                 "de novo.\n")
                                      .arg(radio.Path())),
            qPrintable(run.err));
    }

    // A radio that never answers: one clear line once the time-out has passed, status 1.
    void neverAnswers()
    {
        BenchRadio radio(1);
        radio.pty->faults.dropEvery = 1;
        Run run;
        QVERIFY(RunToEnd(run, { "read", "-p", radio.Path(), "--timeout", "1", "--json" }));
        QCOMPARE(run.status, 1);
        const QString line = QStringLiteral("o rádio em %1 não respondeu em 1 s").arg(radio.Path());
        QCOMPARE(run.err, QStringLiteral("qx284 read: %1\n").arg(line));
        QCOMPARE(run.Json()["error"].toString(), line);
    }

    // check: the window's section lines and flash sum; 0 when the file would be accepted,
    // 2 when refused.
    void check()
    {
        QTemporaryDir dir;
        const QString good = Write(dir, "GOOD.RAD",
            Rec(0x0100, 0, QByteArray(16, 1)) + Rec(0x0110, 0, QByteArray(16, 2))
                + Rec(0x0400, 0, QByteArray(8, 3)) + EndRecord);
        Run run;
        QVERIFY(RunToEnd(run, { "check", good }));
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out,
            QByteArray("Section 0 :  [0100]-[011F]\nSection 1 :  [0400]-[0407]\n"
                       "Checksum Flash: 0048 \nArquivo Pronto para ser enviado\n"));
        const QString cut = Write(dir, "CUT.RAD", Rec(0x0100, 0, QByteArray(16, 1)));
        Run refused;
        QVERIFY(RunToEnd(refused, { "check", cut, "--json" }));
        QCOMPARE(refused.status, 2);
        QCOMPARE(refused.Json()["accepted"].toBool(), false);
        QCOMPARE(refused.Json()["log"].toArray().last().toString(),
            QStringLiteral("Não começa com ':'"));
    }

    // Three radios loaded at once: two load whole, one loses its cable mid-load. It fails
    // alone; the program says which, and exits with 1. (A radio that stops answering, whose
    // record runs through its attempts, is in tst_loadtimeouts, on a shorter time-out.)
    void flashSeveral()
    {
        QTemporaryDir dir;
        QByteArray data;
        const QString file = Write(dir, "F.RAD", Firmware(48, &data));
        BenchRadio a(1, { { 0, 0, 1, 1 } }), pulled(1, { { 0, 0, 1, 3 } }),
            b(1, { { 0, 0, 1, 4 } });
        pulled.pty->faults.closeAfter = 20;
        Run run;
        run.Start({ "flash", "-p", a.Path(), "-p", pulled.Path(), "-p", b.Path(), file, "--timeout",
            "1", "--json" });
        QVERIFY(run.Wait(60000));
        QCOMPARE(run.status, 1);
        const QJsonArray radios = run.Json()["radios"].toArray();
        QCOMPARE(radios.size(), 3);
        const QStringList ports { a.Path(), pulled.Path(), b.Path() };
        const QStringList serials { "0.0.1.1", "0.0.1.3", "0.0.1.4" };
        const QStringList results { "ok", "failed", "ok" };
        const QStringList states { "loaded", "partly_written", "loaded" };
        for (int i = 0; i < 3; ++i) {
            const QJsonObject r = radios[i].toObject();
            QCOMPARE(r["port"].toString(), ports[i]);
            QCOMPARE(r["id"].toInt(), 1);
            QCOMPARE(r["serial"].toString(), serials[i]);
            QCOMPARE(r["result"].toString(), results[i]);
            QCOMPARE(r["radio_state"].toString(), states[i]);
        }
        QCOMPARE(radios[0]["records"].toInt(), 49); // the header's record and 48 of data
        QCOMPARE(radios[0]["retries"].toInt(), 0);
        QVERIFY(radios[1]["message"].toString().startsWith(
            QStringLiteral("A porta serial %1 deixou de responder").arg(pulled.Path())));
        QCOMPARE(a.model.state.flash, data);
        QCOMPARE(b.model.state.flash, data);
        QCOMPARE(a.model.state.erases, 1);
        // The cable went with the load under way: erased, and not all written.
        QCOMPARE(pulled.model.state.erases, 1);
        QVERIFY(pulled.model.state.flash != data);
        // The summary names every radio.
        for (const QString& port : ports)
            QVERIFY2(run.err.contains("\n" + port + "  "), qPrintable(run.err));
    }

    // A radio that does not listen for a moment after each reply: the first record sent right
    // after an acknowledgement taken at its early end is lost, goes again after its time-out,
    // and the rest of the load waits for the gap, said once; the image is the file's. With
    // --no-fast every acknowledgement waits for the gap, longer than the radio's deaf time.
    void flashFallsBackToTheGap_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("retries");
        QTest::newRow("early end") << QStringList() << 1;
        QTest::newRow("--no-fast") << QStringList { "--no-fast" } << 0;
    }
    void flashFallsBackToTheGap()
    {
        QFETCH(QStringList, options);
        QFETCH(int, retries);
        QTemporaryDir dir;
        QByteArray data;
        const QString file = Write(dir, "F.RAD", Firmware(8, &data));
        BenchRadio radio(1);
        radio.pty->faults.deafAfterReplyMs = 30;
        Run run;
        QVERIFY(RunToEnd(run,
            QStringList { "flash", "-p", radio.Path(), "--timeout", "1", file, "--json" }
                + options));
        QCOMPARE(run.status, 0);
        const QJsonObject r = run.Json()["radios"][0].toObject();
        QCOMPARE(r["result"].toString(), QStringLiteral("ok"));
        QCOMPARE(r["retries"].toInt(), retries);
        QCOMPARE(radio.model.state.flash, data);
        const QString notice = radio.Path()
            + QStringLiteral(": Rádio não respondeu logo após a confirmação: carga segue com a "
                             "pausa de 40 ms\n");
        QCOMPARE(int(run.err.count(notice)), retries);
    }

    // The radio refuses a record (status 4, flash write error), and one bit flipped on the line
    // turns the status into 0 under the CRC the radio sent: not believed, the record goes again
    // after its time-out, and the radio holds the file. The early end stays: the radio heard.
    void flashDoesNotBelieveADamagedAcknowledgement()
    {
        QTemporaryDir dir;
        QByteArray data;
        const QString file = Write(dir, "F.RAD", Firmware(4, &data));
        BenchRadio radio(1);
        // The third data command is the record at 0010, after the header's and 0000's.
        QObject::connect(radio.pty.get(), &radiosim::PtyRadio::frameReceived, [&radio] {
            if (radio.dataFrames == 2)
                radio.pty->faults.unanswered = { { 235, 1 } };
            if (radio.dataFrames != 3)
                return;
            radio.model.state.flash.replace(0x10, 16, QByteArray(16, '\xff')); // not written
            radio.pty->Send(QByteArray::fromHex("0100eb00000010f503"));
        });
        Run run;
        QVERIFY(RunToEnd(
            run, { "flash", "-p", radio.Path(), "--id", "1", "--timeout", "1", file, "--json" }));
        QCOMPARE(run.status, 0);
        const QJsonObject r = run.Json()["radios"][0].toObject();
        QCOMPARE(r["result"].toString(), QStringLiteral("ok"));
        QCOMPARE(r["retries"].toInt(), 1);
        QCOMPARE(radio.dataFrames, 6); // the header's, 4 records, the refused one again
        QCOMPARE(radio.model.state.flash, data);
        QVERIFY2(run.err.contains(radio.Path()
                     + QStringLiteral(": Respostas descartadas por CRC inválido: 1\n")),
            qPrintable(run.err));
        QVERIFY(!run.err.contains(QStringLiteral("Rádio não respondeu logo após a confirmação")));
    }

    // After the load the radio is read again, as any radio on the cable, until it answers: the
    // load is ok only when the same radio comes back, and the table and the JSON say the
    // firmware it ran before and runs now. A radio that stays silent, or another radio in its
    // place, fails the load: loaded, not to be installed. With --id the load's identity step
    // gives the firmware before.
    void flashChecksTheRadioAfterTheLoad_data()
    {
        QTest::addColumn<int>("after"); // what becomes of the radio at the end of the load
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("firmware");
        QTest::newRow("comes back with its new firmware")
            << int(After::NewFirmware) << QStringList() << 0 << "ok"
            << "loaded"
            << "Firmware carregado com sucesso" << QStringLiteral("6r11→7r2");
        QTest::newRow("never answers again")
            << int(After::Silent) << QStringList { "--id", "1" } << 1 << "failed"
            << "loaded_no_answer"
            << "o rádio em %port não respondeu em 1 s"
            << "6r11";
        QTest::newRow("another radio answers")
            << int(After::AnotherRadio) << QStringList() << 1 << "failed"
            << "loaded_no_answer"
            << "respondeu outro rádio (série 0.0.9.9)"
            << "6r11";
    }
    void flashChecksTheRadioAfterTheLoad()
    {
        QFETCH(int, after);
        QFETCH(QStringList, options);
        QFETCH(QString, message);
        QFETCH(QString, firmware);
        QTemporaryDir dir;
        QByteArray data;
        const QString file = Write(dir, "F.RAD", Firmware(4, &data));
        const std::array<quint8, 4> serial { { 0, 0, 1, 5 } };
        BenchRadio radio(1, serial);
        QObject::connect(radio.pty.get(), &radiosim::PtyRadio::frameReceived,
            [&radio, after](const QByteArray& frame) {
                if (radiosim::FrameByte(frame, 2) != 234) // the end of the load, answered
                    return;
                if (After(after) == After::NewFirmware) {
                    radio.model.state.firmwareVersion = 7;
                    radio.model.state.firmwareRevision = 2;
                } else if (After(after) == After::Silent) {
                    radio.pty->faults.dropEvery = 1;
                } else {
                    radio.model.SwapRadio(1, { { 0, 0, 9, 9 } });
                }
            });
        Run run;
        QVERIFY(RunToEnd(run,
            QStringList { "flash", "-p", radio.Path(), "--timeout", "1", file, "--json" }
                + options));
        QTEST(run.status, "status");
        const QJsonObject r = run.Json()["radios"][0].toObject();
        QTEST(r["result"].toString(), "result");
        QTEST(r["radio_state"].toString(), "state");
        QCOMPARE(r["message"].toString(), QString(message).replace("%port", radio.Path()));
        QCOMPARE(r["serial"].toString(), QStringLiteral("0.0.1.5"));
        QCOMPARE(r["hardware"].toString(), QStringLiteral("LUXAR_v8 460M"));
        QCOMPARE(r["version_before"].toInt(), 6);
        QCOMPARE(r["revision_before"].toInt(), 11);
        QCOMPARE(r["version_after"].toInt(-1), After(after) == After::NewFirmware ? 7 : -1);
        QCOMPARE(r["revision_after"].toInt(-1), After(after) == After::NewFirmware ? 2 : -1);
        QVERIFY2(
            run.err.contains(QStringLiteral("0.0.1.5  %1 ").arg(firmware)), qPrintable(run.err));

        // The radio loaded holds the file, whatever answered afterwards; another radio in its
        // place was not touched.
        const radiosim::RadioState* loaded = After(after) == After::AnotherRadio
            ? radio.model.OffCable(serial)
            : &radio.model.state;
        QVERIFY(loaded);
        QCOMPARE(loaded->flash, data);
        if (After(after) == After::AnotherRadio)
            QCOMPARE(radio.model.state.erases, 0);
        // After the end of the load, reads to radio 0: one answered, or every attempt of the
        // identity step.
        const QList<QByteArray>& frames = radio.model.framesReceived;
        const qsizetype end = radio.Codes().lastIndexOf(234);
        QCOMPARE(frames.mid(end + 1),
            QList<QByteArray>(After(after) == After::Silent ? 6 : 1,
                radiosim::BuildFrame(0, QByteArray::fromHex("e2000000"))));
    }

    // Ctrl-C while the load waits for the radio to come back: nothing more is sent, the load
    // is cancelled and the radio said loaded, not checked. The wait ends at once, well before
    // its time-out.
    void interruptedAtTheCheck()
    {
        QTemporaryDir dir;
        QByteArray data;
        const QString file = Write(dir, "F.RAD", Firmware(4, &data));
        BenchRadio radio(1);
        bool ended = false, checking = false;
        QObject::connect(
            radio.pty.get(), &radiosim::PtyRadio::frameReceived, [&](const QByteArray& frame) {
                const int code = radiosim::FrameByte(frame, 2);
                checking = checking || (ended && code == 226);
                if (code == 234) {
                    ended = true;
                    radio.pty->faults.dropEvery = 1; // rebooting, for longer than the test
                }
            });
        Run run;
        run.Start({ "flash", "-p", radio.Path(), "--id", "1", file, "--json" });
        QTRY_VERIFY_WITH_TIMEOUT(checking, 10000);
        ::kill(pid_t(run.process.processId()), SIGINT);
        QVERIFY(run.Wait(5000)); // the check's time-out is 7 s
        QCOMPARE(run.signal, SIGINT);
        const QJsonObject r = run.Json()["radios"][0].toObject();
        QCOMPARE(r["result"].toString(), QStringLiteral("cancelled"));
        QCOMPARE(r["radio_state"].toString(), QStringLiteral("loaded"));
        QCOMPARE(r["message"].toString(), QStringLiteral("Carga do firmware Cancelada"));
        QVERIFY(r["version_after"].isNull());
        QCOMPARE(radio.model.state.flash, data);
        RunEvents(100); // anything the program wrote before it ended
        const QList<int> codes = radio.Codes();
        QCOMPARE(codes.mid(codes.lastIndexOf(234) + 1), QList<int>({ 226 }));
    }

    // Ctrl-C while a load waits for the radio's identity: the load is cancelled, nothing is
    // erased, and the program says the radio is untouched.
    void interruptedAtIdentity()
    {
        QTemporaryDir dir;
        QByteArray data;
        const QString file = Write(dir, "F.RAD", Firmware(4, &data));
        BenchRadio radio(1);
        radio.pty->faults.delayMs = 3000; // the identity is on its way
        bool asked = false;
        QObject::connect(radio.pty.get(), &radiosim::PtyRadio::frameReceived,
            [&asked](const QByteArray& frame) { asked = radiosim::FrameByte(frame, 2) == 226; });
        Run run;
        run.Start({ "flash", "-p", radio.Path(), "--id", "1", file, "--json" });
        QTRY_VERIFY_WITH_TIMEOUT(asked, 10000);
        ::kill(pid_t(run.process.processId()), SIGINT);
        QVERIFY(run.Wait(10000));
        QCOMPARE(run.signal, SIGINT); // after its report, the program ends by the signal
        const QJsonObject r = run.Json()["radios"][0].toObject();
        QCOMPARE(r["result"].toString(), QStringLiteral("cancelled"));
        QCOMPARE(r["radio_state"].toString(), QStringLiteral("untouched"));
        QCOMPARE(r["message"].toString(), QStringLiteral("Carga do firmware Cancelada"));
        RunEvents(3500); // what the radio would have answered, and anything after
        QCOMPARE(radio.Codes(), QList<int>({ 226 }));
        QCOMPARE(radio.model.state.erases, 0);
    }
};

QTEST_GUILESS_MAIN(tst_Qx284)
#include "tst_qx284.moc"
