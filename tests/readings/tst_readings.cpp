// Relay and PGM commands, the noise reply and the diagnostics reply, without a window.
#include <QRegularExpression>
#include <QtTest>

#include "readings/diagnostics.h"
#include "readings/noise.h"
#include "readings/outputs.h"

using namespace readings;

// Registers Rgb with Qt's meta-type system so it can be a test-data column type and be read back
// with QFETCH in noiseBars.
Q_DECLARE_METATYPE(readings::Rgb)

namespace {

// Status text every command builder must return for radio ID 0, whatever the button or argument;
// such commands are also never marked for sending.
const QString Refused = QStringLiteral("Comando não pode ser enviado para ID zero!");

// A non-master radio (ID 5) with the battery voltages: flags 0x07, master status 0x21,
// 90061 s switched on, reset time 2^31, events 0xFFFFFFFF, batteries 125, 7 and 136.
const QByteArray RadioReply = QByteArray::fromHex("0500e7151b2b2021220103000200010700015fcd80000000"
                                                  "1234210cffffffff00000004020001f202da02be557d0788"
                                                  "d017");
// The master (ID 0) without the battery voltages: flags 0x11, master status 0x00, 59 s.
const QByteArray MasterReply
    = QByteArray::fromHex("0000e70a1e321f2021000000000000110000003b00000000"
                          "0000000d000000100000000000010002000300042e5c");

// Flattens each diagnostics row into "row|caption|value" so a whole table compares as one
// QStringList and a failure shows the offending row. The two-argument arg() fills %2 and %3 in one
// pass, so a caption that itself contained "%3" would not be substituted again.
QStringList RowTexts(const DiagnosticsReading& reading)
{
    QStringList rows;
    for (const DiagRow& row : reading.rows)
        rows << QStringLiteral("%1|%2|%3").arg(row.row).arg(row.caption, row.value);
    return rows;
}

} // namespace

// Exercises the output-command builders, the noise decoder and the diagnostics decoder plus their
// text helpers as plain functions, each test pairing a data table with a checking slot.
class TestReadings : public QObject {
    Q_OBJECT

private slots:
    void outputCommands_data();
    void outputCommands();
    void bypassClamp_data();
    void bypassClamp();

    void noiseBars_data();
    void noiseBars();
    void noiseReply();
    void shortNoiseReply_data();
    void shortNoiseReply();

    void diagnosticsOfARadio();
    void diagnosticsOfTheMaster();
    void shortDiagnosticsReply();
    void batteryVoltagesNeedTheMarkerAndTheirBytes_data();
    void batteryVoltagesNeedTheMarkerAndTheirBytes();
    void durationText_data();
    void durationText();
    void radioStatusText_data();
    void radioStatusText();
    void communicationStatusText_data();
    void communicationStatusText();
    void batteryVoltageText_data();
    void batteryVoltageText();
    void logLines_data();
    void logLines();
};

// ---- Relay and PGM ---------------------------------------------------------------------

