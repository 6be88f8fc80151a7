// qx284 configure, profile, relay and pgm run as programs against radios of the simulator:
// the frames each radio receives, what it holds afterwards, the exit status and the report.
#include <QJsonArray>
#include <QTest>
#include <QThread>

#include <optional>

#include "benchrun.h"
#include "cli/configurejob.h"
#include "cli/session.h"
#include "ptyline.h"

namespace {

QByteArray Frame(int id, const char* bodyHex)
{
    return radiosim::BuildFrame(quint16(id), QByteArray::fromHex(bodyHex));
}

QList<QByteArray> LocalRead(int id)
{
    return { Frame(id, "e2000000"), Frame(id, "cb020000") };
}

QStringList Results(const QJsonObject& json)
{
    QStringList results;
    for (const QJsonValue& step : json["steps"].toArray())
        results << step["step"].toString() + QLatin1Char('=') + step["result"].toString();
    return results;
}

// The profile qx284 profile writes for radio 7 of these tests, with its password filled in.
const QString ProfileHead = QStringLiteral(
    "; Perfil do rádio 7 (série 0.0.154.78, LUXAR_v8 460M, firmware 6r11), lido pelo qx284.\n"
    "; Para configurar um rádio com ele: qx284 configure -p PORTA --id N ESTE.ini\n"
    "; Uma chave omitida fica como o rádio a tem.\n"
    "\n"
    "[radio]\n"
    "; canal de RF, de 0 a 79\n"
    "channel=12\n"
    "; Suspender com tensão abaixo 9,5V: true ou false\n"
    "low_voltage=true\n"
    "\n"
    "[password]\n"
    "; a senha não pode ser lida do rádio: escreva-a aqui (até 9 dígitos), ou deixe vazio\n"
    "; para não gravar senha\n"
    "password=1234\n"
    "; true: grava com trava; old_password: a senha atual de um rádio travado\n"
    "lock=false\n"
    "old_password=\n"
    "\n"
    "[partitions]\n"
    "; códigos de cliente das partições 0 a 8: até 4 caracteres, de 0 a 9 e de A a F; vazio: "
    "nenhum\n"
    "code0=1234\n");

const QString ExtendedTail = QStringLiteral(
    "code1=012B\ncode2=\ncode3=\ncode4=\ncode5=\ncode6=\ncode7=\ncode8=\n"
    "; partição dos eventos do rádio, de 0 a 8\n"
    "events_partition=3\n"
    "; tipo de comunicação, de 1 a 10:\n"
    ";    1 CONTACT-ID                      2 Ultra 738\n"
    ";    3 Paradox SP / MG                 4 INTELBRAS AMT4010\n"
    ";    5 NÃO MONITORADA (ENT. PGM)       6 CONTACT-ID + ENTRADA PGM\n"
    ";    7 JFL / COMPATEC                  8 Não Monitorada (4 Ent. PGM)\n"
    ";    9 Paradox SP/MG Sem ccomandos    10 CWR-32\n"
    "communication_type=6 ; CONTACT-ID + ENTRADA PGM\n"
    "; eventos das entradas 1 e 2, de 100 a 999 (800 a 899 não), e a inversão de cada uma\n"
    "input1_event=222\n"
    "input1_invert=false\n"
    "input2_event=401\n"
    "input2_invert=true\n");

const QString BasicTail = QStringLiteral(
    "; no formato básico só a partição 0 recebe código: code1 a code8 omitidas\n"
    "; o rádio responde no formato básico: sem partição dos eventos, tipo de comunicação\n"
    "; nem eventos das entradas (chaves omitidas)\n");

// qx284 configure of the radio with a profile of this text, to the ID given, to the end.
bool Configure(Run& run, BenchRadio& radio, const char* id, const QByteArray& text,
    const QStringList& more = { "--json" })
{
    QTemporaryDir dir;
    const QString profile = Write(dir, "obra.ini", text);
    return RunToEnd(
        run, QStringList { "configure", "-p", radio.Path(), "--id", id, profile } + more);
}

QString ReadFile(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// The settings of a profile file: its keys and values, without comments.
QStringList Settings(const QString& path)
{
    QStringList settings;
    for (QString line : ReadFile(path).split(QLatin1Char('\n'))) {
        line = line.section(QLatin1Char(';'), 0, 0).trimmed();
        if (!line.isEmpty())
            settings << line;
    }
    return settings;
}

} // namespace

class tst_Configure : public QObject {
    Q_OBJECT

private slots:
    // A new radio set up from a profile, in the wizard's order with the window's frames and
    // re-reads, reads back equal to it; the profile of that radio is the same file but for
    // the password. In the extended format the reporting settings go with the codes (mode
    // 16); in the basic format partition 0's code alone changes (mode 1).
    void configureThenProfile_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QByteArray>("codesWrite");
        QTest::newRow("extended") << 0x56 << ProfileHead + ExtendedTail
                                  << QByteArray("cb10 31323334 30313242 00000000 00000000 00000000 "
                                                "00000000 00000000 00000000 00000000 06 03 "
                                                "9181 de00");
        QTest::newRow("basic") << 0x00 << ProfileHead + BasicTail
                               << QByteArray("cb01 31323334 00000000 00000000 00000000 00000000 "
                                             "00000000 00000000 00000000 00000000");
    }
    void configureThenProfile()
    {
        QFETCH(int, format);
        QFETCH(QString, profile);
        QFETCH(QByteArray, codesWrite);
        QTemporaryDir dir;
        BenchRadio radio(1);
        radio.model.state.clientFormat = quint8(format);
        radio.model.state.clientCodes[0] = "4321";
        const QString in = Write(dir, "obra.ini", profile.toUtf8());
        Run run;
        QVERIFY(RunToEnd(run, { "configure", "-p", radio.Path(), "--id", "7", in, "--json" }));
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QString());
        QCOMPARE(Results(run.Json()),
            QStringList({ "read=ok", "configure=ok", "channel=ok", "password=ok", "client_codes=ok",
                "verify=ok" }));
        QCOMPARE(run.Json()["differences"].toArray(), QJsonArray());

