// The simulated radio's answers, pinned to literal frames on the wire.
#include "radiosim/options.h"
#include "radiosim/radiomodel.h"

#include <QTemporaryDir>
#include <QtTest>

using radiosim::RadioModel;

namespace {

// Turns each hex string of a test table into raw bytes, one entry per frame or piece, so tables
// can be written as text; the 16-digit read request, for example, becomes an 8-byte frame.
QList<QByteArray> FromHex(const QStringList& frames)
{
    QList<QByteArray> bytes;
    for (const QString& frame : frames)
        bytes.append(QByteArray::fromHex(frame.toLatin1()));
    return bytes;
}

// Reverses FromHex for comparisons: QByteArray::toHex writes lowercase digits, which is why every
// expected frame in the tables is lowercase, and a failed QCOMPARE on the string lists prints the
// differing frame readably.
QStringList ToHex(const QList<QByteArray>& frames)
{
    QStringList hex;
    for (const QByteArray& frame : frames)
        hex.append(QString::fromLatin1(frame.toHex()));
    return hex;
}

// A model set up as the simulator's command line would set it.
bool Configure(RadioModel& model, const QStringList& options)
{
    // Runs the simulator's own argument parser, so a test row sets the radio up exactly as the
    // same options would on the command line.
    radiosim::SimConfig config;
    QString error;
    // "radiosim" is prepended as the program name, so the parser sees the options from the second
    // element on, as in a real argument vector.
    if (!radiosim::ParseArguments(QStringList { "radiosim" } + options, &config, &error)) {
        // The parser's reason is printed, so a failing QVERIFY on Configure shows which option was
        // refused.
        qWarning("%s", qPrintable(error));
        return false;
    }
    // Only the parsed radio state is copied into the model; the other parts of the configuration,
    // such as the fault options, are not applied here.
    model.state = config.state;
    return true;
}

} // namespace

// Qt Test runs each private slot as a test case; a slot ending in _data fills a table, and the
// slot of the same name without the suffix runs once per row, reading the row's columns with
// QFETCH.
class TestRadioModel : public QObject {
    Q_OBJECT

private slots:
    void replies_data();
    void replies();
    void framing_data();
    void framing();
    void stateOfCommands();
    void flashImage();
    void norFlash();
    void swapRadio();
    void swapCommand_data();
    void swapCommand();
    void afterTheLoad_data();
    void afterTheLoad();
    void newRadioReportsTheOlderFirmware();
    void plugCommand_data();
    void plugCommand();
    void unansweredOption();
    void faultOptions();
    void badCrcIsNoted();
    void randomBytesLeaveTheRadioWorking();
    void badOptions_data();
    void badOptions();
};

