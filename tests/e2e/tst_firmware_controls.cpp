// The firmware tab's controls through the window: ABRE ARQUIVO and its dialog, the TIMEOUT
// buttons, pause and cancel in their less common orders, short loader replies.
#include <QFileDialog>
#include <QProgressBar>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/errors.h"
#include "firmware_tab.h"

using namespace firmwaretab;

class tst_FirmwareControls : public QObject {
    Q_OBJECT

private slots:
    void openFile_data()
    {
        QTest::addColumn<QByteArray>("contents"); // empty: no such file
        QTest::addColumn<QString>("log"); // %1: the path
        QTest::addColumn<bool>("accepted");
        QTest::newRow("a good file") << Rec(0x0100, 0, QByteArray(2, '\x01')) + EndRecord
                                     << "\nSection 0 :  [0100]-[0101]\nChecksum Flash: 0002 "
                                        "\nArquivo Pronto para ser enviado"
                                     << true;
        QTest::newRow("no end record") << Rec(0x0100, 0, QByteArray(2, '\x01'))
                                       << "\nSection 0 :  [0100]-\nNão começa com ':'" << false;
        QTest::newRow("no such file") << QByteArray() << "[%1] file not found\n" << false;
    }
    void openFile()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, log);
        QFETCH(bool, accepted);
        Tab t;
        t.Plug();
        const QString path
            = contents.isEmpty() ? t.dir.filePath("none.RAD") : t.Write("FW6.11.RAD", contents);
        t.Open(path);
        QCOMPARE(P::FirmwarePath(*t.d), path);
        QCOMPARE(t.d->windowTitle(), "Configurador TORVIKEN - [" + path.section('/', -1) + "]");
        QCOMPARE(t.Log(), QString(log).replace("%1", path));
        QCOMPARE(t.Buttons(), accepted ? Idle : "1000 PA&USA");
        QCOMPARE(t.Progress(), 0);
        QVERIFY(P::W(*t.d, "andamento")->isVisible());
        if (accepted)
            QCOMPARE(P::FirmwareTotal(*t.d), 3u);

        // A cancelled dialog changes nothing.
        const QString title = t.d->windowTitle();
        t.Open(QString());
        QCOMPARE(P::FirmwarePath(*t.d), path);
        QCOMPARE(t.d->windowTitle(), title);
        QCOMPARE(t.Log(), QString(log).replace("%1", path));
    }

    // The real dialog behind ABRE ARQUIVO.
    void openDialog()
    {
        Tab t;
        t.Plug();
        QString title, suffix;
        QStringList filters;
        bool existingOnly = false;
        QTimer::singleShot(200, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            title = dialog->windowTitle();
            filters = dialog->nameFilters();
            suffix = dialog->defaultSuffix();
            existingOnly = dialog->fileMode() == QFileDialog::ExistingFile;
            dialog->reject();
        });
        t.Click("OpenFile");
        QCOMPARE(title, QStringLiteral("Abre arquivo RAD"));
        QCOMPARE(filters, QStringList({ "MALVEN (*.RAD)", "All (*.*)" }));
        QCOMPARE(suffix, QStringLiteral("rad"));
        QVERIFY(existingOnly);
        QVERIFY(P::FirmwarePath(*t.d).isEmpty());
    }

    void timeoutButtons()
    {
        Tab t;
        t.Plug();
        QCOMPARE(P::AckTimeout(*t.d), 7000);
        QVERIFY(P::W<QRadioButton>(*t.d, "b7s")->isChecked());
        const QList<std::pair<const char*, int>> buttons { { "b1s", 1000 }, { "b15s", 1500 },
            { "b2s", 2000 }, { "b3s", 3000 }, { "b5s", 5000 }, { "b7s", 7000 } };
        for (const auto& [name, ms] : buttons) {
            t.Choose(name);
            QCOMPARE(P::AckTimeout(*t.d), ms);
        }
        P::AckTimeout(*t.d) = 1234;
        t.Choose("b7s"); // already selected: its handler does not run
        QCOMPARE(P::AckTimeout(*t.d), 1234);
    }

    void buttonsWhileRunning()
    {
        Tab t;
        t.Plug();
        t.Open(t.Write("FW.RAD", Firmware()));
        QString during;
        t.OnFrame(235, 5, [&] { during = t.Buttons(); });
        t.Click("programa");
        QCOMPARE(during, Running);
        QCOMPARE(t.Buttons(), Idle);
        QCOMPARE(t.model.state.flash, Image());
    }

    // CONTINUA before the pause took effect: a transfer nested in the running one's wait
    // stops at once, and the running one goes on.
    void continueBeforeThePauseTookEffect()
    {
        Tab t;
        t.Plug();
        t.Open(t.Write("FW.RAD", Firmware()));
        t.OnFrame(235, 10, [&] {
            t.Click("pause");
            t.Click("pause");
        });
        t.Click("programa");
        QVERIFY2(t.Log().endsWith("Firmware carregado com sucesso"), qPrintable(t.Log()));
        QVERIFY(t.Log().contains("Carga Firmware pausada\nCcontinuando Carga Firmware\nSection "));
        QCOMPARE(int(t.Log().count("Aguardando reinicio")), 1);
        QCOMPARE(t.model.state.flash, Image());
        QCOMPARE(t.Progress(), 100);
        QCOMPARE(t.Buttons(), Idle);
    }

    void cancelWhilePaused()
    {
        Tab t;
        t.Plug();
        t.Open(t.Write("FW.RAD", Firmware()));
        t.OnFrame(235, 10, [&] { t.Click("pause"); });
        t.Click("programa");
        QCOMPARE(t.Buttons(), Paused);
        const int progress = t.Progress();
        QVERIFY(progress > 0);
        // A parameter read while paused (VOLTA, say) leaves ABRE ARQUIVO off: a file chosen
        // now would be sent from the paused one's position.
        P::RequestLocalRead(*t.d);
        QVERIFY(QTest::qWaitFor([&] { return !P::AwaitingReply(*t.d); }, 3000));
        QCOMPARE(t.Buttons(), Paused);
        t.Click("cancel");
        QVERIFY(t.Log().contains("\nAguardando reinicio"));
        QVERIFY(t.Log().trimmed().endsWith("\nCarga do firmware Cancelada"));
        QCOMPARE(t.Buttons(), Idle);
        QCOMPARE(t.Progress(), 0);
        QVERIFY(!P::FirmwareActive(*t.d));
        QVERIFY(P::CancelRequested(*t.d)); // until the next GRAVA FIRMWARE
        t.Click("programa");
        QVERIFY(t.Log().endsWith("Firmware carregado com sucesso"));
        QCOMPARE(t.model.state.flash, Image());
    }

    // CANCELA while a pause is asked but not yet in effect: the running transfer ends as
    // cancelled, and nothing can start another one before it has.
    void cancelBeforeThePauseTookEffect()
    {
        Tab t;
        t.Plug();
        t.Open(t.Write("FW.RAD", Firmware()));
        QString afterCancel;
        t.OnFrame(235, 10, [&] {
            t.Click("pause");
            t.Click("cancel");
            afterCancel = t.Buttons();
        });
        t.Click("programa");
        QCOMPARE(afterCancel, Paused);
        QCOMPARE(t.dataFrames, 10);
        QVERIFY2(t.Log().endsWith("Carga do firmware Cancelada"), qPrintable(t.Log().right(200)));
        QVERIFY(!t.Log().contains("Aguardando reinicio"));
        QCOMPARE(t.Buttons(), Idle);
        QVERIFY(!P::PauseRequested(*t.d));
        QCOMPARE(t.Progress(), 0);
    }

    // A pause past the first million bytes of the file resumes at the record after the last
    // one sent: the hidden field that keeps the position must hold all of its digits.
    void pauseFarIntoTheFile()
    {
        Tab t;
        t.Plug();
        QByteArray file = Firmware();
        // Text between records is skipped: put the last 30 records 1.1 MB into the file.
        const qsizetype tenth = file.indexOf(Rec(10 * 16, 0, QByteArray(16, char(10))));
        file.insert(tenth, QByteArray(1100000, '\n'));
        t.Open(t.Write("FW.RAD", file));
        t.OnFrame(235, 20, [&] { t.Click("pause"); });
        t.Click("programa");
        QCOMPARE(t.Buttons(), Paused);
        const int framesAtPause = t.dataFrames;
        t.Click("pause");
        QVERIFY2(
            t.Log().endsWith("Firmware carregado com sucesso"), qPrintable(t.Log().right(300)));
        QCOMPARE(t.dataFrames, framesAtPause + 41 - 20); // the header record, then 40 of data
        QCOMPARE(t.model.state.flash, Image());
    }

    // Closing the window during a transfer stops it at its current attempt, as CANCELA does,
    // instead of leaving it running unseen, and the program's event loop then ends.
    void closeDuringATransfer()
    {
        Tab t;
        t.Plug();
        t.Open(t.Write("FW.RAD", Firmware()));
        t.d->show();
        t.OnFrame(235, 10, [&] { t.d->close(); });
        QTimer::singleShot(0, [&] { t.Click("programa"); });
        bool endedByItself = true;
        QTimer::singleShot(20000, [&] {
            endedByItself = false;
            QCoreApplication::exit(1);
        });
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(endedByItself);
        QVERIFY(!t.d->isVisible());
        QCOMPARE(t.dataFrames, 10);
        QVERIFY2(t.Log().endsWith("Carga do firmware Cancelada"), qPrintable(t.Log().right(200)));
        QVERIFY(!P::FirmwareActive(*t.d));
    }

    // A PAUSA during the end of load comes too late: a load the radio confirms ends as
    // loaded, and the next GRAVA FIRMWARE is not paused; one it reports as bad ends as a
    // failure, not as a pause whose CONTINUA would end the load again.
    void pauseDuringTheEnd_data()
    {
        QTest::addColumn<int>("endResult");
        QTest::newRow("loaded") << -1;
        QTest::newRow("reported bad") << 1;
    }
    void pauseDuringTheEnd()
    {
        QFETCH(int, endResult);
        Tab t;
        t.model.state.endResult = endResult;
        t.Plug();
        t.Open(t.Write("FW.RAD", Firmware()));
        t.OnFrame(234, 1, [&] { t.Click("pause"); });
        t.Click("programa");
        if (endResult >= 0) {
            QVERIFY(t.Log().contains("Gravação com problemas\nFim da Gravação\n"));
            QVERIFY(t.Log().endsWith("Erro na carga do firmware"));
            QVERIFY(!t.Log().contains("Aguardando reinicio"));
            QCOMPARE(t.Buttons(), Idle);
            QCOMPARE(t.Progress(), 0);
            QVERIFY(!P::PauseRequested(*t.d));
            return;
        }
        QVERIFY(t.Log().endsWith("Firmware carregado com sucesso"));
        QCOMPARE(t.Buttons(), "1100 CONTIN&UA");
        QVERIFY(P::PauseRequested(*t.d));
        t.model.state.flash.clear();
        t.Click("programa");
        QVERIFY(t.Log().endsWith("Firmware carregado com sucesso"));
        QCOMPARE(t.Buttons(), Idle);
        QCOMPARE(t.model.state.flash, Image());
    }

    // The cable pulled, and found out first by a write of another handler inside the
    // transfer's wait (the acknowledgement of a receiver message, say) before the line reader
    // saw it: the transfer still ends at once instead of waiting out every time-out.
    void lineGoneOnAnotherWrite()
    {
        Tab t;
        t.Plug();
        t.Open(t.Write("FW.RAD", Firmware()));
        QElapsedTimer sincePull;
        t.OnFrame(235, 10, [&] {
            t.radio.reset();
            sincePull.start();
            try {
                P::WriteByte(*t.d, 0x06);
            } catch (const PlatformError&) {
            }
        });
        t.Click("programa");
        QVERIFY2(t.Log().endsWith("Conexão com o rádio perdida\nErro na carga do firmware"),
            qPrintable(t.Log().right(200)));
        QVERIFY(sincePull.elapsed() < P::AckTimeout(*t.d));
        QCOMPARE(t.Buttons(), Idle);
    }

    // On a line paced at 9600 baud, as a real cable carries the bytes, the load goes through
    // without a repeat.
    void pacedLine()
    {
        Tab t;
        t.Plug();
        t.radio->faults.pace = true;
        t.Open(t.Write("FW.RAD", Firmware()));
        t.Click("programa");
        QVERIFY2(
            t.Log().endsWith("Firmware carregado com sucesso"), qPrintable(t.Log().right(300)));
        QVERIFY(!t.Log().contains("Time Out - Repetindo "));
        QCOMPARE(t.model.state.flash, Image());
        QCOMPARE(t.Buttons(), Idle);
    }

    // A failed port open leaves the tabs disabled: no file is asked for and nothing loads.
    void closedPort()
    {
        Tab t;
        P::PortSettings(*t.d).port = t.dir.filePath("no-port");
        t.Click("Terminal");
        QCOMPARE(t.errors->size(), 1);
        P::W<QTabWidget>(*t.d, "PG")->setCurrentWidget(P::W(*t.d, "UPDATE_RF"));
        const QString log = t.Log();
        const auto asked = P::AnswerFirmwareDialog(*t.d, t.Write("FW.RAD", Firmware()));
        t.Click("OpenFile");
        t.Click("programa");
        RunEvents(50);
        QCOMPARE(*asked, 0);
        QVERIFY(P::FirmwarePath(*t.d).isEmpty());
        QVERIFY(!P::FirmwareActive(*t.d));
        QCOMPARE(t.Log(), log);
        QCOMPARE(t.errors->size(), 1);
    }

    // A loader reply too short for its decoding is not taken, though its CRC matches: the wait
    // goes on.
    void shortLoaderReply()
    {
        Tab t;
        t.Plug();
        t.Open(t.Write("FW.RAD", Firmware()));
        t.OnFrame(235, 3, [&] { P::ProcessReceived(*t.d, QByteArray::fromHex("0100eb0036cc")); });
        t.Click("programa");
        QVERIFY(t.Log().contains("\nResposta incompleta (6 bytes) OK \nSection"));
        QVERIFY(!t.Log().contains("Time Out - Repetindo "));
        QVERIFY(t.Log().endsWith("Firmware carregado com sucesso"));
    }

    // The time-out ends only a wait still open: a reply that came first keeps its state.
    void timeOutAfterAReply()
    {
        Tab t;
        P::LoaderState(*t.d) = firmware::LoaderOutcome::Accepted;
        P::TimerACKFires(*t.d);
        QCOMPARE(int(P::LoaderState(*t.d)), 20);
        P::LoaderState(*t.d) = firmware::LoaderOutcome::Waiting;
        P::TimerACKFires(*t.d);
        QCOMPARE(int(P::LoaderState(*t.d)), 5);
    }
};

QTEST_MAIN(tst_FirmwareControls)
#include "tst_firmware_controls.moc"
