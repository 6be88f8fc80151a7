// The configuration wizard walked as a technician walks it, with real clicks, against the
// simulated radio behind a pseudo-terminal.
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "ptyline.h"
#include "radio_hands.h"
#include "radiosim/ptyradio.h"
#include "radiosim/radiomodel.h"
#include "tdualprobe.h"

using P = TDualProbe;

// Each test builds a fresh simulated radio and window in Start, clicks through wizard steps, and
// waits with Quiet after each click that talks to the radio.
class tst_WizardWalk : public QObject {
    Q_OBJECT

    std::unique_ptr<radiosim::RadioModel> model;
    // The radio serves the model over a pseudo-terminal whose slave path the tool opens. Frames it
    // receives are recorded in model->framesReceived.
    std::unique_ptr<radiosim::PtyRadio> radio;
    std::unique_ptr<TDual> d;
    // Error boxes raised by the window are collected here; each walk ends by expecting none.
    std::shared_ptr<QStringList> errors;
    // Restarted on every frame received and every reply sent, so its elapsed time is the time
    // since the line last carried traffic.
    QElapsedTimer sinceTraffic;

    // A radio on the cable and the tool, not connected yet.
    void Start(const std::function<void(radiosim::RadioState&)>& setup = {})
    {
        // The setup callback changes the state before the radio is opened, so the radio answers
        // with that state from the first frame.
        model = std::make_unique<radiosim::RadioModel>();
        if (setup)
            setup(model->state);
        radio = std::make_unique<radiosim::PtyRadio>(*model);
        QString error;
        QVERIFY2(radio->Open(&error), qPrintable(error));
        // Started before the signal connections, so Quiet never sees an unstarted timer.
        sinceTraffic.start();
        connect(radio.get(), &radiosim::PtyRadio::frameReceived, this,
            [this] { sinceTraffic.restart(); });
        connect(
            radio.get(), &radiosim::PtyRadio::replySent, this, [this] { sinceTraffic.restart(); });
        d = std::make_unique<TDual>();
        errors = P::CatchErrors(*d);
        QVERIFY(hands::Activate(*d));
        // The port must be set before CONECTAR is clicked, so the tool opens the simulated radio's
        // line.
        P::PortSettings(*d).port = radio->SlavePath();
    }

    // Waits as a person does until the line is quiet: every reply in and handled.
    bool Quiet()
    {
        // Runs events in 10 ms steps. It returns true once more than 150 ms have passed without
        // traffic and the status bar is empty. After 3 s it warns with the stuck status and
        // returns false.
        QElapsedTimer total;
        total.start();
        do {
            RunEvents(10);
            if (sinceTraffic.elapsed() > 150 && P::StatusText(*d).isEmpty())
                return true;
        } while (total.elapsed() < 3000);
        qWarning("the line did not settle: status \"%s\"", qPrintable(P::StatusText(*d)));
        return false;
    }

    // isHidden reads the widget's own hidden flag, so a widget counts as shown even when its
    // parent page is not on screen.
    bool Shown(const char* name) { return !P::W(*d, name)->isHidden(); }

    // The group box in view and the guide's caption: the wizard's display.
    QString Display()
    {
        // Builds, for example, "GroupBox1 | Configure o ID do rádio". With no group box shown,
        // only the captions remain, as in "Comece AQUI".
        QStringList shown;
        for (const char* group : { "GroupBox1", "GroupBox2", "GroupBox5", "GroupBox10" })
            if (Shown(group))
                shown << QLatin1String(group);
        for (const char* label : { "Label2", "Label3" })
            if (Shown(label))
                shown << P::W<QLabel>(*d, label)->text();
        if (Shown("Label7"))
            shown << P::W<QLabel>(*d, "Label7")->text();
        return shown.join(QStringLiteral(" | "));
    }

    QString UserText() { return P::W<QLabel>(*d, "UserText")->text(); }
    // QList::value with index -1 returns an empty QByteArray, so an empty record yields an empty
    // frame instead of a failure.
    QByteArray LastFrame() { return model->framesReceived.value(model->framesReceived.size() - 1); }

private slots:
    void cleanup()
    {
        d.reset(); // the tool closes the port before the radio leaves the line
        radio.reset();
        model.reset();
    }

