// The file checked is the file loaded: what becomes of it on disk after ABRE ARQUIVO, before
// GRAVA FIRMWARE or during a pause, changes nothing in what the radio receives.
#include <QFile>
#include <QtTest>

#include "firmware_tab.h"

using namespace firmwaretab;

namespace {

// Other firmware for the same radio: its data differ.
QByteArray OtherFirmware()
{
    QByteArray file = Header(0x1F, 0x0E, 0x01);
    for (int i = 0; i < 40; ++i)
        file += Rec(quint16(i * 16), 0, QByteArray(16, char(0x80 + i)));
    return file + EndRecord;
}

enum Change { Overwritten, Truncated, Removed };

void ChangeOnDisk(const QString& path, int change)
{
    if (change == Removed) {
        QFile::remove(path);
        return;
    }
    QFile file(path); // rewritten where it stands
    file.open(QIODevice::ReadWrite);
    if (change == Overwritten)
        file.write(OtherFirmware());
    file.resize(change == Overwritten ? OtherFirmware().size() : 100);
}

const QString ChangedText = QStringLiteral("Arquivo mudou no disco após a conferência: é gravado o "
                                           "arquivo conferido. Para gravar o novo, use ABRE "
                                           "ARQUIVO");

} // namespace

class tst_FirmwareFile : public QObject {
    Q_OBJECT

private slots:
    void changedAfterTheCheck_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("duringPause");
        QTest::newRow("overwritten before GRAVA FIRMWARE") << int(Overwritten) << false;
        QTest::newRow("truncated before GRAVA FIRMWARE") << int(Truncated) << false;
        QTest::newRow("removed before GRAVA FIRMWARE") << int(Removed) << false;
        QTest::newRow("overwritten during a pause") << int(Overwritten) << true;
        QTest::newRow("truncated during a pause") << int(Truncated) << true;
    }
    void changedAfterTheCheck()
    {
        QFETCH(int, change);
        QFETCH(bool, duringPause);
        Tab t;
        t.Plug();
        const QString path = t.Write("FW.RAD", Firmware());
        t.Open(path);
        QCOMPARE(t.Buttons(), Idle);
        if (duringPause) {
            t.OnFrame(235, 10, [&] { t.Click("pause"); });
            t.Click("programa");
            QCOMPARE(t.Buttons(), Paused);
            ChangeOnDisk(path, change);
            t.Click("pause");
            QVERIFY(!t.Log().contains(ChangedText)); // told at GRAVA FIRMWARE only
        } else {
            ChangeOnDisk(path, change);
            t.Click("programa");
            QVERIFY2(t.Log().contains("\n" + ChangedText + "\n"), qPrintable(t.Log().left(400)));
        }
        QVERIFY2(
            t.Log().endsWith("Firmware carregado com sucesso"), qPrintable(t.Log().right(300)));
        QCOMPARE(t.model.state.flash, Image());
        QCOMPARE(t.model.state.erases, 1);
        QCOMPARE(t.Buttons(), Idle);
        QVERIFY(t.errors->isEmpty());
    }

    // A file left as it was checked: nothing said about it.
    void unchangedFileSaysNothing()
    {
        Tab t;
        t.Plug();
        t.Open(t.Write("FW.RAD", Firmware()));
        t.Click("programa");
        QVERIFY(t.Log().endsWith("Firmware carregado com sucesso"));
        QVERIFY(!t.Log().contains(ChangedText));
        QCOMPARE(t.model.state.flash, Image());
    }
};

QTEST_MAIN(tst_FirmwareFile)
#include "tst_firmware_file.moc"