void TestReadings::outputCommands_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("radioId");
    // For "on" this is the typed bypass minutes; for "pulse" it is the index of the chosen pulse
    // item, where -1 stands for typed text that matched no item.
    QTest::addColumn<int>("argument"); // bypass minutes or pulse item
    QTest::addColumn<bool>("send");
    QTest::addColumn<QByteArray>("arguments"); // a1 a2 a3
    QTest::addColumn<QString>("status");

    QTest::newRow("on, 1 min") << "on" << 5 << 1 << true << QByteArray::fromHex("030100") << "";
    QTest::newRow("on, 30 min") << "on" << 5 << 30 << true << QByteArray::fromHex("031e00") << "";
    // The lower edge is not raised: 0 minutes still goes out as 0x00, and a large radio ID such as
    // 1023 does not stop the command.
    QTest::newRow("on, 0 min sent as is")
        << "on" << 1023 << 0 << true << QByteArray::fromHex("030000") << "";
    // 45 minutes is clamped to the 30-minute maximum, giving the same bytes as the "on, 30 min"
    // row (0x1e).
    QTest::newRow("on, 45 min clamped")
        << "on" << 5 << 45 << true << QByteArray::fromHex("031e00") << "";
    QTest::newRow("off") << "off" << 5 << 0 << true << QByteArray::fromHex("020000") << "";
    QTest::newRow("pulse 1 s") << "pulse" << 5 << 0 << true << QByteArray::fromHex("806400") << "";
    QTest::newRow("pulse 1,5 s") << "pulse" << 5 << 1 << true << QByteArray::fromHex("809600")
                                 << "";
    QTest::newRow("pulse 2 s") << "pulse" << 5 << 2 << true << QByteArray::fromHex("80c800") << "";
    QTest::newRow("pulse 2,5 s") << "pulse" << 5 << 3 << true << QByteArray::fromHex("80fa00")
                                 << "";
    // An unmatched or out-of-range pulse index (-1, or 4 when only items 0 to 3 exist) yields no
    // command. The status stays empty because this is not the ID-zero refusal.
    QTest::newRow("pulse, typed text matching no item")
        << "pulse" << 5 << -1 << false << QByteArray() << "";
    QTest::newRow("pulse, index past the items")
        << "pulse" << 5 << 4 << false << QByteArray() << "";
    // Master rows check that the ID-zero refusal comes before argument checks. Even an invalid
    // pulse index yields Refused rather than an empty status.
    QTest::newRow("on, master") << "on" << 0 << 1 << false << QByteArray() << Refused;
    QTest::newRow("off, master") << "off" << 0 << 0 << false << QByteArray() << Refused;
    QTest::newRow("pulse, master") << "pulse" << 0 << 0 << false << QByteArray() << Refused;
    QTest::newRow("pulse without item, master")
        << "pulse" << 0 << -1 << false << QByteArray() << Refused;
}

void TestReadings::outputCommands()
{
    QFETCH(QString, button);
    QFETCH(int, radioId);
    QFETCH(int, argument);
    QFETCH(bool, send);
    QFETCH(QByteArray, arguments);
    QFETCH(QString, status);

    // Picks the builder by button name; any name other than "on" or "off" falls through to the
    // pulse builder.
    const OutputCommand command = button == "on" ? BypassOnCommand(radioId, argument)
        : button == "off"                        ? BypassOffCommand(radioId)
                                                 : PgmPulseCommand(radioId, argument);
    QCOMPARE(command.send, send);
    QCOMPARE(command.status, status);
    // The argument bytes are only meaningful when the command is to be sent, so refused commands
    // are checked on send and status alone.
    if (send) {
        QByteArray sent;
        sent.append(char(command.a1)).append(char(command.a2)).append(char(command.a3));
        // Compared as hex strings so a mismatch prints readable bytes instead of raw control
        // characters.
        QCOMPARE(sent.toHex(), arguments.toHex());
    }
}

void TestReadings::bypassClamp_data()
{
    QTest::addColumn<int>("typed");
    QTest::addColumn<int>("kept");
    QTest::newRow("45") << 45 << 30;
    QTest::newRow("31") << 31 << 30;
    QTest::newRow("30") << 30 << 30;
    QTest::newRow("7") << 7 << 7;
    QTest::newRow("0") << 0 << 0;
    // The clamp works on both sides: negative minutes become 0 and anything above 30 becomes 30
    // (31, 45 and 99 all give 30).
    QTest::newRow("-5") << -5 << 0;
    QTest::newRow("99") << 99 << 30;
}

void TestReadings::bypassClamp()
{
    QFETCH(int, typed);
    QFETCH(int, kept);
    QCOMPARE(ClampBypassMinutes(typed), kept);
}

// ---- Noise -----------------------------------------------------------------------------

