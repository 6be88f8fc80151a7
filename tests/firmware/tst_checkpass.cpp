// The check pass: its log, the byte count for the progress bar, its two failures.
#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include "firmware/checkpass.h"
#include "firmwarefiles.h"

namespace {

// Builds n bytes of 0x01, so a record's share of the flash sum equals its byte count: sixteen of
// them add 0x10.
QByteArray Ones(int n)
{
    return QByteArray(n, '\x01');
}

} // namespace

class tst_CheckPass : public QObject {
    Q_OBJECT

private slots:
    // Each row gives a file and what the pass must make of it: whether it is accepted, the exact
    // log text, the byte total handed to the progress bar, and how many times the event callback
    // ran.
    void checksAFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("log");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("eventRuns"); // after records with a right checksum byte

        // 0x0100 to 0x011F is one unbroken run, and the jump to 0x0400 opens Section 1; 48 bytes
        // of 0x01 sum to 0x0030, and the expected total, 49, is one more than those 48 data bytes.
        QTest::newRow("two sections")
            << Rec(0x0100, 0, Ones(16)) + Rec(0x0110, 0, Ones(16)) + Rec(0x0400, 0, Ones(8))
                + Rec(0x0408, 0, Ones(8)) + EndRecord
            << true
            << "\nSection 0 :  [0100]-[011F]\nSection 1 :  [0400]-[040F]\nChecksum Flash: 0030 "
            << 49 << 4;
        // An end record as the first line ends the pass before any section opens, so the data
        // behind it is never read: total 1, sum 0000, no callback.
        QTest::newRow("first record the end record") << EndRecord + Rec(0x0100, 0, Ones(16)) << true
                                                     << "[0000]\nChecksum Flash: 0000 " << 1 << 0;
        // A section breaks on any address that does not continue the last one, whether it jumps
        // forward (0x0104 to 0x0200) or back (0x0204 to 0x0100); twelve bytes give 000C and a
        // total of 13.
        QTest::newRow("a gap and a lower address start new sections")
            << Rec(0x0100, 0, Ones(4)) + Rec(0x0200, 0, Ones(4)) + Rec(0x0100, 0, Ones(4))
                + EndRecord
            << true
            << "\nSection 0 :  [0100]-[0103]\nSection 1 :  [0200]-[0203]\nSection 2 :  "
               "[0100]-[0103]\nChecksum Flash: 000C "
            << 13 << 3;
        // Worked sum: 510 bytes of 0xFE add 129540, and the one 0x01 makes 129541, which is 0xFA05
        // once wrapped to 16 bits; the two 0xFF bytes add nothing but still count in the total, so
        // 513 bytes plus one give 514.
        QTest::newRow("0xFF left out of the sum, the sum wraps")
            << Rec(0, 0, QByteArray(255, '\xFE')) + Rec(0x00FF, 0, QByteArray(255, '\xFE'))
                + Rec(0x01FE, 0, QByteArray::fromHex("FFFF01")) + EndRecord
            << true << "\nSection 0 :  [0000]-[0200]\nChecksum Flash: FA05 " << 514 << 3;
        // The malformed line after the end record is never parsed, and the 100 bytes behind it are
        // not counted: the total of 3 comes from two bytes.
        QTest::newRow("records after the end are neither read nor counted")
            << Rec(0x0100, 0, Ones(2)) + EndRecord + ":ZZ\n" + Rec(0x0200, 0, Ones(100)) << true
            << "\nSection 0 :  [0100]-[0101]\nChecksum Flash: 0002 " << 3 << 1;
        // An end record with the end flag does not end the pass: reading goes on, and a file that
        // stops there is refused as if the next line lacked its ':', with the open section's end
        // never logged.
        QTest::newRow("only an end record with end flag")
            << Rec(0x0100, 0, Ones(2)) + ":000102110001\n"
            << false << "\nSection 0 :  [0100]-\nNão começa com ':'" << 3 << 1;
        // A data record damaged after it was made: the radio would be given bytes nobody meant.
        QTest::newRow("a wrong checksum byte refuses the file where it stands")
            << Rec(0x0100, 0, Ones(2)) + Rec(0x0102, 0, Ones(2), 0x00) + EndRecord << false
            << "\nSection 0 :  [0100]-\nRegistro com checksum errado na posição 16 (00, o certo "
               "é F9)"
            << 3 << 1;
        // The stated checksum byte is compared with one computed from the record's own bytes;
        // position 16 is the offset where the second record starts, since the first takes 15
        // characters plus its newline.
        QTest::newRow("a changed data byte is caught by its record's checksum")
            << Rec(0x0100, 0, Ones(2)) + ":020102000102F9\n" + EndRecord << false
            << "\nSection 0 :  [0100]-\nRegistro com checksum errado na posição 16 (F9, o certo "
               "é F8)"
            << 3 << 1;
        // Types 05 and 24 pass with right checksums, so the callback runs twice; the third record,
        // at offset 28 after two 14-byte lines, is refused for its checksum.
        QTest::newRow("every data type is checked: 05, 24, F3")
            << Rec(0x0100, 0x05, Ones(1)) + Rec(0x0101, 0x24, Ones(1))
                + Rec(0x0102, 0xF3, Ones(1), 0x12) + EndRecord
            << false
            << "\nSection 0 :  [0100]-\nRegistro com checksum errado na posição 28 (12, o certo "
               "é 08)"
            << 3 << 2;
        // Headers, end records and the CRC line carry other things in their last digits.
        QTest::newRow("header, CRC line and end records are not checked")
            << Rec(0x0000, 0x90, Ones(2), 0x00) + Header(0x2F, 0x0E, 0x01, Ones(2), 0x0002)
                + Rec(0x0004, 0, Ones(2)) + ":000006110001\n" + ":00000001FFFF\n"
            << true << "Linha de CRC\n\nSection 0 :  [0000]-[0005]\nChecksum Flash: 0013 " << 7
            << 1;
        // The records behind a flag-carrying end record are read and join the same section, yet
        // the bad checksum among them is not refused.
        QTest::newRow("after an end record with end flag a bad checksum is not refused")
            << Rec(0x0100, 0, Ones(2)) + ":000102110001\n" + Rec(0x0102, 0, Ones(2), 0x00)
                + EndRecord
            << true << "\nSection 0 :  [0100]-[0103]\nChecksum Flash: 0004 " << 5 << 1;
        // A type 0x90 record logs its CRC line and still lends its two bytes and its address to
        // the section, which runs 0000 to 0003.
        QTest::newRow("CRC line: its line, then a data record")
            << Rec(0x0000, 0x90, Ones(2)) + Rec(0x0002, 0, Ones(2)) + EndRecord << true
            << "Linha de CRC\n\nSection 0 :  [0000]-[0003]\nChecksum Flash: 0004 " << 5 << 2;
        QTest::newRow("header with LL 00: HH is its checksum byte, its HH not data")
            << ":0000001F0E01D2\n" + Rec(0x0000, 0, Ones(2)) + EndRecord << true
            << "\nSection 0 :  [0000]-[0001]\nChecksum Flash: 0002 " << 3 << 1;
        QTest::newRow("header: HH and MM count as data")
            << Header(0x2F, 0x0E, 0x01, Ones(2)) + EndRecord << true
            << "\nSection 0 :  [0000]-[0001]\nChecksum Flash: 000F " << 3 << 0;
        // Non-record lines, CR LF endings and lower-case hex are passed over, so the two records
        // join into one section just as in a plain upper-case file.
        QTest::newRow("blank lines, text, CR LF and lower case between records")
            << "RAD v6\r\n\r\n" + Rec(0x0100, 0, Ones(2)).replace("\n", "\r\n") + "\r\n  --\r\n"
                + Rec(0x0102, 0, Ones(2)).toLower() + "\r\n" + EndRecord
            << true << "\nSection 0 :  [0100]-[0103]\nChecksum Flash: 0004 " << 5 << 2;
        // A file that runs out before any end record is refused with the same text as a line
        // lacking its ':'.
        QTest::newRow("no end record") << Rec(0x0100, 0, Ones(2)) << false
                                       << "\nSection 0 :  [0100]-\nNão começa com ':'" << 3 << 1;
        QTest::newRow("cut off inside a record")
            << Rec(0x0100, 0, Ones(2)) + ":0401000012" << false
            << "\nSection 0 :  [0100]-\nNão começa com ':'" << 3 << 1;
        // A non-hex digit gets its own refusal, separate from a wrong checksum, and names the
        // offset of the bad record, 16.
        QTest::newRow("a malformed digit")
            << Rec(0x0100, 0, Ones(2)) + ":02010200X1\n" + EndRecord << false
            << "\nSection 0 :  [0100]-\nRegistro inválido na "
               "posição 16"
            << 3 << 1;
        // With no bytes at all, no section header is written and the refusal is the whole log; the
        // total still ends at 1.
        QTest::newRow("empty file") << QByteArray() << false << "Não começa com ':'\n" << 1 << 0;
        // Types the loader refuses, where the transfer would reach them.
        QTest::newRow("type 06 refused where it stands")
            << Rec(0x0100, 0, Ones(2)) + Rec(0x0102, 0x06, Ones(2)) + EndRecord << false
            << "\nSection 0 :  [0100]-\nRegistro de tipo 06 não permitido na posição 16" << 3 << 1;
        // A refused type as the first record is refused before any section is logged, with total 1
        // and the callback never run.
        QTest::newRow("type 3F refused") << Rec(0x0100, 0x3F, Ones(2)) + EndRecord << false
                                         << "Registro de tipo 3F não permitido na posição 0\n"
                                         << 1 << 0;
        QTest::newRow("type E7 refused, even as the first record")
            << Rec(0x0100, 0xE7, Ones(2)) + EndRecord << false
            << "Registro de tipo E7 não permitido na posição 0\n"
            << 1 << 0;
        // Type bytes whose low part is 00 to 05 pass whatever their high part is (0x25, 0xF4,
        // 0x12).
        QTest::newRow("header types, types 00 to 05 and their high bits pass")
            << Header(0x0F, 0x0E, 0x01) + Header(0x1F, 0x0E, 0x01) + Header(0x2F, 0x0E, 0x01)
                + Rec(0x0000, 0x25, Ones(1)) + Rec(0x0001, 0xF4, Ones(1))
                + Rec(0x0002, 0x12, Ones(1)) + EndRecord
            << true << "\nSection 0 :  [0000]-[0002]\nChecksum Flash: 0003 " << 4 << 3;
        // The type 06 record behind a flagged end record is not refused, since the transfer would
        // not reach it; it still opens Section 1 and its two bytes reach the sum of 0004.
        QTest::newRow("after an end record with end flag the transfer reads no further")
            << Rec(0x0100, 0, Ones(2)) + ":000102110001\n" + Rec(0x0200, 0x06, Ones(2)) + EndRecord
            << true
            << "\nSection 0 :  [0100]-[0101]\nSection 1 :  [0200]-[0201]\nChecksum Flash: 0004 "
            << 5 << 2;
    }
    // Runs the pass on an in-memory buffer; total is seeded with 777 so each row shows that the
    // pass sets it rather than adds to it, and the lambda counts the callback runs.
    void checksAFile()
    {
        QFETCH(QByteArray, file);
        QBuffer buffer(&file);
        buffer.open(QIODevice::ReadOnly);
        LogModel log;
        quint32 total = 777;
        int eventRuns = 0;
        const firmware::CheckResult result
            = firmware::CheckFirmware(buffer, log, total, [&] { ++eventRuns; });
        QTEST(log.text, "log");
        QTEST(result.Accepted(), "ok");
        // The result says what the log's last line says: the flash sum, or the refusal.
        const QStringList lines = log.text.split('\n', Qt::SkipEmptyParts);
        // value() with index -1 returns an empty string when the log has no non-empty lines, so
        // the comparison fails instead of reading out of range.
        const QString lastLine = lines.value(lines.size() - 1);
        QCOMPARE(lastLine,
            result.Accepted()
                ? QString::asprintf("Checksum Flash: %04X ", unsigned(result.flashSum))
                : result.refusalText);
        QTEST(int(total), "total");
        QTEST(eventRuns, "eventRuns");
    }

    // A name never written in a fresh temporary directory cannot exist; the refusal text is the
    // log's only line, and total keeps its seed.
    void missingFileKeepsTheTotal()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("none.RAD");
        LogModel log;
        quint32 total = 777;
        const firmware::CheckResult result = firmware::CheckFirmwareFile(path, log, total, {});
        QCOMPARE(result.refusal, firmware::CheckRefusal::FileNotFound);
        QCOMPARE(log.text, "[" + path + "] file not found\n");
        QCOMPARE(result.refusalText + "\n", log.text);
        QCOMPARE(total, 777u);
    }

    // The file is read into memory once, and the bytes checked are handed back: they are what
    // every load sends. A file above the limit is refused before it is read.
    void readsTheFileWhole()
    {
        QTemporaryDir dir;
        const QByteArray text = Rec(0x0100, 0, Ones(2)) + EndRecord;
        const QString path = dir.filePath("F.RAD");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        }
        LogModel log;
        quint32 total = 0;
        QByteArray checked;
        QVERIFY(firmware::CheckFirmwareFile(path, log, total, {}, &checked).Accepted());
        QCOMPARE(checked, text);

        // Sparse files: nothing is written to the disk but their size.
        QFile limit(dir.filePath("LIMIT.RAD"));
        // resize grows the file to exactly the limit, and a file of that size is still read whole.
        QVERIFY(limit.open(QIODevice::WriteOnly) && limit.resize(firmware::MaxFirmwareFileSize));
        limit.close();
        QCOMPARE(firmware::ReadFirmwareFile(limit.fileName(), log).value_or("").size(),
            firmware::MaxFirmwareFileSize);
        // One byte over the limit is refused as too large, and total and the output buffer keep
        // their seeds, so a refusal writes to neither.
        QFile large(dir.filePath("LARGE.RAD"));
        QVERIFY(
            large.open(QIODevice::WriteOnly) && large.resize(firmware::MaxFirmwareFileSize + 1));
        large.close();
        log.text.clear();
        total = 777;
        checked = "kept";
        QCOMPARE(firmware::CheckFirmwareFile(large.fileName(), log, total, {}, &checked).refusal,
            firmware::CheckRefusal::TooLarge);
        QCOMPARE(log.text,
            "[" + large.fileName() + "] é grande demais: um arquivo de firmware tem até 64 MiB\n");
        QCOMPARE(total, 777u);
        QCOMPARE(checked, QByteArray("kept"));
    }

    // A device may never end and opening a pipe waits for a writer: neither is read, and the
    // pass ends at once.
    void notARegularFile()
    {
        QTemporaryDir dir;
        const QString fifo = dir.filePath("F.RAD");
        // mkfifo returns 0 on success; the loop then covers a character device, the pipe and the
        // directory itself, and each is refused as not a regular file without blocking.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        for (const QString& path : { QStringLiteral("/dev/zero"), fifo, dir.path() }) {
            LogModel log;
            quint32 total = 777;
            QCOMPARE(firmware::CheckFirmwareFile(path, log, total, {}).refusal,
                firmware::CheckRefusal::NotAFile);
            QCOMPARE(log.text, "[" + path + "] não é um arquivo comum\n");
            QCOMPARE(total, 777u);
        }
    }
};

QTEST_GUILESS_MAIN(tst_CheckPass)
#include "tst_checkpass.moc"
