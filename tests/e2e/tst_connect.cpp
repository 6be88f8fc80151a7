// CONECTAR as a technician meets it, against the simulated radio on a pseudo-terminal: a
// port that will not open, and a settings file that cannot be written.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>

#include "ptyline.h"
#include "radio_hands.h"
#include "radiosim/ptyradio.h"
#include "radiosim/radiomodel.h"
#include "tdualprobe.h"

#include <cerrno>
#include <cstring>

using P = TDualProbe;

class tst_Connect : public QObject {
    Q_OBJECT

    std::unique_ptr<radiosim::RadioModel> model;
    std::unique_ptr<radiosim::PtyRadio> radio;
    std::unique_ptr<TDual> d;
    std::shared_ptr<QStringList> errors;

    // What a technician sees of the link and the tabs.
    QString Window()
    {
        return QStringLiteral("%1 | Porta %2 | tabs %3 | %4")
            .arg(P::Button(*d, "Terminal")->text(),
                P::W(*d, "Porta")->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"),
                P::W(*d, "PG")->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"),
                P::StatusText(*d));
    }

    // The first read answered and its client codes with it: the wizard's first step in view.
    bool RadioRead()
    {
        return QTest::qWaitFor(
            [this] {
                return P::W(*d, "GroupBox1")->isVisible() && P::StatusText(*d).isEmpty()
                    && model->framesReceived.size() >= 2;
            },
            3000);
    }

private slots:
    void init()
    {
        model = std::make_unique<radiosim::RadioModel>();
        radio = std::make_unique<radiosim::PtyRadio>(*model);
        QString error;
        QVERIFY2(radio->Open(&error), qPrintable(error));
        d = std::make_unique<TDual>();
        errors = P::CatchErrors(*d);
        QVERIFY(hands::Activate(*d));
        P::PortSettings(*d).port = radio->SlavePath();
    }
    void cleanup()
    {
        d.reset(); // the tool closes the port before the radio leaves the line
        radio.reset();
        model.reset();
    }

    // Another program holds the port: CONECTAR shows why, and the window stays as it was,
    // with no tab to press a button on and nothing sent. Once the port is free it connects.
    void portThatWillNotOpen()
    {
        const QString before = Window();
        QCOMPARE(before, QStringLiteral("&CONECTAR | Porta on | tabs off | "));
        const QString banner = P::Log(*d);
        QSerialPort holder(radio->SlavePath());
        QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));

        QVERIFY(hands::Click(*d, "Terminal"));
        QCOMPARE(errors->size(), 1);
        QVERIFY2(errors->first().contains(radio->SlavePath()), qPrintable(errors->first()));
        QCOMPARE(Window(), before);
        QVERIFY(!P::Connected(*d));
        QVERIFY(!P::AwaitingReply(*d));
        QCOMPARE(int(P::WizardStep(*d)), 0);
        QVERIFY(!P::W(*d, "Label2")->isVisible());
        QCOMPARE(P::Log(*d), banner);
        // Buttons ready in themselves, out of reach behind the disabled tabs.
        for (const char* button : { "BlePart", "BitBtn1", "BRuido", "BleDiag", "OpenFile" }) {
            QVERIFY2(P::W(*d, button)->isEnabledTo(P::W(*d, "PG")), button);
            QVERIFY2(!P::W(*d, button)->isEnabled(), button);
        }
        RunEvents(100);
        QVERIFY(model->framesReceived.isEmpty());

        holder.close();
        QVERIFY(hands::Click(*d, "Terminal"));
        QVERIFY(RadioRead());
        QCOMPARE(Window(), QStringLiteral("&DESCONECTAR | Porta off | tabs on | "));
        QCOMPARE(model->framesReceived.first().toHex(), QByteArray("0000e200000015b8"));
        QCOMPARE(errors->size(), 1);
    }

    // A settings file that cannot be written: the log says so and why, after CONECTAR has
    // emptied it, and the radio is read all the same.
    void settingsThatCannotBeKept_data()
    {
        QTest::addColumn<QString>("file"); // under a fresh folder
        QTest::addColumn<int>("error"); // the system's reason, as errno
        QTest::newRow("its folder is a file") << "qx284/ONDAVIA.ini" << ENOTDIR;
        QTest::newRow("it is a folder") << "ONDAVIA.ini" << EISDIR;
    }
    void settingsThatCannotBeKept()
    {
        QFETCH(QString, file);
        QTemporaryDir config;
        QFile plain(config.filePath(QStringLiteral("qx284")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QVERIFY(QDir(config.path()).mkdir(QStringLiteral("ONDAVIA.ini")));
        d->SettingsFile = config.filePath(file);

        QVERIFY(hands::Click(*d, "Terminal"));
        QVERIFY(RadioRead());
        QFETCH(int, error);
        QCOMPARE(P::Log(*d),
            QStringLiteral("Não foi possível guardar a escolha da porta em %1: %2\n")
                .arg(d->SettingsFile, QString::fromLocal8Bit(std::strerror(error))));
        QVERIFY(P::Connected(*d));
        QCOMPARE(Window(), QStringLiteral("&DESCONECTAR | Porta off | tabs on | "));
        QCOMPARE(P::ParamText(*d, 1, 1), QStringLiteral("0.0.154.78"));
        QCOMPARE(errors->size(), 0);
    }
};

QTEST_MAIN(tst_Connect)
#include "tst_connect.moc"