void TestReadings::noiseBars_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("position");
    QTest::addColumn<Rgb>("colour");
    QTest::addColumn<QString>("caption");

    // Colour bands the rows pin down: red up to level 90, blue from 91 to 100, green from 101 up.
    const Rgb green { 0, 128, 0 }, blue { 0, 0, 255 }, red { 255, 0, 0 };
    // Position is 140 minus the level, clamped to 0..100. So 95 gives 45, 40 and below give 100,
    // and 140 and above give 0. The caption always shows the unclamped level.
    QTest::newRow("0: loudest") << 0 << 100 << red << "-0 dBm";
    QTest::newRow("30: clamped to 40") << 30 << 100 << red << "-30 dBm";
    QTest::newRow("40") << 40 << 100 << red << "-40 dBm";
    QTest::newRow("90: red") << 90 << 50 << red << "-90 dBm";
    QTest::newRow("91: blue") << 91 << 49 << blue << "-91 dBm";
    QTest::newRow("95") << 95 << 45 << blue << "-95 dBm";
    QTest::newRow("100: blue") << 100 << 40 << blue << "-100 dBm";
    QTest::newRow("101: green") << 101 << 39 << green << "-101 dBm";
    QTest::newRow("105") << 105 << 35 << green << "-105 dBm";
    QTest::newRow("140") << 140 << 0 << green << "-140 dBm";
    QTest::newRow("150: clamped to 140") << 150 << 0 << green << "-150 dBm";
    QTest::newRow("255") << 255 << 0 << green << "-255 dBm";
}

void TestReadings::noiseBars()
{
    QFETCH(int, level);
    QFETCH(int, position);
    QFETCH(Rgb, colour);
    QFETCH(QString, caption);
    // Levels arrive as one byte, so 255 is the largest value a bar can be built from.
    const NoiseBar bar = NoiseBarFor(quint8(level));
    QCOMPARE(bar.position, position);
    QVERIFY(bar.colour == colour);
    QCOMPARE(bar.caption, caption);
    // The bar keeps the raw level as well, unchanged by the clamping applied to its position.
    QCOMPARE(int(bar.level), level);
}

void TestReadings::noiseReply()
{
    // Levels 95, 105, 150 in bytes 3, 4, 5 from radio 261 (ID low byte first).
    const auto reading
        = DecodeNoise(QByteArray::fromHex("0501d85f6996a1b2"), QStringLiteral("14:03:27"));
    QVERIFY(reading);
    // The ID is bytes 0 and 1 with the low byte first: 0x05 + 0x01 * 256 = 261.
    QCOMPARE(reading->radioId, 261);
    QCOMPARE(reading->min.caption, QStringLiteral("-95 dBm"));
    // Traced through the bar rule: 95 gives 140 - 95 = 45, 105 gives 35, and 150 is clamped to 0.
    QCOMPARE(reading->min.position, 45);
    QCOMPARE(reading->med.caption, QStringLiteral("-105 dBm"));
    QCOMPARE(reading->med.position, 35);
    QCOMPARE(reading->max.caption, QStringLiteral("-150 dBm"));
    QCOMPARE(reading->max.position, 0);
    QCOMPARE(reading->logText,
        QStringLiteral("\n[14:03:27] RUIDO RADIO [261] Min -95 dBm / Med -105 dBm / Max -150 dBm"));

    // The master is decoded like any other radio.
    const auto master = DecodeNoise(QByteArray::fromHex("0000d81e2828"), QStringLiteral("x"));
    // Its levels 0x1e and 0x28 (30 and 40) show the captions keep the raw value: "-30 dBm", not
    // the clamped "-40 dBm".
    QVERIFY(master);
    QCOMPARE(master->logText,
        QStringLiteral("\n[x] RUIDO RADIO [0] Min -30 dBm / Med -40 dBm / Max -40 dBm"));
}

void TestReadings::shortNoiseReply_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("decoded");
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("3 bytes") << QByteArray::fromHex("0500d8") << false;
    QTest::newRow("5 bytes") << QByteArray::fromHex("0500d85f69") << false;
    // Nothing marks where the payload ends: six bytes hold the three levels.
    QTest::newRow("6 bytes") << QByteArray::fromHex("0500d85f6996") << true;
}