void TestRadioModel::replies_data()
{
    // The options set up the radio, the requests are sent one at a time in order, and expected
    // holds every reply over all of them in order; an empty list means the radio stays silent.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("226 to any ID, answered from the radio's own")
        << QStringList {} << QStringList { "0000e200000015b8" }
        << QStringList { "0100e2000000009a4e0e000b010000000006000000000000000000002611" };
    QTest::newRow("226 master: Sur-Gard, command flag, periodic test")
        << QStringList { "--master", "--surgard", "2", "--command-event", "1", "--periodic", "1000",
               "--low-voltage", "--protocol", "4", "--partition", "2" }
        << QStringList { "0000e200000015b8" }
        << QStringList { "0000e2000000009a4e0e020b010100000006000003e80000000000006d32" };
    QTest::newRow("226 other: low voltage, protocol, partition")
        << QStringList { "--id", "300", "--serial", "1.2.3.4", "--hardware", "21", "--fw", "50",
               "--rev", "16", "--channel", "7", "--bank", "1", "--marker3", "226", "--protocol",
               "6", "--partition", "3", "--low-voltage", "--surgard", "3", "--command-event", "1",
               "--periodic", "90" }
        << QStringList { "0500e200000015ed" }
        << QStringList { "2c01e2e2000102030415001007000000003201000001000000000603ffb2" };
    QTest::newRow("212 answered like 226")
        << QStringList {} << QStringList { "0700d40000001b87" }
        << QStringList { "0100d4000000009a4e0e000b010000000006000000000000000000008fd1" };
    // The second request reads the parameters back, so its reply shows what the first request
    // changed.
    QTest::newRow("202 matching serial: new ID and low-voltage flag")
        << QStringList {}
        << QStringList { "0500ca000000009a4e0100000001007a3f", "0500e200000015ed" }
        << QStringList { "0500ca002fac",
               "0500e2000000009a4e0e000b010000000006000000010000000000003c51" };
    // The follow-up read shows the state the ignored request left behind.
    QTest::newRow("202 other serial: ignored")
        << QStringList { "--low-voltage" }
        << QStringList { "0500ca000000009a4f0100000000006b6f", "0100e20000001469" }
        << QStringList { "0100e2000000009a4e0e000b0100000000060000000100000000000036d1" };
    QTest::newRow("217 to any ID sets the channel")
        << QStringList { "--id", "9" } << QStringList { "0100d9070000a88c", "0900e20000001521" }
        << QStringList { "0900d907600e",
               "0900e2000000009a4e0e000b07000000000600000000000000000000b2f3" };
    QTest::newRow("238 relay on, off, PGM pulse")
        << QStringList {}
        << QStringList { "0100ee031e00ee99", "0100ee020000b6f9", "0100ee80fa005471" }
        << QStringList { "0100ee03759d", "0100ee02b45d", "0100ee80343c" };
    // No reply is expected, yet replies() still checks that the frame was received.
    QTest::newRow("238 for another radio: not answered")
        << QStringList {} << QStringList { "0200ee030500e45a" } << QStringList {};
    QTest::newRow("216 noise levels")
        << QStringList { "--noise", "95,105,150" } << QStringList { "0100d800000018b1" }
        << QStringList { "0100d85f6996869d" };
    QTest::newRow("231 default record")
        << QStringList {} << QStringList { "0100e700000014a5" }
        << QStringList { "0100e7151b2b2021220003000200010000015fcd00000e100000010c000005f0000000040"
                         "20001f202da02be55767d88fb84" };
    QTest::newRow("231 record with battery voltages")
        << QStringList { "--diag",
               "030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b5"
               "57d078c" }
        << QStringList { "0100e700000014a5" }
        << QStringList { "0100e7030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232"
                         "425262728292a2b557d078cf46d" };
    // The same --diag bytes as the row before, with --no-battery added: the expected reply is
    // shorter, so the option drops bytes from the end of the record.
    QTest::newRow("231 record without battery voltages")
        << QStringList { "--diag",
               "030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b5"
               "57d078c",
               "--no-battery" }
        << QStringList { "0100e700000014a5" }
        << QStringList { "0100e7030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232"
                         "425262728292a2be094" };
    QTest::newRow("205 store without lock")
        << QStringList {} << QStringList { "0100cd0117c4c7e384473360ffad" }
        << QStringList { "0100cd01ed6c" };
    // One model serves the whole row, so each later request sees the state the earlier ones left;
    // here the test runs against the password just stored.
    QTest::newRow("205 store with lock, then test")
        << QStringList {}
        << QStringList { "0100cd0233ec0b4e14a3bf8934d9", "0100cd03cbc936e4b67fdf031479" }
        << QStringList { "0100cd02ad6d", "0100cd56ac92" };
    // The model starts locked with a set password, and the four attempts get four different status
    // replies.
    QTest::newRow("205 locked: wrong old password refused")
        << QStringList { "--password", "42", "--locked" }
        << QStringList { "0100cd012b003a83143b4a136268", "0100cd034b77174d2ba4042adc02",
               "0100cd018b05a1e5350e23445caf", "0100cd036698740c120a514526d0" }
        << QStringList { "0100cdab6d13", "0100cd56ac92", "0100cd01ed6c", "0100cd55ec93" };
    QTest::newRow("205 test: wrong password, wrong second word")
        << QStringList { "--password", "42" }
        << QStringList { "0100cd03c88c6d40399346d0fcb6", "0100cd036c274f0113521c0e3466",
               "0100cd034b77174d2ba4042adc02" }
        << QStringList { "0100cdaaacd3", "0100cdaaacd3", "0100cd55ec93" };
    QTest::newRow("205 largest password")
        << QStringList {}
        << QStringList { "0100cd02d5a78046a3b175d4ae2d", "0100cd038f90dc4773f8e24917ee" }
        << QStringList { "0100cd02ad6d", "0100cd56ac92" };
    // --codes takes a comma list: the fourth entry is empty and leaves its code blank, and the
    // backslash-x escapes in the fifth give raw bytes.
    QTest::newRow("203 read, basic format")
        << QStringList { "--codes", "1234,5,12*#,,\\x01 \\x7f" }
        << QStringList { "0100cb020000bdf5" }
        << QStringList { "0100cb003132333400350000000031322a2300000000000001207f0000000000000000000"
                         "0000000000000000000000000000d2b" };
    QTest::newRow("203 read, format 56")
        << QStringList { "--client-format", "56", "--codes", " 123", "--comm-type", "6",
               "--events-partition", "3", "--pin1", "0x8082", "--pin2", "401" }
        << QStringList { "0100cb020000bdf5" }
        << QStringList { "0100cb0020313233000000000000000000000000000000000000000000000000000000000"
                         "000000000000000000000000056910182800603349f" };
    // The write's reply and the later read are the same frame, so a read after a write returns
    // what was stored.
    QTest::newRow("203 write codes only, then read")
        << QStringList {}
        << QStringList { "0100cb0130303037203132333132424320202020000000000000000000000000000000000"
                         "0000000dc72",
               "0100cb020000bdf5" }
        << QStringList { "0100cb0030303037002031323300313242430020202020000000000000000000000000000"
                         "0000000000000000000000000009c56",
               "0100cb00303030370020313233003132424300202020200000000000000000000000000000000000000"
               "000000000000000009c56" };
    QTest::newRow("203 write with reporting settings, format 55")
        << QStringList { "--client-format", "55" }
        << QStringList { "0100cb1030303031000000000000000000000000000000000000000000000000000000000"
                         "0000000060391818200cec4" }
        << QStringList { "0100cb0030303031000000000000000000000000000000000000000000000000000000000"
                         "000000000000000000000000055918182000603861d" };
    QTest::newRow("203 write with reporting settings, format 57")
        << QStringList { "--client-format", "57" }
        << QStringList { "0100cb1039393939393939393939393939393939393939393939393939393939393939393"
                         "93939390a088403e783b8b2" }
        << QStringList { "0100cb0039393939003939393900393939390039393939003939393900393939390039393"
                         "9390039393939003939393900578403e7830a08da0b" };
    // A request for another ID gets no reply at all.
    QTest::newRow("203 for another radio: not answered")
        << QStringList {} << QStringList { "0200cb020000bdc6" } << QStringList {};
    QTest::newRow("233 erase") << QStringList {} << QStringList { "0100e9000000164d" }
                               << QStringList { "0100e90037ac" };
    QTest::newRow("235 record acknowledged with its address")
        << QStringList { "--id", "5" } << QStringList { "0500eb000001010012ecea03a4" }
        << QStringList { "0500eb00000100f15e" };
    QTest::newRow("235 check byte 0xAA sent as 0xAB")
        << QStringList {} << QStringList { "0100eb00000202001e1fbfabab71" }
        << QStringList { "0100eb00000200b46e" };
    QTest::newRow("235 wrong check byte refused with status 1")
        << QStringList {} << QStringList { "0100eb0000031234010203b100bdec" }
        << QStringList { "0100eb00011234e9b9" };
    QTest::newRow("235 header and CRC records acknowledged")
        << QStringList {}
        << QStringList { "0100eb001f0300000e01aa2588ed6a", "0100eb009002fff012343996270c" }
        << QStringList { "0100eb00000000b50e", "0100eb0000fff0f4ba" };
    QTest::newRow("235 beyond the flash: status 2")
        << QStringList {}
        << QStringList { "0100eb00040200000100f9ea6f22", "0100eb0000010000ff00eaf7a1" }
        << QStringList { "0100eb00000000b50e", "0100eb0002000014ce" };
    QTest::newRow("234 end flag 0 and 1")
        << QStringList {} << QStringList { "0100ea0000ff5649", "0100ea0112344abe" }
        << QStringList { "0100ea00001dd6", "0100ea0001dc16" };
    QTest::newRow("234 with a set result")
        << QStringList { "--end-result", "7" } << QStringList { "0100ea01000047c9" }
        << QStringList { "0100ea00075c14" };
    // None of the three loader commands is answered when it is addressed to a radio other than
    // this one.
    QTest::newRow("loader commands for another radio: not answered")
        << QStringList {}
        << QStringList { "0200e9000000167e", "0200eb000001010012ecea19d0", "0200ea000000163a" }
        << QStringList {};
}