        // CONECTAR's reads; CONFIGURA to the new ID and its re-read; the channel to radio 1
        // and its re-read; GRAVA S/TRAVA; GRAVA COD CLIENTE; the read back and TESTE DE SENHA.
        const QList<QByteArray> expected = LocalRead(0).mid(0, 1) + LocalRead(1).mid(1)
            + QList<QByteArray> { QByteArray::fromHex("0700ca000000009a4e010000000100f83e") }
            + LocalRead(7) + QList<QByteArray> { QByteArray::fromHex("0100d90c0000d94e") }
            + LocalRead(7)
            + QList<QByteArray> { QByteArray::fromHex("0700cd0117c4c7e384473360f7a5"),
                  Frame(7, codesWrite.constData()) }
            + LocalRead(7);
        const QList<QByteArray>& received = radio.model.framesReceived;
        QCOMPARE(received.mid(0, expected.size()), expected);
        QCOMPARE(received.size(), expected.size() + 1);
        QCOMPARE(received.last().left(4).toHex(), QByteArray("0700cd03"));

        const radiosim::RadioState& state = radio.model.state;
        QCOMPARE(int(state.id), 7);
        QCOMPARE(int(state.channel), 12);
        QVERIFY(state.lowVoltage);
        QCOMPARE(state.password, 1234u);
        QVERIFY(!state.locked);
        QCOMPARE(state.clientCodes[0], QByteArray("1234"));

