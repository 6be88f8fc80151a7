// The simulator behind a real pseudo-terminal: what the tool's serial port would see.
#include "radiosim/console.h"
#include "radiosim/ptyradio.h"
#include "radiosim/radiomodel.h"
#include "radiosim/wire.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <termios.h>
#include <unistd.h>

using radiosim::PtyRadio;
using radiosim::RadioModel;

Q_DECLARE_METATYPE(radiosim::FaultOptions)

namespace {

const QByteArray LocalRead = QByteArray::fromHex("0100e20000001469");
const QByteArray ParameterReply
    = QByteArray::fromHex("0100e2000000009a4e0e000b010000000006000000000000000000002611");

// The tool's end of the cable: the slave side, raw, as the serial port opens it.
class Port {
public:
    explicit Port(const QString& path)
    {
        fd_ = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios tio {};
        if (fd_ >= 0 && ::tcgetattr(fd_, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(fd_, TCSANOW, &tio);
        }
    }
    ~Port()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool isOpen() const { return fd_ >= 0; }
    bool Write(const QByteArray& bytes)
    {
        return ::write(fd_, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
    // Whatever has arrived; false once the other end has gone.
    bool Read(QByteArray* into)
    {
        char buffer[512];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0) {
                into->append(buffer, int(n));
                continue;
            }
            return n < 0 && errno == EAGAIN;
        }
    }

private:
    int fd_ = -1;
};

// Collects what reaches the port until it holds the expected number of bytes.
QByteArray ReadUntil(Port& port, int count, int timeoutMs = 2000)
{
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    while (got.size() < count && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!port.Read(&got))
            break;
        QTest::qWait(1);
    }
    return got;
}

} // namespace

class TestPtyRadio : public QObject {
    Q_OBJECT

private slots:
    void roundTrip();
    void sendReachesThePort();
    void pullCable();
    void paceAndDelay_data();
    void paceAndDelay();
    void closeAfterDataRecords();
    void injectedFaults_data();
    void injectedFaults();
    void randomDropsFollowTheSeed();
    void damagedReplies();
    void refusedRecords_data();
    void refusedRecords();
    void lateAndDoubleAcknowledgements();
    void unansweredRequests();
    void deafAfterReply();
    void unpluggedRadioAnswersNothing_data();
    void unpluggedRadioAnswersNothing();
    void plugAnotherRadio();
    void afterTheLoad_data();
    void afterTheLoad();
    void portVanishesAndAppears();
    void linkRefused_data();
    void linkRefused();
    void consoleCommands_data();
    void consoleCommands();
};

void TestPtyRadio::roundTrip()
{
    RadioModel model;
    PtyRadio radio(model);
    QString error;
    QVERIFY2(radio.Open(&error), qPrintable(error));
    QVERIFY(radio.SlavePath().startsWith("/dev/pts/"));
    Port port(radio.SlavePath());
    QVERIFY(port.isOpen());
    QSignalSpy frames(&radio, &PtyRadio::frameReceived);
    QSignalSpy replies(&radio, &PtyRadio::replySent);

    QVERIFY(port.Write(LocalRead.left(3)));
    QTest::qWait(5);
    QVERIFY(port.Write(LocalRead.mid(3) + QByteArray::fromHex("f0")));
    QCOMPARE(
        ReadUntil(port, ParameterReply.size() + 1), ParameterReply + QByteArray::fromHex("f0"));
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames[0][0].toByteArray(), LocalRead);
    QCOMPARE(replies.size(), 2);
    QCOMPARE(replies[0][0].toByteArray(), ParameterReply);

    // A partial frame is dropped once the line has been quiet.
    QVERIFY(port.Write(LocalRead.left(4)));
    QTest::qWait(3 * radiosim::LineIdleTime.count());
    QVERIFY(port.Write(LocalRead));
    QCOMPARE(ReadUntil(port, ParameterReply.size()), ParameterReply);
}

void TestPtyRadio::sendReachesThePort()
{
    RadioModel model;
    PtyRadio radio(model);
    QVERIFY(radio.Open(nullptr));
    Port port(radio.SlavePath());
    radio.Send(RadioModel::ReceiverMessage());
    const QByteArray message = ReadUntil(port, RadioModel::ReceiverMessage().size());
    QVERIFY(message.startsWith("5000"));
    QVERIFY(message.endsWith('\x14'));
    QVERIFY(port.Write(QByteArray::fromHex("06")));
    QTRY_COMPARE(model.acknowledgements, 1);
}