void TestRadioModel::replies()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, requests);
    QFETCH(QStringList, expected);
    // A fresh model for every row, so no state carries over from one row to the next.
    RadioModel model;
    QVERIFY(Configure(model, options));
    model.state.flash.clear(); // erased: the data records here are about the replies
    QList<QByteArray> replies;
    // Replies are appended in order; a request that gets no answer adds nothing, so expected lists
    // only the answers.
    for (const QByteArray& request : FromHex(requests))
        replies += model.Receive(request);
    QCOMPARE(ToHex(replies), expected);
    // Every request counts as a received frame, answered or not, those for other radios included,
    // so the list must equal the requests exactly.
    QCOMPARE(model.framesReceived, FromHex(requests));
}

void TestRadioModel::framing_data()
{
    // Pieces as they come off the line; "idle" is a quiet line between them.
    QTest::addColumn<QStringList>("options");
    // pieces go to Receive as they come, "idle" calls LineIdle instead; frames is the count the
    // model recorded in framesReceived, acknowledgements the count of acknowledgement bytes it
    // saw.
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("acknowledgements");

    // Shared frames: a parameter read to any ID, its reply from a default radio, and the reply to
    // a noise-level read.
    const QString read0 = "0000e200000015b8";
    const QString reply1 = "0100e2000000009a4e0e000b010000000006000000000000000000002611";
    const QString noise1 = "0100d87068603682";
    // One byte per call: the model must keep a partial frame between calls to Receive.
    QTest::newRow("a frame byte by byte")
        << QStringList {} << QStringList { "00", "00", "e2", "00", "00", "00", "15", "b8" }
        << QStringList { reply1 } << 1 << 0;
    // Two frames in a single piece must be split and answered in order, giving two replies and two
    // frames.
    QTest::newRow("two frames in one piece")
        << QStringList {} << QStringList { read0 + "0100d800000018b1" }
        << QStringList { reply1, noise1 } << 2 << 0;
    // The echo byte comes back unchanged as a reply of its own and is not counted as a frame.
    QTest::newRow("echo byte between frames") << QStringList {} << QStringList { "f0", read0, "f0" }
                                              << QStringList { "f0", reply1, "f0" } << 1 << 0;
    QTest::newRow("echo byte right behind a frame")
        << QStringList {} << QStringList { read0 + "f0" } << QStringList { reply1, "f0" } << 1 << 0;
    // Acknowledgement bytes are counted, never answered, and one in front of a frame does not stop
    // that frame from being read.
    QTest::newRow("acknowledgement byte, alone and before a frame")
        << QStringList {} << QStringList { "06", "06" + read0 } << QStringList { reply1 } << 1 << 2;
    QTest::newRow("acknowledgement byte, then the line idles")
        << QStringList {} << QStringList { "06", "idle" } << QStringList {} << 0 << 1;
    // ID 6 starts the frame with the same byte as an acknowledgement, and ID 240 (0xF0) in the
    // next row with the echo byte, so the first byte alone cannot decide what it is.
    QTest::newRow("a frame to radio 6 is no acknowledgement")
        << QStringList { "--id", "6" } << QStringList { "0600e200000015de" }
        << QStringList { "0600e2000000009a4e0e000b010000000006000000000000000000002a51" } << 1 << 0;
    QTest::newRow("a frame to radio 240 is no echo")
        << QStringList { "--id", "240" } << QStringList { "f000e20000000148" }
        << QStringList { "f000e2000000009a4e0e000b010000000006000000000000000000009590" } << 1 << 0;
    // A frame with a bad CRC still counts as received (two frames) but only the good one is
    // answered.
    QTest::newRow("bad CRC: not answered")
        << QStringList {} << QStringList { "0000e200000015b9", read0 } << QStringList { reply1 }
        << 2 << 0;
    // The first four bytes never become a frame: the idle line throws them away, and the full read
    // after it is answered.
    QTest::newRow("partial frame dropped when the line idles")
        << QStringList {} << QStringList { "0000e200", "idle", read0 } << QStringList { reply1 }
        << 1 << 0;
    // The read sent before the idle is lost with the noise; only the one after the idle is
    // answered, so one frame is counted.
    QTest::newRow("unknown bytes swallow the line until it idles")
        << QStringList {} << QStringList { "1234567890", read0, "idle", read0 }
        << QStringList { reply1 } << 1 << 0;
    // A known command with an unknown mode is handled like unknown bytes: it and the read before
    // the idle, not shown, are dropped.
    QTest::newRow("203 with an unknown mode is unknown")
        << QStringList {} << QStringList { "0100cb070000", "idle", read0 } << QStringList { reply1 }
        << 1 << 0;
    // The pieces are 7, 100 and 107 bytes long, 214 in all, so the model must keep a long record
    // across calls and answer it only once the last piece arrives.
    QTest::newRow("long data record in three pieces")
        << QStringList { "--id", "5" }
        << QStringList { "0500eb0000ca01", "00" + QString("ffaa55").repeated(33),
               QString("ffaa55").repeated(34) + "00bb6414a1" }
        << QStringList { "0500eb00000100f15e" } << 1 << 0;
}

