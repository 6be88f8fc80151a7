// The record of a bench: its lines written whole by many writers at once, read back around the
// lines that are not records, whether a radio's work is already done, and qx284 history.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <set>
#include <thread>
#include <vector>

#include "cli/command.h"
#include "cli/console.h"
#include "cli/record.h"
#include "cli/stop.h"

using cli::RecordEntry;

// Tests the record that the program appends to as JSON lines, one per radio job, and the history
// command that reads it back. The helpers build entries and fixed JSON lines, compare entries
// field by field and write or read whole files. The test class checks several things: the round
// trip of every field, appending after cut or unended lines, lines that are not records, following
// a growing file and concurrent writers. It also checks the already-done rule and the history
// filters and output. When the QX_RECORD_APPENDER environment variable is set, main skips the
// tests and only appends lines, so the concurrency test can start copies of this program as extra
// writers.
Q_DECLARE_METATYPE(cli::RecordEntry)
Q_DECLARE_METATYPE(QList<cli::RecordEntry>)

namespace {

// The first field in which two entries differ, "" when none does.
QString Difference(const RecordEntry& a, const RecordEntry& b)
{
// Each use compares one field with operator== only and returns that field's name on the first
// mismatch, so the order of these lines decides which difference is reported when several fields
// differ.
#define QX_SAME(field)                                                                             \
    if (!(a.field == b.field))                                                                     \
        return QStringLiteral(#field);
    QX_SAME(time)
    QX_SAME(host)
    QX_SAME(port)
    QX_SAME(device)
    QX_SAME(usbSerial)
    QX_SAME(command)
    QX_SAME(id)
    QX_SAME(serial)
    QX_SAME(hardware)
    QX_SAME(versionBefore)
    QX_SAME(revisionBefore)
    QX_SAME(versionAfter)
    QX_SAME(revisionAfter)
    QX_SAME(file)
    QX_SAME(fileSha256)
    QX_SAME(flashSum)
    QX_SAME(profile)
    QX_SAME(profileSha256)
    QX_SAME(result)
    QX_SAME(state)
    QX_SAME(message)
    QX_SAME(seconds)
    QX_SAME(records)
    QX_SAME(retries)
#undef QX_SAME
    return QString();
}

// Parses with milliseconds and converts to UTC, so values built here compare equal to times read
// back in UTC; an unparsable string gives an invalid QDateTime.
QDateTime Utc(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toUTC();
}

// A load with every field known.
RecordEntry FullLoad()
{
    // Every field below is set, so the round trip covers each key; the message has a quote and a
    // newline to exercise JSON escaping.
    RecordEntry e;
    e.time = Utc("2026-03-01T12:34:56.789Z");
    e.host = QStringLiteral("bancada-2");
    e.port = QStringLiteral("usb:A10K3B");
    e.device = QStringLiteral("/dev/ttyUSB3");
    e.usbSerial = QStringLiteral("A10K3B");
    e.command = QStringLiteral("flash");
    e.id = 7;
    e.serial = QStringLiteral("0.0.154.78");
    e.hardware = QStringLiteral("LUXAR_v8 460M");
    e.versionBefore = 6;
    e.revisionBefore = 11;
    e.versionAfter = 6;
    e.revisionAfter = 12;
    e.file = QStringLiteral("FIRMWARE.RAD");
    e.fileSha256
        = QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Written to the line as the hex text "2B9E", not as a number, as FullLoadLine shows.
    e.flashSum = 0x2B9E;
    e.profile = QStringLiteral("obra.ini");
    e.profileSha256
        = QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    e.result = QStringLiteral("ok");
    e.state = QStringLiteral("loaded");
    e.message = QStringLiteral("Gravação ok, \"sem\" erros\nlinha 2");
    e.seconds = 95.25;
    e.records = 1234;
    e.retries = 3;
    return e;
}

// The same load as its line in a record: the key names a record keeps for good.
const QByteArray FullLoadLine
    = "{\"command\":\"flash\",\"device\":\"/dev/ttyUSB3\","
      "\"file\":\"FIRMWARE.RAD\",\"file_sha256\":"
      "\"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\","
      "\"firmware_revision_after\":12,\"firmware_revision_before\":11,"
      "\"firmware_version_after\":6,\"firmware_version_before\":6,"
      "\"flash_sum\":\"2B9E\",\"hardware\":\"LUXAR_v8 460M\","
      "\"host\":\"bancada-2\",\"id\":7,"
      "\"message\":\"Gravação ok, \\\"sem\\\" erros\\nlinha 2\","
      "\"port\":\"usb:A10K3B\",\"profile\":\"obra.ini\","
      "\"profile_sha256\":"
      "\"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\","
      "\"radio_state\":\"loaded\",\"records\":1234,\"result\":\"ok\","
      "\"retries\":3,\"seconds\":95.25,\"serial\":\"0.0.154.78\","
      "\"time\":\"2026-03-01T12:34:56.789Z\",\"usb_serial\":\"A10K3B\"}";

// A radio that never answered: nothing of it known.
RecordEntry UnknownRadio()
{
    // id and the other unset fields keep their defaults, which roundTrip expects to be written as
    // null and read back as unknown.
    RecordEntry e;
    e.time = Utc("2026-03-02T08:00:00Z");
    e.host = QStringLiteral("bancada-2");
    e.port = QStringLiteral("ttyUSB0");
    e.command = QStringLiteral("configure");
    e.result = QStringLiteral("failed");
    e.state = QStringLiteral("untouched");
    e.message = QStringLiteral("o rádio em ttyUSB0 não respondeu em 2 s");
    return e;
}

// A line a writer of the concurrency test appends: its number and a message long enough that
// a line cut or mixed with another shows.
QString NumberedMessage(const QString& tag, int n)
{
    // The run of ç is 100 + (n * 397) % 3000 characters long, so lengths vary from line to line: n
    // = 1 gives 497 and n = 10 gives 1070 (3970 % 3000 = 970). Since ç takes two bytes in UTF-8, a
    // mixed or cut line changes the text and no longer matches the message rebuilt from its tag
    // and number.
    return tag + QLatin1Char(':') + QString::number(n) + QLatin1Char(' ')
        + QString(100 + (n * 397) % 3000, QChar(u'ç'));
}

RecordEntry Numbered(const QString& tag, int n)
{
    // The tag goes in port and the number in records, so the pair (port, records) names the writer
    // and the line; concurrentAppenders rebuilds the message from that pair.
    RecordEntry e = UnknownRadio();
    e.port = tag;
    e.records = n;
    e.message = NumberedMessage(tag, n);
    return e;
}

// Appends count numbered lines; "" or the first failure.
QString AppendNumbered(const QString& path, const QString& tag, int count)
{
    // Stops at the first error and returns it, so later lines of that writer are not attempted.
    for (int n = 0; n < count; ++n) {
        const QString error = cli::AppendRecord(path, Numbered(tag, n));
        if (!error.isEmpty())
            return error;
    }
    return QString();
}

// The helper mode of this program, for the test of writers in several processes:
// QX_RECORD_APPENDER="PATH\nTAG\nCOUNT".
constexpr char AppenderVariable[] = "QX_RECORD_APPENDER";

// Compact JSON with no trailing newline; callers add the '\n' where a whole record line is needed.
QByteArray Line(const QJsonObject& json)
{
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // WriteOnly truncates an existing file; the result is true only when every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

RecordEntry Work(const QString& command, const QString& serial, const QString& sha, int id = -1,
    const QString& result = QStringLiteral("ok"), const QString& state = QStringLiteral("loaded"))
{
    // Fields not set here keep their defaults, so entries differ only in what alreadyDone cares
    // about.
    RecordEntry e;
    e.command = command;
    e.serial = serial;
    (command == QLatin1String("flash") ? e.fileSha256 : e.profileSha256) = sha;
    // The default -1 is what the row "set up, any ID asked" uses for a job that accepts any ID.
    e.id = id;
    e.result = result;
    e.state = state;
    return e;
}

// A line of the record history reads, as qx284 writes one.
QByteArray HistoryLine(const char* time, const char* port, const char* command, int id,
    const char* serial, const char* result, const char* state, const char* message)
{
    // host, seconds, records and retries are the same on every line, so the filters are told apart
    // only by time, port, command, id and serial; no digest keys are written.
    QJsonObject json { { "time", time }, { "host", "bancada" }, { "port", port },
        { "command", command }, { "id", id }, { "serial", serial }, { "result", result },
        { "radio_state", state }, { "message", QString::fromUtf8(message) }, { "seconds", 61.5 },
        { "records", 40 }, { "retries", 1 } };
    // Flash lines carry the firmware file and versions and other commands carry the profile, which
    // is what the table and CSV columns for each kind show.
    if (QByteArray(command) == "flash") {
        json.insert("file", "FIRMWARE.RAD");
        json.insert("firmware_version_before", 6);
        json.insert("firmware_revision_before", 11);
        json.insert("firmware_version_after", 6);
        json.insert("firmware_revision_after", 12);
    } else {
        json.insert("profile", "obra.ini");
    }
    // The newline makes the line whole, so the lines can be concatenated into one file.
    return Line(json) + '\n';
}

} // namespace

// Each private slot is one test or, with the _data suffix, its rows; history_ is written in
// initTestCase and read by the history tests, and every file lives in dir_, which is removed with
// the object.
class tst_Record : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString history_; // the record the history tests read

    // All the test files are kept under the one temporary folder, so names only have to differ
    // within this class.
    QString Path(const QString& name) const { return dir_.filePath(name); }

private slots:
    void initTestCase()
    {
        // Every path below depends on the temporary folder having been created.
        QVERIFY(dir_.isValid());
        history_ = Path(QStringLiteral("history.jsonl"));
        // In the order the bench wrote them, not that of their times; line 3 was cut.
        QVERIFY(WriteAll(history_,
            HistoryLine("2026-03-05T15:00:00Z", "ttyUSB1", "flash", 8, "0.0.1.8", "ok", "loaded",
                "Gravação ok")
                + HistoryLine("2026-03-01T15:00:00Z", "ttyUSB0", "flash", 7, "0.0.1.7", "failed",
                    "partly_written", "Sem resposta, \"CRC\" errado\nde novo")
                + "{\"time\":\"2026-03-06T10:00:00Z\",\"port\":\"tty\n"
                + HistoryLine("2026-03-10T15:00:00Z", "ttyUSB0", "configure", 7, "0.0.1.7", "ok",
                    "configured", "configurado")
                + HistoryLine("2026-03-10T09:00:00Z", "ttyUSB2", "flash", 9, "0.0.1.9", "ok",
                    "loaded", "Gravação ok")));
    }

    // Every field written and read back; the line's keys and values as the record keeps them.
    void roundTrip()
    {
        // Comparing bytes pins down the key names, the key order and the value formats, not just
        // the values.
        QCOMPARE(Line(cli::RecordJson(FullLoad())), FullLoadLine);
        QString error;
        const std::optional<RecordEntry> full
            = cli::RecordFromJson(QJsonDocument::fromJson(FullLoadLine).object(), &error);
        QVERIFY2(full, qPrintable(error));
        // An empty result means every compared field matched; a name says which field came back
        // different.
        QCOMPARE(Difference(*full, FullLoad()), QString());

        // Through a file: the unknowns (null in the line) come back unknown.
        const QString path = Path(QStringLiteral("roundtrip.jsonl"));
        QCOMPARE(cli::AppendRecord(path, FullLoad()), QString());
        QCOMPARE(cli::AppendRecord(path, UnknownRadio()), QString());
        const cli::RecordRead read = cli::ReadRecord(path);
        QCOMPARE(read.error, QString());
        QCOMPARE(read.badLines, QList<int>());
        QCOMPARE(read.entries.size(), 2);
        QCOMPARE(Difference(read.entries[0], FullLoad()), QString());
        QCOMPARE(Difference(read.entries[1], UnknownRadio()), QString());
        // The second line of the file is the unknown radio, and its unset id must be written as an
        // explicit null rather than left out.
        QVERIFY(ReadAll(path).split('\n')[1].contains("\"id\":null"));

        // The time and host an entry leaves out are those of its writing.
        RecordEntry unstamped = UnknownRadio();
        unstamped.time = QDateTime();
        unstamped.host.clear();
        // One millisecond of slack before the call keeps a stamp taken within the same millisecond
        // inside the range.
        const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
        QCOMPARE(cli::AppendRecord(path, unstamped), QString());
        // The third entry is the unstamped one; value() gives a default entry instead of failing
        // if it is missing, so the check below fails instead.
        const RecordEntry stamped = cli::ReadRecord(path).entries.value(2);
        QVERIFY(stamped.time >= before && stamped.time <= QDateTime::currentDateTimeUtc());
        QCOMPARE(stamped.host, QSysInfo::machineHostName());

        // The expected hex equals the file digest in FullLoad, so that field holds a real digest
        // of "abc".
        QCOMPARE(cli::Sha256Hex("abc"),
            QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    }

    // What was in the file stays byte for byte; a cut last line is ended first, so that the new
    // line stands alone.
    void append_data()
    {
        // before is what the file holds first, and between is what AppendRecord must insert ahead
        // of its own lines, so the old bytes stay untouched.
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("between");
        QTest::addColumn<QList<int>>("badLines");
        QTest::newRow("no file") << false << QByteArray() << QByteArray() << QList<int>();
        QTest::newRow("empty file") << true << QByteArray() << QByteArray() << QList<int>();
        QTest::newRow("whole lines") << true << FullLoadLine + '\n' << QByteArray() << QList<int>();
        QTest::newRow("a line cut")
            << true << QByteArray("{\"time\":\"2026-03-0") << QByteArray("\n") << QList<int> { 1 };
        // A complete record that only lacks its newline gets one and stays a good record, so no
        // line is bad.
        QTest::newRow("a whole line without its newline")
            << true << FullLoadLine << QByteArray("\n") << QList<int>();
    }
    void append()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, between);
        // The data tag is part of the file name, so each row starts from its own file.
        const QString path = Path(QStringLiteral("append-%1.jsonl").arg(QTest::currentDataTag()));
        if (exists)
            QVERIFY(WriteAll(path, before));
        // Two appends check that the second line follows the first directly, with nothing added
        // between them.
        for (int n = 0; n < 2; ++n)
            QCOMPARE(cli::AppendRecord(path, Numbered(QStringLiteral("a"), n)), QString());
        const QByteArray after = ReadAll(path);
        QVERIFY(after.startsWith(before + between));
        // The added part is only the two new lines, each ending in a newline, so nothing extra was
        // inserted or dropped.
        const QByteArray added = after.mid(before.size() + between.size());
        QCOMPARE(added.count('\n'), 2);
        QVERIFY(added.endsWith('\n'));
        const cli::RecordRead read = cli::ReadRecord(path);
        QTEST(read.badLines, "badLines");
        // At least two, because a row whose old content was a whole record reads three entries;
        // the new ones are always the last two.
        QVERIFY(read.entries.size() >= 2);
        for (int n = 0; n < 2; ++n)
            QCOMPARE(Difference(read.entries[read.entries.size() - 2 + n],
                         Numbered(QStringLiteral("a"), n)),
                QString());
    }