void TestPtyRadio::pullCable()
{
    RadioModel model;
    PtyRadio radio(model);
    QVERIFY(radio.Open(nullptr));
    Port port(radio.SlavePath());
    QSignalSpy pulled(&radio, &PtyRadio::cablePulled);
    radio.PullCable();
    QCOMPARE(pulled.size(), 1);
    QVERIFY(!radio.IsOpen());
    QByteArray got;
    QVERIFY(!port.Read(&got)); // the port has vanished
    radio.Send(QByteArray("x")); // nothing to write to, and no crash
}

void TestPtyRadio::paceAndDelay_data()
{
    QTest::addColumn<radiosim::FaultOptions>("faults");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("atLeastMs");

    const QByteArray record = QByteArray::fromHex("0100eb000001010012ecea1694");
    const QByteArray ack = QByteArray::fromHex("0100eb00000100b49e");
    radiosim::FaultOptions f;
    f.pace = true;
    // 8 bytes in and 30 bytes out at 1.0417 ms each take 39.6 ms.
    QTest::newRow("line rate") << f << LocalRead << ParameterReply << 39;
    f.delayMs = 60;
    QTest::newRow("line rate and delay") << f << LocalRead << ParameterReply << 99;
    f = {};
    f.delayMs = 120;
    QTest::newRow("delay") << f << LocalRead << ParameterReply << 120;
    f = {};
    f.processingMs = 150;
    QTest::newRow("processing time of a data record") << f << record << ack << 150;
}

void TestPtyRadio::paceAndDelay()
{
    QFETCH(radiosim::FaultOptions, faults);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(int, atLeastMs);
    RadioModel model;
    model.state.flash.clear(); // erased, so that the data record is accepted
    PtyRadio radio(model);
    radio.faults = faults;
    QVERIFY(radio.Open(nullptr));
    Port port(radio.SlavePath());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(port.Write(request));
    QCOMPARE(ReadUntil(port, reply.size()), reply);
    QVERIFY2(clock.elapsed() >= atLeastMs, qPrintable(QString::number(clock.elapsed())));
}

void TestPtyRadio::closeAfterDataRecords()
{
    RadioModel model;
    model.state.flash.clear(); // erased, so that both records are accepted
    PtyRadio radio(model);
    radio.faults.closeAfter = 2;
    QVERIFY(radio.Open(nullptr));
    Port port(radio.SlavePath());
    QVERIFY(port.Write(QByteArray::fromHex("0100eb000001010012ecea1694")));
    QCOMPARE(ReadUntil(port, 9), QByteArray::fromHex("0100eb00000100b49e"));
    QSignalSpy pulled(&radio, &PtyRadio::cablePulled);
    QVERIFY(port.Write(QByteArray::fromHex("0100eb000001010112ebec955a")));
    QTRY_COMPARE(pulled.size(), 1);
    QByteArray got;
    QVERIFY(!port.Read(&got));
    QVERIFY(got.isEmpty()); // the second record is stored but never answered
    QCOMPARE(model.state.flash.mid(0x100), QByteArray::fromHex("1212"));
}

void TestPtyRadio::injectedFaults_data()
{
    QTest::addColumn<radiosim::FaultOptions>("faults");
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<QStringList>("expected"); // "-": lost

    const QStringList acks { "0100eb00000100b49e", "0100eb000001fff4de", "0100eb00000200b46e" };
    radiosim::FaultOptions f;
    f.dropEvery = 2;
    QTest::newRow("drop every second reply")
        << f << QStringList { "0100ee03759d", "f0", "0100ee02b45d", "0100ee80343c" }
        << QStringList { "0100ee03759d", "f0", "-", "0100ee80343c" };
    f = {};
    f.dropShare = 1.0;
    QTest::newRow("drop them all")
        << f << QStringList { "0100ee03759d", "f0" } << QStringList { "-", "f0" };
    f = {};
    f.wrongAddressEvery = 2;
    QTest::newRow("wrong address on every second acknowledgement")
        << f << acks << QStringList { acks[0], "0100eb00000200b46e", acks[2] };
}

