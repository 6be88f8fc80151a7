// The LEITURAS tab through the real window: the exact frames its buttons put on the line,
// and what its bars, labels, grid and log show for replies written back.
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include "ptyline.h"
#include "tdualprobe.h"

using P = TDualProbe;

namespace {

// Status text every master row of outputButtons expects. It appears when an output button is
// clicked with radio 0 selected, and those rows also expect nothing written to the line.
const QString Refused = QStringLiteral("Comando não pode ser enviado para ID zero!");
// Status text shown while a request waits for its reply. Tests set it by hand before a click or
// reply, so that an empty status afterwards proves the tool cleared it.
const QString Waiting = QStringLiteral("Aguardando Resposta");

// Radio 5 with the battery voltages (flags 0x07, master status 0x21, 1 d 1 h 1 min 1 s on).
const QByteArray RadioDiagnostics = QByteArray::fromHex(
    "0500e7151b2b2021220103000200010700015fcd800000001234210cffffffff00000004020001f202da02be557d"
    "0788d017");

// The technician's hand on the window.
void ClickTab(TDual& d, const QString& title)
{
    // Clicks the tab bar at the centre of each tab whose caption matches, so the page changes as
    // it would for a user's click rather than by setting the index.
    auto* pages = P::W<QTabWidget>(d, "PG");
    for (int i = 0; i < pages->count(); ++i) {
        if (pages->tabText(i) == title)
            QTest::mouseClick(
                pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(i).center());
    }
    // If no caption matched, nothing was clicked and this comparison fails, showing the caption of
    // the tab still in front.
    QCOMPARE(pages->tabText(pages->currentIndex()), title);
}

void Click(TDual& d, const char* button)
{
    // P::Button finds the button by object name; QTest clicks at the widget's centre when no
    // position is given.
    QTest::mouseClick(P::Button(d, button), Qt::LeftButton);
}

// Clicks into an edit and replaces its text by typing.
void Type(QLineEdit* edit, const QString& text)
{
    // The click gives the edit focus, so the key events below reach it.
    QTest::mouseClick(edit, Qt::LeftButton);
    // Ctrl+A then Delete empty the edit first, so the typed text replaces the old one instead of
    // being appended. With an empty text only the clearing happens, which is how the bypass test
    // leaves the edit empty.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

QColor BarColour(TDual& d, const char* bar)
{
    // The bar colour is read from the Highlight role of its palette; the noise test expects green,
    // blue or red there.
    return P::W<QProgressBar>(d, bar)->palette().color(QPalette::Highlight);
}

} // namespace

class tst_ReadingsControls : public QObject {
    Q_OBJECT

    QTemporaryDir config;
    // Both objects are made anew by Open for each test function and data row, and dropped in
    // cleanup.
    std::unique_ptr<TDual> d;
    std::unique_ptr<PtyLine> line;

    // A connected window on the LEITURAS tab with the given radio selected; the local read
    // of CONECTAR is answered with a frame that ends the wait.
    void Open(int radioId)
    {
        // Set before the window is built, so settings looked up through XDG_CONFIG_HOME land in
        // this test's temporary folder and not the user's.
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        d = std::make_unique<TDual>();
        line = std::make_unique<PtyLine>();
        d->activateWindow();
        // Key clicks in Type need the window to be the active one.
        QVERIFY(QTest::qWaitForWindowActive(d.get()));
        // The port must be set before CONECTAR is clicked, so that the tool opens the
        // pseudo-terminal.
        P::PortSettings(*d).port = line->Path();
        Click(*d, "Terminal");
        // Consumes the 8-byte read that CONECTAR sends, so that the frame checks later see only
        // what the button under test writes.
        QCOMPARE(line->ReadAtLeast(8).size(), 8);
        // Clearing the waiting flag directly, with no reply written, lets the next button send at
        // once.
        P::AwaitingReply(*d) = false;
        P::SelectRadio(*d, radioId);
        ClickTab(*d, QStringLiteral("LEITURAS"));
    }

private slots:
    void cleanup()
    {
        d.reset(); // the tool closes the port before the line goes
        line.reset();
    }

