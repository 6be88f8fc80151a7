// What keeps a radio from being left half-programmed, through the window against a simulated
// radio whose flash behaves like NOR flash: a paused load resumes only on its own radio, the
// check pass refuses what the loader would, CANCELA before the erase erases nothing, each wait
// of the loader takes only its own reply, a stray frame starts no read during a load, and a
// reply damaged on the line is not believed.
#include <QTimer>

#include "firmware_tab.h"
#include "radio_hands.h"
#include "radiosim/wire.h"

using namespace firmwaretab;

namespace {

using Serial = std::array<quint8, 4>;
const Serial FirstSerial { { 0, 0, 154, 78 } }; // the simulator's radio 1
const Serial OtherSerial { { 0, 0, 154, 79 } };

// The radio line, as P::Arrive writes it.
struct RadioLine {
    radiosim::PtyRadio& radio;
    void Write(const QByteArray& bytes) { radio.Send(bytes); }
};

// RECOMEÇAR and LEITURA LOCAL on the first tab, and the read's two answers (parameters,
// client codes).
bool LocalRead(Tab& t)
{
    P::W<QTabWidget>(*t.d, "PG")->setCurrentIndex(0);
    t.Click("NxButton1");
    const bool answered = P::ClickAndSettle(*t.d, "BLeLocal", 2, 3000);
    P::W<QTabWidget>(*t.d, "PG")->setCurrentWidget(P::W(*t.d, "UPDATE_RF"));
    return answered;
}

// GRAVA FIRMWARE, paused after ten data records.
void LoadAndPause(Tab& t)
{
    t.Open(t.Write("FW.RAD", Firmware()));
    t.OnFrame(235, 10, [&t] { t.Click("pause"); });
    t.Click("programa");
    QCOMPARE(t.Buttons(), Paused);
}

const QString Refused = QStringLiteral("0111 CONTIN&UA"); // paused; GRAVA FIRMWARE enabled
const QString LoadRadioLine
    = QStringLiteral("Carga pausada é do rádio ID 1, série 0.0.154.78, hardware 14");

} // namespace

class tst_FirmwareSafety : public QObject {
    Q_OBJECT

private slots:
    // Paused, another radio on the cable (or none answering): CONTINUA reads who is there and
    // sends nothing more. With the load's radio back, CONTINUA completes the load.
    void pausedLoadBelongsToItsRadio_data()
    {
        QTest::addColumn<int>("otherId"); // -1: no radio answers
        QTest::addColumn<QString>("answered");
        QTest::newRow("another ID and serial number")
            << 7 << "Respondeu o rádio ID 7, série 0.0.154.79, hardware 14";
        QTest::newRow("the same ID, another serial number")
            << 1 << "Respondeu o rádio ID 1, série 0.0.154.79, hardware 14";
        QTest::newRow("no radio answers") << -1 << "Nenhum rádio respondeu";
    }
    void pausedLoadBelongsToItsRadio()
    {
        QFETCH(int, otherId);
        QFETCH(QString, answered);
        Tab t;
        t.Plug();
        LoadAndPause(t);
        const QByteArray halfLoaded = t.model.state.flash;
        if (otherId >= 0)
            t.model.SwapRadio(quint16(otherId), OtherSerial);
        // A read during the pause moves the ID box to the radio on the cable.
        QVERIFY(LocalRead(t));
        QCOMPARE(P::W<QComboBox>(*t.d, "ID")->currentIndex(), qMax(otherId, 1));
        if (otherId < 0) {
            P::AckTimeout(*t.d) = 200;
            t.radio->faults.unanswered = { { 226, 6 } };
        }

        const qsizetype before = t.received.size();
        t.Click("pause"); // CONTINUA
        QVERIFY2(t.Log().trimmed().endsWith(
                     "\n" + LoadRadioLine + "\n" + answered + "\nCarga continua pausada"),
            qPrintable(t.Log().right(300)));
        QCOMPARE(t.Codes(before), QList<int>(otherId < 0 ? 6 : 1, 226));
        QCOMPARE(t.received.last().second, QByteArray::fromHex("0100e20000001469"));
        QCOMPARE(t.Buttons(), Refused);
        if (otherId >= 0) {
            QCOMPARE(t.model.state.flash, radiosim::RadioState::OlderImage());
            QCOMPARE(t.model.state.erases, 0);
            QVERIFY(!t.Codes(0, OtherSerial).contains(235));
            t.model.SwapRadio(1, FirstSerial);
        }
        QCOMPARE(t.model.state.flash, halfLoaded);

        t.Click("pause"); // CONTINUA, the load's radio on the cable
        QVERIFY2(
            t.Log().endsWith("Firmware carregado com sucesso"), qPrintable(t.Log().right(300)));
        QCOMPARE(t.model.state.flash, Image());
        QCOMPARE(t.model.state.erases, 1);
        QCOMPARE(t.Buttons(), Idle);
        QCOMPARE(t.Progress(), 100);
    }

