// Start-up defaults, ClearReadings and the hidden service functions.
#include <QApplication>
#include <QFile>
#include <QFocusEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

#include "ptyline.h"
#include "tdualprobe.h"

using P = TDualProbe;

class tst_Startup : public QObject {
    Q_OBJECT

    // Each test starts without a settings file, and what it saves stays in its own folder.
    std::unique_ptr<QTemporaryDir> config;

private slots:
    // Qt Test calls init before every test function. Replacing the pointer deletes the previous
    // QTemporaryDir, which removes its folder. Each test therefore begins with an empty, valid
    // folder that XDG_CONFIG_HOME points at.
    void init()
    {
        config = std::make_unique<QTemporaryDir>();
        QVERIFY(config->isValid());
        // QFile::encodeName turns the path into the local 8-bit form that qputenv takes.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config->path()));
    }

    // Checks the window as it is right after construction, with no radio on any port.
    void defaults()
    {
        TDual d;
        QVERIFY(d.isVisible());
        QCOMPARE(d.windowTitle(), QStringLiteral("BRENTOLA ZADUDOZOZOR- v1.3_Q3_2020"));
        auto* id = P::W<QComboBox>(d, "ID");
        // The 1024 items are numbered 0 to 1023, so each item's text equals its index, as the last
        // one shows.
        QCOMPARE(id->count(), 1024);
        QCOMPARE(id->itemText(1023), QStringLiteral("1023"));
        QCOMPARE(id->currentIndex(), 0);
        QCOMPARE(P::W<QLineEdit>(d, "TID")->text(), QStringLiteral("0"));
        auto* channel = P::W<QComboBox>(d, "BCanal");
        // The 80 channel items run 0 to 79, but the default selection is index 1, not 0.
        QCOMPARE(channel->count(), 80);
        QCOMPARE(channel->itemText(79), QStringLiteral("79"));
        QCOMPARE(channel->currentIndex(), 1);
        auto* pulse = P::W<QComboBox>(d, "PulsaReleS");
        QCOMPARE(pulse->count(), 4);
        // The last pulse item uses a decimal comma, so the comparison is on that exact text.
        QCOMPARE(pulse->itemText(3), QStringLiteral("2,5"));
        QCOMPARE(pulse->currentIndex(), 0);
        QCOMPARE(P::W<QTabWidget>(d, "PG")->currentIndex(), 0);
        // The page widget starts on its first page but is disabled.
        QVERIFY(!P::W(d, "PG")->isEnabled());
        QCOMPARE(P::W<QComboBox>(d, "BaudRate")->currentText(), QStringLiteral("9600"));

        auto* partitions = P::W<QTableWidget>(d, "part_cliente");
        QCOMPARE(partitions->rowCount(), 9);
        QCOMPARE(partitions->width(), 308);
        // For each of the nine rows, column 0 holds the row number and column 1 is empty with a
        // dark-red foreground. Only row 0 has its check box set.
        for (int row = 0; row < 9; ++row) {
            QCOMPARE(partitions->item(row, 0)->text(), QString::number(row));
            QCOMPARE(partitions->item(row, 1)->text(), QString());
            QCOMPARE(partitions->item(row, 1)->foreground().color(), QColor(128, 0, 0));
            QCOMPARE(
                partitions->item(row, 2)->checkState(), row == 0 ? Qt::Checked : Qt::Unchecked);
        }
        auto* type = P::W<QComboBox>(d, "Tipo_Comunic");
        QCOMPARE(type->currentIndex(), 0);
        QVERIFY(!type->isEnabled());
        // The first two input rows have fixed texts and colours: row 0 is green and unchecked, row
        // 1 is yellow and checked.
        auto* inputs = P::W<QTableWidget>(d, "EvtNmonit");
        QCOMPARE(inputs->item(0, 0)->text(), QStringLiteral("1"));
        QCOMPARE(inputs->item(0, 0)->background().color(), QColor(0, 255, 0));
        QCOMPARE(inputs->item(0, 1)->text(), QStringLiteral("130"));
        QCOMPARE(inputs->item(0, 2)->checkState(), Qt::Unchecked);
        QCOMPARE(inputs->item(1, 0)->text(), QStringLiteral("2"));
        QCOMPARE(inputs->item(1, 0)->background().color(), QColor(255, 255, 0));
        QCOMPARE(inputs->item(1, 1)->text(), QStringLiteral("401"));
        QCOMPARE(inputs->item(1, 2)->checkState(), Qt::Checked);
        QVERIFY(!P::Connected(d));
        QCOMPARE(P::AckTimeout(d), 7000);
        QCOMPARE(P::BypassMinutes(d), 1);
    }