    void forwardWalk()
    {
        Start();
        QVERIFY(hands::Click(*d, "Terminal"));
        QVERIFY(Quiet());
        QCOMPARE(Display(), QStringLiteral("GroupBox1 | Configure o ID do rádio"));
        QCOMPARE(P::W<QComboBox>(*d, "ID")->currentText(), QStringLiteral("1"));
        // After CONECTAR, the parameter grid is filled from the radio's reply; column 1 holds the
        // values.
        QCOMPARE(P::ParamText(*d, 1, 1), QStringLiteral("0.0.154.78"));
        QVERIFY(!P::W<QCheckBox>(*d, "HBaixoConsumo")->isChecked());

        // Radio ID 7 with the low-voltage suspend.
        QVERIFY(hands::Type(*d, "ID", "7"));
        QVERIFY(hands::Click(*d, "HBaixoConsumo"));
        QVERIFY(hands::Click(*d, "BConfig"));
        QVERIFY(Quiet());
        // The configuration frame must be among all frames received, not necessarily the last one.
        QVERIFY(model->framesReceived.contains(
            QByteArray::fromHex("0700ca000000009a4e010000000100f83e")));
        // The model's state shows that the radio took the new ID and the low-voltage setting.
        QCOMPARE(int(model->state.id), 7);
        QVERIFY(model->state.lowVoltage);
        QCOMPARE(Display(), QStringLiteral("GroupBox2 | Configure o canal do rádio"));
        QCOMPARE(P::ParamText(*d, 0, 1), QStringLiteral("7"));
        QVERIFY(P::W<QCheckBox>(*d, "HBaixoConsumo")->isChecked());

        // Channel 12.
        QVERIFY(hands::Choose(*d, "BCanal", "12"));
        QVERIFY(hands::Click(*d, "BconfigCanal"));
        QVERIFY(Quiet());
        QVERIFY(model->framesReceived.contains(QByteArray::fromHex("0100d90c0000d94e")));
        QCOMPARE(int(model->state.channel), 12);
        QCOMPARE(Display(), QStringLiteral("GroupBox5 | Configure a senha do rádio"));
        QCOMPARE(P::ParamText(*d, 5, 1), QStringLiteral("12"));

        // Password 1234 without lock.
        QVERIFY(hands::Type(*d, "TSenha", "1234"));
        QVERIFY(hands::Click(*d, "BGravaSenhaD"));
        QVERIFY(Quiet());
        // Here the password store is checked as the very last frame on the line.
        QCOMPARE(LastFrame().toHex(), QByteArray("0700cd0117c4c7e384473360f7a5"));
        QCOMPARE(model->state.password, 1234u);
        QVERIFY(!model->state.locked);
        QCOMPARE(UserText(), QStringLiteral("SENHA GRAVADA - SEM TRAVA"));
        QCOMPARE(Display(), QStringLiteral("GroupBox10 | Configure as partições do rádio"));

        // Back to the password, and test it: right, then wrong.
        QVERIFY(hands::Click(*d, "NxButton2"));
        QVERIFY(Quiet());
        QCOMPARE(Display(), QStringLiteral("GroupBox5 | Configure a senha do rádio"));
        // RadioButton3 is chosen before BTesteSenha tests the typed password against the radio.
        QVERIFY(hands::Click(*d, "RadioButton3"));
        QVERIFY(hands::Click(*d, "BTesteSenha"));
        QVERIFY(Quiet());
        QCOMPARE(UserText(), QStringLiteral("SENHA CONFERE - DESTRAVADA"));
        QVERIFY(hands::Type(*d, "TSenha", "999"));
        QVERIFY(hands::Click(*d, "BTesteSenha"));
        QVERIFY(Quiet());
        // A wrong test password leaves the stored 1234 untouched and the wizard on the password
        // step.
        QCOMPARE(UserText(), QStringLiteral("SENHA ERRADA - SEM TRAVA"));
        QCOMPARE(Display(), QStringLiteral("GroupBox5 | Configure a senha do rádio"));
        QCOMPARE(model->state.password, 1234u);
        QCOMPARE(errors->size(), 0);
    }

