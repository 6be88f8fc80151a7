// qx284 flash --watch and configure --watch as the bench runs them: radios of the simulator
// plugged, unplugged and swapped on ports that vanish and come back, some on a line that
// loses and damages replies, one that never comes back after its load; Ctrl-C in the middle
// of a load. Every record line is held against what its radio really holds.
#include <QCryptographicHash>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include "../firmware/firmwarefiles.h"
#include "benchrun.h"
#include "cli/record.h"
#include "radiosim/options.h"

namespace {

// A file of records 16 bytes each from 0000 for the simulator's radios (hardware 14, bank A,
// slaves), and the image the flash must hold after it.
struct File {
    QByteArray text;
    QByteArray image;
};
File MakeFile(int records)
{
    File file { Header(0x1F, 14, 1), {} };
    for (int r = 0; r < records; ++r) {
        QByteArray data(16, '\0');
        for (int i = 0; i < 16; ++i)
            data[i] = char((r * 16 + i) * 7 + 3);
        file.text += Rec(quint16(r * 16), 0x00, data);
        file.image += data;
    }
    file.text += EndRecord;
    return file;
}

// A radio on a port named by a link, as a bench names its cables by their socket.
struct LinkedRadio : BenchRadio {
    QString link;
    LinkedRadio(QTemporaryDir& dir, const QString& name, quint16 id, std::array<quint8, 4> serial)
        : BenchRadio(id, serial)
        , link(dir.filePath(name))
    {
        pty->SetLink(link, nullptr);
        model.state.loadedVersion = 7;
        model.state.loadedRevision = 2;
    }
};

QList<cli::RecordEntry> Lines(const QString& path)
{
    return cli::ReadRecord(path).entries;
}

// Waits, serving the radios, until the record has count lines.
bool AwaitLines(const QString& path, int count, int ms = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (Lines(path).size() < count && clock.elapsed() < ms)
        QTest::qWait(50);
    return Lines(path).size() >= count;
}

// What a line says of its radio against what the radio holds.
QString Against(const cli::RecordEntry& line, const radiosim::RadioState& held, const File& file)
{
    if (line.serial != radiosim::SerialText(held.serial))
        return QStringLiteral("serial %1, radio %2")
            .arg(line.serial, radiosim::SerialText(held.serial));
    if (line.state == QLatin1String("loaded") && held.flash != file.image)
        return QStringLiteral("%1 said loaded, its flash differs from the file").arg(line.serial);
    if (line.result == QLatin1String("ok")
        && (line.versionAfter != held.firmwareVersion
            || line.revisionAfter != held.firmwareRevision))
        return QStringLiteral("%1: firmware after %2r%3, radio %4r%5")
            .arg(line.serial)
            .arg(line.versionAfter)
            .arg(line.revisionAfter)
            .arg(held.firmwareVersion)
            .arg(held.firmwareRevision);
    if (line.state == QLatin1String("untouched") && held.erases > 0)
        return QStringLiteral("%1 said untouched, erased").arg(line.serial);
    return QString();
}

} // namespace

