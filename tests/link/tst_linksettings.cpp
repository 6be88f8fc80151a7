/*
 * Tests reading and writing the serial port settings kept in an INI file's [ComPort1] section.
 * Each load test writes text with Write into a file in the shared temporary folder, runs
 * LoadSettings on a default PortSettings and checks every field, the flow control word and the
 * character time derived from them. The store tests write to fresh paths, read the file back or
 * reload it, and check that a failed store returns false with the system's own reason while the
 * settings in memory stay as they were.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "link/linksettings.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

using namespace comm;

class tst_LinkSettings : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Truncate drops whatever an earlier row wrote; the QFile closes as the function returns, so
    // the text is on disk before the caller loads it.
    QString Write(const QByteArray& text)
    {
        const QString path = dir.filePath(QStringLiteral("ONDAVIA.ini"));
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text);
        return path;
    }

private slots:
    // Each row: the section's text and the settings it gives, starting from the defaults.
    void load_data()
    {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("baud");
        QTest::addColumn<int>("stopBits");
        QTest::addColumn<int>("dataBits");
        QTest::addColumn<int>("parity");
        QTest::addColumn<QString>("flow");
        QTest::addColumn<qint64>("characterNs"); // start, data, parity and stop bits
        // Plain ints so the rows compare with the int() casts in load.
        const int one = int(StopBits::One), none = int(Parity::None);
        // Character time here is 1 start + 7 data + 1 parity + 2 stop = 11 bits, so 11e9 ns /
        // 19200 ≈ 572916 ns.
        QTest::newRow("every key") << QByteArray("Port=/dev/ttyUSB0\nBaudRate=19200\nStopBits=2\n"
                                                 "DataBits=7\nParity=Even\nFlowControl=Hardware\n")
                                   << "/dev/ttyUSB0"
                                   << "19200" << int(StopBits::Two) << 7 << int(Parity::Even)
                                   << "Hardware" << 11'000'000'000ll / 19200;
        // Custom baud with no custom rate times at 9600; 1 + 8 + 1 parity + 1.5 stop = 11.5 bits,
        // giving 11.5e9 / 9600 ns.
        QTest::newRow("words without regard to case")
            << QByteArray("BaudRate=custom\nParity=sPaCe\nFlowControl=software\nStopBits=1.5\n")
            << "COM1"
            << "Custom" << int(StopBits::OneAndHalf) << 8 << int(Parity::Space) << "Software"
            << 11'500'000'000ll / 9600; // no custom rate: 9600
        // Every value is out of range, so each falls back to the default: 1 + 8 + 0 + 1 = 10 bits
        // at 9600.
        QTest::newRow("unknown words give the fallbacks")
            << QByteArray("BaudRate=9601\nStopBits=3\nDataBits=9\nParity=Red\n") << "COM1"
            << "9600" << one << 8 << none << "None" << 10'000'000'000ll / 9600;
        QTest::newRow("missing keys keep the settings")
            << QByteArray("Port=COM7\n") << "COM7"
            << "9600" << one << 8 << none << "None" << 10'000'000'000ll / 9600;
    }
    void load()
    {
        QFETCH(QByteArray, section);
        PortSettings settings;
        // Every row is read as the [ComPort1] section.
        LoadSettings(Write("[ComPort1]\n" + section), settings);
        QTEST(settings.port, "port");
        QTEST(settings.baudRate, "baud");
        QTEST(int(settings.stopBits), "stopBits");
        QTEST(settings.dataBits, "dataBits");
        QTEST(int(settings.parity), "parity");
        QTEST(FlowControlWord(settings.flow), "flow");
        QTEST(qint64(CharacterTime(settings).count()), "characterNs");
    }

    // Flow starts with both handshakes on; loading Custom or an unrecognised word must leave both
    // set.
    void customOrUnknownFlowKeepsWhatItWas()
    {
        for (const char* word : { "Custom", "Whatever" }) {
            PortSettings settings;
            settings.flow = { true, true };
            LoadSettings(Write(QByteArray("[ComPort1]\nFlowControl=") + word + "\n"), settings);
            QVERIFY2(settings.flow.rtsHandshake && settings.flow.xonXoff, word);
        }
    }

    void missingOrBrokenFileChangesNothing()
    {
        PortSettings settings;
        settings.port = QStringLiteral("ttyS3");
        LoadSettings(dir.filePath(QStringLiteral("absent.ini")), settings);
        // The explicit length of 18 writes the leading zero byte instead of ending the text there.
        LoadSettings(Write(QByteArray("\x00\xFF\xFE garbage [[[ =\n", 18)), settings);
        // Loading from the folder itself must change nothing either.
        LoadSettings(dir.path(), settings); // a folder, not a file
        QCOMPARE(settings.port, QStringLiteral("ttyS3"));
        QCOMPARE(settings.baudRate, QStringLiteral("9600"));
    }

    void storeWritesTheBasicKeys()
    {
        PortSettings settings;
        settings.port = QStringLiteral("/dev/pts/7");
        settings.parity = Parity::Odd;
        // None of these folders exists yet, so the store must create them.
        const QString path = dir.filePath(QStringLiteral("sub/folder/ONDAVIA.ini"));
        QVERIFY(StoreSettings(path, settings));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // trimmed drops the final newline; the keys are sorted because their order in the file is
        // not fixed.
        const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
        QCOMPARE(lines.value(0), QByteArray("[ComPort1]"));
        QStringList keys;
        for (const QByteArray& line : lines.mid(1))
            keys << QString::fromLatin1(line.trimmed());
        keys.sort();
        QCOMPARE(keys,
            QStringList({ "BaudRate=9600", "DataBits=8", "FlowControl=None", "Parity=Odd",
                "Port=/dev/pts/7", "StopBits=1" }));

        // Loading the written file back must give the same port and parity.
        PortSettings reread;
        LoadSettings(path, reread);
        QCOMPARE(reread.port, settings.port);
        QCOMPARE(reread.parity, Parity::Odd);
    }

    // A file that cannot be written is said, with the system's reason, and nothing else
    // breaks: the settings in memory stay as they are.
    void storeThatFailsSaysWhy_data()
    {
        QTest::addColumn<QString>("file"); // under the test's folder
        QTest::addColumn<int>("error"); // what the system says, as errno

        // "plain" is a regular file made by the test, so any path through it fails with ENOTDIR.
        QTest::newRow("its folder is a file") << "plain/ONDAVIA.ini" << ENOTDIR;
        QTest::newRow("a folder to make under a file") << "plain/qx284/ONDAVIA.ini" << ENOTDIR;
        QTest::newRow("it is a folder") << "folder.ini" << EISDIR;
        // A process running as root ignores the folder's permissions, so the store would not fail
        // and the row is left out.
        if (geteuid() != 0) // the administrator may write anywhere
            QTest::newRow("a read-only folder") << "readonly/ONDAVIA.ini" << EACCES;
    }
    void storeThatFailsSaysWhy()
    {
        QFETCH(QString, file);
        QFETCH(int, error);
        // A fresh root for each row keeps the permission change from reaching other rows.
        QTemporaryDir root;
        QFile plain(root.filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("folder.ini")));
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("readonly")));
        // Owner may list and enter the folder but not create files in it.
        QFile::setPermissions(
            root.filePath(QStringLiteral("readonly")), QFile::ReadOwner | QFile::ExeOwner);

        PortSettings settings;
        settings.port = QStringLiteral("/dev/pts/7");
        QString reason;
        QVERIFY(!StoreSettings(root.filePath(file), settings, &reason));
        // The reason must match strerror exactly, in the system's own language.
        QCOMPARE(reason, QString::fromLocal8Bit(std::strerror(error)));
        QCOMPARE(settings.port, QStringLiteral("/dev/pts/7"));
        // Write permission is given back before the temporary folder is removed.
        QFile::setPermissions(root.filePath(QStringLiteral("readonly")),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

QTEST_APPLESS_MAIN(tst_LinkSettings)
#include "tst_linksettings.moc"
