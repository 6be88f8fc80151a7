// qx284 flash, many times over, on several radios at once under line and radio faults drawn at
// random from a seed: after every run, what the program says of each radio is held against
// what the radio's model really holds. And the file that is loaded is the file that was
// checked, whatever becomes of it on disk.
#include <QJsonArray>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "../firmware/firmwarefiles.h"
#include "benchrun.h"
#include "radiosim/ptyradio.h"
#include "radiosim/radiomodel.h"
#include "radiosim/wire.h"

namespace {

enum class Fault {
    Drop, // replies lost
    Unanswered, // the answer to an identity read or an erase lost
    Refused, // records refused with a status, not acted on
    WriteFails, // flash writes that fail: not written, status 4
    WrongAddress, // acknowledgements of another address
    Deaf, // a radio that needs a moment after each reply
    CablePulled,
    Damaged, // replies with a bit flipped after their CRC
    LateAck, // acknowledgements late, some after the next request
    DoubleAck, // acknowledgements sent twice
};

const QList<Fault> AllFaults { Fault::Drop, Fault::Unanswered, Fault::Refused, Fault::WriteFails,
    Fault::WrongAddress, Fault::Deaf, Fault::CablePulled, Fault::Damaged, Fault::LateAck,
    Fault::DoubleAck };

QString FaultName(Fault fault)
{
    switch (fault) {
    case Fault::Drop: return QStringLiteral("drop");
    case Fault::Unanswered: return QStringLiteral("unanswered");
    case Fault::Refused: return QStringLiteral("refused");
    case Fault::WriteFails: return QStringLiteral("write-fails");
    case Fault::WrongAddress: return QStringLiteral("wrong-address");
    case Fault::Deaf: return QStringLiteral("deaf");
    case Fault::CablePulled: return QStringLiteral("cable-pulled");
    case Fault::Damaged: return QStringLiteral("damaged");
    case Fault::LateAck: return QStringLiteral("late-ack");
    case Fault::DoubleAck: return QStringLiteral("double-ack");
    }
    return QString();
}

constexpr int RecordsPerSegment = 4;
constexpr int Segments = 6; // the first at 0, each other after an extended address record

// A file for the simulator's radios (hardware 14, bank A, slaves): a header at 0000, then
// 16-byte records from 0000 in each 64 KiB segment, so that several records share an address
// (the header, each extended address record and each segment's first record). image is
// what the flash must hold after the load, written here apart from the tool.
struct SoakFile {
    QByteArray text;
    QByteArray image;
    int dataCommands = 0; // records sent as data commands, the header's included
};

SoakFile MakeFile(QRandomGenerator& random)
{
    SoakFile file;
    file.text = Header(0x1F, 14, 1);
    file.dataCommands = 1;
    for (int s = 0; s < Segments; ++s) {
        if (s > 0) {
            file.text += Rec(0x0000, 0x04, QByteArray(1, '\0') + char(s));
            ++file.dataCommands;
        }
        for (int r = 0; r < RecordsPerSegment; ++r) {
            QByteArray data(16, '\0');
            for (char& byte : data)
                byte = char(random.bounded(256));
            file.text += Rec(quint16(r * 16), 0x00, data);
            ++file.dataCommands;
            const int at = s * 0x10000 + r * 16;
            if (file.image.size() < at)
                file.image.append(at - file.image.size(), char(0xFF));
            file.image += data;
        }
    }
    file.text += EndRecord;
    return file;
}

double Between(QRandomGenerator& random, double low, double high)
{
    return low + (high - low) * random.generateDouble();
}

// A radio's faults, drawn from the run's generator; each kind it may have is on for about two
// radios in three. Shares stay small where a fault costs a full time-out (a lost reply), and
// are large where it costs nothing (a refusal is answered at once).
QStringList DrawFaults(QRandomGenerator& random, const QList<Fault>& kinds,
    radiosim::FaultOptions& f, const SoakFile& file)
{
    QStringList drawn;
    f.seed = random.generate();
    for (const Fault kind : kinds) {
        if (random.bounded(3) == 0)
            continue;
        drawn << FaultName(kind);
        switch (kind) {
        case Fault::Drop: f.dropShare = Between(random, 0.005, 0.02); break;
        case Fault::Unanswered:
            f.unanswered[random.bounded(2) == 0 ? 226 : 233] = 1 + int(random.bounded(2));
            break;
        case Fault::Refused:
            f.errorStatus = QList<int> { 1, 2, 16 }[int(random.bounded(3))];
            f.errorShare = Between(random, 0.03, 0.15);
            break;
        case Fault::WriteFails: f.writeFailShare = Between(random, 0.2, 0.5); break;
        case Fault::WrongAddress: f.wrongAddressEvery = 20 + int(random.bounded(30)); break;
        case Fault::Deaf:
            if (random.bounded(3) == 0) // it costs a time-out, then the gap at every record
                f.deafAfterReplyMs = 30;
            else
                drawn.removeLast();
            break;
        case Fault::CablePulled:
            if (random.bounded(3) == 0)
                f.closeAfter = 1 + int(random.bounded(quint32(file.dataCommands - 1)));
            else
                drawn.removeLast();
            break;
        case Fault::Damaged: f.damageShare = Between(random, 0.01, 0.04); break;
        case Fault::LateAck:
            // Around the time-out, so that some come after the record went again.
            f.lateAckShare = Between(random, 0.01, 0.04);
            f.lateAckMs = random.bounded(3) == 0 ? 0 : 700 + int(random.bounded(600));
            break;
        // A copy that joins the next reply in one burst fails the CRC of the whole and costs
        // a time-out.
        case Fault::DoubleAck: f.doubleAckShare = Between(random, 0.02, 0.08); break;
        }
    }
    return drawn;
}

QString SerialText(const std::array<quint8, 4>& serial)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(serial[0])
        .arg(serial[1])
        .arg(serial[2])
        .arg(serial[3]);
}

