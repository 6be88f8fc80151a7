/*
 * Declares the simulator's command-line options in one table, which both registers them with
 * QCommandLineParser and prints the help. It turns the parsed options into a SimConfig of radio
 * state, fault options and link path. Reader wraps the parser: each Number, List or Share call
 * reads one option when it is set and checks its range. After the first failure Reader turns every
 * later call into nothing, so the first problem is the one reported. The parsers for serial
 * numbers, versions, client codes and the swap and plug arguments stand alone, for the console's
 * use too. ParseArguments fills a local SimConfig and copies it out only when every option read
 * well.
 */
#include "radiosim/options.h"

#include <QCommandLineParser>

#include <cctype>

namespace radiosim {

namespace {

// One row of the table; a row with no value name becomes a flag.
struct Option {
    const char* name;
    const char* valueName; // nullptr: a flag
    const char* description;
};

// The order here is the order of the help text; --help itself is added by the parser and listed by
// HelpText on its own.
const Option Options[] = {
    { "id", "N", "radio ID, 0..65535 (default 1)" },
    { "master", nullptr, "the master radio (ID 0)" },
    { "serial", "a.b.c.d", "serial number (default 0.0.154.78)" },
    { "hardware", "N", "hardware-version code (default 14)" },
    { "fw", "V", "firmware version (default 6)" },
    { "rev", "R", "firmware revision (default 11)" },
    { "channel", "N", "RF channel (default 1)" },
    { "bank", "N", "memory bank, 0 = A (default 0)" },
    { "marker3", "N", "byte 3 of the parameter reply (default 0)" },
    { "protocol", "N", "alarm-panel protocol code (default 0)" },
    { "partition", "N", "radio partition (default 0)" },
    { "periodic", "MIN", "periodic-test minutes, master radio (default 60)" },
    { "surgard", "N", "Sur-Gard mode, master radio (default 0)" },
    { "command-event", "N", "command/event flag, master radio (default 0)" },
    { "low-voltage", nullptr, "low-voltage suspend on" },
    { "password", "N", "current password (default 0)" },
    { "locked", nullptr, "password lock on" },
    { "client-format", "F", "client-code reply format: basic, 55, 56 or 57 (default basic)" },
    { "codes", "c0,c1,...", "client codes of partitions 0..8 (any bytes: \\xNN)" },
    { "comm-type", "N", "communication type, wire code (default 1)" },
    { "events-partition", "N", "partition of the radio's own events (default 0)" },
    { "pin1", "WORD", "input event word of pin 1, bit 15 inverts (default 130)" },
    { "pin2", "WORD", "input event word of pin 2 (default 0x8191: 401 inverted)" },
    { "noise", "min,med,max", "noise levels, reply bytes 3, 4, 5 (default 112,104,96)" },
    { "diag", "HEX", "diagnostics record, reply bytes 3..43 or 3..47, in hex" },
    { "no-battery", nullptr, "diagnostics without the battery voltages (44-byte record)" },
    { "end-result", "N", "result of the end-of-load command (default: success for its flag)" },
    { "flash-out", "FILE", "write the flash image after each end of load and at exit" },
    { "loaded-version", "V.R",
        "firmware reported after a load that ended well (default: the one it had)" },
    { "boot-ms", "MS", "after a load that ended well, restart: answer nothing for MS ms" },
    { "silent-after-load", nullptr,
        "after a load that ended well, answer nothing until plugged in again" },
    { "link", "PATH", "keep a symbolic link at PATH to the current pseudo-terminal" },
    { "drop-every", "N", "drop every Nth reply" },
    { "drop-share", "P", "drop a share P (0..1) of the replies at random" },
    { "seed", "S", "seed of every --...-share option (default 1)" },
    { "wrong-address-every", "N", "every Nth data acknowledgement carries another address" },
    { "error-status", "S",
        "refuse data records with status S, not acting on them (all of them, or see "
        "--error-every and --error-share)" },
    { "error-every", "N", "only every Nth data record is refused with --error-status" },
    { "error-share", "P", "only a share P of the data records, at random" },
    { "write-fail-every", "N", "every Nth flash write fails: nothing written, status 4" },
    { "write-fail-share", "P", "a share P of the flash writes fails, at random" },
    { "damage-every", "N", "flip a bit of every Nth reply after its CRC was computed" },
    { "damage-share", "P", "flip a bit of a share P of the replies, at random" },
    { "late-ack-every", "N", "send every Nth data acknowledgement late (see --late-ack-ms)" },
    { "late-ack-share", "P", "send a share P of the data acknowledgements late, at random" },
    { "late-ack-ms", "MS",
        "how late (default: held until the next request has come in, then sent before its "
        "answer)" },
    { "double-ack-every", "N", "send every Nth data acknowledgement twice" },
    { "double-ack-share", "P", "send a share P of the data acknowledgements twice, at random" },
    { "delay", "MS", "wait before each reply" },
    { "pace", nullptr, "real line rate: 9600 8N1 (1.0417 ms per byte) both ways" },
    { "processing-ms", "MS", "time the radio takes per data record" },
    { "close-after", "N", "pull the cable after N data records (the last is not answered)" },
    { "deaf-after-reply", "MS", "ignore bytes arriving within MS ms after each reply" },
    { "unanswered", "CODE[:N],...",
        "leave the next N requests with command CODE unanswered (no :N: all of them)" },
};

// Reads the options of one parsed command line into their targets, keeping the first error message
// in *error.
class Reader {
public:
    Reader(const QCommandLineParser& parser, QString* error)
        : parser_(parser)
        , error_(error)
    {
    }