    // Each row gives the radio, the optional typed minutes and pulse, the button clicked, the
    // expected frame in hex, and the expected status.
    void outputButtons_data()
    {
        QTest::addColumn<int>("radioId");
        QTest::addColumn<QString>("minutes"); // typed into T(min)=, "" for none
        QTest::addColumn<QString>("pulse"); // typed into the pulse box, "" for none
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("frame");
        // An empty expected status means the Waiting message set just before the click is gone.
        QTest::addColumn<QString>("status");

        // With the start-up settings: 1 minute, pulse item "1".
        QTest::newRow("LIGA, start-up time") << 1 << ""
                                             << ""
                                             << "BitBtn1" << QByteArray("0100ee030100e6a9") << "";
        // Nothing is typed, so the pulse box keeps its start-up item "1".
        QTest::newRow("PULSA, start-up length")
            << 1 << ""
            << ""
            << "BitBtn3" << QByteArray("0100ee8064003c11") << "";
        // Expects the same frame that bypassTimeIsClampedWhenTheEditIsLeft gets with 30 minutes.
        // The typed 45 is clamped when the click takes focus from the edit, before the frame is
        // built.
        QTest::newRow("LIGA, 45 typed, 30 sent")
            << 1 << "45"
            << ""
            << "BitBtn1" << QByteArray("0100ee031e00ee99") << "";
        // A typed 0 is not raised to the start-up 1 minute: the frame differs from the first
        // row's.
        QTest::newRow("LIGA, 0 typed") << 1 << "0"
                                       << ""
                                       << "BitBtn1" << QByteArray("0100ee030000e739") << "";
        QTest::newRow("DESLIGA") << 1 << ""
                                 << ""
                                 << "BitBtn2" << QByteArray("0100ee020000b6f9") << "";
        // Typed with a decimal comma, the text matches an item of the pulse box, so a frame goes
        // out.
        QTest::newRow("PULSA 1,5 typed") << 1 << ""
                                         << "1,5"
                                         << "BitBtn3" << QByteArray("0100ee8096007971") << "";
        QTest::newRow("PULSA 2,5 typed") << 1 << ""
                                         << "2,5"
                                         << "BitBtn3" << QByteArray("0100ee80fa005471") << "";
        // Neither "3" nor "2.5" (decimal point) matches an item, so nothing is written and the box
        // has no current item.
        QTest::newRow("PULSA, typed 3 matches no item") << 1 << ""
                                                        << "3"
                                                        << "BitBtn3" << QByteArray() << "";
        QTest::newRow("PULSA, typed 2.5 matches no item") << 1 << ""
                                                          << "2.5"
                                                          << "BitBtn3" << QByteArray() << "";
        // The frame carries radio 5, unlike the radio-1 rows above.
        QTest::newRow("LIGA to radio 5, 30 min")
            << 5 << "30"
            << ""
            << "BitBtn1" << QByteArray("0500ee031e00ef1d") << "";
        // With the master selected, each of the three output buttons refuses and writes nothing.
        QTest::newRow("LIGA, master") << 0 << ""
                                      << ""
                                      << "BitBtn1" << QByteArray() << Refused;
        QTest::newRow("DESLIGA, master") << 0 << ""
                                         << ""
                                         << "BitBtn2" << QByteArray() << Refused;
        QTest::newRow("PULSA, master") << 0 << ""
                                       << ""
                                       << "BitBtn3" << QByteArray() << Refused;
    }

    void outputButtons()
    {
        QFETCH(int, radioId);
        QFETCH(QString, minutes);
        QFETCH(QString, pulse);
        QFETCH(QString, button);
        QFETCH(QByteArray, frame);
        QFETCH(QString, status);

        Open(radioId);
        auto* pulseBox = P::W<QComboBox>(*d, "PulsaReleS");
        // An empty column value means that field is left at its start-up value.
        if (!minutes.isEmpty())
            Type(P::W<QLineEdit>(*d, "tbypass"), minutes);
        if (!pulse.isEmpty()) {
            Type(pulseBox->lineEdit(), pulse);
            // Return commits the typed text in the editable combo; the count check below shows it
            // is never inserted as an item.
            QTest::keyClick(pulseBox->lineEdit(), Qt::Key_Return);
        }
        d->findChild<QStatusBar*>("Status")->showMessage(Waiting); // left by an earlier request
        Click(*d, button.toLatin1().constData());

        // ReadFor collects what arrives within 100 ms. For rows whose expected frame is empty,
        // this asserts that nothing was sent.
        QCOMPARE(line->ReadFor(100).toHex(), frame);
        QCOMPARE(P::StatusText(*d), status);
        QCOMPARE(pulseBox->count(), 4); // typed texts never become items
        // Only unmatched typed texts leave the combo without a current item.
        if (pulse == "3" || pulse == "2.5")
            QCOMPARE(pulseBox->currentIndex(), -1);
        // The typed text stays in the box even when it matches no item. With nothing typed, the
        // start-up item "1" is shown.
        QCOMPARE(pulseBox->currentText(), pulse.isEmpty() ? QStringLiteral("1") : pulse);
        // After any of these clicks, no reply is awaited and no write command is recorded.
        QVERIFY(!P::AwaitingReply(*d));
        QCOMPARE(int(P::LastWriteCommand(*d)), 0);
    }