    void appendRefused()
    {
        // The folder does not exist, so the append cannot create the file.
        const QString path = Path(QStringLiteral("no such folder/record.jsonl"));
        // The error message starts with a fixed phrase and the path, followed by ": " and the
        // reason, which is not checked here.
        QVERIFY(cli::AppendRecord(path, FullLoad())
                    .startsWith(QStringLiteral("não foi possível gravar no registro ") + path
                        + QStringLiteral(": ")));
        // A refused append leaves nothing on disk.
        QVERIFY(!QFile::exists(path));
    }

    // Each line between two records: read as one, or told by its number and read around.
    void badLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("record");
        const QJsonObject full = QJsonDocument::fromJson(FullLoadLine).object();
        // Both lambdas copy the full record and change one key, so a row's fate depends on that
        // key alone; insert replaces the existing value.
        auto with = [&full](const char* key, const QJsonValue& value) {
            QJsonObject json = full;
            json.insert(QLatin1String(key), value);
            return Line(json);
        };
        auto without = [&full](const char* key) {
            QJsonObject json = full;
            json.remove(QLatin1String(key));
            return Line(json);
        };
        QTest::newRow("garbage") << QByteArray("\x01\xff not json at all") << false;
        // Half of the line is not valid JSON, as a write stopped by a crash would leave it.
        QTest::newRow("cut") << FullLoadLine.left(FullLoadLine.size() / 2) << false;
        QTest::newRow("an array") << QByteArray("[1,2,3]") << false;
        QTest::newRow("id as text") << with("id", "7") << false;
        QTest::newRow("id with a fraction") << with("id", 7.5) << false;
        QTest::newRow("negative records") << with("records", -1) << false;
        QTest::newRow("port a number") << with("port", 3) << false;
        QTest::newRow("time not a date") << with("time", "ontem") << false;
        QTest::newRow("flash sum not hex") << with("flash_sum", "2B9G") << false;
        QTest::newRow("no time") << without("time") << false;
        QTest::newRow("no result") << without("result") << false;
        QTest::newRow("null command") << with("command", QJsonValue()) << false;
        // 2 << 20 is 2,097,152 characters; the row expects a line this long to be refused even
        // though its JSON is valid.
        QTest::newRow("longer than any record")
            << with("message", QString(2 << 20, QLatin1Char('x'))) << false;
        // null stands for an unknown value, so it is accepted where a wrong type is not.
        QTest::newRow("unknowns null") << with("id", QJsonValue()) << true;
        // An unknown key is ignored, so a reader keeps taking lines that hold more keys than it
        // knows.
        QTest::newRow("a key of a later version") << with("site", "obra 12") << true;
        // The row expects these four keys to be enough for a record, while dropping time or result
        // makes a line bad.
        QTest::newRow("only the keys every line has")
            << QByteArray("{\"time\":\"2026-03-01T12:00:00Z\",\"port\":\"ttyUSB0\","
                          "\"command\":\"flash\",\"result\":\"ok\"}")
            << true;
        // A Windows line ending is taken as the same record.
        QTest::newRow("carriage return") << FullLoadLine + '\r' << true;
    }
    void badLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, record);
        const QString path = Path(QStringLiteral("bad-%1.jsonl").arg(QTest::currentDataTag()));
        // The last record without its newline: a reader takes it all the same.
        QVERIFY(WriteAll(path, FullLoadLine + '\n' + line + "\n\n" + FullLoadLine));
        const cli::RecordRead read = cli::ReadRecord(path);
        QCOMPARE(read.error, QString());
        QCOMPARE(read.badLines, record ? QList<int>() : QList<int> { 2 });
        QCOMPARE(read.entries.size(), record ? 3 : 2);
        QCOMPARE(Difference(read.entries.last(), FullLoad()), QString());
    }

    // A reader that follows the record takes only what was added since, never a line still
    // being written, and starts again when the file is replaced by a shorter one.
    void followed()
    {
        const QString path = Path(QStringLiteral("followed.jsonl"));
        // The file ends in the first 40 bytes of a second line, which a writer could still be
        // finishing.
        QVERIFY(WriteAll(path, FullLoadLine + '\n' + FullLoadLine.left(40)));
        qint64 offset = 0;
        // The reader takes only whole lines and moves the offset past them, to the start of the
        // unfinished line, at FullLoadLine.size() + 1.
        cli::RecordRead read = cli::ReadRecordFrom(path, &offset);
        QCOMPARE(read.entries.size(), 1);
        QCOMPARE(offset, qint64(FullLoadLine.size() + 1));
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        // Completing the cut line and adding one more makes two whole lines after the offset.
        file.write(FullLoadLine.mid(40) + '\n' + FullLoadLine + '\n');
        file.close();
        read = cli::ReadRecordFrom(path, &offset);
        QCOMPARE(read.entries.size(), 2);
        QCOMPARE(Difference(read.entries.first(), FullLoad()), QString());
        // With the file fully read, the offset is its size, 3 * (L + 1) bytes for a line of L
        // bytes, and the next read finds nothing new.
        QCOMPARE(offset, QFileInfo(path).size());
        QCOMPARE(cli::ReadRecordFrom(path, &offset).entries.size(), 0);
        // The replacement, L + 1 bytes, is shorter than the stored offset, which is how the reader
        // sees the file was replaced.
        QVERIFY(WriteAll(path, FullLoadLine + '\n'));
        read = cli::ReadRecordFrom(path, &offset);
        // rewound reports that reading started again from the beginning, so the single line is
        // read again.
        QVERIFY(read.rewound);
        QCOMPARE(read.entries.size(), 1);
    }

    void missingOrUnreadable()
    {
        const cli::RecordRead missing = cli::ReadRecord(Path(QStringLiteral("none.jsonl")));
        // A missing file is not an error: found is false and error stays empty, so a caller can
        // treat it as an empty record.
        QVERIFY(!missing.found);
        QCOMPARE(missing.error, QString());
        QVERIFY(missing.entries.isEmpty());
        // A folder exists but cannot be read as a file, so found is true and error is set.
        const cli::RecordRead folder = cli::ReadRecord(dir_.path());
        QVERIFY(folder.found);
        QVERIFY(folder.error.startsWith(QStringLiteral("não foi possível ler ")));
    }

    // Writers in three processes and three threads of this one, all at once on one file:
    // every line whole, none lost, none twice.
    void concurrentAppenders()
    {
        const QString path = Path(QStringLiteral("concurrent.jsonl"));
        constexpr int Count = 120;
        QList<QProcess*> processes;
        // The processes are started before the threads, so all six writers append during the same
        // period.
        for (int p = 0; p < 3; ++p) {
            // Parented to the test object, so each QProcess is deleted with it.
            auto* process = new QProcess(this);
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // Each child appends Count lines tagged p0, p1 or p2 to the same path.
            environment.insert(QLatin1String(AppenderVariable),
                QStringLiteral("%1\np%2\n%3").arg(path).arg(p).arg(Count));
            process->setProcessEnvironment(environment);
            process->start(QCoreApplication::applicationFilePath(), {});
            processes << process;
        }
        // Each thread writes only its own slot, so the vector needs no lock.
        std::vector<QString> errors(3); // one a thread, none shared
        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t)
            threads.emplace_back(
                [&, t] { errors[t] = AppendNumbered(path, QStringLiteral("t%1").arg(t), Count); });
        for (std::thread& thread : threads)
            thread.join();
        for (const QString& error : errors)
            QCOMPARE(error, QString());
        for (QProcess* process : processes) {
            // Up to a minute for each child; any error it hit appears on its standard error and as
            // exit code 1.
            QVERIFY(process->waitForFinished(60000));
            QCOMPARE(process->readAllStandardError(), QByteArray());
            QCOMPARE(process->exitCode(), 0);
        }

        const cli::RecordRead read = cli::ReadRecord(path);
        QCOMPARE(read.badLines, QList<int>());
        // Six writers times 120 lines gives 720 entries, all of which must read as records.
        QCOMPARE(read.entries.size(), 6 * Count);
        std::set<std::pair<QString, int>> seen;
        for (const RecordEntry& entry : read.entries) {
            // A line cut or mixed with another would not rebuild from its own tag and number.
            QCOMPARE(entry.message, NumberedMessage(entry.port, entry.records));
            // A second insert of the same pair means a line was written twice.
            QVERIFY(seen.insert({ entry.port, entry.records }).second);
        }
        QCOMPARE(int(seen.size()), 6 * Count);
    }

    void alreadyDone_data()
    {
        QTest::addColumn<QList<RecordEntry>>("record");
        QTest::addColumn<RecordEntry>("work");
        QTest::addColumn<bool>("done");
        const QString radio = QStringLiteral("0.0.154.78"), other = QStringLiteral("0.0.154.79");
        const QString f = QStringLiteral("flash"), c = QStringLiteral("configure");
        const QString ok = QStringLiteral("ok"), failed = QStringLiteral("failed");
        // Two base jobs: a load of file aa with any ID, and a set-up with profile pp as ID 8.
        const RecordEntry loadA = Work(f, radio, "aa"), setUp = Work(c, radio, "pp", 8);
        QTest::newRow("empty record") << QList<RecordEntry>() << loadA << false;
        QTest::newRow("loaded with the file") << QList<RecordEntry> { loadA } << loadA << true;
        QTest::newRow("loaded with another file")
            << QList<RecordEntry> { Work(f, radio, "bb") } << loadA << false;
        QTest::newRow("another radio loaded")
            << QList<RecordEntry> { Work(f, other, "aa") } << loadA << false;
        QTest::newRow("the load failed")
            << QList<RecordEntry> { Work(f, radio, "aa", -1, failed, "partly_written") } << loadA
            << false;
        // A later failed load that left the radio partly written undoes the earlier success.
        QTest::newRow("loaded, then left partly written by another load")
            << QList<RecordEntry> { loadA, Work(f, radio, "aa", -1, failed, "partly_written") }
            << loadA << false;
        QTest::newRow("loaded, then another file")
            << QList<RecordEntry> { loadA, Work(f, radio, "bb") } << loadA << false;
        // The row expects lines that left the radio untouched or only identified it not to count
        // against the earlier load, and a skip that reports it as already loaded keeps it done.
        QTest::newRow("loaded, then a try that never reached it, then skipped")
            << QList<RecordEntry> { loadA, Work(f, radio, "aa", -1, failed, "untouched"),
                   Work(f, radio, "bb", -1, "cancelled", "identified"),
                   Work(f, radio, "aa", -1, "skipped", "loaded") }
            << loadA << true;
        // Without a serial the radio cannot be matched, so even an identical job counts as not
        // done.
        QTest::newRow("serial not known")
            << QList<RecordEntry> { Work(f, QString(), "aa") } << Work(f, QString(), "aa") << false;
        QTest::newRow("set up with the profile and ID")
            << QList<RecordEntry> { setUp } << setUp << true;
        QTest::newRow("set up as another ID")
            << QList<RecordEntry> { Work(c, radio, "pp", 9) } << setUp << false;
        // The asked job has ID -1, and the row expects it to match the set-up done as ID 9.
        QTest::newRow("set up, any ID asked")
            << QList<RecordEntry> { Work(c, radio, "pp", 9) } << Work(c, radio, "pp") << true;
        QTest::newRow("set up with another profile")
            << QList<RecordEntry> { Work(c, radio, "qq", 8) } << setUp << false;
        // The same digest under a flash command does not count as a set-up with that profile.
        QTest::newRow("a load is not a set-up")
            << QList<RecordEntry> { Work(f, radio, "pp", 8) } << setUp << false;
        // A later firmware load does not undo an earlier set-up in this row's expectation.
        QTest::newRow("set up, then a load")
            << QList<RecordEntry> { setUp, loadA } << setUp << true;
    }
    void alreadyDone()
    {
        QFETCH(QList<RecordEntry>, record);
        QFETCH(RecordEntry, work);
        QTEST(cli::AlreadyDone(record, work), "done");
    }

    // The lines a filter keeps, oldest first, each told by its serial and command; the bad
    // line told on standard error whatever the filter.
    void historyFilters_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QStringList>("lines");
        // Each expected line is the serial and command of an entry; they are listed in time order,
        // not in the order the history file holds them.
        const QString f7 = "0.0.1.7 flash", c7 = "0.0.1.7 configure", f8 = "0.0.1.8 flash",
                      f9 = "0.0.1.9 flash";
        QTest::newRow("all") << QStringList() << QStringList { f7, f8, f9, c7 };
        QTest::newRow("serial") << QStringList { "--serial", "0.0.1.7" } << QStringList { f7, c7 };
        QTest::newRow("id") << QStringList { "--id", "8" } << QStringList { f8 };
        // A date alone starts at the beginning of that day, so the flash at 15:00 on that day is
        // kept.
        QTest::newRow("since a day")
            << QStringList { "--since", "2026-03-05" } << QStringList { f8, f9, c7 };
        QTest::newRow("since an instant in UTC")
            << QStringList { "--since", "2026-03-10T12:00:00Z" } << QStringList { c7 };
        QTest::newRow("since an instant with its zone, the line at it kept")
            << QStringList { "--since", "2026-03-10T12:00:00+03:00" } << QStringList { f9, c7 };
        QTest::newRow("serial and since")
            << QStringList { "--serial", "0.0.1.7", "--since", "2026-03-03" } << QStringList { c7 };
        QTest::newRow("no such radio") << QStringList { "--serial", "9.9.9.9" } << QStringList();
    }
    void historyFilters()
    {
        QFETCH(QStringList, words);
        cli::BufferConsole console;
        cli::StopRequests stop;
        // Exit status 0 even though the file holds a bad line; the bad line is only reported.
        QCOMPARE(cli::Run(QStringList { "history", history_, "--json" } + words, console, stop), 0);
        // The cut third line is reported on standard error for every filter, even when no entry
        // matches.
        QCOMPARE(console.err,
            QStringLiteral("qx284 history: %1: linha 3 não é um registro\n").arg(history_));
        const QJsonObject json = QJsonDocument::fromJson(console.out.toUtf8()).object();
        // The JSON output also names the bad line, outside the entries array.
        QCOMPARE(json.value("bad_lines").toArray(), QJsonArray { 3 });
        QStringList lines;
        for (const QJsonValue& line : json.value("entries").toArray())
            lines << line["serial"].toString() + ' ' + line["command"].toString();
        QTEST(lines, "lines");
    }

    // The table in local time, a message's line break made a blank; the CSV with every field,
    // in UTC, quoted where a spreadsheet needs it.
    void historyTableAndCsv()
    {
        cli::StopRequests stop;
        cli::BufferConsole table;
        QCOMPARE(cli::Run({ "history", history_, "--serial", "0.0.1.7" }, table, stop), 0);
        // The table shows times in the machine's local time zone, so the expected text is built
        // the same way and the test passes in any zone.
        auto local = [](const char* iso) {
            return Utc(iso).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        };
        // The expected table shows the Portuguese words for result and state, the firmware change
        // as version r revision, the seconds with a decimal comma, and the message's newline
        // replaced by a space.
        QCOMPARE(table.out,
            QStringLiteral(
                "DATA E HORA          PORTA    COMANDO    ID  SÉRIE    FIRMWARE     ARQUIVO       "
                "RESULTADO  ESTADO            TEMPO   MENSAGEM\n"
                "%1  ttyUSB0  flash      7   0.0.1.7  6r11 → 6r12  FIRMWARE.RAD  falhou     "
                "gravado em parte  61,5 s  Sem resposta, \"CRC\" errado de novo\n"
                "%2  ttyUSB0  configure  7   0.0.1.7               obra.ini      ok         "
                "configurado       61,5 s  configurado\n")
                .arg(local("2026-03-01T15:00:00Z"), local("2026-03-10T15:00:00Z")));

        cli::BufferConsole csv;
        // --id 7 keeps both ttyUSB0 lines: the failed flash and the set-up.
        QCOMPARE(cli::Run({ "history", history_, "--id", "7", "--csv" }, csv, stop), 0);
        // The expected CSV starts with a byte order mark, ends every row in CRLF, writes times in
        // UTC with milliseconds, leaves unknown fields empty, and doubles the quotes inside a
        // quoted field that keeps its newline.
        QCOMPARE(csv.out,
            QString(QChar(0xFEFF))
                + "time,host,port,device,usb_serial,command,id,serial,hardware,"
                  "firmware_version_before,firmware_revision_before,firmware_version_after,"
                  "firmware_revision_after,file,file_sha256,flash_sum,profile,profile_sha256,"
                  "result,radio_state,message,seconds,records,retries\r\n"
                  "2026-03-01T15:00:00.000Z,bancada,ttyUSB0,,,flash,7,0.0.1.7,,6,11,6,12,"
                  "FIRMWARE.RAD,,,,,failed,partly_written,\"Sem resposta, \"\"CRC\"\" errado\n"
                  "de novo\",61.5,40,1\r\n"
                  "2026-03-10T15:00:00.000Z,bancada,ttyUSB0,,,configure,7,0.0.1.7,,,,,,,,,"
                  "obra.ini,,ok,configured,configurado,61.5,40,1\r\n");
    }

    void historyRefused_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("err"); // %1: the record's path
        // Only %2 appears here, so each arg() call fills it with the reason; every refusal ends
        // with a pointer to the help.
        const QString usage = "qx284 history: %2 (qx284 history --help)\n";
        QTest::newRow("since a word")
            << QStringList { "--since", "ontem" } << 2
            << usage.arg("data inválida: \"ontem\" (AAAA-MM-DD ou AAAA-MM-DDThh:mm:ss)");
        // A date that does not exist is refused like a word, with the same message.
        QTest::newRow("since a day that is not")
            << QStringList { "--since", "2026-02-30" } << 2
            << usage.arg("data inválida: \"2026-02-30\" (AAAA-MM-DD ou AAAA-MM-DDThh:mm:ss)");
        QTest::newRow("since an hour that is not")
            << QStringList { "--since", "2026-03-01T25:00" } << 2
            << usage.arg("data inválida: \"2026-03-01T25:00\" (AAAA-MM-DD ou AAAA-MM-DDThh:mm:ss)");
        // The message gives the accepted range of 0 to 1023.
        QTest::newRow("an ID that is not") << QStringList { "--id", "2000" } << 2
                                           << usage.arg("ID inválido: \"2000\" (de 0 a 1023)");
        QTest::newRow("csv and json")
            << QStringList { "--csv", "--json" } << 2 << usage.arg("--csv e --json não vão juntos");
    }
    void historyRefused()
    {
        QFETCH(QStringList, words);
        cli::BufferConsole console;
        cli::StopRequests stop;
        // Status 2 marks a usage error, as opposed to the 1 that historyWithoutRecord expects for
        // a record that cannot be read.
        QTEST(cli::Run(QStringList { "history", history_ } + words, console, stop), "status");
        QTEST(console.err, "err");
        // Standard output is written only when --json is among the words; the row with both --csv
        // and --json expects some output there even though it is refused.
        QCOMPARE(console.out.isEmpty(), !words.contains("--json"));
    }

    // A file that is not a record: a few of its lines told, the others counted, what can be
    // read shown all the same.
    void historyOfAnotherFile()
    {
        const QString path = Path(QStringLiteral("another.txt"));
        QByteArray text;
        // 25 lines that are not JSON, followed by one record that has no newline.
        for (int n = 1; n <= 25; ++n)
            text += "linha " + QByteArray::number(n) + " de outro arquivo\n";
        QVERIFY(WriteAll(path, text + FullLoadLine));
        cli::BufferConsole console;
        cli::StopRequests stop;
        QCOMPARE(cli::Run({ "history", path, "--csv" }, console, stop), 0);
        QString err;
        // The first ten bad lines are named one by one and the other fifteen are only counted in
        // one closing line.
        for (int n = 1; n <= 10; ++n)
            err += QStringLiteral("qx284 history: %1: linha %2 não é um registro\n")
                       .arg(path)
                       .arg(n);
        err += QStringLiteral("qx284 history: %1: e mais 15 linhas que não são um registro\n")
                   .arg(path);
        QCOMPARE(console.err, err);
        // Two CRLFs: the header row and the one record's row.
        QCOMPARE(console.out.count(QStringLiteral("\r\n")), 2);
        QVERIFY(console.out.contains(QStringLiteral("\r\n2026-03-01T12:34:56.789Z,bancada-2,")));
    }

    // A record that cannot take the lines is refused before any radio is touched, and a file
    // that is not a record is left as it was. One with a line cut by a crash is a record.
    void recordRefused_data()
    {
        QTest::addColumn<QStringList>("words"); // %1: the record given
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("held"); // what the file holds before; "" none
        QTest::addColumn<QString>("err"); // %1: the record, %2: its folder
        // %1 is replaced by the record path in recordRefused; the port does not exist, so no radio
        // can be reached even if the record check were passed.
        const QStringList flash { "flash", "--record", "%1", "-p", "/nonexistent/porta", "x.rad" };
        const QStringList watch = QStringList { "configure", "--watch", "--ids", "8-40", "--record",
            "%1", "-p", "/nonexistent/porta", "obra.ini" };
        // Text with none of a record's lines, used to see that such a file is refused and left
        // byte for byte as it was.
        const QByteArray firmware = ":0600000001F20E01F8\n:00000001FF\n";
        QTest::newRow("folder missing")
            << flash << "sem/registro.jsonl" << QByteArray() << "a pasta %2 não existe";
        QTest::newRow("folder missing, watch")
            << watch << "sem/registro.jsonl" << QByteArray() << "a pasta %2 não existe";
        QTest::newRow("a firmware file") << (QStringList {
            "flash", "--watch", "--record", "%1", "-p", "/nonexistent/porta", "x.rad" })
                                         << "fw.rad" << firmware << "%1 não é um registro";
        QTest::newRow("a text, watch")
            << watch << "obra.txt" << QByteArray("[radio]\nid=3\n") << "%1 não é um registro";
        QTest::newRow("a folder") << flash << "pasta" << QByteArray() << "registro %1: é uma pasta";
        QTest::newRow("profile, a firmware file") << QStringList { "profile", "--record", "%1",
            "-p", "/nonexistent/porta", "-o", "obra.ini" }
                                                  << "fw.rad" << firmware << "%1 não é um registro";
    }
    void recordRefused()
    {
        QFETCH(QStringList, words);
        QFETCH(QString, record);
        QFETCH(QByteArray, held);
        QFETCH(QString, err);
        // A fresh folder for each row, so a file left by one row cannot affect the next.
        QTemporaryDir dir;
        const QString path = dir.filePath(record);
        if (!held.isEmpty())
            QVERIFY(WriteAll(path, held));
        // The folder row needs the path to be an existing directory.
        if (record == QLatin1String("pasta"))
            QVERIFY(QDir(dir.path()).mkdir(record));
        words.replaceInStrings(QStringLiteral("%1"), path);
        cli::BufferConsole console;
        cli::StopRequests stop;
        // Status 2: refused before any port is opened.
        QCOMPARE(cli::Run(words, console, stop), 2);
        // %2 is the record's folder as an absolute path with native separators, as the message
        // shows it.
        const QString said = err.replace(QStringLiteral("%1"), path)
                                 .replace(QStringLiteral("%2"),
                                     QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
        QVERIFY2(console.err.contains(said), qPrintable(console.err));
        if (held.isEmpty()) {
            // Nothing may be created where there was no file; for the folder row the path is still
            // a directory, not a file.
            QVERIFY(!QFileInfo(path).isFile());
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), held);
        }
        // The history file, whose third line is cut, still passes the record check, as the comment
        // above the rows states.
        QCOMPARE(cli::RecordProblem(history_), QString());
    }

    void historyWithoutRecord()
    {
        cli::StopRequests stop;
        const QString missing = Path(QStringLiteral("none.jsonl"));
        cli::BufferConsole none;
        // A missing record gives status 1 and a message naming the path, with nothing on standard
        // output.
        QCOMPARE(cli::Run({ "history", missing }, none, stop), 1);
        QCOMPARE(
            none.err, QStringLiteral("qx284 history: %1: arquivo não encontrado\n").arg(missing));
        QCOMPARE(none.out, QString());
        cli::BufferConsole folder;
        QCOMPARE(cli::Run({ "history", dir_.path(), "--json" }, folder, stop), 1);
        QVERIFY(folder.err.startsWith(QStringLiteral("qx284 history: não foi possível ler ")));
        // With --json, a record that cannot be read is still reported as a JSON object with an
        // "error" key on standard output.
        QVERIFY(QJsonDocument::fromJson(folder.out.toUtf8()).object().contains("error"));
    }
};

int main(int argc, char** argv)
{
    // Appender mode runs before QCoreApplication exists and returns before any test, so the child
    // only appends lines and exits.
    if (qEnvironmentVariableIsSet(AppenderVariable)) {
        const QStringList task = qEnvironmentVariable(AppenderVariable).split(QLatin1Char('\n'));
        const QString error = AppendNumbered(task.value(0), task.value(1), task.value(2).toInt());
        if (!error.isEmpty())
            fprintf(stderr, "%s\n", qPrintable(error));
        // The parent test expects exit code 0 and an empty standard error from each child.
        return error.isEmpty() ? 0 : 1;
    }
    QCoreApplication app(argc, argv);
    tst_Record test;
    // QTest::qExec runs the slots in declaration order, so initTestCase writes history_ before any
    // history test reads it.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_record.moc"