    bool ok() const { return ok_; }

    // max is inclusive and checked before the cast to T, so it has to fit T. Numbers may be
    // written in any base ParseNumber reads, so --id 0x10 sets 16.
    template <typename T> void Number(const char* name, T* target, quint64 max)
    {
        const QString key = QLatin1String(name);
        // An unset option leaves the default in place; after a failure nothing more is read.
        if (!ok_ || !parser_.isSet(key))
            return;
        quint64 value = 0;
        if (!ParseNumber(parser_.value(key), max, &value))
            return Fail(QStringLiteral("--%1: \"%2\" is not a number from 0 to %3")
                            .arg(key, parser_.value(key))
                            .arg(max));
        *target = T(value);
    }

    template <typename T> void List(const char* name, T* const* targets, int count, quint64 max)
    {
        const QString key = QLatin1String(name);
        if (!ok_ || !parser_.isSet(key))
            return;
        // Empty parts are kept, so "1,,2" gives three parts and fails on the empty one.
        const QStringList parts = parser_.value(key).split(QLatin1Char(','));
        if (parts.size() != count)
            return Fail(QStringLiteral("--%1: \"%2\" needs %3 numbers separated by commas")
                            .arg(key, parser_.value(key))
                            .arg(count));
        // Parts are stored one by one, so a bad third part leaves the first two written; on
        // failure ParseArguments throws the whole SimConfig away anyway.
        for (int i = 0; i < count; ++i) {
            quint64 value = 0;
            if (!ParseNumber(parts[i].trimmed(), max, &value))
                return Fail(QStringLiteral("--%1: \"%2\" is not a number from 0 to %3")
                                .arg(key, parts[i])
                                .arg(max));
            *targets[i] = T(value);
        }
    }

    void Share(const char* name, double* target)
    {
        const QString key = QLatin1String(name);
        if (!ok_ || !parser_.isSet(key))
            return;
        bool ok = false;
        const double share = parser_.value(key).toDouble(&ok);
        // The negated range test refuses NaN as well as anything outside 0..1, since NaN fails
        // every comparison.
        if (!ok || !(share >= 0.0 && share <= 1.0))
            return Fail(QStringLiteral("--%1: \"%2\" is not a share from 0 to 1")
                            .arg(key, parser_.value(key)));
        *target = share;
    }

    // Only the first message is kept; later failures just keep ok_ false.
    void Fail(const QString& text)
    {
        if (ok_ && error_)
            *error_ = text;
        ok_ = false;
    }

private:
    // Base 0: "0x1F" reads as hex, a leading 0 as octal ("010" is 8), anything else as decimal,
    // after surrounding spaces are trimmed.
    static bool ParseNumber(const QString& text, quint64 max, quint64* value)
    {
        bool ok = false;
        const qulonglong v = text.trimmed().toULongLong(&ok, 0);
        if (!ok || v > max)
            return false;
        *value = v;
        return true;
    }

