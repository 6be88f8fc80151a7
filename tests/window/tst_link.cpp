// The programming link through the real window and a pseudo-terminal.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include "ptyline.h"
#include "tdualprobe.h"

using P = TDualProbe;

// Registering the enum as a metatype lets QTest::addColumn and QFETCH carry firmware::Wait values
// in the data rows of the loader test.
Q_DECLARE_METATYPE(firmware::Wait)

class tst_Link : public QObject {
    Q_OBJECT

    QTemporaryDir config;

    // A window whose settings file is a fresh one in its own folder.
    std::unique_ptr<TDual> NewWindow(const QByteArray& ini = {})
    {
        // The counter gives each window its own numbered subfolder of the temporary directory (1,
        // 2, 3, ...) across the whole run, so settings written by one test never reach another.
        static int n = 0;
        const QString folder = config.filePath(QString::number(++n));
        // This must be set before the window is built, because the window's settings file is
        // resolved under XDG_CONFIG_HOME when it is constructed.
        qputenv("XDG_CONFIG_HOME", folder.toLocal8Bit());
        // With no ini text the folder is not even created, so the window starts from its defaults
        // with no settings file.
        if (!ini.isEmpty()) {
            QDir().mkpath(folder + "/qx284");
            QFile file(folder + "/qx284/ONDAVIA.ini");
            file.open(QIODevice::WriteOnly);
            file.write(ini);
        }
        // The window is made only now, after the environment and any settings file are in place.
        return std::make_unique<TDual>();
    }

    // Connects a window to the line; returns what CONECTAR wrote.
    static QByteArray Connect(TDual& d, PtyLine& line)
    {
        // The port is set straight into the window's settings rather than through the box; the
        // Terminal click then opens it, and ReadAtLeast(8) waits for the 8-byte frame that
        // connecting writes.
        P::PortSettings(d).port = line.Path();
        P::Button(d, "Terminal")->click();
        return line.ReadAtLeast(8);
    }

private slots:
    void connectSendsTheLocalReadAndStoresTheSettings()
    {
        auto d = NewWindow();
        PtyLine line;
        // The banner is in the log before connecting; connecting empties the log.
        QVERIFY(P::Log(*d).contains("v1.3")); // start-up banner
        // Connecting writes exactly these 8 bytes to the line; the same frame is expected on every
        // later connect in this file.
        QCOMPARE(Connect(*d, line).toHex(), QByteArray("0000e200000015b8"));
        QVERIFY(P::Connected(*d));
        QVERIFY(P::AwaitingReply(*d));
        QCOMPARE(P::StatusText(*d), QStringLiteral("Aguardando Resposta"));
        QCOMPARE(P::Button(*d, "Terminal")->text(), QStringLiteral("&DESCONECTAR"));
        QVERIFY(!P::W(*d, "Porta")->isEnabled());
        QVERIFY(P::W(*d, "PG")->isEnabled());
        QVERIFY(P::Log(*d).isEmpty()); // the banner is gone
        QCOMPARE(int(P::WizardStep(*d)), 1);
        QVERIFY(!P::W(*d, "Label2")->isHidden());
        QVERIFY(P::W(*d, "BLeLocal")->isEnabled());
        QVERIFY(P::Line(*d).IsOpen());

        // The file is read back on its own path in INI format: it must hold only the ComPort1
        // group, and the keys are sorted first so that the comparison does not depend on their
        // order.
        QSettings ini(d->SettingsFile, QSettings::IniFormat);
        QCOMPARE(ini.childGroups(), QStringList { "ComPort1" });
        ini.beginGroup("ComPort1");
        QStringList keys = ini.childKeys();
        keys.sort();
        QCOMPARE(keys,
            QStringList({ "BaudRate", "DataBits", "FlowControl", "Parity", "Port", "StopBits" }));
        QCOMPARE(ini.value("Port").toString(), line.Path());

        // The same button now reads DESCONECTAR, so a second click closes the port and puts the
        // widgets back as they were before connecting.
        P::Button(*d, "Terminal")->click(); // DESCONECTAR
        QVERIFY(!P::Connected(*d));
        QVERIFY(!P::Line(*d).IsOpen());
        QCOMPARE(P::Button(*d, "Terminal")->text(), QStringLiteral("&CONECTAR"));
        QVERIFY(P::W(*d, "Porta")->isEnabled());
        QVERIFY(!P::W(*d, "PG")->isEnabled());
        QCOMPARE(int(P::WizardStep(*d)), 0);
        for (const char* hidden : { "GroupBox1", "GroupBox2", "GroupBox5", "GroupBox10", "Label2",
                 "Label3", "Label4", "Label6", "Label7" })
            QVERIFY2(P::W(*d, hidden)->isHidden(), hidden);
        QVERIFY(!P::W(*d, "BLeLocal")->isEnabled());
        QVERIFY(!P::W(*d, "NxButton2")->isEnabled());
        // Disconnecting leaves the awaiting-reply flag as the connect set it.
        QVERIFY(P::AwaitingReply(*d)); // left as it was
    }