    // Fills all 16 diagnostics rows, one parameter cell and one serial field, then clears the
    // readings. Afterwards the parameter grid has 10 rows and all are empty, and diagnostics rows
    // 0 to 14 are empty. Row 15 keeps its "x", and each of ID0 to ID3 reads "0", including ID2,
    // which was set to "154".
    void clearReadingsKeepsTheLastDiagnosticsRow()
    {
        TDual d;
        auto* param = P::W<QTableWidget>(d, "Param");
        auto* diag = P::W<QTableWidget>(d, "Diag");
        for (int row = 0; row < 16; ++row)
            diag->item(row, 1)->setText("x");
        param->item(3, 1)->setText("x");
        P::W<QLineEdit>(d, "ID2")->setText("154");
        P::ClearReadings(d);
        QCOMPARE(param->rowCount(), 10);
        // Row 9 must share row 0's background.
        QCOMPARE(param->item(9, 0)->background(), param->item(0, 0)->background());
        for (int row = 0; row < 10; ++row)
            QCOMPARE(param->item(row, 1)->text(), QString());
        for (int row = 0; row < 15; ++row)
            QCOMPARE(diag->item(row, 1)->text(), QString());
        QCOMPARE(diag->item(15, 1)->text(), QStringLiteral("x"));
        for (const char* serial : { "ID0", "ID1", "ID2", "ID3" })
            QCOMPARE(P::W<QLineEdit>(d, serial)->text(), QStringLiteral("0"));
    }