void TestPtyRadio::injectedFaults()
{
    QFETCH(radiosim::FaultOptions, faults);
    QFETCH(QStringList, replies);
    QFETCH(QStringList, expected);
    radiosim::FaultInjector injector;
    QStringList out;
    for (const QString& reply : replies) {
        const auto sent = injector.Apply(QByteArray::fromHex(reply.toLatin1()), faults);
        out.append(sent ? QString::fromLatin1(sent->toHex()) : QStringLiteral("-"));
    }
    QCOMPARE(out, expected);
}

void TestPtyRadio::randomDropsFollowTheSeed()
{
    radiosim::FaultOptions faults;
    faults.dropShare = 0.3;
    faults.seed = 7;
    auto pattern = [&faults] {
        radiosim::FaultInjector injector;
        QString lost;
        for (int i = 0; i < 200; ++i)
            lost += injector.Apply(QByteArray::fromHex("0100ee03759d"), faults) ? '.' : 'x';
        return lost;
    };
    const QString first = pattern();
    QCOMPARE(pattern(), first);
    const int dropped = int(first.count('x'));
    QVERIFY2(dropped > 30 && dropped < 90, qPrintable(first));
    faults.seed = 8;
    QVERIFY(pattern() != first);
}

// A damaged reply differs from the one the radio built in one bit, before its CRC, and its CRC
// no longer matches; the others pass untouched.
void TestPtyRadio::damagedReplies()
{
    const QList<QByteArray> replies { ParameterReply, QByteArray::fromHex("0100eb00000100b49e"),
        radiosim::BuildFrame(1, QByteArray::fromHex("e900")),
        radiosim::BuildFrame(1, QByteArray::fromHex("ea0000")) };
    radiosim::FaultOptions faults;
    faults.damageEvery = 2;
    radiosim::FaultInjector injector;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < replies.size(); ++i) {
            const QByteArray sent = injector.Apply(replies[i], faults).value_or(QByteArray());
            QCOMPARE(sent.size(), replies[i].size());
            if (i % 2 == 0) {
                QCOMPARE(sent, replies[i]);
                continue;
            }
            QVERIFY(radiosim::FrameCrcOk(replies[i]));
            QVERIFY2(!radiosim::FrameCrcOk(sent), sent.toHex().constData());
            int bits = 0;
            for (int b = 0; b < sent.size(); ++b)
                bits += qPopulationCount(quint8(sent[b] ^ replies[i][b]));
            QCOMPARE(bits, 1);
            QCOMPARE(sent.right(2), replies[i].right(2));
        }
    }
}

namespace {

// A data command (235) as the radio's loader takes it: the record's checksum byte, then the
// check byte, the complement of the exclusive-or of the body (0xAB for 0xAA).
QByteArray DataFrame(quint8 type, quint16 address, const QByteArray& data)
{
    QByteArray body = QByteArray::fromHex("eb00");
    body.append(char(type));
    body.append(char(data.size()));
    body.append(char(address >> 8));
    body.append(char(address));
    body.append(data);
    quint8 sum = 0;
    for (int i = 2; i < body.size(); ++i)
        sum += quint8(body[i]);
    body.append(char(-sum));
    quint8 check = 0;
    for (const char byte : body)
        check ^= quint8(byte);
    check = quint8(~check);
    body.append(char(check == 0xAA ? 0xAB : check));
    return radiosim::BuildFrame(1, body);
}

} // namespace