    void settingsFileWordsApplyOnConnect()
    {
        // The file asks for 19200, even parity and 7 data bits, but the box still shows 9600: only
        // Parity and DataBits from the file reach the port, and it is opened at 9600.
        auto d = NewWindow("[ComPort1]\nBaudRate=19200\nParity=Even\nDataBits=7\n");
        PtyLine line;
        QCOMPARE(P::PortSettings(*d).baudRate, QStringLiteral("9600"));
        Connect(*d, line);
        const comm::PortSettings& used = P::Line(*d).Settings();
        QCOMPARE(comm::EffectiveBaudRate(used), 9600);
        QCOMPARE(used.parity, comm::Parity::Even);
        QCOMPARE(used.dataBits, 7);
        // A pseudo-terminal keeps the speed it is given (but always 8 bits without parity).
        const termios device = line.Settings();
        QCOMPARE(cfgetospeed(&device), speed_t(B9600));
        QCOMPARE(cfgetispeed(&device), speed_t(B9600));
    }

    // A port name from the settings file that the box is too narrow for is its tooltip,
    // whole, when the box shows it and after the box has listed the system's ports again.
    void portNameTooLongForTheBoxIsItsTooltip_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("cut");
        // A short name fits the box, so no tooltip is expected; the two longer names are expected
        // to be cut and shown whole as the tooltip.
        QTest::newRow("ttyS0") << "/dev/ttyS0" << false;
        QTest::newRow("ttyUSB10") << "/dev/ttyUSB10" << true;
        QTest::newRow("by-id") << "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"
                               << true;
    }
    void portNameTooLongForTheBoxIsItsTooltip()
    {
        QFETCH(QString, port);
        QFETCH(bool, cut);
        // The port comes only from the settings file; the system does not list it, so the box
        // shows it as placeholder text with no current index.
        auto d = NewWindow("[ComPort1]\nPort=" + port.toUtf8() + "\n");
        auto* box = P::W<QComboBox>(*d, "Porta");
        QCOMPARE(box->placeholderText(), port);
        QCOMPARE(box->currentIndex(), -1); // not a port the system lists
        // When the name fits, the expected tooltip is empty, both before and after the ports are
        // listed again.
        const QString tip = cut ? port : QString();
        QCOMPARE(box->toolTip(), tip);
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(box, &in); // PortaEnter lists the ports again
        QCOMPARE(box->toolTip(), tip);
        // A ToolTip help event at (5,5) makes the box show its tooltip as hovering would, so
        // QToolTip::text is what a user would see; hiding it afterwards keeps it from carrying
        // into the next row.
        QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), box->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(box, &hover);
        QCOMPARE(QToolTip::text(), tip);
        QToolTip::hideText();
    }

    void sendingWhileClosedWritesNothingButCountsTheFrame()
    {
        auto d = NewWindow();
        // Zeroing first proves that SendCommand sets the length itself even while no port is open.
        P::LastFrameLength(*d) = 0;
        // Command 226 to radio 0 with three zero arguments builds an 8-byte frame.
        P::SendCommand(*d, 0, 226, 0, 0, 0);
        QCOMPARE(P::LastFrameLength(*d), 8);
        P::SendFrame(*d, 0, QByteArray()); // an empty body builds nothing
        // The length stays at the previous 8, so the empty body left it untouched.
        QCOMPARE(P::LastFrameLength(*d), 8);
        P::Button(*d, "Button_ECO")->click(); // hidden, and the port is closed: nothing happens
    }

    void failedOpenShowsTheErrorAndStaysClosed()
    {
        auto d = NewWindow();
        // CatchErrors collects the messages the window would show, so their count and text can be
        // checked.
        auto errors = P::CatchErrors(*d);
        P::PortSettings(*d).port = QStringLiteral("/dev/no-such-port");
        P::Button(*d, "Terminal")->click();
        // One failed open gives exactly one error, and it names the port.
        QCOMPARE(errors->size(), 1);
        QVERIFY2(errors->first().contains("/dev/no-such-port"), qPrintable(errors->first()));
        QVERIFY(!P::Connected(*d));
        QCOMPARE(P::Button(*d, "Terminal")->text(), QStringLiteral("&CONECTAR"));
        QVERIFY(P::W(*d, "Porta")->isEnabled());
        QVERIFY(!P::W(*d, "PG")->isEnabled()); // no request could go out
        // Unlike a successful connect, nothing was sent, so no reply is awaited.
        QVERIFY(!P::AwaitingReply(*d));
        QVERIFY(P::Log(*d).contains("v1.3")); // the log is not emptied either
    }

    void portVanishingDisconnectsOnceAndConnectWorksAgain()
    {
        auto d = NewWindow();
        auto errors = P::CatchErrors(*d);
        {
            PtyLine line;
            Connect(*d, line);
            line.Close();
            RunEvents(300);
        }
        // Closing the line and then destroying it still gives one error: the window disconnects
        // only once.
        QCOMPARE(errors->size(), 1);
        QVERIFY(!P::Connected(*d));
        QVERIFY(!P::Line(*d).IsOpen());
        QCOMPARE(P::Button(*d, "Terminal")->text(), QStringLiteral("&CONECTAR"));
        QVERIFY(!P::W(*d, "PG")->isEnabled());

        PtyLine again;
        // A fresh pseudo-terminal connects as before, writes the same 8 bytes and adds no error.
        QCOMPARE(Connect(*d, again).toHex(), QByteArray("0000e200000015b8"));
        QVERIFY(P::Connected(*d));
        QCOMPARE(errors->size(), 1);
    }

    // Bursts end after 40 ms of quiet: pieces closer together are one burst.
    void quietGapFramesBursts_data()
    {
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<int>("bursts");
        // 10 ms is below the 40 ms quiet gap, so both pieces form one burst; 70 ms is above it, so
        // they form two.
        QTest::newRow("10 ms apart") << 10 << 1;
        QTest::newRow("70 ms apart") << 70 << 2;
    }
    void quietGapFramesBursts()
    {
        QFETCH(int, pauseMs);
        auto d = NewWindow();
        PtyLine line;
        Connect(*d, line);
        // A burst that begins with the echo byte is marked in the log: count the bursts.
        QElapsedTimer apart;
        // Each piece starts with F0, the echo byte, so each burst adds one " ECO " mark to the
        // log.
        line.Write(QByteArray::fromHex("F00102"));
        // The timer starts after the first write so it measures the real gap between the two
        // pieces.
        apart.start();
        RunEvents(pauseMs);
        line.Write(QByteArray::fromHex("F00304"));
        // If a gap meant to be 10 ms took over 20 ms, the pieces may have been split by scheduling
        // alone, so the test is skipped instead of failed.
        if (pauseMs < 40 && apart.elapsed() > 20)
            QSKIP(qPrintable(QStringLiteral("the machine held the test up: the pieces went %1 ms "
                                            "apart")
                                 .arg(apart.elapsed())));
        QFETCH(int, bursts);
        // After waiting up to 3 s for the expected count, another 100 ms of events and an exact
        // comparison catch any extra burst that comes late.
        QVERIFY(QTest::qWaitFor([&] { return P::Log(*d).count(" ECO ") >= bursts; }, 3000));
        RunEvents(100);
        QCOMPARE(int(P::Log(*d).count(" ECO ")), bursts);
    }

    void thousandBytesWithoutPauseAreCut()
    {
        auto d = NewWindow();
        PtyLine line;
        Connect(*d, line);
        // The 1300 bytes arrive with no pause; the cut at 1000 bytes makes the F0 at index 1000
        // start a second burst, so the log gets two ECO marks: one at byte 0 and one at byte 1000.
        QByteArray bytes(1300, '\x01');
        bytes[0] = char(0xF0);
        bytes[1000] = char(0xF0);
        QVERIFY(P::Arrive(*d, line, bytes));
        QVERIFY(QTest::qWaitFor([&] { return P::Log(*d).count(" ECO ") == 2; }, 3000));
        // RxCount is back at 0 once both pieces have been handled.
        QCOMPARE(P::RxCount(*d), 0);
    }

    void heldZeroByteJoinsTheNextBurst()
    {
        auto d = NewWindow();
        PtyLine line;
        Connect(*d, line);
        // A lone zero byte is not handled on its own but held over, which makes CarryCount 1.
        QVERIFY(P::Arrive(*d, line, QByteArray(1, '\0')));
        QCOMPARE(P::CarryCount(*d), 1);
        // With the held 00: a whole parameter reply from radio 0.
        QVERIFY(P::Arrive(*d, line, QByteArray::fromHex("00E2") + QByteArray(27, '\0')));
        QCOMPARE(P::Log(*d), QStringLiteral(" CRC CRC\n"));
        QCOMPARE(P::W<QTableWidget>(*d, "Param")->item(0, 1)->text(), QStringLiteral("0"));
        QVERIFY(!P::AwaitingReply(*d));
    }

    // What the line was carrying when the port closed ends there, as one burst of its own; the
    // next connection starts afresh, and its first reply is read whole and alone.
    void closingEndsWhatTheLineCarried_data()
    {
        QTest::addColumn<QByteArray>("carried");
        QTest::addColumn<bool>("echoed");
        QTest::newRow("a long burst cut short")
            << QByteArray(1, char(0xF0)) + QByteArray(2 * comm::ReadChunk, '\x01') << true;
        // A lone zero is held rather than handed over, so closing it logs no ECO mark.
        QTest::newRow("a held zero byte") << QByteArray(1, '\0') << false;
    }
    void closingEndsWhatTheLineCarried()
    {
        QFETCH(QByteArray, carried);
        auto d = NewWindow();
        PtyLine line;
        Connect(*d, line);
        line.Write(carried);
        // A long burst is handed over in chunks before its gap ends; a lone zero is held over.
        QVERIFY(QTest::qWaitFor(
            [&] { return P::RxCount(*d) + P::CarryCount(*d) > 0 || P::ReplyTimeMs(*d) >= 0; },
            3000));
        // If nothing is received or held yet, the burst already ended by itself before the
        // disconnect, so the close path would not be tested.
        if (P::RxCount(*d) + P::CarryCount(*d) == 0)
            QSKIP("the machine held the test up: the burst ended before DESCONECTAR");
        P::Button(*d, "Terminal")->click(); // DESCONECTAR
        // A short run of events lets the close be handled; afterwards RxCount is 0, and only the
        // long burst, which began with F0, leaves an ECO mark.
        RunEvents(20);
        QCOMPARE(P::RxCount(*d), 0);
        QTEST(P::Log(*d).contains(" ECO "), "echoed");

        // Reconnecting on the same line starts afresh: CarryCount 0 shows the held zero was
        // dropped rather than carried over.
        QCOMPARE(Connect(*d, line).toHex(), QByteArray("0000e200000015b8"));
        QCOMPARE(P::CarryCount(*d), 0);
        // 9 + 21 bytes make a 30-byte reply, read whole and alone with nothing from before the
        // close in front of it.
        const QByteArray reply
            = QByteArray::fromHex("0000E2000000009A4E") + QByteArray(21, '\0'); // serial 0.0.154.78
        QVERIFY(P::Arrive(*d, line, reply));
        QCOMPARE(P::ParamText(*d, 1, 1), QStringLiteral("0.0.154.78"));
        QVERIFY(!P::AwaitingReply(*d));
    }

    void receiverMessagesAreAcknowledged_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("written");
        // Each message ending in 0x14 is answered with one 0x06: none without the terminator, and
        // two for two terminated messages in one burst.
        QTest::newRow("one message")
            << QByteArray("5000 0123 18 E130 01 001\x14") << QByteArray("\x06");
        QTest::newRow("no terminator") << QByteArray("5000 0123 18 E130 01 001") << QByteArray();
        QTest::newRow("two messages in one burst") << QByteArray("101 0123 18 E130\x14"
                                                                 "101 0124 18 E131\x14")
                                                   << QByteArray("\x06\x06");
    }
    void receiverMessagesAreAcknowledged()
    {
        QFETCH(QByteArray, message);
        auto d = NewWindow();
        PtyLine line;
        Connect(*d, line);
        // Cleared so that no request is outstanding when the message arrives.
        P::AwaitingReply(*d) = false;
        QVERIFY(P::Arrive(*d, line, message));
        // ReadFor(20) gathers what the window wrote back within 20 ms; these messages leave
        // nothing in the log.
        QTEST(line.ReadFor(20), "written");
        QVERIFY(P::Log(*d).isEmpty());
    }

    // The owner each frame reaches, by its effects. Selected radio 5.
    void dispatcherOrder_data()
    {
        // Each row gives the state before the frame (awaiting, last write command) and its effects
        // afterwards: log, status, flag, last write and any frame written.
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("awaiting");
        QTest::addColumn<int>("lastWrite");
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("awaitingAfter");
        QTest::addColumn<int>("lastWriteAfter");
        QTest::addColumn<QByteArray>("written");
        const QString waiting = "Aguardando Resposta";
        const QString note = " CRC CRC\n";
        // A re-read is addressed to the selected radio 5 with command E2 (226), even when another
        // radio's frame triggered it.
        const QByteArray reread = QByteArray::fromHex("0500E2000000");
        // First byte 05 is the selected radio and third byte EE is 238.
        QTest::newRow("238 from the selected radio clears the status, nothing more")
            << QByteArray::fromHex("0500EE00AABB") << false << 238 << ""
            << "" << false << 238 << QByteArray();
        QTest::newRow("code 128 is ignored") << QByteArray::fromHex("050080000000") << true << 128
                                             << "" << waiting << true << 128 << QByteArray();
        QTest::newRow("other code from the selected radio: the note") << QByteArray::fromHex(
            "0500550000") << false << 0 << note << "" << false << 0 << QByteArray();
        // Radio 9 is not the selected 5; its 30-byte 226 reply ends the wait and is followed by a
        // frame of code CB to radio 9.
        QTest::newRow("a 226 from another radio ends the wait; the client codes follow")
            << QByteArray::fromHex("0900E2") + QByteArray(27, '\0') << true << 0 << "" << waiting
            << false << 0 << QByteArray::fromHex("0900CB020000");
        // CA is 202, the same as the last write, so a re-read of radio 5 goes out, the wait starts
        // again and the last write returns to 0.
        QTest::newRow("a write's reply from another radio triggers the re-read")
            << QByteArray::fromHex("0900CA000000") << false << 202 << "" << waiting << true << 0
            << reread;
        QTest::newRow("the note, then the re-read")
            << QByteArray::fromHex("0500D9010000") << false << 217 << note << waiting << true << 0
            << reread;
        // This frame is 5 bytes long, with code 0.
        QTest::newRow("a code 0 frame confirms no write: no read")
            << QByteArray::fromHex("0900000000") << false << 0 << "" << waiting << false << 0
            << QByteArray();
        // D9 (217) from radio 9 does not match the last write, 202, and nothing is awaited, so
        // nothing changes.
        QTest::newRow("another radio, nothing awaited, no write: nothing")
            << QByteArray::fromHex("0900D9010000") << false << 202 << "" << waiting << false << 202
            << QByteArray();
    }
    void dispatcherOrder()
    {
        QFETCH(QByteArray, frame);
        QFETCH(int, lastWrite);
        auto d = NewWindow();
        PtyLine line;
        Connect(*d, line);
        // Radio 5 is selected after connecting, so every row is judged against it.
        P::SelectRadio(*d, 5);
        QFETCH(bool, awaiting);
        P::AwaitingReply(*d) = awaiting;
        P::LastWriteCommand(*d) = quint8(lastWrite);
        // The status is set by hand so each row can show whether the frame clears it or leaves it.
        d->findChild<QStatusBar*>("Status")->showMessage("Aguardando Resposta");
        QVERIFY(P::Arrive(*d, line, frame));
        const QByteArray got = line.ReadFor(20);
        QTEST(P::Log(*d), "log");
        QTEST(P::StatusText(*d), "status");
        QTEST(P::AwaitingReply(*d), "awaitingAfter");
        QTEST(int(P::LastWriteCommand(*d)), "lastWriteAfter");
        // Either nothing is written or exactly one 8-byte frame: the expected 6 bytes followed by
        // 2 CRC bytes.
        QFETCH(QByteArray, written); // frame without its CRC
        QCOMPARE(got.left(6).toHex(), written.toHex());
        QCOMPARE(got.size(), written.isEmpty() ? 0 : 8);
    }

    // A parameter reply from the radio being loaded goes to the loader when its wait awaits
    // one, and on through the dispatcher otherwise (a LEITURA LOCAL during the end of load).
    void loaderRepliesDuringATransferGoToTheLoader_data()
    {
        QTest::addColumn<firmware::Wait>("wait");
        QTest::addColumn<bool>("toTheLoader");
        QTest::newRow("identity wait") << firmware::Wait::Identity << true;
        QTest::newRow("end-of-load wait") << firmware::Wait::EndOfLoad << false;
    }
    void loaderRepliesDuringATransferGoToTheLoader()
    {
        QFETCH(firmware::Wait, wait);
        QFETCH(bool, toTheLoader);
        auto d = NewWindow();
        PtyLine line;
        Connect(*d, line);
        // The loader state is set by hand: a transfer to radio 0 in the row's wait, with a reply
        // awaited.
        P::FirmwareActive(*d) = true;
        P::TargetRadioId(*d) = 0;
        P::LoaderWait(*d) = wait;
        P::AwaitingReply(*d) = true;
        // Hardware 14, its CRC right: a loader reply is believed only then.
        const QByteArray identity
            = QByteArray::fromHex("0000e20000000000000e000000000000000000000000000000000000cda8");
        QVERIFY(P::Arrive(*d, line, identity));
        // On the loader path only " OK " is logged, the loader moves to state 1 and the flag stays
        // set.
        if (toTheLoader) {
            QCOMPARE(P::Log(*d), QStringLiteral(" OK ")); // no note of the selected radio
            QCOMPARE(int(P::LoaderState(*d)), 1);
            QVERIFY(P::AwaitingReply(*d)); // the awaited-reply stage was not reached
        } else {
            QCOMPARE(P::Log(*d), QStringLiteral(" CRC CRC\n"));
            QCOMPARE(int(P::LoaderState(*d)), 0);
            QVERIFY(!P::AwaitingReply(*d)); // decoded as the read's answer
            QCOMPARE(P::ParamText(*d, 0, 1), QStringLiteral("0"));
        }
        // Both paths record hardware 14 as the radio model.
        QCOMPARE(P::RadioModel(*d), 14);
    }
};

// QTEST_MAIN provides main with the application object the windows need; because the Q_OBJECT
// class is defined in this file, its moc output is included right after.
QTEST_MAIN(tst_Link)
#include "tst_link.moc"