    const QCommandLineParser& parser_;
    QString* error_;
    bool ok_ = true;
};

// addHelpOption is what makes the "help" key that ParseArguments asks for.
void AddOptions(QCommandLineParser& parser)
{
    for (const Option& o : Options) {
        if (o.valueName)
            parser.addOption(QCommandLineOption(
                QLatin1String(o.name), QLatin1String(o.description), QLatin1String(o.valueName)));
        else
            parser.addOption(
                QCommandLineOption(QLatin1String(o.name), QLatin1String(o.description)));
    }
    parser.addHelpOption();
}

} // namespace

bool ParseClientCode(const QString& text, QByteArray* code, QString* error)
{
    const QByteArray raw = text.toLatin1();
    QByteArray bytes;
    for (int i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            bytes.append(raw[i]);
            continue;
        }
        // A doubled backslash is checked first, so "\\x41" gives a backslash followed by x, 4 and
        // 1 as plain characters.
        if (i + 1 < raw.size() && raw[i + 1] == '\\') {
            bytes.append('\\');
            ++i;
            continue;
        }
        // mid stops at the end of the text, so a cut-off escape such as "\x4" has one digit and is
        // refused.
        const QByteArray digits = raw.mid(i + 2, 2);
        bool ok = i + 1 < raw.size() && raw[i + 1] == 'x' && digits.size() == 2
            && isxdigit(uchar(digits[0])) && isxdigit(uchar(digits[1]));
        const int value = ok ? digits.toInt(nullptr, 16) : 0;
        if (!ok) {
            if (error)
                *error = QStringLiteral("client code \"%1\": a backslash starts \\xNN or \\\\")
                             .arg(text);
            return false;
        }
        bytes.append(char(value));
        // Together with the loop's own increment, this skips the backslash, the x and both digits.
        i += 3;
    }
    // The length is checked after decoding: "\x01\x02\x03\x04" is 4 bytes and passes.
    if (bytes.size() > 4) {
        if (error)
            *error = QStringLiteral("client code \"%1\" is longer than 4 bytes").arg(text);
        return false;
    }
    // Shorter codes are padded to exactly 4 bytes.
    bytes.append(4 - bytes.size(), '\0');
    *code = bytes;
    return true;
}

// Needs exactly four decimal fields, each 0..255; an empty field, as in "1..2.3", fails the
// conversion.
bool ParseSerial(const QString& text, std::array<quint8, 4>* serial, QString* error)
{
    const QStringList fields = text.split(QLatin1Char('.'));
    std::array<quint8, 4> parts {};
    bool ok = fields.size() == 4;
    // The loop stops at the first bad field, and *serial is written only when all four are good.
    for (int i = 0; ok && i < 4; ++i) {
        const uint v = fields[i].toUInt(&ok);
        ok = ok && v <= 255;
        parts[size_t(i)] = quint8(v);
    }
    if (!ok) {
        if (error)
            *error = QStringLiteral("\"%1\" is not four numbers a.b.c.d from 0 to 255").arg(text);
        return false;
    }
    *serial = parts;
    return true;
}

// Expects exactly two words: an ID, which like other numbers may be written in hex with 0x, and a
// serial number in dotted decimal.
bool ParseSwap(const QString& arguments, quint16* id, std::array<quint8, 4>* serial, QString* error)
{
    const QStringList words = arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool ok = words.size() == 2;
    const uint number = ok ? words[0].toUInt(&ok, 0) : 0;
    // A failed conversion, a wrong word count and an ID above 0xFFFF all give the same message.
    if (!ok || number > 0xFFFF) {
        if (error)
            *error
                = QStringLiteral("swap needs a radio ID (0 to 65535) and a serial number a.b.c.d");
        return false;
    }
    // Both *id and *serial change only when both words are good.
    if (!ParseSerial(words[1], serial, error))
        return false;
    *id = quint16(number);
    return true;
}