void TestRadioModel::framing()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, pieces);
    QFETCH(QStringList, expected);
    QFETCH(int, frames);
    QFETCH(int, acknowledgements);
    RadioModel model;
    QVERIFY(Configure(model, options));
    model.state.flash.clear(); // erased: the data records here are about the framing
    QList<QByteArray> replies;
    for (const QString& piece : pieces) {
        // The literal "idle" stands for a quiet line and feeds no bytes.
        if (piece == "idle")
            model.LineIdle();
        else
            replies += model.Receive(QByteArray::fromHex(piece.toLatin1()));
    }
    QCOMPARE(ToHex(replies), expected);
    // Counts of frames and acknowledgements are checked apart from the replies, since unanswered
    // frames and acknowledgements leave no reply to compare.
    QCOMPARE(model.framesReceived.size(), frames);
    QCOMPARE(model.acknowledgements, acknowledgements);
}

void TestRadioModel::stateOfCommands()
{
    RadioModel model;
    model.Receive(QByteArray::fromHex("0500ca000000009a4e0100000001007a3e")); // wrong CRC: ignored
    // The default ID is 1 and the frame with the bad CRC did not change it.
    QCOMPARE(model.state.id, quint16(1));
    model.Receive(QByteArray::fromHex("0500ca000000009a4e0100000001007a3f"));
    // The same frame with the right last byte takes effect: new ID and the low-voltage flag.
    QCOMPARE(model.state.id, quint16(5));
    QVERIFY(model.state.lowVoltage);

    // Each command's effect is read from the state fields directly, not from a reply.
    model.Receive(QByteArray::fromHex("0500ee031e00ef1d"));
    QVERIFY(model.state.relayOn);
    QCOMPARE(model.state.relayMinutes, quint8(30));
    model.Receive(QByteArray::fromHex("0500ee80960078f5"));
    QCOMPARE(model.state.pgmPulse, quint8(150));
    // pgmPulses counts the pulse commands received, apart from the pulse length kept in pgmPulse.
    QCOMPARE(model.state.pgmPulses, 1);
    model.Receive(QByteArray::fromHex("0500ee020000b77d"));
    QVERIFY(!model.state.relayOn);

    // Storing with lock sets the password and locks the radio.
    model.Receive(QByteArray::fromHex("0500cd0233ec0b4e14a3bf89c516"));
    QCOMPARE(model.state.password, quint32(5678));
    QVERIFY(model.state.locked);

    // A write with reporting settings updates the client code and the reporting fields checked
    // below.
    model.Receive(QByteArray::fromHex("0500cb103030303120313233000000000000000000000000000000000000"
                                      "0000000000000000000006039181820076ce"));
    QCOMPARE(model.state.clientCodes[1], QByteArray(" 123"));
    QCOMPARE(model.state.communicationType, quint8(6));
    QCOMPARE(model.state.eventsPartition, quint8(3));
    QCOMPARE(model.state.inputPin2, quint16(0x8191));
    QCOMPARE(model.state.inputPin1, quint16(0x0082));

    // The end command keeps its flag and its 16-bit value.
    model.Receive(QByteArray::fromHex("0500ea0112344b3a"));
    QCOMPARE(model.state.endFlag, 1);
    QCOMPARE(model.state.endValue, quint16(0x1234));
}

void TestRadioModel::flashImage()
{
    // The temporary directory and the image file in it are removed when the test ends.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("flash.bin");
    RadioModel model;
    // --flash-out names the file the loaded image is written to.
    QVERIFY(Configure(model, { "--flash-out", path }));
    const QStringList load { "0100e9000000164d", "0100eb001f0300000e017758285c78",
        "0100eb00040200000001f9ea3f1e", "0100eb000004001001020304e2e6365a",
        "0100eb0000020000aabb999e16f7", "0100ea0000ff5649" };
    // Each frame of the load (erase, header, address and data records, end) gets exactly one
    // reply.
    for (const QByteArray& frame : FromHex(load))
        QCOMPARE(model.Receive(frame).size(), 1);

    // Extended linear address 0x0001, then data at 0x0010 and 0x0000: the image runs to the
    // highest byte written, 0xFF in the gaps; the header record is not stored.
    QByteArray expected(0x10014, char(0xFF));
    // Extended address 0x0001 puts records at 0x10000 and up: 0x0000 becomes 0x10000 and 0x0010
    // becomes 0x10010, and four bytes there end the image at 0x10014.
    expected.replace(0x10000, 2, QByteArray::fromHex("aabb"));
    expected.replace(0x10010, 4, QByteArray::fromHex("01020304"));
    QCOMPARE(model.state.flash.size(), expected.size());
    QVERIFY(model.state.flash == expected);
    // The file on disk must hold the same bytes as the model's flash.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == expected);
    file.close();

    // Erasing empties the flash and forgets the extended address.
    model.Receive(QByteArray::fromHex("0100e9000000164d"));
    // An erase leaves no bytes at all rather than a block of 0xFF.
    QVERIFY(model.state.flash.isEmpty());
    QCOMPARE(model.state.flashBase, quint32(0));
    // The erase at the start of the load counts too, so two.
    QCOMPARE(model.state.erases, 2);

    // The image file cannot be written: a note, and still the reply.
    QStringList notes;
    // Notes are collected so the failed write below can be checked.
    model.onNote = [&notes](const QString& text) { notes.append(text); };
    // The directory "missing" does not exist, so writing the image there fails.
    model.state.flashOutPath = dir.filePath("missing/flash.bin");
    // Only an end command is sent, and the write is tried and fails on it, yet the command is
    // still answered.
    QCOMPARE(model.Receive(QByteArray::fromHex("0100ea0000ff5649")).size(), 1);
    QCOMPARE(notes.size(), 1);
    // The note names the path that could not be written.
    QVERIFY2(notes[0].contains("missing/flash.bin"), qPrintable(notes[0]));
}