void TestReadings::shortNoiseReply()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, decoded);
    // The time text is empty here because only whether decoding succeeds is checked, not the log
    // it would produce.
    QCOMPARE(DecodeNoise(frame, QString()).has_value(), decoded);
}

// ---- Diagnostics -----------------------------------------------------------------------

void TestReadings::diagnosticsOfARadio()
{
    const auto reading = DecodeDiagnostics(RadioReply, QStringLiteral("09:15:00"));
    QVERIFY(reading);
    // The radio ID 5 is not zero, so row 7 is captioned "EVENTOS TRANSMITIDOS" here while the
    // master's table uses "EVENTOS CONTACT-ID".
    QCOMPARE(reading->radioId, 5);
    // This reply carries the voltage marker and its three bytes, so three extra rows (13 to 15)
    // and three VBateria log lines are expected.
    QVERIFY(reading->batteryVoltages);
    const QStringList rows {
        "0|ID RADIO|5",
        "1|TEMP MINIMA|21",
        "2|TEMP ATUAL|27",
        "3|TEMP MAXIMA|43",
        "4|NUMERO RESET|259",
        "5|TEMPO LIGADO|1 dd, 1 hr, 1 min, 1 seg",
        "6|TENSÃO DE LINHA|12V",
        "7|EVENTOS TRANSMITIDOS|-1",
        "8|EVENTOS RECUSADOS|4",
        "9|NIVEL CONTACT ID|512 / 498",
        "10|NIVEL CONTACT ID MAX|730 / 702",
        "11|ESTADO RADIO|PROBLEMA TENSÃO LINHA, RECEBENDO CONTACT-ID, BYPASS RELE",
        "12|ESTADO COMUNICAÇÃO RF|BUFFER MESTRE CHEIO",
        "13|TENSÃO MIN|12,5V",
        "14|TENSÃO ATUAL|0,7V",
        "15|TENSÃO MAX|13,6V",
    };
    // Row values follow the helpers tested below. 90061 s becomes "1 dd, 1 hr, 1 min, 1 seg",
    // 0xFFFFFFFF events read as signed -1, and voltages 125 and 7 become "12,5V" and "0,7V".
    QCOMPARE(RowTexts(*reading), rows);
    const QString log = "\n[09:15:00]"
                        "\nID RADIO       :5"
                        "\nTemp Min       :21"
                        "\nTemp Med       :27"
                        "\nTemp Max       :43"
                        "\nV3v3 Min       :32"
                        "\nV3v3 Med       :33"
                        "\nV3v3 Max       :34"
                        "\nNum Reset      :259"
                        "\nNum POR        :2"
                        "\nNum WD         :1"
                        "\nStatus flags   :7"
                        "\nTempo Ligado   :90061"
                        "\nTempo Reset    :-2147483648"
                        "\nPilha          :4660"
                        "\nStatus Mestre  :33"
                        "\nTensao de Linha:12"
                        "\nEventos ok     :-1"
                        "\nCID LQ         :4"
                        "\nNivel L1       :512"
                        "\nNivel L2       :498"
                        "\nMax   L1       :730"
                        "\nMax   L2       :702"
                        "\nVBateria Min  :125"
                        "\nVBateria Med  :7"
                        "\nVBateria Max  :136";
    QCOMPARE(reading->logText, log);
    // One newline starts the timestamp line, one the ID line, 21 the other value lines from Temp
    // Min to Max L2, and 3 the battery voltages: 26 in all.
    QCOMPARE(reading->logText.count('\n'), 1 + 1 + 21 + 3);
    // The fields a reader gets are the log's value lines, label and number, in their order.
    QStringList fieldLines;
    for (const DiagField& field : reading->fields)
        fieldLines << field.label + ':' + QString::number(field.value);
    // Splitting on newlines skips the empty text before the first one, and mid(1) drops the
    // timestamp line, leaving only value lines.
    QStringList logLines = log.split('\n', Qt::SkipEmptyParts).mid(1);
    for (QString& line : logLines)
        line.replace(QRegularExpression(" *:"), ":");
    QCOMPARE(fieldLines, logLines);
}