        Run back;
        const QString out = dir.filePath("copia.ini");
        QVERIFY(RunToEnd(back, { "profile", "-p", radio.Path(), "--id", "7", "-o", out }));
        QCOMPARE(back.status, 0);
        QCOMPARE(back.out,
            QByteArray("perfil do rádio 7 (série 0.0.154.78) gravado em ") + out.toUtf8() + "\n");
        QCOMPARE(ReadFile(out), QString(profile).replace("password=1234", "password="));
    }

    // Hardware without a channel choice: the channel step is skipped as the wizard skips it,
    // and the channel it has is still compared; another channel is refused before anything
    // is written. A profile without a password or partitions writes neither.
    void fixedChannel()
    {
        BenchRadio radio(1);
        radio.model.state.hardware = 21;
        Run refused;
        QVERIFY(Configure(refused, radio, "9", "[radio]\nchannel=12\n", {}));
        QCOMPARE(refused.status, 1);
        QCOMPARE(refused.err,
            QStringLiteral("qx284 configure: channel: LUXAR_v8 915M não tem escolha de canal (o "
                           "rádio tem o canal 1)\n"));
        QCOMPARE(radio.Codes(), QList<int>({ 226, 203 }));
        radio.model.framesReceived.clear();
        Run run;
        QVERIFY(Configure(run, radio, "9", "[radio]\nchannel=1\n", {}));
        QCOMPARE(run.status, 0);
        QVERIFY2(
            run.out.contains("\nCANAL DE RF  pulado  LUXAR_v8 915M não tem escolha de canal\n"),
            run.out.constData());
        QVERIFY(run.out.contains("\nSENHA        pulado  sem senha no perfil\n"));
        QVERIFY(run.out.endsWith("\nCONFERÊNCIA  ok      o rádio 9 confere com o perfil\n"));
        QCOMPARE(radio.Codes(), QList<int>({ 226, 203, 202, 226, 203, 226, 203 }));
        QCOMPARE(int(radio.model.state.channel), 1);
    }

    // A profile written from a radio sets a like radio up to the same settings, in every
    // client-code format the simulator offers; what the file cannot hold (a type byte 0, an
    // event of 850, a code of spaces) each radio keeps as its own. On a line that drops a
    // reply the run stops at the step left unconfirmed, with the radio holding what it took
    // and nothing after it; the next run, with every reply late, ends the work.
    void roundTrip_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("badLine");
        QTest::newRow("basic") << 0x00 << false;
        QTest::newRow("0x55") << 0x55 << false;
        QTest::newRow("0x56") << 0x56 << false;
        QTest::newRow("0x57") << 0x57 << false;
        QTest::newRow("0x56, replies dropped, then late") << 0x56 << true;
    }
    void roundTrip()
    {
        QFETCH(int, format);
        QFETCH(bool, badLine);
        QTemporaryDir dir;
        BenchRadio source(7);
        radiosim::RadioState& from = source.model.state;
        from.clientFormat = quint8(format);
        from.channel = 12;
        from.lowVoltage = true;
        from.clientCodes = { "1234", "012B", "1*2#", QByteArray("12\0\0", 4) };
        from.communicationType = 0;
        from.eventsPartition = 3;
        from.inputPin1 = 850;
        from.inputPin2 = 0x8000 | 401;
        const QString first = dir.filePath("obra.ini");
        Run written;
        QVERIFY(RunToEnd(written, { "profile", "-p", source.Path(), "-o", first }));
        QCOMPARE(written.status, 0);

        BenchRadio target(1);
        radiosim::RadioState& to = target.model.state;
        to.clientFormat = quint8(format);
        to.clientCodes = { "9999", "8888", "7777", QByteArray("9 9\0", 4), "6666" };
        to.communicationType = 11;
        to.eventsPartition = 5;
        to.inputPin1 = 0x8000 | 1000;
        to.inputPin2 = 222;
        const QStringList configure { "configure", "-p", target.Path(), "--id", "7", first,
            "--timeout", "1", "--json" };
        if (badLine) {
            // The 7th reply is the read that confirms the channel.
            target.pty->faults.dropEvery = 7;
            Run dropped;
            QVERIFY(RunToEnd(dropped, configure));
            QCOMPARE(dropped.status, 1);
            QCOMPARE(Results(dropped.Json()),
                QStringList({ "read=ok", "configure=ok", "channel=failed" }));
            QCOMPARE(dropped.Json()["error"].toString(),
                QStringLiteral("o rádio em %1 não respondeu em 1 s").arg(target.Path()));
            QCOMPARE(int(to.id), 7);
            QCOMPARE(int(to.channel), 12);
            QCOMPARE(to.clientCodes[0], QByteArray("9999"));
            QCOMPARE(target.Codes().last(), 226);
            target.pty->faults.dropEvery = 0;
            target.pty->faults.delayMs = 300;
        }
        Run run;
        QVERIFY(RunToEnd(run, configure));
        QCOMPARE(run.status, 0);
        QCOMPARE(Results(run.Json()).last(), QStringLiteral("verify=ok"));
        target.pty->faults.delayMs = 0;

        const QString second = dir.filePath("copia.ini");
        Run back;
        QVERIFY(RunToEnd(back, { "profile", "-p", target.Path(), "--id", "7", "-o", second }));
        QCOMPARE(back.status, 0);
        QCOMPARE(Settings(second), Settings(first));

        // What the radio holds: the profile's settings, and its own where the file is silent.
        const bool extended = format >= 0x55;
        const bool reporting = format == 0x56;
        QCOMPARE(int(to.id), 7);
        QCOMPARE(int(to.channel), 12);
        QVERIFY(to.lowVoltage);
        QCOMPARE(to.clientCodes[0], QByteArray("1234"));
        QCOMPARE(to.clientCodes[1], extended ? QByteArray("012B") : QByteArray("8888"));
        QCOMPARE(to.clientCodes[2], extended ? QByteArray("1B2C") : QByteArray("7777"));
        QCOMPARE(to.clientCodes[3], QByteArray("9 9\0", 4));
        QCOMPARE(to.clientCodes[4], extended ? QByteArray(4, '\0') : QByteArray("6666"));
        QCOMPARE(int(to.communicationType), 11);
        QCOMPARE(int(to.eventsPartition), reporting ? 3 : 5);
        QCOMPARE(to.inputPin1, quint16(reporting ? 1000 : 0x8000 | 1000));
        QCOMPARE(to.inputPin2, quint16(reporting ? 0x8000 | 401 : 222));
    }

    // A locked radio refuses the password without the right old one: the run stops before
    // the client codes, says why, and ends with status 1.
    void passwordRefused()
    {
        BenchRadio radio(1);
        radio.model.state.password = 42;
        radio.model.state.locked = true;
        radio.model.state.clientFormat = 0x56;
        Run run;
        QVERIFY(
            Configure(run, radio, "7", "[password]\npassword=1234\n[partitions]\ncode0=1111\n"));
        QCOMPARE(run.status, 1);
        QCOMPARE(run.err,
            QStringLiteral("qx284 configure: Senha não gravada: SENHA ERRADA - TRAVADA\n"));
        QCOMPARE(Results(run.Json()),
            QStringList({ "read=ok", "configure=ok", "channel=skipped", "password=failed" }));
        QCOMPARE(radio.Codes(), QList<int>({ 226, 203, 202, 226, 203, 205 }));
        QCOMPARE(radio.model.state.password, 42u);
        QCOMPARE(radio.model.state.clientCodes[0], QByteArray());
    }

    // A write the radio takes but does not confirm: the run stops at that step once the
    // time-out has passed, and nothing more is written.
    void missingReply()
    {
        QTemporaryDir dir;
        BenchRadio radio(1);
        radio.pty->faults.unanswered[217] = -1;
        const QString in = Write(dir, "obra.ini", "[radio]\nchannel=5\n[password]\npassword=1\n");
        Run run;
        QVERIFY(RunToEnd(
            run, { "configure", "-p", radio.Path(), "--id", "7", in, "--timeout", "1", "--json" }));
        QCOMPARE(run.status, 1);
        const QString line = QStringLiteral("o rádio em %1 não respondeu em 1 s").arg(radio.Path());
        QCOMPARE(run.Json()["error"].toString(), line);
        QCOMPARE(run.Json()["steps"][2]["message"].toString(), line);
        QCOMPARE(Results(run.Json()), QStringList({ "read=ok", "configure=ok", "channel=failed" }));
        QCOMPARE(radio.Codes(), QList<int>({ 226, 203, 202, 226, 203, 217 }));
    }

    // Settings a radio's reply does not carry are not written from the grid's defaults: a
    // radio that does not report its input events gets no reporting setting from a profile,
    // and nothing at all is written when one is asked; codes alone go without them (mode 1),
    // and the radio keeps its type, events partition and inputs.
    void inputsNotReported_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("0x55") << 0x55;
        QTest::newRow("0x57") << 0x57;
    }
    void inputsNotReported()
    {
        QFETCH(int, format);
        BenchRadio radio(1);
        radiosim::RadioState& state = radio.model.state;
        state.clientFormat = quint8(format);
        state.communicationType = 7;
        state.eventsPartition = 4;
        state.inputPin1 = 0x8000 | 321;
        state.inputPin2 = 654;
        Run refused;
        QVERIFY(Configure(refused, radio, "7", "[partitions]\ncode0=1\ncommunication_type=6\n"));
        QCOMPARE(refused.status, 1);
        QCOMPARE(refused.err,
            QStringLiteral(
                "qx284 configure: communication_type: o rádio não informa os eventos "
                "das entradas, que a gravação desses ajustes trocaria sem conferência\n"));
        QCOMPARE(Results(refused.Json()), QStringList({ "read=failed" }));
        QCOMPARE(radio.Codes(), QList<int>({ 226, 203 }));

        Run codes;
        QVERIFY(Configure(codes, radio, "7", "[partitions]\ncode0=1\n"));
        QCOMPARE(codes.status, 0);
        QCOMPARE(radio.model.framesReceived.at(7).toHex(),
            Frame(7,
                "cb01 30303031 00000000 00000000 00000000 00000000 00000000 00000000 "
                "00000000 00000000")
                .toHex());
        QCOMPARE(state.clientCodes[0], QByteArray("0001"));
        QCOMPARE(int(state.communicationType), 7);
        QCOMPARE(int(state.eventsPartition), 4);
        QCOMPARE(state.inputPin1, quint16(0x8000 | 321));
        QCOMPARE(state.inputPin2, quint16(654));
    }

    // With --json a command that fails still writes its document: the keys it knew by then
    // and the error, whatever failed (a usage error, a port that does not open, a profile
    // that cannot be written).
    void jsonOnFailure_data()
    {
        QTest::addColumn<QStringList>("arguments"); // PROFILE: a good profile's path
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("keys");
        const QString gone = QStringLiteral("/dev/pts/9999");
        QTest::newRow("profile, output not writable") << QStringList { "profile", "-p", gone, "-o",
            "/nonexistent/obra.ini" } << 1 << QStringList { "error", "file", "port" };
        QTest::newRow("profile, port not opening") << QStringList { "profile", "-p", gone, "--id",
            "4", "-o", "OUT" } << 1 << QStringList { "error", "file", "id", "port" };
        QTest::newRow("configure, port not opening")
            << QStringList { "configure", "-p", gone, "--id", "4", "PROFILE" } << 1
            << QStringList { "error", "id", "port", "profile", "steps" };
        QTest::newRow("configure, master ID") << QStringList { "configure", "-p", gone, "--id", "0",
            "PROFILE" } << 2 << QStringList { "error", "id", "port", "profile" };
        QTest::newRow("read, port not opening")
            << QStringList { "read", "-p", gone } << 1 << QStringList { "error", "port" };
        QTest::newRow("noise, bad time-out") << QStringList { "noise", "-p", gone, "--id", "3",
            "--timeout", "4" } << 2 << QStringList { "error", "port" };
        QTest::newRow("diag, port not opening") << QStringList { "diag", "-p", gone, "--id", "3" }
                                                << 1 << QStringList { "error", "id", "port" };
        QTest::newRow("relay, too many minutes") << QStringList { "relay", "on", "--minutes", "45",
            "-p", gone, "--id", "3" } << 2 << QStringList { "action", "error" };
        QTest::newRow("pgm, port not opening") << QStringList { "pgm", "--seconds", "1", "-p", gone,
            "--id", "3" } << 1 << QStringList { "action", "error", "id", "port", "seconds" };
        QTest::newRow("flash, a port given twice") << QStringList { "flash", "-p", gone, "-p", gone,
            "F.RAD" } << 2 << QStringList { "error", "file", "radios" };
        QTest::newRow("check, missing file")
            << QStringList { "check", "/nonexistent/F.RAD" } << 2
            << QStringList { "accepted", "bytes", "checksum", "file", "log" };
        QTest::newRow("an unknown option")
            << QStringList { "ports", "--bogus" } << 2 << QStringList { "error" };
    }
    void jsonOnFailure()
    {
        QFETCH(QStringList, arguments);
        QTemporaryDir dir;
        const QString profile = Write(dir, "obra.ini", "[radio]\nchannel=3\n");
        arguments.replaceInStrings(QStringLiteral("PROFILE"), profile);
        arguments.replaceInStrings(QStringLiteral("OUT"), dir.filePath("out.ini"));
        Run run;
        QVERIFY(RunToEnd(run, arguments + QStringList { "--json" }));
        QTEST(run.status, "status");
        QVERIFY2(!run.err.isEmpty(), "the failure is told on standard error too");
        const QJsonObject json = run.Json();
        QTEST(json.keys(), "keys");
        if (json.contains("error"))
            QVERIFY(!json["error"].toString().isEmpty());
    }

    // Every kind of bad value is refused, naming the file and the key, before the port is
    // opened: the radio receives nothing, as a read made afterwards shows (its frames come
    // first on the line).
    void badProfiles()
    {
        QTemporaryDir dir;
        BenchRadio radio(1);
        const QList<std::pair<QByteArray, QString>> profiles {
            { "[partitions]\ncode1=12G\n",
                "[partitions] code1=\"12G\": código de até 4 caracteres, de 0 a 9 e de A a F, "
                "ou vazio" },
            { "[partitions]\ninput1_event=1000\n",
                "[partitions] input1_event=\"1000\": evento de 100 a 999, menos de 800 a 899 "
                "(que a janela grava como 900)" },
            { "[partitions]\ninput2_event=850\n",
                "[partitions] input2_event=\"850\": evento de 100 a 999, menos de 800 a 899 "
                "(que a janela grava como 900)" },
            { "[radio]\nchannel=80\n", "[radio] channel=\"80\": canal de 0 a 79" },
            { "[partitions]\ncommunication_type=11\n",
                "[partitions] communication_type=\"11\": tipo de comunicação de 1 a 10" },
            { "[password]\npassword=12345678901\n",
                "[password] password=\"12345678901\": senha de até 9 dígitos, ou vazio para "
                "nenhuma" },
            { "[radio]\nchanel=5\n", "[radio] chanel: chave desconhecida (channel, low_voltage)" },
        };
        for (qsizetype i = 0; i < profiles.size(); ++i) {
            const QString in = Write(dir, QStringLiteral("bad%1.ini").arg(i),
                "[radio]\nchannel=3\n" + profiles[i].first);
            Run run;
            QVERIFY(RunToEnd(run, { "configure", "-p", radio.Path(), "--id", "7", in }));
            QCOMPARE(run.status, 2);
            QCOMPARE(
                run.err, QStringLiteral("qx284 configure: %1: %2\n").arg(in, profiles[i].second));
            QCOMPARE(run.out, QByteArray());
        }
        Run read;
        QVERIFY(RunToEnd(read, { "read", "-p", radio.Path() }));
        QCOMPARE(read.status, 0);
        QCOMPARE(radio.Codes(), QList<int>({ 226, 203 }));
    }

    // The master radio is read, then refused, as in the window; nor is its profile written.
    void masterRefused()
    {
        BenchRadio radio(0);
        Run run;
        QVERIFY(Configure(run, radio, "7", "[radio]\nchannel=3\n", {}));
        QCOMPARE(run.status, 1);
        QCOMPARE(run.err,
            QStringLiteral("qx284 configure: Este é um rádio MESTRE!!! Não é possível "
                           "configurá-lo com este software\n"));
        QTemporaryDir dir;
        Run profile;
        const QString out = dir.filePath("mestre.ini");
        QVERIFY(RunToEnd(profile, { "profile", "-p", radio.Path(), "-o", out }));
        QCOMPARE(profile.status, 1);
        QVERIFY(!QFile::exists(out));
        QCOMPARE(radio.model.framesReceived, LocalRead(0) + LocalRead(0));
    }

    // The configuration as a job on a session of a thread of its own, stopped from this thread
    // as a chosen request reaches the radio, which acts on it and never answers: the wait ends at
    // once (long before the seven seconds it would take), nothing more is written, and the state
    // said of the radio is what the radio holds.
    void jobStoppedFromAnotherThread_data()
    {
        QTest::addColumn<int>("stopAt"); // the code of the request; 0: not stopped
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("id"); // what the radio holds afterwards
        QTest::addColumn<int>("channel");
        QTest::addColumn<quint32>("password");
        const auto partly = int(cli::RadioConfigured::PartlyConfigured);
        QTest::newRow("at the first read")
            << 226 << int(cli::RadioConfigured::Untouched) << 1 << 1 << 0u;
        QTest::newRow("at CONFIGURA") << 202 << partly << 7 << 1 << 0u;
        QTest::newRow("at the channel") << 217 << partly << 7 << 12 << 0u;
        QTest::newRow("not stopped")
            << 0 << int(cli::RadioConfigured::Configured) << 7 << 12 << 1234u;
    }
    void jobStoppedFromAnotherThread()
    {
        QFETCH(int, stopAt);
        BenchRadio radio(1);
        cli::ConfigureOrder order;
        order.profile.channel = 12;
        order.profile.password = 1234;
        order.id = 7;
        order.timeout = std::chrono::milliseconds(7000);
        cli::ConfigureJob job(order);
        QStringList told;
        job.onFailure = [&told](const QString& text) { told << text; }; // in the job's thread
        radio.pty->faults.unanswered = { { quint8(stopAt), -1 } }; // acted on, not answered
        bool stopped = false;
        QObject::connect(
            radio.pty.get(), &radiosim::PtyRadio::frameReceived, [&](const QByteArray& frame) {
                if (radiosim::FrameByte(frame, 2) == stopAt && !std::exchange(stopped, true))
                    job.RequestCancel();
            });
        std::optional<cli::ConfigureOutcome> outcome;
        const std::unique_ptr<QThread> thread(QThread::create([&] {
            cli::Session session;
            if (session.Open(radio.Path()).isEmpty())
                outcome = job.Run(session);
        }));
        thread->start();
        // The radio is served by this thread's events meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(thread->isFinished(), 5000);
        RunEvents(100); // anything the job wrote before it ended
        QVERIFY(outcome);

        QTEST(int(outcome->state), "state");
        QCOMPARE(outcome->ok, stopAt == 0);
        QCOMPARE(outcome->cancelled, stopAt != 0);
        if (stopAt != 0) {
            QCOMPARE(outcome->failure, QStringLiteral("cancelado"));
            QCOMPARE(told, QStringList { "cancelado" });
            QCOMPARE(outcome->steps.last().result, cli::ConfigureStep::Result::Failed);
            QCOMPARE(radiosim::FrameByte(radio.model.framesReceived.last(), 2), stopAt);
        }
        if (stopAt != 226) {
            QCOMPARE(outcome->serial, QStringLiteral("0.0.154.78"));
            QCOMPARE(outcome->hardware, QStringLiteral("LUXAR_v8 460M"));
            QCOMPARE(outcome->version, 6);
            QCOMPARE(outcome->revision, 11);
        }
        const radiosim::RadioState& held = radio.model.state;
        QTEST(int(held.id), "id");
        QTEST(int(held.channel), "channel");
        QTEST(held.password, "password");
    }

    // relay and pgm: the frames of LIGA BYPASS, DESLIGA BYPASS and PULSA PGM RÁDIO, each
    // answered; a refused one (more than 30 minutes) sends nothing.
    void relayAndPgm()
    {
        BenchRadio radio(7);
        const QString port = radio.Path();
        const QList<std::pair<QStringList, QString>> runs {
            { { "relay", "on", "--minutes", "30" }, "rádio 7: LIGA BYPASS por 30 min\n" },
            { { "relay", "on", "--minutes", "31" }, "" },
            { { "relay", "off" }, "rádio 7: DESLIGA BYPASS\n" },
            { { "pgm", "--seconds", "2,5" }, "rádio 7: PULSA PGM RÁDIO por 2,5 s\n" },
            { { "pgm", "--seconds", "1.5" }, "rádio 7: PULSA PGM RÁDIO por 1,5 s\n" },
        };
        for (const auto& [words, said] : runs) {
            Run run;
            QVERIFY(RunToEnd(run, words + QStringList { "-p", port, "--id", "7" }));
            QCOMPARE(run.status, said.isEmpty() ? 2 : 0);
            QCOMPARE(QString::fromUtf8(run.out), said);
        }
        QCOMPARE(radio.model.framesReceived,
            QList<QByteArray>({ Frame(7, "ee031e00"), Frame(7, "ee020000"), Frame(7, "ee80fa00"),
                Frame(7, "ee809600") }));
        QCOMPARE(radio.model.state.pgmPulses, 2);

        Run json;
        QVERIFY(
            RunToEnd(json, { "relay", "on", "--minutes", "0", "-p", port, "--id", "7", "--json" }));
        QCOMPARE(json.Json(),
            QJsonObject(
                { { "action", "relay_on" }, { "id", 7 }, { "minutes", 0 }, { "port", port } }));
        QVERIFY(radio.model.state.relayOn);
    }
};

QTEST_GUILESS_MAIN(tst_Configure)
#include "tst_configure.moc"