// A record the radio refuses is not acted on: its answer carries the status, and the flash
// does not hold it.
void TestPtyRadio::refusedRecords_data()
{
    QTest::addColumn<radiosim::FaultOptions>("faults");
    QTest::addColumn<QList<int>>("statuses"); // of records 0..3, then the extended address
    QTest::addColumn<QList<bool>>("written"); // records 0..3 in the flash
    radiosim::FaultOptions f;
    f.errorStatus = 16;
    f.errorEvery = 2;
    QTest::newRow("every second record refused")
        << f << QList<int> { 0, 16, 0, 16, 0 } << QList<bool> { true, false, true, false };
    f = {};
    f.errorStatus = 2;
    QTest::newRow("every record refused")
        << f << QList<int> { 2, 2, 2, 2, 2 } << QList<bool> { false, false, false, false };
    f = {};
    f.errorStatus = 2;
    f.errorShare = 1.0;
    QTest::newRow("a share of them")
        << f << QList<int> { 2, 2, 2, 2, 2 } << QList<bool> { false, false, false, false };
    // Only records that write the flash fail to write it.
    f = {};
    f.writeFailEvery = 3;
    QTest::newRow("every third write fails")
        << f << QList<int> { 0, 0, 4, 0, 0 } << QList<bool> { true, true, false, true };
    f = {};
    f.writeFailShare = 1.0;
    QTest::newRow("every write fails")
        << f << QList<int> { 4, 4, 4, 4, 0 } << QList<bool> { false, false, false, false };
}

void TestPtyRadio::refusedRecords()
{
    QFETCH(radiosim::FaultOptions, faults);
    QFETCH(QList<int>, statuses);
    QFETCH(QList<bool>, written);
    RadioModel model;
    model.state.flash.clear(); // erased
    radiosim::FaultInjector injector;
    model.recordFault = [&](bool writes) { return injector.RecordFault(writes, faults); };
    QList<QByteArray> frames;
    for (int r = 0; r < 4; ++r)
        frames << DataFrame(0x00, quint16(r * 4), QByteArray(4, char(0x10 + r)));
    frames << DataFrame(0x04, 0, QByteArray::fromHex("0001"));
    QList<int> got;
    for (const QByteArray& frame : frames) {
        const QList<QByteArray> replies = model.Receive(frame);
        QCOMPARE(replies.size(), 1);
        QVERIFY(radiosim::FrameCrcOk(replies[0]));
        got << radiosim::FrameByte(replies[0], 4);
    }
    QCOMPARE(got, statuses);
    for (int r = 0; r < 4; ++r) {
        const QByteArray expected(4, written[r] ? char(0x10 + r) : char(0xFF));
        const QByteArray held = model.state.flash.mid(r * 4, 4).leftJustified(4, char(0xFF));
        QCOMPARE(held, expected);
    }
    QCOMPARE(model.state.flashBase, statuses[4] == 0 ? 0x10000u : 0u);
}

// Late acknowledgements wait for the next request, or for the time given; a doubled one goes
// out twice, back to back.
void TestPtyRadio::lateAndDoubleAcknowledgements()
{
    RadioModel model;
    model.state.flash.clear();
    PtyRadio radio(model);
    QVERIFY(radio.Open(nullptr));
    Port port(radio.SlavePath());
    QSignalSpy frames(&radio, &PtyRadio::frameReceived);
    const QByteArray first = DataFrame(0x00, 0x0000, QByteArray::fromHex("01020304"));
    const QByteArray second = DataFrame(0x00, 0x0004, QByteArray::fromHex("05060708"));
    const QByteArray ackFirst = radiosim::BuildFrame(1, QByteArray::fromHex("eb00000000"));
    const QByteArray ackSecond = radiosim::BuildFrame(1, QByteArray::fromHex("eb00000004"));

    radio.faults.lateAckEvery = 1;
    QVERIFY(port.Write(first));
    QVERIFY(frames.wait(2000));
    QByteArray got;
    QVERIFY(port.Read(&got));
    QCOMPARE(got, QByteArray()); // an unpaced radio answers as it takes the frame
    radio.faults.lateAckEvery = 0;
    QVERIFY(port.Write(second));
    QCOMPARE(ReadUntil(port, 18), ackFirst + ackSecond);

    radio.faults.doubleAckEvery = 1;
    QVERIFY(port.Write(first)); // the same data again: the flash takes it
    QCOMPARE(ReadUntil(port, 18), ackFirst + ackFirst);

    radio.faults.doubleAckEvery = 0;
    radio.faults.lateAckEvery = 1;
    radio.faults.lateAckMs = 30;
    QVERIFY(port.Write(second));
    QVERIFY(frames.wait(2000));
    got.clear();
    QVERIFY(port.Read(&got));
    QCOMPARE(got, QByteArray());
    QCOMPARE(ReadUntil(port, 9), ackSecond);
    QCOMPARE(model.state.flash, QByteArray::fromHex("0102030405060708"));
}