    void bypassTimeIsClampedWhenTheEditIsLeft()
    {
        Open(1);
        auto* minutes = P::W<QLineEdit>(*d, "tbypass");
        Type(minutes, "45");
        // The typed value is not taken while focus stays in the edit.
        QCOMPARE(P::BypassMinutes(*d), 1); // not before the edit is left
        // Clicking the pulse box takes focus from the edit; only then is 45 clamped to 30, both in
        // the edit and in the stored minutes.
        QTest::mouseClick(P::W(*d, "PulsaReleS"), Qt::LeftButton);
        QCOMPARE(minutes->text(), QStringLiteral("30"));
        QCOMPARE(P::BypassMinutes(*d), 30);

        // An empty edit is no whole number: the error box, and nothing changes.
        auto errors = P::CatchErrors(*d);
        Type(minutes, "");
        QTest::mouseClick(P::W(*d, "PulsaReleS"), Qt::LeftButton);
        // Exactly one error box for the empty edit. The stored 30 survives, and the edit is left
        // empty rather than refilled.
        QCOMPARE(errors->size(), 1);
        QCOMPARE(P::BypassMinutes(*d), 30);
        QCOMPARE(minutes->text(), QString());
        Click(*d, "BitBtn1");
        // LIGA still sends the kept 30 minutes, and no second error box appears.
        QCOMPARE(line->ReadFor(100).toHex(), QByteArray("0100ee031e00ee99"));
        QCOMPARE(errors->size(), 1);
    }

    void outputReplyEndsItsBurst()
    {
        Open(1);
        d->findChild<QStatusBar*>("Status")->showMessage(Waiting);
        const QString logBefore = P::Log(*d);
        // A reply to an output command clears the waiting status. It adds nothing to the log and
        // triggers no further frame on the line.
        QVERIFY(P::Arrive(*d, *line, QByteArray::fromHex("0100ee03b4a9")));
        QCOMPARE(P::StatusText(*d), QString());
        QCOMPARE(P::Log(*d), logBefore);
        // ReadNow returns only what is already buffered, so an empty result means no follow-up was
        // sent.
        QCOMPARE(line->ReadNow().toHex(), QByteArray());
    }