void TestReadings::diagnosticsOfTheMaster()
{
    // The length is pinned because the battery test reuses this reply as one too short for the
    // voltages even when the marker byte is present.
    QCOMPARE(MasterReply.size(), 46);
    const auto reading = DecodeDiagnostics(MasterReply, QStringLiteral("23:59:59"));
    QVERIFY(reading);
    QCOMPARE(reading->radioId, 0);
    // Without the voltages the table stops at row 12. The master's status flags 0x11 match none of
    // its texts, so ESTADO RADIO is empty.
    QVERIFY(!reading->batteryVoltages);
    const QStringList rows {
        "0|ID RADIO|0",
        "1|TEMP MINIMA|10",
        "2|TEMP ATUAL|30",
        "3|TEMP MAXIMA|50",
        "4|NUMERO RESET|0",
        "5|TEMPO LIGADO|0 dd, 0 hr, 0 min, 59 seg",
        "6|TENSÃO DE LINHA|13V",
        "7|EVENTOS CONTACT-ID|16",
        "8|EVENTOS RECUSADOS|0",
        "9|NIVEL CONTACT ID|1 / 2",
        "10|NIVEL CONTACT ID MAX|3 / 4",
        "11|ESTADO RADIO|",
        "12|ESTADO COMUNICAÇÃO RF|INTERFACE AUTOMAÇÃO COM PROBLEMAS",
    };
    QCOMPARE(RowTexts(*reading), rows);
    const QString log = "\n[23:59:59]"
                        "\nID RADIO       :0"
                        "\nTemp Min       :10"
                        "\nTemp Med       :30"
                        "\nTemp Max       :50"
                        "\nV3v3 Min       :31"
                        "\nV3v3 Med       :32"
                        "\nV3v3 Max       :33"
                        "\nNum Reset      :0"
                        "\nNum POR        :0"
                        "\nNum WD         :0"
                        "\nStatus flags   :17"
                        "\nTempo Ligado   :59"
                        "\nTempo Reset    :0"
                        "\nPilha          :0"
                        "\nStatus Mestre  :0"
                        "\nTensao de Linha:13"
                        "\nEventos ok     :16"
                        "\nCID LQ         :0"
                        "\nNivel L1       :1"
                        "\nNivel L2       :2"
                        "\nMax   L1       :3"
                        "\nMax   L2       :4";
    QCOMPARE(reading->logText, log);
}

void TestReadings::shortDiagnosticsReply()
{
    // Empty, five-byte and 43-byte frames are all rejected outright instead of yielding a partial
    // reading.
    QVERIFY(!DecodeDiagnostics(QByteArray(), QString()));
    QVERIFY(!DecodeDiagnostics(QByteArray::fromHex("0500e7151b"), QString()));
    QVERIFY(!DecodeDiagnostics(RadioReply.left(43), QString()));
    // Bytes 0 to 43 are every field but the battery voltages.
    const auto reading = DecodeDiagnostics(RadioReply.left(44), QString());
    QVERIFY(reading);
    QVERIFY(!reading->batteryVoltages);
    // With 44 bytes the reading is complete except for the voltages: 13 rows, and no VBateria
    // lines in the log.
    QCOMPARE(reading->rows.size(), 13);
    QVERIFY(!reading->logText.contains("VBateria"));
}

void TestReadings::batteryVoltagesNeedTheMarkerAndTheirBytes_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("battery");
    // The voltages need both the marker in byte 44 and bytes 45 to 47 present, so 48 bytes is the
    // shortest frame that shows them. Longer frames, as with the full 50 bytes, still do.
    QTest::newRow("marker, 48 bytes") << RadioReply.left(48) << true;
    QTest::newRow("marker, 50 bytes") << RadioReply << true;
    QTest::newRow("marker, 47 bytes") << RadioReply.left(47) << false;
    QTest::newRow("marker, 45 bytes") << RadioReply.left(45) << false;
    QByteArray noMarker = RadioReply;
    // Any value other than the marker will do; 0x54 differs from it by one.
    noMarker[44] = char(0x54);
    QTest::newRow("0x54 in byte 44") << noMarker << false;
    // A reply without the voltages whose CRC low byte happens to be 0x55.
    QByteArray crcLikeMarker = MasterReply;
    crcLikeMarker[44] = char(0x55);
    // The marker value in byte 44 is not enough: this 46-byte frame lacks bytes 46 and 47, so no
    // voltages are read.
    QTest::newRow("0x55 as CRC, 46 bytes") << crcLikeMarker << false;
}