// Chosen requests go unanswered, counted from the first; the radio still acts on them.
void TestPtyRadio::unansweredRequests()
{
    radiosim::FaultOptions faults;
    faults.unanswered = { { 226, 2 }, { 234, -1 } };
    QString left;
    for (const char* request : { "0100e20000001469", "0100e20000001469", "0100e20000001469",
             "0100ea0000ff5649", "0100ea0000ff5649", "0100e9000000164d" })
        left += radiosim::FaultInjector::LeaveUnanswered(QByteArray::fromHex(request), faults)
            ? 'x'
            : '.';
    QCOMPARE(left, QStringLiteral("xx.xx."));
    QCOMPARE(faults.unanswered, (std::map<quint8, int> { { 226, 0 }, { 234, -1 } }));

    RadioModel model;
    PtyRadio radio(model);
    QVERIFY(radio.Open(nullptr));
    Port port(radio.SlavePath());
    QVERIFY(port.Write(QByteArray::fromHex("0100e9000000164d")));
    QCOMPARE(ReadUntil(port, 6), QByteArray::fromHex("0100e90037ac"));
    // Counted from when it is set.
    radio.faults.unanswered = { { 233, 1 } };
    QSignalSpy notes(&radio, &PtyRadio::noteLogged);
    QVERIFY(port.Write(QByteArray::fromHex("0100e9000000164d")));
    QTRY_COMPARE(model.state.erases, 2);
    QTRY_COMPARE(notes.size(), 1);
    QCOMPARE(notes[0][0].toString(), QStringLiteral("left unanswered: 0100e9000000164d"));
    QVERIFY(port.Write(QByteArray::fromHex("0100e9000000164d")));
    QCOMPARE(ReadUntil(port, 6), QByteArray::fromHex("0100e90037ac"));
    QCOMPARE(model.state.erases, 3);
}

// A radio that needs a moment after each reply loses what arrives meanwhile, and hears what
// comes after.
void TestPtyRadio::deafAfterReply()
{
    RadioModel model;
    PtyRadio radio(model);
    radio.faults.deafAfterReplyMs = 300;
    QVERIFY(radio.Open(nullptr));
    Port port(radio.SlavePath());
    QSignalSpy notes(&radio, &PtyRadio::noteLogged);
    QVERIFY(port.Write(LocalRead));
    QCOMPARE(ReadUntil(port, ParameterReply.size()), ParameterReply);
    QElapsedTimer sinceReply;
    sinceReply.start();
    QVERIFY(port.Write(LocalRead));
    QTRY_COMPARE(notes.size(), 1);
    QCOMPARE(notes[0][0].toString(), QStringLiteral("not listening yet: 8 bytes lost"));
    QCOMPARE(model.framesReceived.size(), 1);
    QTest::qWait(int(qMax<qint64>(0, 400 - sinceReply.elapsed()))); // its time to listen again
    QVERIFY(port.Write(LocalRead));
    QCOMPARE(ReadUntil(port, ParameterReply.size()), ParameterReply);
    QCOMPARE(model.framesReceived.size(), 2);
}

namespace {

// Waits (bounded) for a note that says bytes were lost, and tells whether one came.
bool LostNote(QSignalSpy& notes)
{
    const auto said = [&notes] {
        for (const QList<QVariant>& note : notes) {
            if (note[0].toString().contains(QLatin1String("bytes lost")))
                return true;
        }
        return false;
    };
    QElapsedTimer clock;
    clock.start();
    while (!said() && clock.elapsed() < 2000)
        notes.wait(100);
    return said();
}

} // namespace

// Off the cable the radio hears nothing and writes nothing: neither an answer to what arrives
// then, nor one it still owed from before (delayed, late, held, or cut off by the line's pace).
void TestPtyRadio::unpluggedRadioAnswersNothing_data()
{
    QTest::addColumn<radiosim::FaultOptions>("faults");
    QTest::addColumn<QByteArray>("before"); // taken before the unplug; its answer is owed

    const QByteArray record = DataFrame(0x00, 0x0000, QByteArray::fromHex("01020304"));
    radiosim::FaultOptions f;
    f.delayMs = 30;
    QTest::newRow("answer delayed") << f << LocalRead;
    f = {};
    f.pace = true;
    QTest::newRow("answer at the line's pace") << f << LocalRead;
    f = {};
    f.lateAckEvery = 1;
    f.lateAckMs = 30;
    QTest::newRow("acknowledgement late by 30 ms") << f << record;
    f.lateAckMs = 0;
    QTest::newRow("acknowledgement held for the next request") << f << record;
}