// "6.11" gives version 6 and revision 11; each field is decimal and at most 255.
bool ParseVersion(const QString& text, int* version, int* revision, QString* error)
{
    const QStringList fields = text.split(QLatin1Char('.'));
    bool ok = fields.size() == 2;
    const uint v = ok ? fields[0].toUInt(&ok) : 0;
    const uint r = ok ? fields[1].toUInt(&ok) : 0;
    if (!ok || v > 255 || r > 255) {
        if (error)
            *error = QStringLiteral("\"%1\" is not a firmware version V.R, each from 0 to 255")
                         .arg(text);
        return false;
    }
    *version = int(v);
    *revision = int(r);
    return true;
}

// Accepts two or three words. The ID and serial go through ParseSwap, joined again by a space, and
// an optional third word goes through ParseVersion. Without it, version and revision keep the
// values a fresh PlugArguments has.
bool ParsePlug(const QString& arguments, PlugArguments* plug, QString* error)
{
    const QStringList words = arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 2 || words.size() > 3) {
        if (error)
            *error = QStringLiteral(
                "plug needs nothing (the same radio back) or a radio ID (0 to 65535), a serial "
                "number a.b.c.d and maybe a firmware version V.R");
        return false;
    }
    PlugArguments p;
    if (!ParseSwap(words[0] + QLatin1Char(' ') + words[1], &p.id, &p.serial, error))
        return false;
    if (words.size() == 3 && !ParseVersion(words[2], &p.version, &p.revision, error))
        return false;
    *plug = p;
    return true;
}