void TestReadings::batteryVoltagesNeedTheMarkerAndTheirBytes()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, battery);
    const auto reading = DecodeDiagnostics(frame, QString());
    QVERIFY(reading);
    QCOMPARE(reading->batteryVoltages, battery);
    // The row count moves with the flag, 16 with the voltages and 13 without, so rows and log
    // cannot disagree.
    QCOMPARE(reading->rows.size(), battery ? 16 : 13);
    QCOMPARE(reading->logText.count("VBateria"), battery ? 3 : 0);
}

void TestReadings::durationText_data()
{
    QTest::addColumn<quint32>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0u << "0 dd, 0 hr, 0 min, 0 seg";
    QTest::newRow("59") << 59u << "0 dd, 0 hr, 0 min, 59 seg";
    QTest::newRow("1 d 1 h 1 min 1 s") << 90061u << "1 dd, 1 hr, 1 min, 1 seg";
    QTest::newRow("23:59:59") << 86399u << "0 dd, 23 hr, 59 min, 59 seg";
    // The largest 32-bit count, 4294967295 s: 49710 days use 4294944000 s, and the remaining 23295
    // s are 6 h (21600), 28 min (1680) and 15 s.
    QTest::newRow("2^32 - 1") << 0xFFFFFFFFu << "49710 dd, 6 hr, 28 min, 15 seg";
}

void TestReadings::durationText()
{
    QFETCH(quint32, seconds);
    QFETCH(QString, text);
    QCOMPARE(DurationText(seconds), text);
}

void TestReadings::radioStatusText_data()
{
    QTest::addColumn<int>("radioId");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("text");
    // For a non-master radio, bit 0x04 chooses "PROBLEMA TENSÃO LINHA" over "OK". Bits 0x01 and
    // 0x02 then append their phrases in that order.
    QTest::newRow("radio 0x00") << 5 << 0x00 << "OK";
    QTest::newRow("radio 0x01") << 5 << 0x01 << "OK, RECEBENDO CONTACT-ID";
    QTest::newRow("radio 0x02") << 5 << 0x02 << "OK, BYPASS RELE";
    QTest::newRow("radio 0x03") << 5 << 0x03 << "OK, RECEBENDO CONTACT-ID, BYPASS RELE";
    QTest::newRow("radio 0x04") << 5 << 0x04 << "PROBLEMA TENSÃO LINHA";
    QTest::newRow("radio 0x07") << 5 << 0x07
                                << "PROBLEMA TENSÃO LINHA, RECEBENDO CONTACT-ID, BYPASS RELE";
    // Bits above 0x07 are ignored for a radio, so 0xF8 reads as plain "OK".
    QTest::newRow("radio 0xF8") << 5 << 0xF8 << "OK";
    // For the master the rows expect 0x01 and 0x10 alone to give text. 0x11, 0x00 and 0x04 give an
    // empty string, so the bits are not combined as they are for a radio.
    QTest::newRow("master 0x01") << 0 << 0x01 << "OK";
    QTest::newRow("master 0x10") << 0 << 0x10 << "SEM COMUNICAÇÃO COM AUTOMAÇÃO";
    QTest::newRow("master 0x11") << 0 << 0x11 << "";
    QTest::newRow("master 0x00") << 0 << 0x00 << "";
    QTest::newRow("master 0x04") << 0 << 0x04 << "";
}