void TestPtyRadio::unpluggedRadioAnswersNothing()
{
    QFETCH(radiosim::FaultOptions, faults);
    QFETCH(QByteArray, before);
    RadioModel model;
    model.state.flash.clear();
    PtyRadio radio(model);
    radio.faults = faults;
    QVERIFY(radio.Open(nullptr));
    Port port(radio.SlavePath());
    QSignalSpy frames(&radio, &PtyRadio::frameReceived);
    QSignalSpy notes(&radio, &PtyRadio::noteLogged);
    QVERIFY(radio.Plugged());
    QVERIFY(port.Write(before));
    QVERIFY(frames.wait(2000));
    radio.Unplug();
    QVERIFY(!radio.Plugged());
    QByteArray got;
    QVERIFY(port.Read(&got)); // what went out before is on the line already

    QVERIFY(port.Write(LocalRead));
    QVERIFY(LostNote(notes));
    got.clear();
    QVERIFY(port.Read(&got)); // the port is still there
    QCOMPARE(got, QByteArray());
    QCOMPARE(model.framesReceived.size(), 1);
    radio.Send(RadioModel::ReceiverMessage()); // no radio to send it either

    radio.Plug();
    QVERIFY(radio.Plugged());
    radio.faults = {};
    QVERIFY(port.Write(LocalRead));
    QCOMPARE(ReadUntil(port, ParameterReply.size()), ParameterReply);
    QTest::qWait(60); // past the time the owed answer was due
    got.clear();
    QVERIFY(port.Read(&got));
    QCOMPARE(got, QByteArray());
}

// Another radio on the cable answers with its own serial number and firmware; the first comes
// back as it was left.
void TestPtyRadio::plugAnotherRadio()
{
    RadioModel model;
    PtyRadio radio(model);
    QVERIFY(radio.Open(nullptr));
    Port port(radio.SlavePath());
    const QByteArray nine
        = QByteArray::fromHex("0900e20000010203040e000101000000000500000000000000000000f456");
    radio.Unplug();
    radio.Plug(9, { { 1, 2, 3, 4 } }, 5, 1);
    QVERIFY(radio.Plugged());
    QVERIFY(port.Write(LocalRead));
    QCOMPARE(ReadUntil(port, nine.size()), nine);
    QCOMPARE(model.state.serial, (std::array<quint8, 4> { { 1, 2, 3, 4 } }));
    QCOMPARE(model.OffCable({ { 0, 0, 154, 78 } })->firmwareVersion, quint8(6));

    radio.Plug(1, { { 0, 0, 154, 78 } }); // straight over the other one
    QVERIFY(port.Write(LocalRead));
    QCOMPARE(ReadUntil(port, ParameterReply.size()), ParameterReply);
    QCOMPARE(model.OffCable({ { 1, 2, 3, 4 } })->firmwareRevision, quint8(1));
}

// After a load that ended well the radio reports the loaded firmware, once it has restarted;
// one that does not come back answers again only when plugged in anew.
void TestPtyRadio::afterTheLoad_data()
{
    QTest::addColumn<int>("bootMs");
    QTest::addColumn<bool>("silent");
    QTest::newRow("restart of 100 ms") << 100 << false;
    QTest::newRow("silent after the load") << 0 << true;
}