// The loader's flash takes only writes that clear bits: a retry of the same data passes, other
// data over a record written since the last erase does not (status 4), and a new radio's
// flash holds an older image.
void TestRadioModel::norFlash()
{
    RadioModel model;
    // A model built without options starts with the older image in its flash.
    QCOMPARE(model.state.flash, radiosim::RadioState::OlderImage());
    QCOMPARE(model.state.flash.size(), 8 * 1024);
    // Fewer than 100 of its 8192 bytes are 0xFF, so the image is mostly programmed and a write of
    // 0xFF over it needs bits set.
    QVERIFY(model.state.flash.count(char(0xFF)) < 100);
    // Sends one hex frame and returns the replies as hex, for direct comparison with expected
    // frames.
    const auto send
        = [&model](const char* frame) { return ToHex(model.Receive(QByteArray::fromHex(frame))); };
    // FFFF at 0000 over the older image: refused, and the image is left as it was.
    QCOMPARE(send("0100eb0000020000ffff00162d18"), QStringList { "0100eb00040000f4cf" });
    // The refused write left the image as it was.
    QCOMPARE(model.state.flash, radiosim::RadioState::OlderImage());

    QCOMPARE(send("0100e9000000164d"), QStringList { "0100e90037ac" });
    QVERIFY(model.state.flash.isEmpty()); // every byte reads 0xFF
    // FFFF over erased flash changes no bit, so it is accepted, with status 0.
    QCOMPARE(send("0100eb0000020000ffff00162d18"), QStringList { "0100eb00000000b50e" });
    const QString accepted = "0100eb00000100b49e";
    const QString refused = "0100eb00040100f55f";
    QCOMPARE(send("0100eb0000020100f0f01d0a1747"), QStringList { accepted }); // F0F0 at 0100
    QCOMPARE(send("0100eb0000020100f0f01d0a1747"), QStringList { accepted }); // the same again
    QCOMPARE(send("0100eb00000201000ff0fe166faa"), QStringList { refused }); // 0FF0: bits set
    QCOMPARE(send("0100eb000002010000f00dea280f"), QStringList { accepted }); // 00F0: bits cleared
    // mid(0x100) is exactly two bytes, so the image ends at the last byte written, 0x101; the
    // bytes in the gap read 0xFF.
    QCOMPARE(model.state.flash.mid(0x100).toHex(), QByteArray("00f0"));
    // The FFFF written at 0000 after the erase is stored.
    QCOMPARE(model.state.flash.left(2).toHex(), QByteArray("ffff"));
}

// Another radio on the cable, then the first one back as it was left.
void TestRadioModel::swapRadio()
{
    RadioModel model;
    QStringList notes;
    model.onNote = [&notes](const QString& text) { notes.append(text); };
    // The erase and one write give this radio a flash different from the older image, to tell the
    // radios apart later.
    model.Receive(QByteArray::fromHex("0100e9000000164d"));
    model.Receive(QByteArray::fromHex("0100eb0000020100f0f01d0a1747"));
    const QByteArray loaded = model.state.flash;

    // SwapRadio puts a radio with the given ID and serial on the cable and reports it through
    // onNote.
    model.SwapRadio(7, { { 0, 0, 154, 79 } });
    QCOMPARE(notes.last(), QStringLiteral("radio ID 7, serial 0.0.154.79 on the cable"));
    QCOMPARE(ToHex(model.Receive(QByteArray::fromHex("0100e20000001469"))),
        QStringList { "0700e2000000009a4f0e000b010000000006000000000000000000001400" });
    // The new serial was never seen, so it starts with the older image and no erases.
    QCOMPARE(model.state.flash, radiosim::RadioState::OlderImage());
    QCOMPARE(model.state.erases, 0);
    // The model now answers only ID 7.
    QVERIFY(model.Receive(QByteArray::fromHex("0100e9000000164d")).isEmpty()); // not its ID
    QCOMPARE(ToHex(model.Receive(QByteArray::fromHex("0700e9000000162b"))),
        QStringList { "0700e9003724" });
    // OffCable looks up a radio by serial among those taken off the cable, returning null for one
    // never seen or now on the cable; the first radio is kept there with its loaded flash.
    QVERIFY(model.OffCable({ { 0, 0, 154, 78 } }));
    QCOMPARE(model.OffCable({ { 0, 0, 154, 78 } })->flash, loaded);

    // Bringing back the first serial restores its flash and its erase count.
    model.SwapRadio(1, { { 0, 0, 154, 78 } });
    QCOMPARE(model.state.flash, loaded);
    QCOMPARE(model.state.erases, 1);
    QCOMPARE(ToHex(model.Receive(QByteArray::fromHex("0100e20000001469"))),
        QStringList { "0100e2000000009a4e0e000b010000000006000000000000000000002611" });
    // Once back on the cable it is no longer off it, while the radio just taken off keeps the
    // erase it was sent.
    QVERIFY(!model.OffCable({ { 0, 0, 154, 78 } }));
    QCOMPARE(model.OffCable({ { 0, 0, 154, 79 } })->erases, 1);

    // The same radio under another ID.
    model.SwapRadio(3, { { 0, 0, 154, 78 } });
    // The ID comes from SwapRadio's argument while the flash stays with the serial.
    QCOMPARE(model.state.id, quint16(3));
    QCOMPARE(model.state.flash, loaded);
}