void TestReadings::radioStatusText()
{
    QFETCH(int, radioId);
    QFETCH(int, flags);
    QFETCH(QString, text);
    QCOMPARE(RadioStatusText(radioId, quint8(flags)), text);
}

void TestReadings::communicationStatusText_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("0x01") << 0x01 << "OK";
    QTest::newRow("0x21") << 0x21 << "BUFFER MESTRE CHEIO";
    // Bit 0x20 wins regardless of the low bits: 0x20 and 0x21 both read "BUFFER MESTRE CHEIO".
    QTest::newRow("0x20") << 0x20 << "BUFFER MESTRE CHEIO";
    QTest::newRow("0x00") << 0x00 << "INTERFACE AUTOMAÇÃO COM PROBLEMAS";
    // 0x03 contains bit 0x01 yet is reported as a problem, so "OK" is only given for 0x01 in these
    // rows.
    QTest::newRow("0x03") << 0x03 << "INTERFACE AUTOMAÇÃO COM PROBLEMAS";
}

void TestReadings::communicationStatusText()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    QCOMPARE(CommunicationStatusText(quint8(status)), text);
}

void TestReadings::batteryVoltageText_data()
{
    QTest::addColumn<int>("tenths");
    QTest::addColumn<QString>("text");
    // The byte counts tenths of a volt, shown with a comma as the decimal separator: 125 gives
    // "12,5V" and 7 gives "0,7V".
    QTest::newRow("125") << 125 << "12,5V";
    QTest::newRow("7") << 7 << "0,7V";
    QTest::newRow("0") << 0 << "0,0V";
    QTest::newRow("120") << 120 << "12,0V";
    QTest::newRow("255") << 255 << "25,5V";
}

void TestReadings::batteryVoltageText()
{
    QFETCH(int, tenths);
    QFETCH(QString, text);
    QCOMPARE(BatteryVoltageText(quint8(tenths)), text);
}

void TestReadings::logLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Widths 1, 2 and 4 read that many bytes high byte first through ValueLine. Width 0 instead
    // reads a two-byte word low byte first through WordLine.
    QTest::addColumn<int>("width"); // 0: a word, low byte first
    QTest::addColumn<QString>("line");
    QTest::newRow("1 byte 0xFF") << QByteArray::fromHex("ff") << 1 << "\nL:255";
    QTest::newRow("2 bytes high first") << QByteArray::fromHex("0103") << 2 << "\nL:259";
    // Two-byte values stay unsigned (65535), while four-byte values are signed, so 0x80000000
    // gives -2147483648 and 0xFFFFFFFF gives -1.
    QTest::newRow("2 bytes 0xFFFF") << QByteArray::fromHex("ffff") << 2 << "\nL:65535";
    QTest::newRow("4 bytes 2^31 - 1") << QByteArray::fromHex("7fffffff") << 4 << "\nL:2147483647";
    QTest::newRow("4 bytes 2^31") << QByteArray::fromHex("80000000") << 4 << "\nL:-2147483648";
    QTest::newRow("4 bytes 0xFFFFFFFF") << QByteArray::fromHex("ffffffff") << 4 << "\nL:-1";
    // Low byte first: 0xff + 0x03 * 256 = 1023.
    QTest::newRow("word low first") << QByteArray::fromHex("ff03") << 0 << "\nL:1023";
    // When the bytes at the offset are fewer than the width, no line is produced at all, not even
    // the label.
    QTest::newRow("too short for the field") << QByteArray::fromHex("0102") << 4 << "";
    QTest::newRow("word too short") << QByteArray::fromHex("01") << 0 << "";
}

void TestReadings::logLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, width);
    QFETCH(QString, line);
    const QString label = QStringLiteral("L:");
    // Both helpers read from offset 0 of the given bytes and put a newline before "label:value".
    QCOMPARE(width == 0 ? WordLine(label, bytes, 0) : ValueLine(label, bytes, 0, width), line);
}

// No application object is created, so the decoders and text helpers must work without an event
// loop or a GUI.
QTEST_APPLESS_MAIN(TestReadings)
#include "tst_readings.moc"
