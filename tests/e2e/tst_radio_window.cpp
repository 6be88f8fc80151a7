// Radio configuration through the real window on a pseudo-terminal: the exact bytes the tool
// sends, and what it shows, for the parameter read, the wizard and the password.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "ptyline.h"
#include "radio_hands.h"
#include "tdualprobe.h"

using P = TDualProbe;

namespace {

// A parameter reply from a radio: 28 bytes and a CRC that nobody reads. Fields as offsets.
QByteArray ParamReply(int id, std::initializer_list<std::pair<int, quint8>> fields = {})
{
    // Thirty bytes: the 28 reply bytes plus the two trailing CRC bytes, which stay zero because
    // the tool does not check them.
    QByteArray f(30, '\0');
    // The ID goes low byte first, so ID 1024 becomes 00 04 and 0xFFFF becomes FF FF; the
    // undecodedReplies rows rely on this to reach IDs above 1023.
    f[0] = char(id & 0xFF);
    f[1] = char(id >> 8);
    // Byte 2 is 0xE2, the same command byte that sits third in the read frame the tool sends on
    // connect.
    f[2] = char(0xE2);
    const std::pair<int, quint8> defaults[] = { { 5, 1 }, { 6, 2 }, { 7, 3 }, { 8, 4 }, { 9, 14 },
        { 11, 11 }, { 12, 12 }, { 17, 6 }, { 21, 1 }, { 26, 2 }, { 27, 3 } };
    for (const auto& [offset, value] : defaults)
        f[offset] = char(value);
    // Caller fields are written after the defaults, so a field at a default offset replaces it;
    // for example { 9, 21 } turns model 14 into hardware 21.
    for (const auto& [offset, value] : fields)
        f[offset] = char(value);
    return f;
}

// After a read from radio 5, the tool answers with this frame. Its first two bytes are ID 5 low
// byte first, and it is sent whole with no per-test change.
const QByteArray ClientCodeRequest5 = QByteArray::fromHex("0500cb020000bc71");

// These controls are enabled after an ordinary radio's read and disabled after the master's (ID
// 0). Both tests walk the whole list.
const char* const ConfigControls[] = { "BConfig", "BconfigCanal", "RadioButton1", "RadioButton2",
    "RadioButton3", "BGravaSenhaD", "BgravaPart", "OpenFile" };

} // namespace

// Each test starts from Connect, which builds a fresh window and pseudo-terminal; cleanup destroys
// both, so no state carries from one test to the next.
class tst_RadioWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<TDual> d;
    // The far end of the pseudo-terminal plays the radio: tests write replies into it and read
    // back what the tool sent.
    std::unique_ptr<PtyLine> line;
    // Filled by CatchErrors with each error the window raises; tests count its entries to check
    // that a refusal happened exactly once.
    std::shared_ptr<QStringList> errors;

    // Connected; the connect's read (to ID 0) already on the line and taken.
    void Connect()
    {
        d = std::make_unique<TDual>();
        // Errors are caught before activation so that none raised while connecting is missed.
        errors = P::CatchErrors(*d);
        line = std::make_unique<PtyLine>();
        QVERIFY(hands::Activate(*d));
        // The port must point at the pseudo-terminal before Terminal is clicked, since the click
        // opens it.
        P::PortSettings(*d).port = line->Path();
        QVERIFY(hands::Click(*d, "Terminal"));
        // Connecting reads radio 0 first; consuming these 8 bytes here leaves the line empty for
        // the test's own checks.
        QCOMPARE(line->ReadAtLeast(8).toHex(), QByteArray("0000e200000015b8"));
    }

    // A reply on the line; what the tool sent back once the dispatcher had taken it.
    QByteArray Answer(const QByteArray& reply)
    {
        // A warning rather than a failure: the caller's comparison of the returned bytes then
        // reports the problem.
        if (!P::Arrive(*d, *line, reply))
            qWarning("the reply was not taken");
        // Whatever the tool writes within a short window of 20 is returned, so an empty result
        // means it sent nothing.
        return line->ReadFor(20);
    }

    // Connected, radio 5 read (the client-code request taken): the wizard in step 1.
    void ConnectAndRead(std::initializer_list<std::pair<int, quint8>> fields = {})
    {
        Connect();
        // A default reply from radio 5 ends the read wait, and the tool answers it with the
        // client-code request.
        QCOMPARE(Answer(ParamReply(5, fields)).toHex(), ClientCodeRequest5.toHex());
    }

    // isHidden reports only an explicit hide, so a child counts as shown even while its parent
    // group is hidden.
    bool Shown(const char* name) { return !P::W(*d, name)->isHidden(); }