void TestRadioModel::swapCommand_data()
{
    QTest::addColumn<QString>("arguments");
    // id is the expected parsed ID, and serial the expected dotted serial when the arguments are
    // accepted.
    QTest::addColumn<int>("id"); // -1: refused
    QTest::addColumn<QString>("serial");
    QTest::newRow("ID and serial") << "7 0.0.154.79" << 7 << "0.0.154.79";
    // Blanks around and between the words are ignored and the ID may be written in hex: 0x10 gives
    // 16.
    QTest::newRow("extra blanks") << "  0x10   1.2.3.4 " << 16 << "1.2.3.4";
    QTest::newRow("no serial") << "7" << -1 << "";
    QTest::newRow("nothing") << "" << -1 << "";
    QTest::newRow("ID not a number") << "seven 1.2.3.4" << -1 << "";
    // 65536 does not fit the 16-bit ID, whose largest value is 65535.
    QTest::newRow("ID too big") << "65536 1.2.3.4" << -1 << "";
    QTest::newRow("serial of three parts") << "7 1.2.3" << -1 << "";
    // Each serial part is a byte, so 300 is refused.
    QTest::newRow("serial byte too big") << "7 1.2.3.300" << -1 << "";
    QTest::newRow("a word too many") << "7 1.2.3.4 5" << -1 << "";
}

void TestRadioModel::swapCommand()
{
    QFETCH(QString, arguments);
    QFETCH(int, id);
    QFETCH(QString, serial);
    quint16 parsedId = 0;
    std::array<quint8, 4> parsedSerial {};
    QString error;
    // ParseSwap must succeed exactly when the row expects an ID.
    QCOMPARE(radiosim::ParseSwap(arguments, &parsedId, &parsedSerial, &error), id >= 0);
    if (id < 0) {
        // A refusal must come with an error text.
        QVERIFY(!error.isEmpty());
        return;
    }
    QCOMPARE(int(parsedId), id);
    // The four serial bytes are joined with dots to compare with the row's text.
    QCOMPARE(QStringLiteral("%1.%2.%3.%4")
                 .arg(parsedSerial[0])
                 .arg(parsedSerial[1])
                 .arg(parsedSerial[2])
                 .arg(parsedSerial[3]),
        serial);
}

namespace {

// What the radio says to a parameter read: its firmware version.revision, or "-" when silent.
QString Firmware(RadioModel& model)
{
    // Always the same parameter read; a radio that is silent, for instance restarting, gives no
    // reply.
    const QList<QByteArray> replies = model.Receive(QByteArray::fromHex("0100e20000001469"));
    if (replies.isEmpty())
        return QStringLiteral("-");
    // Byte 17 of the reply is the version and byte 11 the revision, read as unsigned so values
    // above 127 stay positive; the default radio gives "6.11".
    return QStringLiteral("%1.%2").arg(quint8(replies[0][17])).arg(quint8(replies[0][11]));
}

} // namespace

// A load that ended well (the end command's result matches its flag) changes the reported
// firmware and may restart the radio or leave it silent; one that did not changes nothing.
void TestRadioModel::afterTheLoad_data()
{
    QTest::addColumn<QStringList>("options");
    // Each firmware column holds "version.revision", or "-" for no reply.
    QTest::addColumn<QString>("end"); // the end command
    QTest::addColumn<QString>("answer"); // its answer
    QTest::addColumn<QString>("after"); // firmware right after it
    QTest::addColumn<QString>("woken"); // after Wake(), the restart over
    QTest::addColumn<QString>("replugged"); // after PowerUp()

    // End commands with flag 0 and flag 1, and the answers they get when the result matches the
    // flag.
    const QString flag0 = "0100ea0000ff5649", ok0 = "0100ea00001dd6";
    const QString flag1 = "0100ea0112344abe", ok1 = "0100ea0001dc16";
    // Without --loaded-version a good load leaves the reported firmware at 6.11.
    QTest::newRow("no loaded version: kept") << QStringList {} << flag0 << ok0 << "6.11"
                                             << "6.11"
                                             << "6.11";
    const QStringList v73 { "--loaded-version", "7.3" };
    QTest::newRow("loaded version, end flag 0") << v73 << flag0 << ok0 << "7.3"
                                                << "7.3"
                                                << "7.3";
    QTest::newRow("loaded version, end flag 1") << v73 << flag1 << ok1 << "7.3"
                                                << "7.3"
                                                << "7.3";
    // --end-result 1 answers flag 0 with a failed result, so neither the restart time nor silence
    // after the load takes effect.
    QTest::newRow("result against flag 0: failed")
        << v73 + QStringList { "--end-result", "1", "--boot-ms", "500", "--silent-after-load" }
        << flag0 << "0100ea0001dc16"
        << "6.11"
        << "6.11"
        << "6.11";
    QTest::newRow("result against flag 1: failed")
        << v73 + QStringList { "--end-result", "0" } << flag1 << "0100ea00001dd6"
        << "6.11"
        << "6.11"
        << "6.11";
    // With a boot time the radio is silent right after the load and answers with the loaded
    // firmware after Wake.
    QTest::newRow("restart") << v73 + QStringList { "--boot-ms", "500" } << flag0 << ok0 << "-"
                             << "7.3"
                             << "7.3";
    // Silent after the load, the radio stays silent through Wake and only answers again after
    // PowerUp.
    QTest::newRow("silent after the load")
        << v73 + QStringList { "--silent-after-load" } << flag1 << ok1 << "-"
        << "-"
        << "7.3";
}