void TestPtyRadio::afterTheLoad()
{
    QFETCH(int, bootMs);
    QFETCH(bool, silent);
    const QByteArray loaded
        = QByteArray::fromHex("0100e2000000009a4e0e000301000000000700000000000000000000a52f");
    RadioModel model;
    model.state.loadedVersion = 7;
    model.state.loadedRevision = 3;
    model.state.bootMs = bootMs;
    model.state.silentAfterLoad = silent;
    PtyRadio radio(model);
    QVERIFY(radio.Open(nullptr));
    Port port(radio.SlavePath());
    QSignalSpy notes(&radio, &PtyRadio::noteLogged);
    QElapsedTimer sinceEnd;
    sinceEnd.start();
    QVERIFY(port.Write(QByteArray::fromHex("0100ea0000ff5649")));
    QCOMPARE(ReadUntil(port, 7), QByteArray::fromHex("0100ea00001dd6"));
    QVERIFY(port.Write(LocalRead));
    QVERIFY(LostNote(notes));
    QByteArray got;
    QVERIFY(port.Read(&got));
    QCOMPARE(got, QByteArray());

    if (silent) {
        QCOMPARE(model.power(), RadioModel::Power::Silent);
        radio.Unplug();
        radio.Plug();
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(model.power(), RadioModel::Power::On, 2000);
        QVERIFY2(sinceEnd.elapsed() >= bootMs, qPrintable(QString::number(sinceEnd.elapsed())));
    }
    QVERIFY(port.Write(LocalRead));
    QCOMPARE(ReadUntil(port, loaded.size()), loaded);
}

// The port goes away and comes back on another pseudo-terminal, the link following it and
// the radio as it was; a tool holding the old port finds it gone.
void TestPtyRadio::portVanishesAndAppears()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath("port");
    RadioModel model;
    auto radio = std::make_unique<PtyRadio>(model);
    QString error;
    QVERIFY2(radio->SetLink(link, &error), qPrintable(error));
    QVERIFY2(radio->Open(&error), qPrintable(error));
    QCOMPARE(QFileInfo(link).symLinkTarget(), radio->SlavePath());
    const QString first = radio->SlavePath();
    Port port(link);
    QVERIFY(port.isOpen());
    radio->Plug(9, { { 1, 2, 3, 4 } }, 5, 1);

    QSignalSpy vanished(radio.get(), &PtyRadio::portVanished);
    QSignalSpy appeared(radio.get(), &PtyRadio::portAppeared);
    radio->Vanish();
    QCOMPARE(vanished.size(), 1);
    QVERIFY(!radio->IsOpen());
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(!QFileInfo::exists(first));
    QByteArray got;
    QVERIFY(!port.Read(&got));
    radio->Send(RadioModel::ReceiverMessage()); // nowhere to go, and no crash
    radio->Vanish(); // gone already

    QVERIFY2(radio->Appear(&error), qPrintable(error));
    QCOMPARE(appeared.size(), 1);
    QCOMPARE(appeared[0][0].toString(), radio->SlavePath());
    QCOMPARE(QFileInfo(link).symLinkTarget(), radio->SlavePath());
    QVERIFY(!radio->Appear(&error)); // there already
    Port again(link);
    QVERIFY(again.isOpen());
    const QByteArray nine
        = QByteArray::fromHex("0900e20000010203040e000101000000000500000000000000000000f456");
    QVERIFY(again.Write(LocalRead));
    QCOMPARE(ReadUntil(again, nine.size()), nine);

    // The link moves to another name; at the end the radio takes it away.
    const QString other = dir.filePath("other");
    QVERIFY2(radio->SetLink(other, &error), qPrintable(error));
    QVERIFY(!QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(other).symLinkTarget(), radio->SlavePath());
    radio.reset();
    QVERIFY(!QFileInfo(other).isSymLink());
}

// A link is never made over a file of another kind, nor where no folder is.
void TestPtyRadio::linkRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("file"); // a file stands there
    QTest::newRow("a file there") << "port" << true;
    QTest::newRow("a folder there") << "." << false;
    QTest::newRow("no such folder") << "missing/port" << false;
}

void TestPtyRadio::linkRefused()
{
    QFETCH(QString, name);
    QFETCH(bool, file);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    if (file) {
        QFile text(path);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("keep");
    }
    RadioModel model;
    PtyRadio radio(model);
    QString error;
    if (name != QLatin1String("missing/port")) {
        QVERIFY(!radio.SetLink(path, &error)); // refused before the port opens too
        QVERIFY2(error.contains(path), qPrintable(error));
    }
    QVERIFY(radio.Open(nullptr));
    error.clear();
    QVERIFY(!radio.SetLink(path, &error));
    QVERIFY2(error.contains(path), qPrintable(error));
    if (file) {
        QFile text(path);
        QVERIFY(text.open(QIODevice::ReadOnly));
        QCOMPARE(text.readAll(), QByteArray("keep"));
    }
    QVERIFY(radio.IsOpen());
}