private slots:
    void cleanup()
    {
        d.reset(); // the port closes before the line does
        line.reset();
    }

    // An ordinary radio's reply fills the ID box and both parameter columns, then sends the
    // client-code request and shows wizard step 1.
    void replyFillsTheWindowThenAsksForTheClientCodes()
    {
        Connect();
        QCOMPARE(Answer(ParamReply(5)).toHex(), ClientCodeRequest5.toHex());
        QCOMPARE(P::W<QComboBox>(*d, "ID")->currentIndex(), 5);
        QCOMPARE(P::W<QComboBox>(*d, "ID")->currentText(), QStringLiteral("5"));
        QCOMPARE(P::W<QLineEdit>(*d, "TID")->text(), QStringLiteral("5"));
        // The last caption is "." and its value is empty, so both columns keep ten rows.
        QCOMPARE(P::ParamColumn(*d, 0),
            QStringList({ "ID RADIO", "NUMERO SERIE", "VERSÃO HARDWARE", "VERSÃO FIRMWARE",
                "REVISÃO FIRMWARE", "CANAL", "BANCO MEMÓRIA", "COMUNICAÇÃO", "PARTIÇÃO RÁDIO",
                "." }));
        QCOMPARE(P::ParamColumn(*d, 1),
            QStringList({ "5", "1.2.3.4", "LUXAR_v8 460M", "6", "11", "12", "A",
                "PARADOX ULTRA 738", "3", "" }));
        QStringList serial;
        for (const char* box : { "ID0", "ID1", "ID2", "ID3" })
            serial << P::W<QLineEdit>(*d, box)->text();
        QCOMPARE(serial, QStringList({ "1", "2", "3", "4" }));
        QCOMPARE(P::RadioModel(*d), 14);
        QCOMPARE(P::RadioSerial(*d), (std::array<quint8, 4> { { 1, 2, 3, 4 } }));
        // The channel byte of 12 selects index 12 directly.
        QCOMPARE(P::W<QComboBox>(*d, "BCanal")->currentIndex(), 12);
        QVERIFY(P::W(*d, "BCanal")->isEnabled());
        auto* lowVoltage = P::W<QCheckBox>(*d, "HBaixoConsumo");
        // With offset 21 at 1 and firmware 6, the option is both visible and ticked;
        // configureFrame shows that byte 21 = 0 unticks it.
        QVERIFY(lowVoltage->isVisible() && lowVoltage->isChecked());
        for (const char* control : ConfigControls)
            QVERIFY2(P::W(*d, control)->isEnabled(), control);
        // Label4 and Label6 appear only for the master radio, as masterRadioCannotBeConfigured
        // checks.
        QVERIFY(!Shown("Label4") && !Shown("Label6"));
        // The wait is over; the client-code request waits now. Step 1 shows.
        QVERIFY(!P::AwaitingReply(*d));
        // The status still reads waiting even though AwaitingReply is false; only the client-code
        // request is outstanding.
        QCOMPARE(P::StatusText(*d), QStringLiteral("Aguardando Resposta"));
        QVERIFY(Shown("GroupBox1") && !Shown("Label2"));
        auto* guide = P::W<QLabel>(*d, "Label7");
        QVERIFY(guide->isVisible());
        QCOMPARE(guide->text(), QStringLiteral("Configure o ID do rádio"));
        QCOMPARE(guide->pos(), QPoint(530, 76));
        // In step 1, VOLTA (NxButton2) can be used and LEITURA LOCAL cannot.
        QVERIFY(hands::Usable(*d, "NxButton2") && !P::W(*d, "BLeLocal")->isEnabled());
    }

    // A reply from ID 0 is treated as the master. The captions switch to protocol rows, every
    // configuration control is disabled, and the low-consumption option is hidden and unticked.
    void masterRadioCannotBeConfigured()
    {
        Connect();
        // Ticked beforehand, so the test proves that the read clears it rather than relying on its
        // starting state.
        P::W<QCheckBox>(*d, "HBaixoConsumo")->setChecked(true);
        const QByteArray sent
            = Answer(ParamReply(0, { { 10, 2 }, { 13, 1 }, { 20, 0x03 }, { 21, 0xE8 } }));
        // The client-code request still follows, now addressed to ID 0.
        QCOMPARE(sent.toHex(), QByteArray("0000cb020000bc24"));
        QCOMPARE(P::ParamColumn(*d, 0),
            QStringList({ "ID RADIO", "NUMERO SERIE", "VERSÃO HARDWARE", "VERSÃO FIRMWARE",
                "REVISÃO FIRMWARE", "CANAL", "BANCO MEMÓRIA", "PROTOCOLO", "COMANDO+EVENTO",
                "TESTE PERIÓDICO" }));
        QCOMPARE(P::ParamColumn(*d, 1),
            QStringList({ "0", "1.2.3.4", "LUXAR_v8 460M", "6", "11", "12", "A",
                "SURGARD COM ACK Estendido", "COMANDO+EVENTO", "999 min" }));
        for (const char* control : ConfigControls)
            QVERIFY2(!P::W(*d, control)->isEnabled(), control);
        QVERIFY(Shown("Label4") && Shown("Label6"));
        QVERIFY(!Shown("HBaixoConsumo"));
        QVERIFY(!P::W<QCheckBox>(*d, "HBaixoConsumo")->isChecked());
        QVERIFY(Shown("GroupBox1")); // the display still follows the step
        // Click reports failure on a disabled button, so nothing is sent.
        QVERIFY(!hands::Click(*d, "BConfig"));
    }

    // Fixed-channel hardware: no channel choice, but its button stays; CONFIGURA skips ahead.
    void hardware21()
    {
        // Offset 9 set to 21 selects the fixed-channel hardware.
        ConnectAndRead({ { 9, 21 } });
        QVERIFY(!P::W(*d, "BCanal")->isEnabled());
        QVERIFY(P::W(*d, "BconfigCanal")->isEnabled());
        QVERIFY(hands::Click(*d, "BConfig"));
        // The configure frame is consumed. Step 3 follows directly, with channel step 2 skipped.
        line->ReadAtLeast(17);
        QCOMPARE(int(P::WizardStep(*d)), 3);
    }

    // In the radio-ID step a reply whose byte 3 is 226 is decoded and nothing else follows:
    // no display, no client-code request, no write confirmation.
    void markerInStepOne_data()
    {
        // Only step 2 follows the reply up. In step 1 the same reply is decoded and then dropped.
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("followed");
        QTest::newRow("step 1") << 1 << false;
        QTest::newRow("step 2") << 2 << true;
    }
    void markerInStepOne()
    {
        QFETCH(int, step);
        QFETCH(bool, followed);
        Connect();
        // Step and last command are set directly, so the reply's byte 3 of 226 matches a recorded
        // write.
        P::WizardStep(*d) = radio::WizardStep(step);
        P::LastWriteCommand(*d) = 226;
        const QByteArray sent = Answer(ParamReply(5, { { 3, 226 } }));
        QCOMPARE(P::W<QLineEdit>(*d, "TID")->text(), QStringLiteral("5")); // decoded
        QCOMPARE(P::AwaitingReply(*d), followed); // the re-read waits again
        QCOMPARE(Shown(step == 1 ? "GroupBox1" : "GroupBox2"), followed);
        // Followed: the client-code request and the re-read of the write confirmation.
        QCOMPARE(sent.toHex(),
            followed ? (ClientCodeRequest5 + QByteArray::fromHex("0500e200000015ed")).toHex()
                     : QByteArray());
        // Following up clears the recorded write; step 1 leaves it at 226.
        QCOMPARE(int(P::LastWriteCommand(*d)), followed ? 0 : 226);
    }

    // Once the client-code request is out, nothing is awaited. A reply from radio 9 then sends
    // nothing and changes no column, although its channel byte of 40 would show if decoded.
    void replyWhileNothingIsAwaitedChangesNothing()
    {
        ConnectAndRead();
        QVERIFY(!P::AwaitingReply(*d));
        const QStringList before = P::ParamColumn(*d, 1);
        QCOMPARE(Answer(ParamReply(9, { { 12, 40 } })), QByteArray());
        QCOMPARE(P::ParamColumn(*d, 1), before);
        QCOMPARE(P::W<QComboBox>(*d, "ID")->currentIndex(), 5);
    }

    // Replies that are not decoded still end the wait and move the wizard on.
    void undecodedReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("log");
        // Ten bytes from radio 5: the log shows a CRC line before the short-reply line.
        QTest::newRow("short, from the selected radio") << QByteArray::fromHex(
            "0500e2000000009a4e0e") << " CRC CRC\nResposta incompleta (10 bytes)\n";
        // One byte short of the 28 needed.
        QTest::newRow("short, from another radio")
            << ParamReply(9).left(27) << "Resposta incompleta (27 bytes)\n";
        // IDs above 1023 are refused; the ID box holds 1024 entries, 0 to 1023.
        QTest::newRow("ID 1024") << ParamReply(1024) << "ID inválido (1024)\n";
        QTest::newRow("ID 65535") << ParamReply(0xFFFF) << "ID inválido (65535)\n";
    }
    void undecodedReplies()
    {
        QFETCH(QByteArray, reply);
        Connect();
        // Radio 5 is selected by hand, so the client-code request goes to 5 even when the reply is
        // short or from another ID.
        P::SelectRadio(*d, 5);
        const QStringList captions = P::ParamColumn(*d, 0);
        QCOMPARE(Answer(reply).toHex(), ClientCodeRequest5.toHex());
        QTEST(P::Log(*d), "log");
        QCOMPARE(P::ParamColumn(*d, 0), captions);
        // Every value stays empty: none of these replies is decoded.
        QCOMPARE(P::ParamColumn(*d, 1), QStringList(10, QString()));
        QCOMPARE(P::W<QComboBox>(*d, "ID")->currentIndex(), 5);
        QVERIFY(!P::AwaitingReply(*d));
        QVERIFY(Shown("GroupBox1"));
        // These cases go only to the log; none raises an error.
        QCOMPARE(errors->size(), 0);
    }

    // A channel beyond the list selects none, and none is sent.
    void channelBeyondTheList()
    {
        // Channel 200 is beyond the list: its text shows in row 5, but the box selects nothing.
        ConnectAndRead({ { 12, 200 } });
        QCOMPARE(P::ParamText(*d, 5, 1), QStringLiteral("200"));
        QCOMPARE(P::W<QComboBox>(*d, "BCanal")->currentIndex(), -1);
        P::WizardStep(*d) = radio::WizardStep::Channel;
        // The channel step is set and shown directly instead of being reached through the wizard.
        P::ShowWizardStep(*d, 2);
        QVERIFY(hands::Click(*d, "BconfigCanal"));
        QCOMPARE(line->ReadFor(100), QByteArray());
        // Clicking with no channel selected raises one error, sends nothing and leaves both the
        // step and the last command unchanged.
        QCOMPARE(errors->size(), 1);
        QCOMPARE(int(P::WizardStep(*d)), 2);
        QCOMPARE(int(P::LastWriteCommand(*d)), 0);
    }

    // Values 0 to 1023 are accepted and leading zeros are dropped. An emptied box becomes 0.
    // Out-of-range or non-numeric input raises one error and puts back 5, the read ID.
    void leavingTheIdBox_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("errorsShown");
        QTest::newRow("7") << "7" << 7 << "7" << 0;
        QTest::newRow("1023") << "1023" << 1023 << "1023" << 0;
        QTest::newRow("0") << "0" << 0 << "0" << 0;
        QTest::newRow("leading zeros") << "0042" << 42 << "42" << 0;
        QTest::newRow("emptied") << "" << 0 << "0" << 0;
        QTest::newRow("1024 is refused") << "1024" << 5 << "5" << 1;
        QTest::newRow("99999 is refused") << "99999" << 5 << "5" << 1;
        QTest::newRow("-1 is refused") << "-1" << 5 << "5" << 1;
        QTest::newRow("text is refused") << "abc" << 5 << "5" << 1;
    }
    void leavingTheIdBox()
    {
        QFETCH(QString, typed);
        ConnectAndRead();
        QVERIFY(hands::Type(*d, "ID", typed));
        hands::Tab(*d);
        QTEST(P::W<QComboBox>(*d, "ID")->currentIndex(), "id");
        QTEST(P::W<QComboBox>(*d, "ID")->currentText(), "shown");
        QTEST(P::W<QLineEdit>(*d, "TID")->text(), "shown");
        QTEST(int(errors->size()), "errorsShown");
        // Typed text never adds an entry, so the count stays at 1024.
        QCOMPARE(P::W<QComboBox>(*d, "ID")->count(), 1024); // nothing typed becomes an item
    }

    // Each frame starts with the typed ID 9 (09 00) and 0xCA, which is 202, and carries the serial
    // 01 02 03 04. Ticked and unticked frames differ only in the flag byte 01/00 near the end and
    // in the last two bytes.
    void configureFrame_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("option ticked")
            << 6 << true << QByteArray::fromHex("0900ca0000010203040100000001001c5d");
        QTest::newRow("option unticked")
            << 6 << false << QByteArray::fromHex("0900ca0000010203040100000000001dcd");
        QTest::newRow("option hidden: flag 0")
            << 4 << true << QByteArray::fromHex("0900ca0000010203040100000000001dcd");
    }
    void configureFrame()
    {
        QFETCH(int, version);
        QFETCH(bool, tick);
        Connect();
        P::W<QCheckBox>(*d, "HBaixoConsumo")->setChecked(true); // the read unticks it
        QCOMPARE(Answer(ParamReply(5, { { 17, quint8(version) }, { 21, 0 } })).toHex(),
            ClientCodeRequest5.toHex());
        QVERIFY(!P::W<QCheckBox>(*d, "HBaixoConsumo")->isChecked());
        // Usable is false when the option is hidden, so the tick is skipped for firmware 4.
        if (tick && hands::Usable(*d, "HBaixoConsumo"))
            QVERIFY(hands::Click(*d, "HBaixoConsumo"));
        QVERIFY(hands::Type(*d, "ID", "9"));
        QVERIFY(hands::Click(*d, "BConfig")); // leaving the ID box applies it first
        QTEST(line->ReadAtLeast(17), "frame");
        // The write is recorded and step 2 is reached, but no reply is awaited until the radio
        // confirms.
        QCOMPARE(int(P::LastWriteCommand(*d)), 202);
        QCOMPARE(int(P::WizardStep(*d)), 2);
        QVERIFY(!P::AwaitingReply(*d));
        // The radio confirms under its new ID: the tool reads it again there.
        QCOMPARE(
            Answer(QByteArray::fromHex("0900ca000000")).toHex(), QByteArray("0900e20000001521"));
        QCOMPARE(int(P::LastWriteCommand(*d)), 0);
        QVERIFY(P::AwaitingReply(*d));
    }

    // The channel frame is addressed to ID 1 (01 00), not to the read radio 5. It carries command
    // 0xD9 (217) and channel 07, and the wizard moves to step 3.
    void channelGoesToRadioOne()
    {
        ConnectAndRead();
        P::ShowWizardStep(*d, 2);
        QVERIFY(hands::Choose(*d, "BCanal", "7"));
        QVERIFY(hands::Click(*d, "BconfigCanal"));
        QCOMPARE(line->ReadAtLeast(8).toHex(), QByteArray("0100d9070000a88c"));
        QCOMPARE(int(P::LastWriteCommand(*d)), 217);
        QCOMPARE(int(P::WizardStep(*d)), 3);
    }

    void voltaAndRecomecar()
    {
        ConnectAndRead();
        // VOLTA once in step 1: the reply shows the start.
        QVERIFY(hands::Click(*d, "NxButton2"));
        // VOLTA from step 1 re-reads radio 5 and lowers the step to 0; the reply then shows the
        // start screen, with Label2 and no GroupBox1.
        QCOMPARE(line->ReadAtLeast(8).toHex(), QByteArray("0500e200000015ed"));
        QCOMPARE(int(P::WizardStep(*d)), 0);
        QCOMPARE(Answer(ParamReply(5)).toHex(), ClientCodeRequest5.toHex());
        QVERIFY(Shown("Label2") && !Shown("GroupBox1") && !Shown("Label7"));
        QVERIFY(hands::Usable(*d, "BLeLocal") && !P::W(*d, "NxButton2")->isEnabled());

        // LEITURA LOCAL, then VOLTA twice before the reply: step -1 changes no control.
        QVERIFY(hands::Click(*d, "BLeLocal"));
        QCOMPARE(int(P::WizardStep(*d)), 1);
        line->ReadAtLeast(8);
        QCOMPARE(Answer(ParamReply(5)).toHex(), ClientCodeRequest5.toHex());
        QVERIFY(Shown("GroupBox1"));
        QVERIFY(hands::Click(*d, "NxButton2"));
        QVERIFY(hands::Click(*d, "NxButton2"));
        // Two VOLTAs from step 1 reach -1, and each sends an 8-byte read, hence the 16 bytes. The
        // reply still shows step 1's controls.
        QCOMPARE(int(P::WizardStep(*d)), -1);
        line->ReadAtLeast(16);
        QCOMPARE(Answer(ParamReply(5)).toHex(), ClientCodeRequest5.toHex());
        QVERIFY(Shown("GroupBox1") && !Shown("Label2"));
        QVERIFY(!P::W(*d, "BLeLocal")->isEnabled());

        // RECOMEÇAR: the start at once, nothing sent.
        QVERIFY(hands::Click(*d, "NxButton1"));
        QCOMPARE(line->ReadFor(100), QByteArray());
        QCOMPARE(int(P::WizardStep(*d)), 1);
        for (const char* hidden :
            { "GroupBox1", "GroupBox2", "GroupBox5", "GroupBox10", "Label3", "Label7" })
            QVERIFY2(!Shown(hidden), hidden);
        QVERIFY(Shown("Label2"));
        QVERIFY(hands::Usable(*d, "BLeLocal") && !P::W(*d, "NxButton2")->isEnabled());
        QCOMPARE(P::ParamColumn(*d, 1), QStringList(10, QString()));
        QVERIFY(hands::Click(*d, "BLeLocal"));
        line->ReadAtLeast(8);
        QCOMPARE(Answer(ParamReply(5)).toHex(), ClientCodeRequest5.toHex());
        QVERIFY(Shown("GroupBox1") && !Shown("Label2"));
    }

    // ---- Password ----------------------------------------------------------------------

    void passwordEdits()
    {
        ConnectAndRead();
        P::ShowWizardStep(*d, 3);
        QVERIFY(hands::Type(*d, "TSenha", "000123"));
        hands::Tab(*d);
        QCOMPARE(P::W<QLineEdit>(*d, "TSenha")->text(), QStringLiteral("123"));
        QCOMPARE(P::NewPassword(*d), 123u);
        // Only digits go in, at most nine.
        QVERIFY(hands::Type(*d, "TSenha", "12x34567890"));
        QCOMPARE(P::W<QLineEdit>(*d, "TSenha")->text(), QStringLiteral("123456789"));
        hands::Tab(*d);
        QCOMPARE(P::NewPassword(*d), 123456789u);

        // An emptied edit is refused; the value stays and nothing is sent.
        QVERIFY(hands::Type(*d, "TSenha", ""));
        hands::Tab(*d);
        // An emptied edit raises one error and keeps 123456789. A GRAVA click then raises a second
        // error, sends nothing and leaves the step at 1; ShowWizardStep only changes the display.
        QCOMPARE(errors->size(), 1);
        QCOMPARE(P::NewPassword(*d), 123456789u);
        QVERIFY(hands::Click(*d, "BGravaSenhaD"));
        QCOMPARE(line->ReadFor(100), QByteArray());
        QCOMPARE(errors->size(), 2);
        QCOMPARE(int(P::WizardStep(*d)), 1);
    }

    // ASenha is typed while lock mode shows it, then hidden by switching back. The 14-byte store
    // frame, with command 0xCD and mode byte 01, is compared whole.
    void storeWithoutLockSendsTheOldPassword()
    {
        ConnectAndRead();
        P::ShowWizardStep(*d, 3);
        QVERIFY(hands::Click(*d, "RadioButton2"));
        QVERIFY(Shown("ASenha") && Shown("Label1"));
        QVERIFY(hands::Type(*d, "ASenha", "4321"));
        hands::Tab(*d);
        QVERIFY(hands::Click(*d, "RadioButton1"));
        QVERIFY(!Shown("ASenha") && !Shown("Label1"));
        QVERIFY(hands::Type(*d, "TSenha", "1234"));
        // A placeholder so the test can see the click clear the status label.
        P::W<QLabel>(*d, "UserText")->setText("---");
        QVERIFY(hands::Click(*d, "BGravaSenhaD"));
        QCOMPARE(line->ReadAtLeast(14).toHex(), QByteArray("0500cd011a4194a9e2bb7c15a5f1"));
        QCOMPARE(P::W<QLabel>(*d, "UserText")->text(), QString());
        QCOMPARE(int(P::WizardStep(*d)), 4);
        QCOMPARE(int(P::LastWriteCommand(*d)), 205);
        // The radio's status; the partition step shows.
        QCOMPARE(Answer(QByteArray::fromHex("0500cd010000")), QByteArray());
        QCOMPARE(P::W<QLabel>(*d, "UserText")->text(), QStringLiteral("SENHA GRAVADA - SEM TRAVA"));
        QVERIFY(Shown("GroupBox10") && !Shown("GroupBox5"));
        QCOMPARE(int(P::LastWriteCommand(*d)), 205);
    }

    void lockSequence()
    {
        ConnectAndRead();
        P::ShowWizardStep(*d, 3);
        // One letter per lock button, E when usable and D otherwise; for example "DEDE" means
        // senha2 and senha4 can be pressed.
        auto states = [this] {
            QString s;
            for (const char* b : { "senha1", "senha2", "senha3", "senha4" })
                s += hands::Usable(*d, b) ? 'E' : 'D';
            return s;
        };
        QVERIFY(hands::Click(*d, "RadioButton2"));
        QVERIFY(!Shown("BGravaSenhaD") && !Shown("BTesteSenha"));
        QCOMPARE(states(), QStringLiteral("EDDD"));
        QVERIFY(hands::Click(*d, "senha1"));
        QCOMPARE(states(), QStringLiteral("DEDE"));
        // Cancelling returns the sequence to its first button.
        QVERIFY(hands::Click(*d, "senha4")); // CANCELA
        QCOMPARE(states(), QStringLiteral("EDDD"));
        QVERIFY(hands::Click(*d, "senha1"));
        QVERIFY(hands::Click(*d, "senha2"));
        QCOMPARE(states(), QStringLiteral("DDEE"));
        // Switching modes and back keeps the sequence only in lock mode.
        QVERIFY(hands::Click(*d, "RadioButton1"));
        QVERIFY(hands::Click(*d, "RadioButton2"));
        // Leaving lock mode and returning starts the sequence over from senha1.
        QCOMPARE(states(), QStringLiteral("EDDD"));
        QVERIFY(hands::Click(*d, "senha1"));
        QVERIFY(hands::Click(*d, "senha2"));
        QCOMPARE(line->ReadFor(50), QByteArray()); // nothing sent so far
        QVERIFY(hands::Type(*d, "TSenha", "1234"));
        QVERIFY(hands::Type(*d, "ASenha", "4321"));
        QVERIFY(hands::Click(*d, "senha3")); // ENVIA
        // This frame matches the no-lock store with the same passwords except for mode byte 02 and
        // the last two bytes. After ENVIA, the sequence starts over.
        QCOMPARE(line->ReadAtLeast(14).toHex(), QByteArray("0500cd021a4194a9e2bb7c15b101"));
        QCOMPARE(states(), QStringLiteral("EDDD"));
        QCOMPARE(int(P::WizardStep(*d)), 4);
        QCOMPARE(int(P::LastWriteCommand(*d)), 205);
    }

    // Test mode sends frame mode 03. The step stays at 3 and no write is recorded; a status of
    // 0x55 shows that the password matches.
    void passwordTest()
    {
        ConnectAndRead();
        P::WizardStep(*d) = radio::WizardStep::Password;
        P::ShowWizardStep(*d, 3);
        QVERIFY(hands::Click(*d, "RadioButton3"));
        QVERIFY(Shown("BTesteSenha") && !Shown("BGravaSenhaD") && !Shown("senha1"));
        QVERIFY(hands::Type(*d, "TSenha", "123"));
        QVERIFY(hands::Click(*d, "BTesteSenha"));
        QCOMPARE(line->ReadAtLeast(14).toHex(), QByteArray("0500cd0353b6c41f5e90c688dcdf"));
        QCOMPARE(int(P::WizardStep(*d)), 3);
        QCOMPARE(int(P::LastWriteCommand(*d)), 0);
        QCOMPARE(Answer(QByteArray::fromHex("0500cd550000")), QByteArray());
        QCOMPARE(
            P::W<QLabel>(*d, "UserText")->text(), QStringLiteral("SENHA CONFERE - DESTRAVADA"));
        QVERIFY(Shown("GroupBox5")); // the status stays in view
    }

    // A store moves the wizard on to the partitions only when the radio reports the password
    // stored; any other status keeps (or brings back) the password step, its status in view,
    // and the log says the password was not stored.
    void passwordStoreReplies_data()
    {
        // Columns: the store path, whether the display had already moved on, the radio's reply,
        // the expected status caption, whether it counts as stored, the log text and the bytes the
        // tool answers with.
        QTest::addColumn<bool>("locked"); // ENVIA after its two clicks, else GRAVA S/TRAVA
        QTest::addColumn<bool>("movedOn"); // the display had gone on to the partitions
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("log");
        QTest::addColumn<QByteArray>("sent");
        const QByteArray none;
        // Statuses 1 and 2 count as stored; 170, 171 and any other value do not.
        QTest::newRow("1") << false << false << QByteArray::fromHex("0500cd010000")
                           << "SENHA GRAVADA - SEM TRAVA" << true << "" << none;
        QTest::newRow("ENVIA, 2") << true << false << QByteArray::fromHex("0500cd020000")
                                  << "SENHA GRAVADA - COM TRAVA" << true << "" << none;
        QTest::newRow("170") << false << false << QByteArray::fromHex("0500cdaa0000")
                             << "SENHA ERRADA - SEM TRAVA" << false
                             << "Senha não gravada: SENHA ERRADA - SEM TRAVA\n"
                             << none;
        QTest::newRow("171") << false << false << QByteArray::fromHex("0500cdab0000")
                             << "SENHA ERRADA - TRAVADA" << false
                             << "Senha não gravada: SENHA ERRADA - TRAVADA\n"
                             << none;
        QTest::newRow("ENVIA, 171")
            << true << false << QByteArray::fromHex("0500cdab0000") << "SENHA ERRADA - TRAVADA"
            << false << "Senha não gravada: SENHA ERRADA - TRAVADA\n"
            << none;
        QTest::newRow("171, display moved on")
            << false << true << QByteArray::fromHex("0500cdab0000") << "SENHA ERRADA - TRAVADA"
            << false << "Senha não gravada: SENHA ERRADA - TRAVADA\n"
            << none;
        QTest::newRow("unknown status")
            << false << false << QByteArray::fromHex("0500cd070000") << "" << false
            << "Senha não gravada: resposta desconhecida (7)\n"
            << none;
        // From another radio: not shown; it confirms the write instead.
        QTest::newRow("another radio")
            << false << false << QByteArray::fromHex("0600cd010000") << "" << false << ""
            << QByteArray::fromHex("0500e200000015ed");
    }
    void passwordStoreReplies()
    {
        QFETCH(bool, locked);
        QFETCH(bool, stored);
        ConnectAndRead();
        P::WizardStep(*d) = radio::WizardStep::Password;
        P::ShowWizardStep(*d, 3);
        QVERIFY(hands::Type(*d, "TSenha", "1234"));
        if (locked) {
            QVERIFY(hands::Click(*d, "RadioButton2"));
            for (const char* button : { "senha1", "senha2", "senha3" })
                QVERIFY(hands::Click(*d, button));
        } else {
            QVERIFY(hands::Click(*d, "BGravaSenhaD"));
        }
        // Either path sends one 14-byte store frame and sets step 4 before any reply arrives.
        QCOMPARE(line->ReadAtLeast(14).size(), 14);
        QCOMPARE(int(P::WizardStep(*d)), 4);
        QFETCH(bool, movedOn);
        // The display is advanced by hand, so a failure must bring the password step back.
        if (movedOn)
            P::ShowWizardStep(*d, 4);

        QFETCH(QByteArray, reply);
        QTEST(Answer(reply), "sent");
        QTEST(P::W<QLabel>(*d, "UserText")->text(), "caption");
        QTEST(P::Log(*d), "log");
        // Byte 0 is the low byte of the sender's ID; only radio 5's reply changes the wizard.
        if (reply[0] != '\x05')
            return; // not the selected radio's: the wizard waits on
        QCOMPARE(Shown("GroupBox10"), stored);
        QCOMPARE(Shown("GroupBox5"), !stored);
        // The status label is hidden once the partition step is shown, and stays visible with the
        // password step.
        QVERIFY(P::W(*d, "UserText")->isVisible() == !stored);
        // A failed store puts the step back to 3, but 205 stays recorded.
        QCOMPARE(int(P::WizardStep(*d)), stored ? 4 : 3);
        QCOMPARE(P::W<QLabel>(*d, "Label7")->text(),
            stored ? QStringLiteral("Configure as partições do rádio")
                   : QStringLiteral("Configure a senha do rádio"));
        QCOMPARE(int(P::LastWriteCommand(*d)), 205);
    }

    // When a read identifies the master while lock mode is visible, the mode buttons and GRAVA are
    // disabled but senha1 stays usable.
    void masterKeepsAVisibleLockSequenceUsable()
    {
        ConnectAndRead();
        P::ShowWizardStep(*d, 3);
        QVERIFY(hands::Click(*d, "RadioButton2"));
        P::WizardStep(*d) = radio::WizardStep::Password;
        // A local read is requested directly; its 8-byte frame is consumed before the master's
        // reply arrives.
        P::RequestLocalRead(*d);
        line->ReadAtLeast(8);
        QCOMPARE(Answer(ParamReply(0)).toHex(), QByteArray("0000cb020000bc24"));
        for (const char* b : { "RadioButton1", "RadioButton2", "RadioButton3", "BGravaSenhaD" })
            QVERIFY2(!P::W(*d, b)->isEnabled(), b);
        QVERIFY(hands::Usable(*d, "senha1"));
    }
};

QTEST_MAIN(tst_RadioWindow)
#include "tst_radio_window.moc"