    void noiseReading()
    {
        Open(5);
        Click(*d, "BRuido");
        // BRuido sends the noise read to the selected radio 5 and leaves the status at Waiting
        // until the reply comes.
        QCOMPARE(line->ReadAtLeast(8).toHex(), QByteArray("0500d80000001935"));
        QCOMPARE(P::StatusText(*d), Waiting);

        // Levels 95, 105, 150 in bytes 3, 4, 5.
        QVERIFY(P::Arrive(*d, *line, QByteArray::fromHex("0500d85f69961234")));
        QCOMPARE(P::StatusText(*d), QString());
        // Worked values for this reply: level 150 gives Max bar 0, green, "-150 dBm". Level 105
        // gives Med bar 35, green. Level 95 gives Min bar 45, blue, "-95 dBm".
        const QColor green(0, 128, 0), blue(0, 0, 255);
        QCOMPARE(P::W<QProgressBar>(*d, "Ruido_Max")->value(), 0);
        QCOMPARE(BarColour(*d, "Ruido_Max"), green);
        QCOMPARE(P::W<QLabel>(*d, "TRuido_Max")->text(), QStringLiteral("-150 dBm"));
        QCOMPARE(P::W<QProgressBar>(*d, "Ruido_Med")->value(), 35);
        QCOMPARE(BarColour(*d, "Ruido_Med"), green);
        QCOMPARE(P::W<QLabel>(*d, "TRuido_Med")->text(), QStringLiteral("-105 dBm"));
        QCOMPARE(P::W<QProgressBar>(*d, "Ruido_Min")->value(), 45);
        QCOMPARE(BarColour(*d, "Ruido_Min"), blue);
        QCOMPARE(P::W<QLabel>(*d, "TRuido_Min")->text(), QStringLiteral("-95 dBm"));
        // The Min bar and label are updated even though both stay hidden.
        QVERIFY(P::W(*d, "Ruido_Min")->isHidden());
        QVERIFY(P::W(*d, "TRuido_Min")->isHidden());
        // The log line carries the reply time and all three levels, minimum first.
        const QString logLine
            = QStringLiteral("[%1] RUIDO RADIO [5] Min -95 dBm / Med -105 dBm / Max -150 dBm")
                  .arg(P::ReplyTimeText(*d));
        QVERIFY2(P::Log(*d).endsWith("\n" + logLine), qPrintable(P::Log(*d)));

        // A louder channel: red, full bar.
        QVERIFY(P::Arrive(*d, *line, QByteArray::fromHex("0500d81e285a0000")));
        // Expected for the second reply: Max bar 50 in red, Min bar at its full 100, Min label
        // "-30 dBm".
        QCOMPARE(P::W<QProgressBar>(*d, "Ruido_Max")->value(), 50);
        QCOMPARE(BarColour(*d, "Ruido_Max"), QColor(255, 0, 0));
        QCOMPARE(P::W<QProgressBar>(*d, "Ruido_Min")->value(), 100);
        QCOMPARE(P::W<QLabel>(*d, "TRuido_Min")->text(), QStringLiteral("-30 dBm"));

        // Too short for the levels: the bars stay and the log says so.
        QVERIFY(P::Arrive(*d, *line, QByteArray::fromHex("0500d85f69")));
        // A 5-byte reply changes no bar or label; the log names the received length instead.
        QCOMPARE(P::W<QProgressBar>(*d, "Ruido_Max")->value(), 50);
        QCOMPARE(P::W<QLabel>(*d, "TRuido_Min")->text(), QStringLiteral("-30 dBm"));
        QVERIFY2(P::Log(*d).endsWith("\nResposta incompleta (5 bytes)"), qPrintable(P::Log(*d)));
    }

    void noiseOfAnotherRadioIsNotShown()
    {
        Open(5);
        // A noise reply from radio 6 while 5 is selected leaves the placeholder text and adds no
        // RUIDO line to the log.
        QVERIFY(P::Arrive(*d, *line, QByteArray::fromHex("0600d85f69961234")));
        QCOMPARE(P::W<QLabel>(*d, "TRuido_Med")->text(), QStringLiteral("---------"));
        QVERIFY(!P::Log(*d).contains("RUIDO"));
    }