class tst_WatchMode : public QObject {
    Q_OBJECT

private slots:
    void flashALineOfRadios()
    {
        QTemporaryDir dir;
        const File file = MakeFile(24);
        const QString path = Write(dir, QStringLiteral("fw.rad"), file.text);
        const QString record = dir.filePath(QStringLiteral("record.jsonl"));
        const QString sha = QString::fromLatin1(
            QCryptographicHash::hash(file.text, QCryptographicHash::Sha256).toHex());

        LinkedRadio a(dir, QStringLiteral("a"), 3, { { 1, 0, 0, 1 } });
        LinkedRadio b(dir, QStringLiteral("b"), 4, { { 2, 0, 0, 1 } });
        LinkedRadio c(dir, QStringLiteral("c"), 5, { { 3, 0, 0, 1 } });
        b.pty->faults.dropShare = 0.05;
        b.pty->faults.damageShare = 0.05;
        b.pty->faults.seed = 29;
        c.model.state.silentAfterLoad = true;

        Run watch;
        watch.Start({ "flash", "--watch", "--timeout", "1", "--record", record, "--json", "-p",
            a.link, "-p", b.link, "-p", c.link, path });
        QVERIFY2(AwaitLines(record, 3, 40000), qPrintable(watch.process.readAllStandardError()));

        // Each said as it is: c loaded and silent after it, so failed.
        QStringList wrong;
        QHash<QString, cli::RecordEntry> bySerial;
        for (const cli::RecordEntry& line : Lines(record)) {
            bySerial.insert(line.serial, line);
            QCOMPARE(line.command, QStringLiteral("flash"));
            QCOMPARE(line.fileSha256, sha);
        }
        wrong << Against(bySerial[QStringLiteral("1.0.0.1")], a.model.state, file)
              << Against(bySerial[QStringLiteral("2.0.0.1")], b.model.state, file)
              << Against(bySerial[QStringLiteral("3.0.0.1")], c.model.state, file);
        wrong.removeAll(QString());
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
        QCOMPARE(bySerial[QStringLiteral("1.0.0.1")].result, QStringLiteral("ok"));
        QCOMPARE(bySerial[QStringLiteral("1.0.0.1")].port, a.link);
        QCOMPARE(bySerial[QStringLiteral("1.0.0.1")].versionBefore, 6);
        QCOMPARE(bySerial[QStringLiteral("3.0.0.1")].result, QStringLiteral("failed"));
        QCOMPARE(bySerial[QStringLiteral("3.0.0.1")].state, QStringLiteral("loaded_no_answer"));

        // a and b have sat on their cables through c's six reads after its load (many polls):
        // they were not done again. Another radio on a's cable is.
        QCOMPARE(Lines(record).size(), 3);
        a.pty->Unplug();
        QTest::qWait(1200);
        a.pty->Plug(3, { { 1, 0, 0, 2 } }, 5, 1);
        QVERIFY(AwaitLines(record, 4));
        QCOMPARE(Lines(record).last().serial, QStringLiteral("1.0.0.2"));
        QCOMPARE(Lines(record).last().versionBefore, 5);
        QCOMPARE(Against(Lines(record).last(), a.model.state, file), QString());

        // b's port vanishes and comes back with its radio: a new plug, which the record shows
        // done with this file, so skipped; a goes on meanwhile.
        b.pty->Vanish();
        QTest::qWait(1500);
        QVERIFY(b.pty->Appear(nullptr));
        QVERIFY(AwaitLines(record, 5));
        QCOMPARE(Lines(record).last().result, QStringLiteral("skipped"));
        QCOMPARE(Lines(record).last().serial, QStringLiteral("2.0.0.1"));

        // Ctrl-C in the middle of a's next load: nothing more is sent, and the radio is said
        // as it is left.
        a.pty->Unplug();
        QTest::qWait(1200);
        a.pty->faults.processingMs = 100;
        const int sent = a.dataFrames;
        a.pty->Plug(3, { { 1, 0, 0, 3 } });
        QTRY_VERIFY_WITH_TIMEOUT(a.dataFrames > sent + 5, 20000);
        ::kill(pid_t(watch.process.processId()), SIGINT);
        QVERIFY(watch.Wait(20000));
        const cli::RecordEntry last = Lines(record).last();
        QCOMPARE(last.serial, QStringLiteral("1.0.0.3"));
        QCOMPARE(last.result, QStringLiteral("cancelled"));
        QCOMPARE(last.state, QStringLiteral("partly_written"));
        QCOMPARE(Against(last, a.model.state, file), QString());

        // One JSON object a radio, then the summary.
        const QList<QByteArray> out = watch.out.trimmed().split('\n');
        QCOMPARE(out.size(), Lines(record).size() + 1);
        const QJsonObject summary
            = QJsonDocument::fromJson(out.last()).object()["summary"].toObject();
        QCOMPARE(summary["done"].toInt(), 3);
        QCOMPARE(summary["failed"].toInt(), 1);
        QCOMPARE(summary["cancelled"].toInt(), 1);
        QCOMPARE(summary["skipped"].toInt(), 1);

        Run history;
        QVERIFY(RunToEnd(history, { "history", "--serial", "1.0.0.2", record }));
        QCOMPARE(history.status, 0);
        QVERIFY2(history.out.contains("1.0.0.2") && !history.out.contains("1.0.0.1"),
            history.out.constData());
    }