bool ParseArguments(const QStringList& arguments, SimConfig* config, QString* error)
{
    QCommandLineParser parser;
    // Lets "-id 3" mean the same as "--id 3" instead of a bundle of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    AddOptions(parser);
    if (!parser.parse(arguments)) {
        if (error)
            *error = parser.errorText();
        return false;
    }
    // The simulator takes no positional arguments; the first stray one is named in the error.
    if (!parser.positionalArguments().isEmpty()) {
        if (error)
            *error = QStringLiteral("unexpected argument \"%1\"")
                         .arg(parser.positionalArguments().first());
        return false;
    }
    // Everything is read into a fresh SimConfig with its defaults; *config changes only on
    // success.
    SimConfig c;
    c.help = parser.isSet(QStringLiteral("help"));
    RadioState& s = c.state;
    FaultOptions& f = c.faults;
    Reader r(parser, error);

    r.Number("id", &s.id, 0xFFFF);
    // Applied after --id, so --master wins when both are given.
    if (parser.isSet(QStringLiteral("master")))
        s.id = 0;
    // Not guarded by r.ok(), but Fail keeps an earlier message, so the first problem is still the
    // one reported.
    if (parser.isSet(QStringLiteral("serial"))) {
        QString message;
        if (!ParseSerial(parser.value(QStringLiteral("serial")), &s.serial, &message))
            r.Fail(QStringLiteral("--serial: ") + message);
    }
    r.Number("hardware", &s.hardware, 255);
    r.Number("fw", &s.firmwareVersion, 255);
    r.Number("rev", &s.firmwareRevision, 255);
    r.Number("channel", &s.channel, 255);
    r.Number("bank", &s.bank, 255);
    r.Number("marker3", &s.marker3, 255);
    r.Number("protocol", &s.protocol, 255);
    r.Number("partition", &s.partition, 255);
    r.Number("periodic", &s.periodicMinutes, 0xFFFF);
    r.Number("surgard", &s.surgardMode, 255);
    r.Number("command-event", &s.commandEvent, 255);
    s.lowVoltage = parser.isSet(QStringLiteral("low-voltage"));
    r.Number("password", &s.password, 0xFFFFFFFFull);
    s.locked = parser.isSet(QStringLiteral("locked"));

    // The codes are read in base 16, so "55" is stored as 0x55; the name is lower-cased first, so
    // "BASIC" works too.
    if (r.ok() && parser.isSet(QStringLiteral("client-format"))) {
        const QString format = parser.value(QStringLiteral("client-format")).toLower();
        if (format == QLatin1String("basic"))
            s.clientFormat = 0x00;
        else if (format == QLatin1String("55") || format == QLatin1String("56")
            || format == QLatin1String("57"))
            s.clientFormat = quint8(format.toUInt(nullptr, 16));
        else
            r.Fail(
                QStringLiteral("--client-format: \"%1\" is not basic, 55, 56 or 57").arg(format));
    }
    if (r.ok() && parser.isSet(QStringLiteral("codes"))) {
        const QStringList codes = parser.value(QStringLiteral("codes")).split(QLatin1Char(','));
        // More than 9 fails before any code is parsed, since the loop below checks r.ok(); with
        // fewer, the later partitions keep their defaults.
        if (codes.size() > 9)
            r.Fail(QStringLiteral("--codes: at most 9 client codes"));
        for (int k = 0; r.ok() && k < codes.size(); ++k) {
            QString message;
            // Code k goes to partition k, in the order written.
            if (!ParseClientCode(codes[k], &s.clientCodes[k], &message))
                r.Fail(QStringLiteral("--codes: ") + message);
        }
    }
    r.Number("comm-type", &s.communicationType, 255);
    r.Number("events-partition", &s.eventsPartition, 255);
    r.Number("pin1", &s.inputPin1, 0xFFFF);
    r.Number("pin2", &s.inputPin2, 0xFFFF);
    quint8* noise[3] = { &s.noiseMin, &s.noiseMedium, &s.noiseMax };
    r.List("noise", noise, 3, 255);
    if (r.ok() && parser.isSet(QStringLiteral("diag"))) {
        const QString text = parser.value(QStringLiteral("diag"));
        const QByteArray record = QByteArray::fromHex(text.toLatin1());
        // fromHex skips characters that are not hex digits, so the record is encoded again and
        // compared with the lower-cased text. Any stray character, or an odd number of digits,
        // makes the two differ. 41 or 45 bytes are reply bytes 3..43 or 3..47.
        if ((record.size() != 41 && record.size() != 45)
            || record.toHex() != text.toLatin1().toLower())
            r.Fail(QStringLiteral("--diag: \"%1\" is not 41 or 45 bytes in hex").arg(text));
        else
            s.diagnostics.Decode(record);
    }
    // Read after --diag, so --no-battery turns the battery voltages off whatever the record set.
    if (parser.isSet(QStringLiteral("no-battery")))
        s.diagnostics.batteryVoltages = false;
    r.Number("end-result", &s.endResult, 255);
    // Empty when the option is not set; main then writes no image.
    s.flashOutPath = parser.value(QStringLiteral("flash-out"));
    if (r.ok() && parser.isSet(QStringLiteral("loaded-version"))) {
        QString message;
        if (!ParseVersion(parser.value(QStringLiteral("loaded-version")), &s.loadedVersion,
                &s.loadedRevision, &message))
            r.Fail(QStringLiteral("--loaded-version: ") + message);
    }
    // Capped at 600000 ms, ten minutes, as are the other millisecond options below.
    r.Number("boot-ms", &s.bootMs, 600000);
    s.silentAfterLoad = parser.isSet(QStringLiteral("silent-after-load"));
    c.link = parser.value(QStringLiteral("link"));

    // The every-N options are capped at one million; 0 keeps them off.
    r.Number("drop-every", &f.dropEvery, 1000000);
    r.Share("drop-share", &f.dropShare);
    r.Number("seed", &f.seed, 0xFFFFFFFFull);
    r.Number("wrong-address-every", &f.wrongAddressEvery, 1000000);
    // errorStatus stays -1 unless given; RecordFault refuses records only for a status above 0.
    r.Number("error-status", &f.errorStatus, 255);
    r.Number("error-every", &f.errorEvery, 1000000);
    r.Share("error-share", &f.errorShare);
    r.Number("write-fail-every", &f.writeFailEvery, 1000000);
    r.Share("write-fail-share", &f.writeFailShare);
    r.Number("damage-every", &f.damageEvery, 1000000);
    r.Share("damage-share", &f.damageShare);
    r.Number("late-ack-every", &f.lateAckEvery, 1000000);
    r.Share("late-ack-share", &f.lateAckShare);
    r.Number("late-ack-ms", &f.lateAckMs, 600000);
    r.Number("double-ack-every", &f.doubleAckEvery, 1000000);
    r.Share("double-ack-share", &f.doubleAckShare);
    r.Number("delay", &f.delayMs, 600000);
    f.pace = parser.isSet(QStringLiteral("pace"));
    r.Number("processing-ms", &f.processingMs, 600000);
    r.Number("close-after", &f.closeAfter, 100000000);
    r.Number("deaf-after-reply", &f.deafAfterReplyMs, 600000);
    // Each comma-separated item is CODE or CODE:N, with the code in any base ParseNumber reads.
    // "0x50:2,235" leaves the next two requests with code 0x50 unanswered, and every request with
    // code 235. A code named twice keeps its last count.
    if (r.ok() && parser.isSet(QStringLiteral("unanswered"))) {
        const QString text = parser.value(QStringLiteral("unanswered"));
        for (const QString& item : text.split(QLatin1Char(','))) {
            const QStringList parts = item.split(QLatin1Char(':'));
            bool codeOk = false, countOk = true;
            const uint code = parts[0].trimmed().toUInt(&codeOk, 0);
            // No count means -1, all of them; an explicit ":-1" passes the check below too.
            const int count = parts.size() == 2 ? parts[1].trimmed().toInt(&countOk) : -1;
            if (!codeOk || code > 255 || parts.size() > 2 || !countOk || count == 0 || count < -1) {
                r.Fail(QStringLiteral("--unanswered: \"%1\" is not CODE or CODE:N (code 0 to "
                                      "255, N from 1)")
                           .arg(item));
                // The first bad item ends the loop; codes stored before it are thrown away with c.
                break;
            }
            f.unanswered[quint8(code)] = count;
        }
    }
    // Checked last, once all three error options have been read, since an every or share without a
    // status would refuse nothing.
    if (r.ok() && (f.errorEvery > 0 || f.errorShare > 0.0) && f.errorStatus < 0)
        r.Fail(QStringLiteral("--error-every and --error-share need --error-status"));

    if (!r.ok())
        return false;
    *config = c;
    return true;
}