namespace {

QString Describe(const RadioModel& model, const PtyRadio& radio)
{
    const radiosim::RadioState& s = model.state;
    return QStringLiteral("%1 %2 %3.%4.%5.%6 %7.%8 %9")
        .arg(radio.Plugged() ? "plugged" : "unplugged")
        .arg(s.id)
        .arg(s.serial[0])
        .arg(s.serial[1])
        .arg(s.serial[2])
        .arg(s.serial[3])
        .arg(s.firmwareVersion)
        .arg(s.firmwareRevision)
        .arg(radio.IsOpen() ? "open" : "gone");
}

} // namespace

// The commands of the standard input, on a radio in this process.
void TestPtyRadio::consoleCommands_data()
{
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QString>("radio"); // as Describe gives it, after them
    QTest::addColumn<QString>("said"); // part of what they said; empty: nothing
    QTest::addColumn<bool>("goesOn"); // after the last

    const QString first = "plugged 1 0.0.154.78 6.11 open";
    QTest::newRow("unplug") << QStringList { "unplug" } << "unplugged 1 0.0.154.78 6.11 open"
                            << "" << true;
    QTest::newRow("the same radio back") << QStringList { "unplug", "plug" } << first << "" << true;
    QTest::newRow("another radio with its firmware")
        << QStringList { "plug 9 1.2.3.4 5.1" } << "plugged 9 1.2.3.4 5.1 open"
        << "" << true;
    QTest::newRow("another radio, unplugged first")
        << QStringList { "unplug", "plug  9  1.2.3.4 " } << "plugged 9 1.2.3.4 6.11 open"
        << "" << true;
    QTest::newRow("the first radio back")
        << QStringList { "plug 9 1.2.3.4 5.1", "plug 1 0.0.154.78" } << first << "" << true;
    QTest::newRow("plug with a bad serial")
        << QStringList { "unplug", "plug 9 1.2.3 5.1" } << "unplugged 1 0.0.154.78 6.11 open"
        << "1.2.3" << true;
    QTest::newRow("swap") << QStringList { "swap 7 0.0.154.79" } << "plugged 7 0.0.154.79 6.11 open"
                          << "" << true;
    QTest::newRow("vanish") << QStringList { "vanish" } << "plugged 1 0.0.154.78 6.11 gone"
                            << "" << true;
    QTest::newRow("vanish and appear")
        << QStringList { "unplug", "vanish", "appear" } << "unplugged 1 0.0.154.78 6.11 open"
        << "" << true;
    QTest::newRow("appear while there") << QStringList { "appear" } << first << "already" << true;
    QTest::newRow("pull") << QStringList { "pull" } << "plugged 1 0.0.154.78 6.11 gone"
                          << "" << true;
    QTest::newRow("pull with the port gone ends")
        << QStringList { "vanish", "pull" } << "plugged 1 0.0.154.78 6.11 gone"
        << "" << false;
    QTest::newRow("quit") << QStringList { "quit" } << first << "" << false;
    QTest::newRow("unknown") << QStringList { "plugin" } << first << "unknown command \"plugin\""
                             << true;
    QTest::newRow("blank") << QStringList { "   " } << first << "" << true;
}

void TestPtyRadio::consoleCommands()
{
    QFETCH(QStringList, commands);
    QFETCH(QString, radio);
    QFETCH(QString, said);
    QFETCH(bool, goesOn);
    RadioModel model;
    PtyRadio pty(model);
    QVERIFY(pty.Open(nullptr));
    radiosim::Console console(model, pty);
    QStringList printed;
    console.print = [&printed](const QString& text) { printed.append(text); };
    bool on = true;
    for (const QString& command : commands)
        on = console.Run(command);
    QCOMPARE(on, goesOn);
    QCOMPARE(Describe(model, pty), radio);
    if (said.isEmpty())
        QCOMPARE(printed, QStringList());
    else
        QVERIFY2(printed.join('\n').contains(said), qPrintable(printed.join('\n')));
}

QTEST_GUILESS_MAIN(TestPtyRadio)
#include "tst_ptyradio.moc"