    // Fixed-channel hardware: the channel step is skipped forward, shown going back.
    void fixedChannelHardware()
    {
        // With hardware 21, the wizard skips the channel step after the ID is stored.
        Start([](radiosim::RadioState& s) { s.hardware = 21; });
        QVERIFY(hands::Click(*d, "Terminal"));
        QVERIFY(Quiet());
        QCOMPARE(P::ParamText(*d, 2, 1), QStringLiteral("LUXAR_v8 915M"));
        QVERIFY(hands::Type(*d, "ID", "12"));
        QVERIFY(hands::Click(*d, "BConfig"));
        QVERIFY(Quiet());
        QCOMPARE(int(model->state.id), 12);
        QCOMPARE(Display(), QStringLiteral("GroupBox5 | Configure a senha do rádio"));

        QVERIFY(hands::Click(*d, "NxButton2"));
        QVERIFY(Quiet());
        QCOMPARE(Display(), QStringLiteral("GroupBox2 | Configure o canal do rádio"));
        // Going back shows the channel step with the channel box disabled, while its button stays
        // usable.
        QVERIFY(!P::W(*d, "BCanal")->isEnabled());
        QVERIFY(hands::Usable(*d, "BconfigCanal"));
        QCOMPARE(errors->size(), 0);
    }

    void backAndRestart()
    {
        Start();
        QVERIFY(hands::Click(*d, "Terminal"));
        QVERIFY(Quiet());
        QVERIFY(hands::Click(*d, "BConfig"));
        QVERIFY(Quiet());
        QCOMPARE(Display(), QStringLiteral("GroupBox2 | Configure o canal do rádio"));

        QVERIFY(hands::Click(*d, "NxButton2"));
        QVERIFY(Quiet());
        QCOMPARE(Display(), QStringLiteral("GroupBox1 | Configure o ID do rádio"));
        // A second step back reaches the start, where NxButton2 is disabled and only BLeLocal
        // moves forward again.
        QVERIFY(hands::Click(*d, "NxButton2"));
        QVERIFY(Quiet());
        QCOMPARE(Display(), QStringLiteral("Comece AQUI"));
        QVERIFY(!P::W(*d, "NxButton2")->isEnabled());
        QVERIFY(hands::Click(*d, "BLeLocal"));
        QVERIFY(Quiet());
        QCOMPARE(Display(), QStringLiteral("GroupBox1 | Configure o ID do rádio"));

        // Forward to the password step, then RECOMEÇAR: the start at once, nothing sent.
        QVERIFY(hands::Click(*d, "BConfig"));
        QVERIFY(Quiet());
        QVERIFY(hands::Click(*d, "BconfigCanal"));
        QVERIFY(Quiet());
        QCOMPARE(Display(), QStringLiteral("GroupBox5 | Configure a senha do rádio"));
        const qsizetype frames = model->framesReceived.size();
        // NxButton1 (RECOMEÇAR) sends nothing within 150 ms. It returns to the start and empties
        // column 1 of all 10 parameter rows.
        QVERIFY(hands::Click(*d, "NxButton1"));
        RunEvents(150);
        QCOMPARE(model->framesReceived.size(), frames);
        QCOMPARE(Display(), QStringLiteral("Comece AQUI"));
        QCOMPARE(P::ParamColumn(*d, 1), QStringList(10, QString()));
        QVERIFY(hands::Click(*d, "BLeLocal"));
        QVERIFY(Quiet());
        QCOMPARE(Display(), QStringLiteral("GroupBox1 | Configure o ID do rádio"));
        QCOMPARE(errors->size(), 0);
    }

    void masterRadio()
    {
        // A master radio at id 0 with surgard mode 1 and periodic time 1440 minutes; the grid is
        // expected to show "SURGARD SEM ACK" and "999 min".
        Start([](radiosim::RadioState& s) {
            s.id = 0;
            s.surgardMode = 1;
            s.periodicMinutes = 1440;
        });
        QVERIFY(hands::Click(*d, "Terminal"));
        QVERIFY(Quiet());
        QCOMPARE(Display(), QStringLiteral("GroupBox1 | Configure o ID do rádio"));
        QVERIFY(Shown("Label4") && Shown("Label6"));
        QCOMPARE(P::ParamText(*d, 7, 0), QStringLiteral("PROTOCOLO"));
        QCOMPARE(P::ParamText(*d, 7, 1), QStringLiteral("SURGARD SEM ACK"));
        QCOMPARE(P::ParamText(*d, 9, 1), QStringLiteral("999 min"));
        QVERIFY(!Shown("HBaixoConsumo"));
        const qsizetype frames = model->framesReceived.size();
        // For the master, BConfig is shown but not usable. No frame goes out and the radio's ID
        // stays 0.
        QVERIFY(!hands::Usable(*d, "BConfig")); // shown, disabled
        RunEvents(100);
        QCOMPARE(model->framesReceived.size(), frames);
        QCOMPARE(int(model->state.id), 0);
    }