    void diagnosticsReading()
    {
        Open(5);
        auto* grid = P::W<QTableWidget>(*d, "Diag");
        // Filling the value column with "old" lets the test see that the request itself empties
        // all 16 rows before any reply.
        for (int row = 0; row < 16; ++row)
            grid->item(row, 1)->setText("old");
        Click(*d, "BleDiag");
        QCOMPARE(line->ReadAtLeast(8).toHex(), QByteArray("0500e70000001521"));
        QCOMPARE(P::StatusText(*d), Waiting);
        for (int row = 0; row < 16; ++row)
            QCOMPARE(grid->item(row, 1)->text(), QString());

        // The reply is decoded into the 16 rows, caption in column 0 and value in column 1, with
        // the battery rows as the last three.
        QVERIFY(P::Arrive(*d, *line, RadioDiagnostics));
        QCOMPARE(P::StatusText(*d), QString());
        const QStringList captions { "ID RADIO", "TEMP MINIMA", "TEMP ATUAL", "TEMP MAXIMA",
            "NUMERO RESET", "TEMPO LIGADO", "TENSÃO DE LINHA", "EVENTOS TRANSMITIDOS",
            "EVENTOS RECUSADOS", "NIVEL CONTACT ID", "NIVEL CONTACT ID MAX", "ESTADO RADIO",
            "ESTADO COMUNICAÇÃO RF", "TENSÃO MIN", "TENSÃO ATUAL", "TENSÃO MAX" };
        const QStringList values { "5", "21", "27", "43", "259", "1 dd, 1 hr, 1 min, 1 seg", "12V",
            "-1", "4", "512 / 498", "730 / 702",
            "PROBLEMA TENSÃO LINHA, RECEBENDO CONTACT-ID, BYPASS RELE", "BUFFER MESTRE CHEIO",
            "12,5V", "0,7V", "13,6V" };
        for (int row = 0; row < 16; ++row) {
            QCOMPARE(grid->item(row, 0)->text(), captions[row]);
            QCOMPARE(grid->item(row, 1)->text(), values[row]);
        }
        const QString log = P::Log(*d);
        // The log block starts with the reply time on its own line, then the radio ID and the
        // minimum temperature.
        const QString time = QStringLiteral("\n[%1]\nID RADIO       :5\nTemp Min       :21\n")
                                 .arg(P::ReplyTimeText(*d));
        QVERIFY2(log.contains(time), qPrintable(log));
        QVERIFY(log.contains("\nTempo Reset    :-2147483648\n"));
        QVERIFY(log.contains("\nEventos ok     :-1\n"));
        // The log ends with the three battery readings.
        QVERIFY2(log.endsWith("\nMax   L2       :702\nVBateria Min  :125\nVBateria Med  :7"
                              "\nVBateria Max  :136"),
            qPrintable(log));

        // The next reading has no battery voltages: their captions stay, their values were
        // emptied by the request.
        Click(*d, "BleDiag");
        line->ReadAtLeast(8);
        // The first 44 bytes are kept, bytes 28 to 30 are zeroed, and two zero bytes are appended:
        // the reading without battery voltages described above.
        QByteArray noBattery = RadioDiagnostics.left(44);
        noBattery[28] = noBattery[29] = noBattery[30] = 0;
        noBattery += QByteArray::fromHex("0000");
        QVERIFY(P::Arrive(*d, *line, noBattery));
        // Row 7 shows 255 for this altered frame.
        QCOMPARE(grid->item(7, 1)->text(), QStringLiteral("255"));
        // The three battery rows keep their captions; their values stay as the request emptied
        // them.
        for (int row = 13; row < 16; ++row) {
            QCOMPARE(grid->item(row, 0)->text(), captions[row]);
            QCOMPARE(grid->item(row, 1)->text(), QString());
        }
        // Without battery voltages, the log block stops at the Max L2 line.
        QVERIFY(P::Log(*d).endsWith("\nMax   L2       :702"));

        // Too short for its fields: nothing decoded, the log says so.
        QVERIFY(P::Arrive(*d, *line, RadioDiagnostics.left(30)));
        // The 30-byte reply leaves row 7 at the value of the previous reading.
        QCOMPARE(grid->item(7, 1)->text(), QStringLiteral("255"));
        QVERIFY2(P::Log(*d).endsWith("\nResposta incompleta (30 bytes)"), qPrintable(P::Log(*d)));
    }

    void masterDiagnosticsCaptionsAndStates()
    {
        // Radio 0 is the master, so the request goes out addressed to radio 0.
        Open(0);
        Click(*d, "BleDiag");
        QCOMPARE(line->ReadAtLeast(8).toHex(), QByteArray("0000e70000001574"));
        QVERIFY(P::Arrive(*d, *line,
            QByteArray::fromHex("0000e70a1e321f2021000000000000110000003b000000000000000d00"
                                "0000100000000000010002000300042e5c")));
        auto* grid = P::W<QTableWidget>(*d, "Diag");
        // For the master, row 7 carries a different caption than for radio 5.
        QCOMPARE(grid->item(7, 0)->text(), QStringLiteral("EVENTOS CONTACT-ID"));
        QCOMPARE(grid->item(5, 1)->text(), QStringLiteral("0 dd, 0 hr, 0 min, 59 seg"));
        // Row 11 gets no value for this reply, while row 12 reads the interface state.
        QCOMPARE(grid->item(11, 1)->text(), QString());
        QCOMPARE(grid->item(12, 1)->text(), QStringLiteral("INTERFACE AUTOMAÇÃO COM PROBLEMAS"));
        // Row 13's caption is empty for the master, unlike the battery caption a radio shows.
        QCOMPARE(grid->item(13, 0)->text(), QString());
    }
};

QTEST_MAIN(tst_ReadingsControls)
#include "tst_readings_controls.moc"