void TestRadioModel::afterTheLoad()
{
    QFETCH(QStringList, options);
    QFETCH(QString, end);
    QFETCH(QString, answer);
    QFETCH(QString, after);
    QFETCH(QString, woken);
    QFETCH(QString, replugged);
    RadioModel model;
    QVERIFY(Configure(model, options));
    // Before the load the radio reports the older firmware.
    QCOMPARE(Firmware(model), QStringLiteral("6.11"));
    // A read right behind the end command, in the same piece, meets a restarting radio too.
    const QList<radiosim::LineEvent> events
        = model.Feed(QByteArray::fromHex(end.toLatin1() + "0100e20000001469"));
    // "-" right after the end command means the radio is restarting or silent.
    const bool quiet = after == QLatin1String("-");
    // Feed gives one event per frame answered; a silent radio drops the read, leaving the end
    // command's event alone.
    QCOMPARE(events.size(), quiet ? 1 : 2);
    QCOMPARE(ToHex(events[0].replies), QStringList { answer });
    // The end command's event is marked as a restart exactly when the radio goes quiet.
    QCOMPARE(events[0].restarts, quiet);
    QCOMPARE(Firmware(model), after);
    model.Wake();
    QCOMPARE(Firmware(model), woken);
    model.PowerUp();
    QCOMPARE(Firmware(model), replugged);
    // Whatever the row, the radio ends switched on.
    QCOMPARE(model.power(), RadioModel::Power::On);
}

// A new radio on the cable holds the older image and reports its firmware, not the one a load
// gave the radio before it; a loaded radio comes back with what it was given.
void TestRadioModel::newRadioReportsTheOlderFirmware()
{
    RadioModel model;
    // The load gives the loaded radio firmware 7.3.
    QVERIFY(Configure(model, { "--loaded-version", "7.3" }));
    QCOMPARE(ToHex(model.Receive(QByteArray::fromHex("0100ea0000ff5649"))),
        QStringList { "0100ea00001dd6" });
    QCOMPARE(Firmware(model), QStringLiteral("7.3"));
    // A new serial on the cable reports the older firmware, not the version the previous radio was
    // given.
    model.SwapRadio(1, { { 0, 0, 154, 79 } });
    QCOMPARE(Firmware(model), QStringLiteral("6.11"));
    QCOMPARE(model.state.flash, radiosim::RadioState::OlderImage());
    // A good end command sent to this second radio too, before it is swapped out.
    model.Receive(QByteArray::fromHex("0100ea0000ff5649"));
    model.SwapRadio(1, { { 0, 0, 154, 80 } });
    QCOMPARE(Firmware(model), QStringLiteral("6.11"));
    // The first radio comes back with the version its own load gave it.
    model.SwapRadio(1, { { 0, 0, 154, 78 } });
    QCOMPARE(Firmware(model), QStringLiteral("7.3"));
}

void TestRadioModel::plugCommand_data()
{
    QTest::addColumn<QString>("arguments");
    // Version and revision are printed as -1 when the arguments give no version.
    QTest::addColumn<QString>("parsed"); // "ID serial version.revision"; empty: refused
    QTest::newRow("ID, serial, version") << "9 1.2.3.4 5.1"
                                         << "9 1.2.3.4 5.1";
    // A hex ID with extra blanks and no version is accepted, leaving version and revision at -1.
    QTest::newRow("no version") << " 0x10  1.2.3.4 "
                                << "16 1.2.3.4 -1.-1";
    QTest::newRow("version without revision") << "9 1.2.3.4 5"
                                              << "";
    // The revision is a byte, so 256 is refused.
    QTest::newRow("revision too big") << "9 1.2.3.4 5.256"
                                      << "";
    QTest::newRow("version not a number") << "9 1.2.3.4 v5.1"
                                          << "";
    QTest::newRow("a word too many") << "9 1.2.3.4 5.1 x"
                                     << "";
    QTest::newRow("no serial") << "9"
                               << "";
    QTest::newRow("bad serial") << "9 1.2.3 5.1"
                                << "";
}

void TestRadioModel::plugCommand()
{
    QFETCH(QString, arguments);
    QFETCH(QString, parsed);
    radiosim::PlugArguments plug;
    QString error;
    // ParsePlug must succeed exactly when the row has an expected result, and a refusal needs an
    // error text.
    const bool ok = radiosim::ParsePlug(arguments, &plug, &error);
    QCOMPARE(ok, !parsed.isEmpty());
    if (!ok) {
        QVERIFY(!error.isEmpty());
        return;
    }
    // All parsed fields joined in the row's format for a single comparison.
    QCOMPARE(QStringLiteral("%1 %2.%3.%4.%5 %6.%7")
                 .arg(plug.id)
                 .arg(plug.serial[0])
                 .arg(plug.serial[1])
                 .arg(plug.serial[2])
                 .arg(plug.serial[3])
                 .arg(plug.version)
                 .arg(plug.revision),
        parsed);
}

void TestRadioModel::unansweredOption()
{
    radiosim::SimConfig config;
    QString error;
    // Each comma entry is a command code with an optional count after a colon; the code may be
    // written in hex.
    QVERIFY(
        radiosim::ParseArguments({ "radiosim", "--unanswered", "226:6,0xea" }, &config, &error));
    // "226:6" gives 226 with count 6, and "0xea" gives 234 with -1, the value stored when no count
    // is given.
    QCOMPARE(config.faults.unanswered, (std::map<quint8, int> { { 226, 6 }, { 234, -1 } }));
}

void TestRadioModel::faultOptions()
{
    radiosim::SimConfig config;
    QString error;
    // The parser's message is printed if it refuses these options.
    QVERIFY2(
        radiosim::ParseArguments(
            { "radiosim", "--error-status", "16", "--error-share", "0.25", "--write-fail-every",
                "7", "--write-fail-share", "0.1", "--damage-every", "9", "--damage-share", "0.05",
                "--late-ack-every", "4", "--late-ack-share", "0.2", "--late-ack-ms", "300",
                "--double-ack-every", "5", "--double-ack-share", "0.3", "--seed", "42" },
            &config, &error),
        qPrintable(error));
    const radiosim::FaultOptions& f = config.faults;
    QCOMPARE(f.errorStatus, 16);
    QCOMPARE(f.errorShare, 0.25);
    QCOMPARE(f.writeFailEvery, 7);
    QCOMPARE(f.writeFailShare, 0.1);
    QCOMPARE(f.damageEvery, 9);
    QCOMPARE(f.damageShare, 0.05);
    QCOMPARE(f.lateAckEvery, 4);
    QCOMPARE(f.lateAckShare, 0.2);
    QCOMPARE(f.lateAckMs, 300);
    QCOMPARE(f.doubleAckEvery, 5);
    QCOMPARE(f.doubleAckShare, 0.3);
    QCOMPARE(f.seed, 42u);
    // A sample of the fault options must also appear in the help text.
    for (const char* option : { "--damage-share", "--write-fail-every", "--late-ack-ms",
             "--double-ack-share", "--error-share" })
        QVERIFY2(radiosim::HelpText().contains(QLatin1String(option)), option);
}