    // After a refused CONTINUA, GRAVA FIRMWARE loads the radio now on the cable afresh; the
    // paused load's radio keeps what it had.
    void freshLoadAfterARefusal()
    {
        Tab t;
        t.Plug();
        LoadAndPause(t);
        const QByteArray halfLoaded = t.model.state.flash;
        t.model.SwapRadio(1, OtherSerial);
        t.Click("pause");
        QCOMPARE(t.Buttons(), Refused);
        t.Click("programa");
        QVERIFY2(
            t.Log().endsWith("Firmware carregado com sucesso"), qPrintable(t.Log().right(300)));
        QCOMPARE(t.model.state.flash, Image());
        QCOMPARE(t.model.state.erases, 1);
        QCOMPARE(t.model.OffCable(FirstSerial)->flash, halfLoaded);
        QCOMPARE(t.Buttons(), Idle);
    }

    // A record type the loader refuses fails the check pass, unless the load ends before it.
    void checkRefusesWhatTheLoaderRefuses_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("refusal"); // "": accepted, and it loads
        const QByteArray header = Header(0x1F, 0x0E, 0x01);
        const QByteArray data = Rec(0, 0, QByteArray(16, '\x11'));
        QTest::newRow("type 06 before the end")
            << header + data + Rec(0x10, 0x06, QByteArray(2, '\x22')) + EndRecord
            << QStringLiteral("Registro de tipo 06 não permitido na posição %1")
                   .arg(header.size() + data.size());
        QTest::newRow("type 06 after an end record with end flag") << header + data
                + ":000000110001\n" + Rec(0x10, 0x06, QByteArray(2, '\x22'))
                + EndRecord << "";
    }
    void checkRefusesWhatTheLoaderRefuses()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, refusal);
        Tab t;
        t.Plug();
        const qsizetype before = t.received.size();
        t.Open(t.Write("FW.RAD", file));
        if (!refusal.isEmpty()) {
            QVERIFY2(t.Log().endsWith("\n" + refusal), qPrintable(t.Log()));
            QCOMPARE(t.Buttons(), "1000 PA&USA");
            QVERIFY(!hands::Click(*t.d, "programa"));
            RunEvents(50);
            QCOMPARE(t.received.size(), before);
            return;
        }
        QVERIFY(t.Log().endsWith("Arquivo Pronto para ser enviado"));
        t.Click("programa");
        QVERIFY2(
            t.Log().endsWith("Firmware carregado com sucesso"), qPrintable(t.Log().right(300)));
        QCOMPARE(t.model.state.flash, QByteArray(16, '\x11'));
        QCOMPARE(t.model.state.endFlag, 1);
    }

    // CANCELA, or closing the window, while the load waits for the radio's identity: the
    // identity still comes, and nothing is erased.
    void cancelBeforeTheErase_data()
    {
        QTest::addColumn<bool>("close");
        QTest::newRow("CANCELA") << false;
        QTest::newRow("closing the window") << true;
    }
    void cancelBeforeTheErase()
    {
        QFETCH(bool, close);
        Tab t;
        t.Plug();
        t.Open(t.Write("FW.RAD", Firmware()));
        const qsizetype before = t.received.size();
        if (!close) {
            t.OnFrame(226, 1, [&t] { t.Click("cancel"); });
            t.Click("programa");
        } else {
            t.d->show();
            t.OnFrame(226, 1, [&t] { t.d->close(); });
            QTimer::singleShot(0, [&t] { t.Click("programa"); });
            QTimer::singleShot(20000, [] { QCoreApplication::exit(1); });
            QCOMPARE(QCoreApplication::exec(), 0);
        }
        QVERIFY2(t.Log().endsWith("Carga do firmware Cancelada"), qPrintable(t.Log().right(300)));
        QCOMPARE(t.Codes(before), QList<int>({ 226 }));
        QCOMPARE(t.model.state.erases, 0);
        QCOMPARE(t.model.state.flash, radiosim::RadioState::OlderImage());
        QCOMPARE(t.Buttons(), Idle);
    }

    // LEITURA LOCAL while the load waits for its end-of-load result: the parameter reply is
    // the read's, and the result the radio sends afterwards decides the load.
    void localReadDuringTheEndOfLoad_data()
    {
        QTest::addColumn<int>("hardware");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("last");
        QTest::newRow("hardware 14, loaded") << 14 << 0 << "Gravação ok"
                                             << "Firmware carregado com sucesso";
        QTest::newRow("hardware 0, reported bad") << 0 << 1 << "Gravação com problemas"
                                                  << "Erro na carga do firmware";
    }
    void localReadDuringTheEndOfLoad()
    {
        QFETCH(int, hardware);
        QFETCH(int, result);
        QFETCH(QString, line);
        QFETCH(QString, last);
        Tab t;
        t.model.state.hardware = quint8(hardware);
        t.Plug();
        QByteArray file = Header(0x1F, quint8(hardware), 0x01);
        for (int i = 0; i < 4; ++i)
            file += Rec(quint16(i * 16), 0, QByteArray(16, char(i)));
        t.Open(t.Write("FW.RAD", file + EndRecord));
        t.radio->faults.unanswered = { { 234, 1 } };
        bool read = false;
        t.OnFrame(234, 1, [&] {
            read = LocalRead(t);
            // The radio's late answer to the end of load.
            t.radio->Send(radiosim::BuildFrame(1, QByteArray::fromHex("ea00") + char(result)));
        });
        t.Click("programa");
        QVERIFY(read);
        QVERIFY2(t.Log().contains(line + "\nFim da Gravação\n"), qPrintable(t.Log().right(400)));
        QVERIFY2(t.Log().endsWith(last), qPrintable(t.Log().right(300)));
        QCOMPARE(P::ParamText(*t.d, 0, 1), QStringLiteral("1")); // the read was decoded
        QCOMPARE(t.Codes(0).count(234), 1);
    }

    // A stray frame whose code byte is 0 (noise, another radio) in the middle of a load is not
    // taken for the answer to a read: nothing but the load goes on the wire, and the grid
    // keeps what it shows. Outside a load it confirms no write; once a load is over, a read is
    // awaited again (its identity read, erase and end of load leave one), and the stray frame
    // ends it as the answer to any read does, asking for the client codes.
    void strayFrameDuringALoad()
    {
        Tab t;
        t.Plug();
        const QByteArray stray = QByteArray::fromHex("0500000102");
        RadioLine line { *t.radio };
        QVERIFY(P::Arrive(*t.d, line, stray));
        QVERIFY(!P::AwaitingReply(*t.d));
        const QStringList grid = P::ParamColumn(*t.d, 1);
        QCOMPARE(grid.first(), QStringLiteral("1"));

        t.Open(t.Write("FW.RAD", Firmware()));
        P::AckTimeout(*t.d) = 300;
        t.radio->faults.unanswered = { { 235, 1 } }; // the line stays quiet for the stray frame
        t.OnFrame(235, 1, [&] { t.radio->Send(stray); });
        const qsizetype before = t.received.size();
        t.Click("programa");
        QVERIFY2(
            t.Log().endsWith("Firmware carregado com sucesso"), qPrintable(t.Log().right(300)));
        const QList<int> load
            = QList<int>({ 226, 233 }) + QList<int>(42, 235) + QList<int>({ 234 });
        QCOMPARE(t.Codes(before), load);
        QCOMPARE(P::ParamColumn(*t.d, 1), grid);
        QCOMPARE(t.model.state.flash, Image());

        QVERIFY(P::AwaitingReply(*t.d));
        const qsizetype after = t.received.size();
        QVERIFY(P::Arrive(*t.d, line, stray));
        QVERIFY(!P::AwaitingReply(*t.d));
        QVERIFY(QTest::qWaitFor([&] { return !t.Codes(after).isEmpty(); }, 3000));
        QCOMPARE(t.Codes(after), QList<int>({ 203 }));
    }

    // The radio refuses a record (status 4, flash write error), and one bit flipped on the
    // line turns the status into 0 under the CRC the radio sent. The window does not believe
    // the reply: the record goes again after its time-out, the radio holds it, and the log
    // counts the reply dropped.
    void damagedAcknowledgementIsNotBelieved()
    {
        Tab t;
        t.Plug();
        t.Open(t.Write("FW.RAD", Firmware()));
        P::AckTimeout(*t.d) = 300;
        // The third data command is the record at 0010, after the header's and 0000's.
        t.OnFrame(235, 2, [&] { t.radio->faults.unanswered = { { 235, 1 } }; });
        t.OnFrame(235, 3, [&] {
            t.model.state.flash.replace(0x10, 16, QByteArray(16, '\xff')); // refused: not written
            t.radio->Send(QByteArray::fromHex("0100eb00000010f503"));
        });
        t.Click("programa");
        QVERIFY2(
            t.Log().endsWith("Firmware carregado com sucesso"), qPrintable(t.Log().right(300)));
        QCOMPARE(int(t.Log().count("Time Out - Repetindo ")), 1);
        QVERIFY2(t.Log().contains("\n" + firmware::DamagedRepliesText(1) + "\n"),
            qPrintable(t.Log().right(300)));
        QCOMPARE(t.dataFrames, 42); // the header's, 40 records, the refused one again
        QCOMPARE(t.model.state.flash, Image());
    }
};

QTEST_MAIN(tst_FirmwareSafety)
#include "tst_firmware_safety.moc"