quint32 EnvNumber(const char* name, quint32 fallback)
{
    bool ok = false;
    const quint32 value = qEnvironmentVariable(name).toUInt(&ok);
    return ok ? value : fallback;
}

} // namespace

class tst_Soak : public QObject {
    Q_OBJECT

private slots:
    // Runs of qx284 flash on several radios at once. A radio said loaded holds the file byte
    // for byte; a radio said untouched or identified was not erased and holds what it held; a
    // radio that no fault could stop is loaded; no radio is refused as incompatible or said to
    // have confirmed a bad load (every radio here fits the file and confirms the end); the
    // exit status is 0 exactly when every radio was loaded. QX284_SOAK_SEED and
    // QX284_SOAK_RUNS repeat or extend it.
    void manyLoadsUnderFaults()
    {
        const quint32 firstSeed = EnvNumber("QX284_SOAK_SEED", 1);
        const int runs = int(EnvNumber("QX284_SOAK_RUNS", 4));
        const QList<Fault> kinds = AllFaults;
        constexpr int RadiosPerRun = 6;
        QTemporaryDir dir;
        QStringList failures;
        for (int run = 0; run < runs; ++run) {
            const quint32 seed = firstSeed + quint32(run);
            QRandomGenerator random(seed);
            const SoakFile file = MakeFile(random);
            const QString path = Write(dir, QStringLiteral("F%1.RAD").arg(seed), file.text);
            std::vector<std::unique_ptr<BenchRadio>> radios;
            QList<QStringList> faults;
            QStringList arguments { "flash" };
            for (int r = 0; r < RadiosPerRun; ++r) {
                radios.push_back(std::make_unique<BenchRadio>(
                    1, std::array<quint8, 4> { { 0, 0, quint8(seed), quint8(r) } }));
                faults << DrawFaults(random, kinds, radios.back()->pty->faults, file);
                arguments << "-p" << radios.back()->Path();
            }
            arguments << path << "--timeout"
                      << "1"
                      << "--json";
            Run flash;
            QVERIFY2(RunToEnd(flash, arguments, 240000),
                qPrintable(QStringLiteral("seed %1").arg(seed)));
            const QJsonArray said = flash.Json()["radios"].toArray();
            QVERIFY2(said.size() == RadiosPerRun,
                qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(flash.err)));
            bool allLoaded = true;
            for (int r = 0; r < RadiosPerRun; ++r) {
                const radiosim::RadioState& held = radios[size_t(r)]->model.state;
                const QJsonObject radio = said[r].toObject();
                const QString result = radio["result"].toString();
                const QString state = radio["radio_state"].toString();
                const QString message = radio["message"].toString();
                QStringList wrong;
                allLoaded = allLoaded && result == QLatin1String("ok");
                if ((result == QLatin1String("ok")) != (state == QLatin1String("loaded")))
                    wrong << QStringLiteral("result %1 with state %2").arg(result, state);
                if (state == QLatin1String("loaded") && held.flash != file.image) {
                    qsizetype at = 0;
                    while (at < file.image.size() && at < held.flash.size()
                        && held.flash[at] == file.image[at])
                        ++at;
                    wrong << QStringLiteral("said loaded, the flash differs from the file from %1")
                                 .arg(at, 5, 16, QLatin1Char('0'));
                }
                if ((state == QLatin1String("untouched") || state == QLatin1String("identified"))
                    && (held.erases > 0 || held.flash != radiosim::RadioState::OlderImage()))
                    wrong << QStringLiteral("said %1, the radio was erased or written").arg(state);
                if (!radio["serial"].isNull()
                    && radio["serial"].toString() != SerialText(held.serial))
                    wrong << QStringLiteral("said serial %1").arg(radio["serial"].toString());
                if (message.startsWith(QLatin1String("Firmware não é para"))
                    || message.startsWith(QLatin1String("Este firmware é só"))
                    || message == QStringLiteral("Gravação com problemas"))
                    wrong << QStringLiteral("refused a radio that fits the file");
                if (!faults[r].contains(QLatin1String("cable-pulled"))
                    && result != QLatin1String("ok"))
                    wrong << QStringLiteral("not loaded, though no fault can stop the load");
                if (faults[r].contains(QLatin1String("cable-pulled"))
                    && state != QLatin1String("partly_written"))
                    wrong << QStringLiteral("cable pulled mid-load, said %1").arg(state);
                if (!wrong.isEmpty())
                    failures << QStringLiteral("seed %1, radio %2 [%3]: %4 (said: %5 / %6 / %7)")
                                    .arg(seed)
                                    .arg(r)
                                    .arg(faults[r].join(QLatin1Char(' ')), wrong.join("; "), result,
                                        state, message);
            }
            if (flash.status != (allLoaded ? 0 : 1))
                failures << QStringLiteral("seed %1: exit status %2").arg(seed).arg(flash.status);
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    // A record damaged after it was made refuses the file, naming where it stands; flash sends
    // nothing.
    void badChecksumRefused()
    {
        QTemporaryDir dir;
        const QString path = Write(dir, "BAD.RAD",
            Rec(0x0100, 0, QByteArray(2, '\x01')) + ":020102000101F8\n" + EndRecord);
        const QString line = path
            + QStringLiteral(": arquivo recusado: Registro com checksum errado na posição 16 (F8, "
                             "o certo é F9)\n");
        Run check;
        QVERIFY(RunToEnd(check, { "check", path }));
        QCOMPARE(check.status, 2);
        QCOMPARE(check.err, QStringLiteral("qx284 check: ") + line);
        BenchRadio radio(1);
        Run flash;
        QVERIFY(RunToEnd(flash, { "flash", "-p", radio.Path(), path }));
        QCOMPARE(flash.status, 2);
        QVERIFY2(flash.err.endsWith(QStringLiteral("qx284 flash: ") + line), qPrintable(flash.err));
        QCOMPARE(radio.model.framesReceived, QList<QByteArray>());
    }

    // The file changed on disk during a load at the line's real rate: the radio ends holding
    // the file that was checked.
    void fileChangedDuringLoad_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("overwritten in place with other data") << 0;
        QTest::newRow("truncated") << 1;
        QTest::newRow("removed") << 2;
    }
    void fileChangedDuringLoad()
    {
        QFETCH(int, change);
        QRandomGenerator random(7);
        SoakFile first = MakeFile(random);
        const SoakFile other = MakeFile(random);
        QTemporaryDir dir;
        const QString path = Write(dir, "F.RAD", first.text);
        BenchRadio radio(1);
        radio.pty->faults.pace = true;
        bool changed = false;
        QObject::connect(radio.pty.get(), &radiosim::PtyRadio::frameReceived, [&] {
            if (radio.dataFrames != 4 || changed)
                return;
            changed = true;
            if (change == 2) {
                QFile::remove(path);
                return;
            }
            QFile file(path); // the same file, rewritten where it stands
            file.open(QIODevice::ReadWrite);
            if (change == 0)
                file.write(other.text);
            file.resize(change == 0 ? other.text.size() : first.text.size() / 3);
        });
        Run flash;
        QVERIFY(
            RunToEnd(flash, { "flash", "-p", radio.Path(), "--id", "1", path, "--json" }, 60000));
        QVERIFY(changed);
        QCOMPARE(flash.status, 0);
        QCOMPARE(flash.Json()["radios"][0]["radio_state"].toString(), QStringLiteral("loaded"));
        QCOMPARE(radio.model.state.flash, first.image);
    }
};

QTEST_GUILESS_MAIN(tst_Soak)
#include "tst_soak.moc"