void TestRadioModel::badCrcIsNoted()
{
    RadioModel model;
    QStringList notes;
    model.onNote = [&notes](const QString& text) { notes.append(text); };
    // The read request with a wrong last byte gets no reply and one note that mentions the CRC.
    QVERIFY(model.Receive(QByteArray::fromHex("0000e200000015b9")).isEmpty());
    QCOMPARE(notes.size(), 1);
    QVERIFY2(notes[0].contains("CRC"), qPrintable(notes[0]));
    // A partial frame followed by an idle line is dropped, and the note lists its bytes in spaced
    // hex.
    model.Receive(QByteArray::fromHex("0000e200"));
    model.LineIdle();
    QCOMPARE(notes.size(), 2);
    QVERIFY2(notes[1].contains("00 00 e2 00"), qPrintable(notes[1]));
}

void TestRadioModel::randomBytesLeaveTheRadioWorking()
{
    // Line noise, with the headers of long requests mixed in, in random pieces and pauses.
    const QList<QByteArray> heads = FromHex({ "0100eb0000ff", "0100cb10", "0100ca", "f0", "06" });
    // A fixed seed makes the 2000 rounds the same on every run, so a failure can be repeated.
    QRandomGenerator random(20240611);
    RadioModel model;
    for (int round = 0; round < 2000; ++round) {
        // Each piece starts with the head of a long request, the echo byte or an acknowledgement,
        // so the parser is often left waiting inside a long frame.
        QByteArray piece = heads[random.bounded(int(heads.size()))];
        const int noise = random.bounded(40);
        for (int i = 0; i < noise; ++i)
            piece.append(char(random.bounded(256)));
        model.Receive(piece);
        // About one piece in four is followed by a quiet line.
        if (random.bounded(4) == 0)
            model.LineIdle();
    }
    // A final idle clears whatever partial frame the noise left.
    model.LineIdle();
    // A command in the noise may have changed the ID, so it is set back before the check.
    model.state.id = 1;
    const QList<QByteArray> replies = model.Receive(QByteArray::fromHex("0100d800000018b1"));
    QCOMPARE(replies.size(), 1);
    // Only the start of the reply is checked, since the noise may have changed other state.
    QCOMPARE(replies[0].left(3), QByteArray::fromHex("0100d8"));
}

void TestRadioModel::badOptions_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");
    QTest::newRow("ID too big") << QStringList { "--id", "65536" } << "--id";
    // A value that is not a number is quoted in the message.
    QTest::newRow("ID not a number") << QStringList { "--id", "one" } << "\"one\"";
    QTest::newRow("serial with three parts") << QStringList { "--serial", "1.2.3" } << "--serial";
    QTest::newRow("serial byte too big") << QStringList { "--serial", "1.2.3.256" } << "--serial";
    QTest::newRow("unknown client format") << QStringList { "--client-format", "58" } << "58";
    QTest::newRow("client code too long") << QStringList { "--codes", "12345" } << "12345";
    QTest::newRow("client code bad escape") << QStringList { "--codes", "1\\xZZ" } << "\\xNN";
    QTest::newRow("ten client codes") << QStringList { "--codes", "1,2,3,4,5,6,7,8,9,10" } << "9";
    QTest::newRow("noise with two levels") << QStringList { "--noise", "1,2" } << "3 numbers";
    QTest::newRow("diagnostics of odd length") << QStringList { "--diag", "0102" } << "--diag";
    QTest::newRow("drop share above 1") << QStringList { "--drop-share", "1.5" } << "--drop-share";
    // The every and share options for errors are refused without --error-status, and the message
    // names that option.
    QTest::newRow("error every without status")
        << QStringList { "--error-every", "3" } << "--error-status";
    QTest::newRow("error share without status")
        << QStringList { "--error-share", "0.5" } << "--error-status";
    QTest::newRow("damage share not a share") << QStringList { "--damage-share", "x" } << "\"x\"";
    QTest::newRow("write-fail share above 1")
        << QStringList { "--write-fail-share", "2" } << "--write-fail-share";
    QTest::newRow("unknown option") << QStringList { "--colour" } << "colour";
    QTest::newRow("stray argument") << QStringList { "fast" } << "fast";
    QTest::newRow("unanswered code too big") << QStringList { "--unanswered", "300" } << "300";
    QTest::newRow("unanswered count 0") << QStringList { "--unanswered", "226:0" } << "226:0";
    QTest::newRow("unanswered count not a number")
        << QStringList { "--unanswered", "226:x" } << "226:x";
    QTest::newRow("loaded version without revision")
        << QStringList { "--loaded-version", "7" } << "--loaded-version";
    QTest::newRow("loaded version too big")
        << QStringList { "--loaded-version", "256.1" } << "256.1";
    QTest::newRow("boot time not a number") << QStringList { "--boot-ms", "soon" } << "--boot-ms";
}

void TestRadioModel::badOptions()
{
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    radiosim::SimConfig config;
    QString error;
    // Each row must be refused, and the error text must contain the row's message fragment, which
    // names the option or repeats the bad value.
    QVERIFY(!radiosim::ParseArguments(QStringList { "radiosim" } + options, &config, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
}

// Provides main with a QCoreApplication only; the moc output is included because the test class
// with Q_OBJECT is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestRadioModel)
#include "tst_radiomodel.moc"