// Prose on the console commands and the flash comes first, then one line per table row with the
// option and its value name padded to 30 columns. The --help line comes last, as it is not in the
// table.
QString HelpText()
{
    QString text = QStringLiteral(
        "Usage: radiosim [options]\n"
        "A simulated radio on a pseudo-terminal. Prints the slave path on the first line, then\n"
        "\"RX <hex>\" per frame received, \"TX <hex>\" per reply, \"# <note>\" for anything else.\n"
        "Commands on standard input, one per line: msg (send a receiver message), pull (pull the\n"
        "cable and end), swap ID a.b.c.d (another radio on the cable, with that ID and serial\n"
        "number; a radio swapped off before comes back as it was left, a new one holds an older\n"
        "image in its flash and the firmware version that image had), unplug (no radio on the\n"
        "port: what arrives is lost, nothing is written), plug (the same radio back, powered up\n"
        "afresh), plug ID a.b.c.d [V.R] (another radio, as swap puts it, with that firmware\n"
        "version and revision), vanish (the port disappears: the pseudo-terminal closes, its\n"
        "link goes, the radio stays as it is), appear (a new pseudo-terminal, its path printed\n"
        "on a line of its own, the link pointing to it), quit.\n"
        "The loader's flash is NOR flash: the erase sets it to 0xFF, a write can only clear bits,\n"
        "and a data record that would need a bit set again is refused with status 4.\n\n"
        "Options:\n");
    for (const Option& o : Options) {
        QString left = QStringLiteral("  --") + QLatin1String(o.name);
        if (o.valueName)
            left += QLatin1Char(' ') + QLatin1String(o.valueName);
        // leftJustified pads without cutting, so a longer left side pushes its description further
        // right.
        text += left.leftJustified(30) + QLatin1Char(' ') + QLatin1String(o.description)
            + QLatin1Char('\n');
    }
    text += QStringLiteral("  --help").leftJustified(30) + QStringLiteral(" this text\n");
    return text;
}

} // namespace radiosim