    // Each row types its text into the log. "eco" shows the echo button and "oce" hides it again;
    // "rst" and "tsr" do the same for the reset button. "ecxo" never forms a code, so nothing
    // changes. In every row where a code is recognised, the log is emptied, even when the net
    // result hides both buttons, as in "ecooce".
    void keyCodesShowAndHideTheServiceButtons_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("echoShown");
        QTest::addColumn<bool>("resetShown");
        QTest::addColumn<bool>("logEmptied");
        QTest::newRow("nothing") << "xyz" << false << false << false;
        QTest::newRow("eco") << "eco" << true << false << true;
        QTest::newRow("eco twice") << "ecoeco" << true << false << true;
        QTest::newRow("eco then oce") << "ecooce" << false << false << true;
        QTest::newRow("rst") << "rst" << false << true << true;
        QTest::newRow("rst then tsr") << "rsttsr" << false << false << true;
        QTest::newRow("split by another key") << "ecxo" << false << false << false;
    }
    void keyCodesShowAndHideTheServiceButtons()
    {
        QFETCH(QString, typed);
        TDual d;
        auto* log = P::W<QPlainTextEdit>(d, "Tx");
        // The log holds a banner before typing, so an empty log afterwards can only come from a
        // recognised code.
        QVERIFY(!P::Log(d).isEmpty()); // the banner
        QTest::keyClicks(log, typed);
        // isHidden tests the widget's own hidden state, so the result does not depend on whether
        // its tab page is the one showing.
        QTEST(!P::W(d, "Button_ECO")->isHidden(), "echoShown");
        QTEST(!P::W(d, "BResetRadio")->isHidden(), "resetShown");
        QTEST(P::Log(d).isEmpty(), "logEmptied");
    }

    void echoAndRestartButtons()
    {
        TDual d;
        PtyLine line;
        // The probe points the window's port at the pseudo-terminal before Terminal is clicked.
        P::PortSettings(d).port = line.Path();
        P::Button(d, "Terminal")->click();
        // The bytes written after the Terminal click are taken off the line first, so they are not
        // counted in the read of the two service requests.
        line.ReadAtLeast(8);
        P::SelectRadio(d, 300);
        P::Button(d, "Button_ECO")->click();
        P::Button(d, "BResetRadio")->click();
        // Both requests are read in click order. The first byte and the next six are checked
        // exactly.
        const QByteArray sent = line.ReadAtLeast(9);
        QCOMPARE(sent.left(1).toHex(), QByteArray("f0"));
        QCOMPARE(sent.mid(1, 6).toHex(), QByteArray("2c0188040000"));
        // When the radio's single reply byte arrives, the log must read exactly " ECO ".
        QVERIFY(P::Arrive(d, line, QByteArray::fromHex("F0")));
        QCOMPARE(P::Log(d), QStringLiteral(" ECO "));
    }

    // AddLogLine starts a new line, and an empty string gives just the line break. AppendLog
    // continues the current line. Tracing the calls gives "\nSection 0 :  [0100]-[011F]\nSection 1
    // :  [0400]-[040F]\nChecksum Flash: 1234 ".
    void logLinesAndAppendedText()
    {
        TDual d;
        auto* log = P::W<QPlainTextEdit>(d, "Tx");
        d.ClearLog();
        // The same sequence a firmware check writes: sections opened and closed across calls.
        d.AddLogLine(QString());
        d.AppendLog("Section 0 :  [0100]-");
        d.AppendLog("[011F]");
        d.AddLogLine(QString());
        d.AppendLog("Section 1 :  [0400]-");
        d.AppendLog("[040F]");
        d.AddLogLine("Checksum Flash: 1234 ");
        QCOMPARE(P::Log(d),
            QStringLiteral(
                "\nSection 0 :  [0100]-[011F]\nSection 1 :  [0400]-[040F]\nChecksum Flash: 1234 "));
        // A click into the log does not make replies land in the middle of it.
        QTextCursor cursor = log->textCursor();
        // Puts the log's cursor inside the first section to test that appended text still goes to
        // the end.
        cursor.setPosition(3);
        log->setTextCursor(cursor);
        d.AppendLog(" OK ");
        QVERIFY(P::Log(d).endsWith("1234  OK "));
        // A new line takes the log's cursor back to the end, dropping a selection.
        cursor.setPosition(1);
        cursor.setPosition(5, QTextCursor::KeepAnchor);
        log->setTextCursor(cursor);
        d.AddLogLine("Fim");
        // P::Log is called before the cursor checks; its result is not needed here.
        P::Log(d);
        QVERIFY(log->textCursor().atEnd());
        QVERIFY(!log->textCursor().hasSelection());
    }

    // Lines streaming in (a transfer's records) go into the log in groups, so it is laid out
    // and painted less often; once they stop, the last one shows.
    void streamedLogLinesGoInTogether()
    {
        TDual d;
        auto* log = P::W<QPlainTextEdit>(d, "Tx");
        // The window must be exposed, since an unexposed viewport would receive no paint events
        // and the count would prove nothing.
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        struct PaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                // A bool adds 1 only for Paint events. Returning false lets each paint still
                // happen.
                paints += event->type() == QEvent::Paint;
                return false;
            }
        } counter;
        log->viewport()->installEventFilter(&counter);
        constexpr int Lines = 60;
        const QString last
            = QStringLiteral("Section %1 : [0010] words from [0000] OK ").arg(Lines - 1);
        for (int line = 0; line < Lines; ++line) {
            d.AddLogLine(QStringLiteral("Section %1 : [0010] words from [0000]").arg(line));
            d.AppendLog(" OK ");
            d.LogTail();
            RunEvents(5);
        }
        // With 60 lines, fewer than 20 paints are allowed, so a paint per line or per two lines
        // fails.
        QVERIFY2(counter.paints < Lines / 3, qPrintable(QString::number(counter.paints)));
        QVERIFY(QTest::qWaitFor([&] { return log->toPlainText().endsWith(last); }, 2000));
        RunEvents(50);
        // The cursor rectangle lying inside the viewport means the log has scrolled to its last
        // line.
        QVERIFY(log->viewport()->rect().contains(log->cursorRect()));
        // Exactly 60 " OK " means no line was dropped or written twice.
        QCOMPARE(log->toPlainText().count(QLatin1String(" OK ")), Lines);
    }

    // Leaving a control runs its handler; the window losing activation is not leaving it.
    void leavingAControl_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<int>("errors");
        // Tab and mouse focus changes count as leaving the control and raise one error for the
        // empty field. Window activation and popup focus changes raise none.
        QTest::newRow("Tab to the next control") << int(Qt::TabFocusReason) << 1;
        QTest::newRow("a click elsewhere in the window") << int(Qt::MouseFocusReason) << 1;
        QTest::newRow("another window activated") << int(Qt::ActiveWindowFocusReason) << 0;
        QTest::newRow("a drop-down list opened") << int(Qt::PopupFocusReason) << 0;
    }
    void leavingAControl()
    {
        TDual d;
        const auto errors = P::CatchErrors(d);
        auto* minutes = P::W<QLineEdit>(d, "tbypass");
        minutes->setText(QString()); // not a number: leaving it is an error
        QFETCH(int, reason);
        QFocusEvent out(QEvent::FocusOut, Qt::FocusReason(reason));
        // The focus-out event is sent straight to the field, so real focus never moves.
        QApplication::sendEvent(minutes, &out);
        QTEST(int(errors->size()), "errors");
    }

    // An error quoting typed text shows it as typed, markup and all.
    void errorsShowTextAsTyped()
    {
        TDual d;
        QString format, shown;
        // A zero-delay timer fires once an event loop runs, which is the message box's own modal
        // loop when one opens during sendEvent. Accepting the box lets sendEvent return. If no box
        // opened, format stays empty and the comparison fails.
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                format = box->textFormat() == Qt::PlainText ? "plain" : "markup allowed";
                shown = box->text();
                box->accept();
            }
        });
        auto* id = P::W<QComboBox>(d, "ID");
        id->setEditText("<b>5</b>");
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(id, &out);
        QCOMPARE(format, QStringLiteral("plain"));
        // The message must show "<b>5</b>" literally, tags included.
        QCOMPARE(shown, QStringLiteral("'<b>5</b>' não é um valor inteiro válido"));
    }
};

// QTEST_MAIN provides main(). The moc include is needed because the Q_OBJECT class is declared in
// this source file.
QTEST_MAIN(tst_Startup)
#include "tst_startup.moc"