    // configure --watch --ids on a stream of radios, with a record in which another bench
    // gave the first ID of the range: each new radio gets the next free ID, a radio with none
    // left is refused without a write, and a radio the record shows done is skipped.
    void configureAStreamOfRadios()
    {
        QTemporaryDir dir;
        const QByteArray profileText = "[radio]\nchannel=12\n[partitions]\ncode0=1234\n";
        const QString profile = Write(dir, QStringLiteral("obra.ini"), profileText);
        const QString record = dir.filePath(QStringLiteral("record.jsonl"));
        cli::RecordEntry before;
        before.command = QStringLiteral("configure");
        before.port = QStringLiteral("ttyUSB9");
        before.serial = QStringLiteral("9.0.0.9");
        before.id = 8;
        before.profileSha256 = cli::Sha256Hex(profileText);
        before.result = QStringLiteral("ok");
        before.state = QStringLiteral("configured");
        QCOMPARE(cli::AppendRecord(record, before), QString());

        LinkedRadio a(dir, QStringLiteral("a"), 3, { { 1, 0, 0, 1 } });
        LinkedRadio b(dir, QStringLiteral("b"), 4, { { 2, 0, 0, 1 } });
        b.pty->faults.damageShare = 0.05;
        b.pty->faults.seed = 7;
        Run watch;
        watch.Start({ "configure", "--watch", "--ids", "8-11", "--record", record, "--json",
            "--timeout", "1", "-p", a.link, "-p", b.link, profile });
        QVERIFY2(AwaitLines(record, 3), qPrintable(watch.process.readAllStandardError()));
        a.pty->Plug(3, { { 1, 0, 0, 2 } });
        QVERIFY(AwaitLines(record, 4));
        const qsizetype frames = a.model.framesReceived.size();
        a.pty->Plug(3, { { 1, 0, 0, 3 } });
        QVERIFY(AwaitLines(record, 5));
        for (qsizetype i = frames; i < a.model.framesReceived.size(); ++i)
            QCOMPARE(radiosim::FrameByte(a.model.framesReceived[i], 2), 226);
        a.pty->Plug(11, { { 1, 0, 0, 2 } }); // back with the ID it was given
        QVERIFY(AwaitLines(record, 6));
        ::kill(pid_t(watch.process.processId()), SIGINT);
        QVERIFY(watch.Wait(20000));

        const QList<cli::RecordEntry> lines = Lines(record);
        QHash<QString, cli::RecordEntry> first;
        for (const cli::RecordEntry& line : lines.mid(1))
            if (!first.contains(line.serial))
                first.insert(line.serial, line);
        // Each said as its radio holds it, on the cable or off it.
        const auto held = [&](const QString& serial) -> const radiosim::RadioState* {
            std::array<quint8, 4> bytes {};
            if (!radiosim::ParseSerial(serial, &bytes, nullptr))
                return nullptr;
            for (LinkedRadio* radio : { &a, &b }) {
                if (radio->model.state.serial == bytes)
                    return &radio->model.state;
                if (const radiosim::RadioState* off = radio->model.OffCable(bytes))
                    return off;
            }
            return nullptr;
        };
        QSet<int> given;
        for (const QString serial : { "1.0.0.1", "2.0.0.1", "1.0.0.2" }) {
            const cli::RecordEntry line = first.value(serial);
            const radiosim::RadioState* radio = held(serial);
            QVERIFY2(radio, qPrintable(serial));
            QVERIFY2(line.id >= 9 && line.id <= 11, qPrintable(serial));
            QVERIFY2(!given.contains(line.id), qPrintable(serial));
            given.insert(line.id);
            if (line.result == QLatin1String("ok")) {
                QCOMPARE(radio->id, quint16(line.id));
                QCOMPARE(radio->channel, quint8(12));
                QCOMPARE(radio->clientCodes[0].left(4), QByteArray("1234"));
            } else if (line.state == QLatin1String("untouched")) {
                QCOMPARE(radio->id, quint16(4));
            }
        }
        QCOMPARE(first.value(QStringLiteral("1.0.0.1")).result, QStringLiteral("ok"));
        QCOMPARE(first.value(QStringLiteral("1.0.0.2")).id, 11);
        const cli::RecordEntry refused = first.value(QStringLiteral("1.0.0.3"));
        QCOMPARE(refused.result, QStringLiteral("failed"));
        QCOMPARE(refused.state, QStringLiteral("untouched"));
        QVERIFY2(refused.message.contains(QStringLiteral("8-11")), qPrintable(refused.message));
        QCOMPARE(lines.last().serial, QStringLiteral("1.0.0.2"));
        QCOMPARE(lines.last().result, QStringLiteral("skipped"));
        QCOMPARE(lines.last().id, 11);
    }
};

QTEST_GUILESS_MAIN(tst_WatchMode)
#include "tst_watchmode.moc"