    // Lock mode through its three clicks, then the lock in force on the radio.
    void lockAndUnlock()
    {
        Start();
        QVERIFY(hands::Click(*d, "Terminal"));
        QVERIFY(Quiet());
        QVERIFY(hands::Click(*d, "BConfig"));
        QVERIFY(Quiet());
        QVERIFY(hands::Click(*d, "BconfigCanal"));
        QVERIFY(Quiet());

        // Lock mode needs senha1, senha2 and senha3 in turn; the radio is locked only after the
        // third click.
        QVERIFY(hands::Click(*d, "RadioButton2"));
        QVERIFY(hands::Type(*d, "TSenha", "4321"));
        QVERIFY(hands::Click(*d, "senha1"));
        QVERIFY(hands::Click(*d, "senha2"));
        QVERIFY(!model->state.locked);
        QVERIFY(hands::Click(*d, "senha3"));
        QVERIFY(Quiet());
        QVERIFY(model->state.locked);
        QCOMPARE(model->state.password, 4321u);
        QCOMPARE(UserText(), QStringLiteral("SENHA GRAVADA - COM TRAVA"));
        QCOMPARE(Display(), QStringLiteral("GroupBox10 | Configure as partições do rádio"));

        // Without the old password the locked radio refuses a new one, with lock or without:
        // the password step stays in view with the refusal, and the log says so.
        QVERIFY(hands::Click(*d, "NxButton2"));
        QVERIFY(Quiet());
        QVERIFY(hands::Type(*d, "TSenha", "2222"));
        QVERIFY(hands::Click(*d, "senha1"));
        QVERIFY(hands::Click(*d, "senha2"));
        QVERIFY(hands::Click(*d, "senha3"));
        QVERIFY(Quiet());
        // Bytes 2 and 3 of the last frame: the lock-mode store is expected to send cd02, and the
        // plain BGravaSenhaD store below cd01.
        QCOMPARE(LastFrame().mid(2, 2).toHex(), QByteArray("cd02"));
        QCOMPARE(UserText(), QStringLiteral("SENHA ERRADA - TRAVADA"));
        QCOMPARE(Display(), QStringLiteral("GroupBox5 | Configure a senha do rádio"));
        QVERIFY(hands::Click(*d, "RadioButton1"));
        QVERIFY(hands::Type(*d, "TSenha", "1111"));
        QVERIFY(hands::Click(*d, "BGravaSenhaD"));
        QVERIFY(Quiet());
        QCOMPARE(LastFrame().mid(2, 2).toHex(), QByteArray("cd01"));
        QCOMPARE(UserText(), QStringLiteral("SENHA ERRADA - TRAVADA"));
        QCOMPARE(Display(), QStringLiteral("GroupBox5 | Configure a senha do rádio"));
        // Both refusals keep the wizard at step 3, the password step.
        QCOMPARE(int(P::WizardStep(*d)), 3);
        // One log line for each refused store, two in all.
        QCOMPARE(
            P::Log(*d).count(QStringLiteral("Senha não gravada: SENHA ERRADA - TRAVADA\n")), 2);
        QCOMPARE(model->state.password, 4321u);
        QVERIFY(model->state.locked);

        // With it, in lock mode, stored without lock: now the partitions.
        QVERIFY(hands::Click(*d, "RadioButton2"));
        QVERIFY(hands::Type(*d, "ASenha", "4321"));
        QVERIFY(hands::Click(*d, "RadioButton1"));
        QVERIFY(hands::Click(*d, "BGravaSenhaD"));
        QVERIFY(Quiet());
        QCOMPARE(UserText(), QStringLiteral("SENHA GRAVADA - SEM TRAVA"));
        QCOMPARE(Display(), QStringLiteral("GroupBox10 | Configure as partições do rádio"));
        QCOMPARE(model->state.password, 1111u);
        QVERIFY(!model->state.locked);
        QCOMPARE(errors->size(), 0);
    }
};

QTEST_MAIN(tst_WizardWalk)
#include "tst_wizard.moc"
