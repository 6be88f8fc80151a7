/*
 * Simulates one radio on a serial line, answering the request frames it receives. Line bytes given
 * to Feed collect in pending_, are cut into requests by RequestLength, and go to HandleFrame; its
 * handlers change `state` and build the reply frames. Data records write a flash image that only
 * clears bits until an erase. An end of load that succeeds can make the radio restart or go
 * silent, and Feed then drops every byte until Wake or PowerUp. SwapRadio puts another radio on
 * the cable and keeps the one it replaces, as it was, in offCable_.
 */
#include "radiosim/radiomodel.h"

#include "radiosim/wire.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>

namespace radiosim {

namespace {

// Request codes, read from frame byte 2; RequestLength gives each one its frame length.
enum Code : quint8 {
    Reset = 136,
    Configure = 202,
    ClientCodes = 203,
    Password = 205,
    RemoteRead = 212,
    Noise = 216,
    Channel = 217,
    LocalRead = 226,
    Diagnose = 231,
    Erase = 233,
    EndOfLoad = 234,
    Data = 235,
    Outputs = 238,
};

constexpr quint8 EchoByte = 0xF0;
constexpr quint8 AckByte = 0x06;
constexpr int NoteHexLimit = 48; // bytes shown in a note about dropped bytes
constexpr int DiscardKeep = 64; // unparseable bytes kept for that note; the rest are counted
constexpr int OlderImageSize = 8 * 1024;
constexpr quint32 OlderImageSeed = 0x0284;
constexpr quint8 FlashWriteError = 4; // status of a data record the flash cannot take

// Writes the low `width` bytes of `value`, high byte first; with width 2 and value 512, bytes
// offset and offset+1 become 02 00.
void PutBigEndian(QByteArray& bytes, int offset, quint32 value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes[offset + i] = char(value >> (8 * (width - 1 - i)));
}

// Inverse of PutBigEndian: bytes 02 00 read with width 2 give 512. The caller must make sure that
// offset+width lies within `bytes`.
quint32 GetBigEndian(const QByteArray& bytes, int offset, int width)
{
    quint32 value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | quint8(bytes[offset + i]);
    return value;
}

QByteArray Body(std::initializer_list<quint8> bytes)
{
    QByteArray body;
    for (quint8 b : bytes)
        body.append(char(b));
    return body;
}

// Caps a note's hex dump at NoteHexLimit bytes, so a long run of dropped bytes gives a short line
// ending in " ...".
QString Hex(const QByteArray& bytes)
{
    if (bytes.size() <= NoteHexLimit)
        return QString::fromLatin1(bytes.toHex(' '));
    return QString::fromLatin1(bytes.left(NoteHexLimit).toHex(' ')) + QStringLiteral(" ...");
}

} // namespace

QString SerialText(const std::array<quint8, 4>& serial)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(serial[0])
        .arg(serial[1])
        .arg(serial[2])
        .arg(serial[3]);
}

// The `put` lambda takes the frame offset and subtracts 3, so each field is written at its
// reply-byte position. For example, uptimeSeconds 90061 at frame byte 16 becomes record bytes
// 13..16 = 00 01 5F CD.
QByteArray Diagnostics::Encode() const
{
    // Offsets below are those of the reply frame; the record starts at frame byte 3.
    QByteArray r(batteryVoltages ? 45 : 41, '\0');
    auto put = [&r](int frameOffset, quint32 value, int width) {
        PutBigEndian(r, frameOffset - 3, value, width);
    };
    put(3, tempMin, 1);
    put(4, tempCurrent, 1);
    put(5, tempMax, 1);
    put(6, supplyMin, 1);
    put(7, supplyAverage, 1);
    put(8, supplyMax, 1);
    put(9, resets, 2);
    put(11, powerOnResets, 2);
    put(13, watchdogResets, 2);
    put(15, statusFlags, 1);
    put(16, uptimeSeconds, 4);
    put(20, resetTime, 4);
    put(24, battery, 2);
    put(26, masterStatus, 1);
    put(27, lineVoltage, 1);
    put(28, eventsSent, 4);
    put(32, eventsRefused, 4);
    put(36, levelL1, 2);
    put(38, levelL2, 2);
    put(40, maxLevelL1, 2);
    put(42, maxLevelL2, 2);
    if (batteryVoltages) {
        // The marker at frame byte 44 is record index 41, which is the byte Decode checks.
        put(44, 0x55, 1);
        put(45, batteryMin, 1);
        put(46, batteryCurrent, 1);
        put(47, batteryMax, 1);
    }
    return r;
}

// Returns before any assignment when the record is too short, so a failed decode leaves every
// field as it was.
bool Diagnostics::Decode(const QByteArray& record)
{
    if (record.size() < 41)
        return false;
    auto get = [&record](int frameOffset, int width) {
        return GetBigEndian(record, frameOffset - 3, width);
    };
    tempMin = quint8(get(3, 1));
    tempCurrent = quint8(get(4, 1));
    tempMax = quint8(get(5, 1));
    supplyMin = quint8(get(6, 1));
    supplyAverage = quint8(get(7, 1));
    supplyMax = quint8(get(8, 1));
    resets = quint16(get(9, 2));
    powerOnResets = quint16(get(11, 2));
    watchdogResets = quint16(get(13, 2));
    statusFlags = quint8(get(15, 1));
    uptimeSeconds = get(16, 4);
    resetTime = get(20, 4);
    battery = quint16(get(24, 2));
    masterStatus = quint8(get(26, 1));
    lineVoltage = quint8(get(27, 1));
    eventsSent = get(28, 4);
    eventsRefused = get(32, 4);
    levelL1 = quint16(get(36, 2));
    levelL2 = quint16(get(38, 2));
    maxLevelL1 = quint16(get(40, 2));
    maxLevelL2 = quint16(get(42, 2));
    // The battery voltages need both the four extra bytes and the marker. Without them,
    // batteryMin/Current/Max keep their old values.
    batteryVoltages = record.size() >= 45 && quint8(record[41]) == 0x55;
    if (batteryVoltages) {
        batteryMin = quint8(get(45, 1));
        batteryCurrent = quint8(get(46, 1));
        batteryMax = quint8(get(47, 1));
    }
    return true;
}

// The generator is seeded with a fixed value, so each call gives the same 8 KiB of bytes, and
// every new radio starts with an identical image.
QByteArray RadioState::OlderImage()
{
    QRandomGenerator random(OlderImageSeed);
    QByteArray image(OlderImageSize, '\0');
    for (char& byte : image)
        byte = char(random.bounded(256));
    return image;
}

// When the serial is unchanged, only the ID changes and power comes back on. pending_ is not
// touched here, so a partial request survives a swap.
void RadioModel::SwapRadio(quint16 id, const std::array<quint8, 4>& serial)
{
    if (serial != state.serial) {
        const auto known = std::find_if(offCable_.begin(), offCable_.end(),
            [&serial](const RadioState& radio) { return radio.serial == serial; });
        RadioState next = state;
        // A radio seen before comes back exactly as it was left and leaves the off-cable list.
        // Otherwise the new radio copies the current settings but gets a fresh older image and a
        // reset loader history.
        if (known != offCable_.end()) {
            next = *known;
            offCable_.erase(known);
        } else {
            next.flash = RadioState::OlderImage();
            next.flashBase = 0;
            next.erases = 0;
            next.endFlag = -1;
            next.endValue = 0;
            // olderFirmware_ is set only after some load has succeeded. Until then, a new radio
            // reports the same firmware as the one it replaces.
            if (olderFirmware_) {
                next.firmwareVersion = olderFirmware_->first;
                next.firmwareRevision = olderFirmware_->second;
            }
        }
        // The outgoing radio is saved before `state` is replaced, so a later SwapRadio back to its
        // serial restores it.
        offCable_.append(state);
        state = next;
    }
    state.id = id;
    state.serial = serial;
    power_ = Power::On;
    Note(QStringLiteral("radio ID %1, serial %2 on the cable").arg(id).arg(SerialText(serial)));
}

void RadioModel::Wake()
{
    // Only a restart ends here; a radio that is Silent stays silent until PowerUp.
    if (power_ != Power::Restarting)
        return;
    power_ = Power::On;
    Note(QStringLiteral("restarted, listening again"));
}

// Unlike LineIdle, this drops the partial request without writing a note.
void RadioModel::PowerUp()
{
    power_ = Power::On;
    pending_.clear();
    discarding_ = false;
    discardedBeyond_ = 0;
}

// The pointer points into offCable_. A later SwapRadio, which erases from and appends to that
// list, can leave it dangling.
const RadioState* RadioModel::OffCable(const std::array<quint8, 4>& serial) const
{
    for (const RadioState& radio : offCable_) {
        if (radio.serial == serial)
            return &radio;
    }
    return nullptr;
}

QByteArray RadioModel::ReceiverMessage()
{
    // Receiver number, line, account, event, partition and zone, closed by 0x14.
    return QByteArrayLiteral("5000 18 1234 E130 01 004\x14");
}

// Byte 2 is the request code. ClientCodes also needs byte 3 (its mode), and Data needs byte 5 (its
// data count). For example, a Data request whose byte 5 is 16 is 28 bytes long.
int RadioModel::RequestLength(const QByteArray& head)
{
    if (head.size() < 3)
        return 0;
    switch (quint8(head[2])) {
    case Reset:
    case RemoteRead:
    case Noise:
    case Channel:
    case LocalRead:
    case Diagnose:
    case Erase:
    case EndOfLoad:
    case Outputs: return 8;
    case Configure: return 17;
    case Password: return 14;
    case ClientCodes:
        if (head.size() < 4)
            return 0;
        switch (quint8(head[3])) {
        case 2: return 8;
        case 1: return 42;
        case 16: return 48;
        default: return -1;
        }
    case Data:
        if (head.size() < 6)
            return 0;
        return quint8(head[5]) + 12;
    default: return -1;
    }
}

// Flattens Feed's events into one list of replies, keeping their order.
QList<QByteArray> RadioModel::Receive(const QByteArray& bytes)
{
    QList<QByteArray> replies;
    for (const LineEvent& event : Feed(bytes))
        replies += event.replies;
    return replies;
}

QList<LineEvent> RadioModel::Feed(const QByteArray& bytes)
{
    QList<LineEvent> events;
    // While restarting or silent, the bytes are counted in a note and never reach pending_, so
    // nothing from this piece can complete a later frame.
    if (power_ != Power::On) {
        Note(QStringLiteral("%1: %2 bytes lost")
                 .arg(power_ == Power::Restarting ? QStringLiteral("restarting")
                                                  : QStringLiteral("silent since the load"))
                 .arg(bytes.size()));
        return events;
    }
    // `before` is how many bytes of earlier pieces were already pending; it turns indexes in
    // pending_ into indexes in this piece.
    const int before = pending_.size();
    pending_.append(bytes);
    int consumed = 0; // bytes of pending_ taken so far
    auto remaining = [&] { return pending_.size() - consumed; };
    auto head
        = [&] { return QByteArray::fromRawData(pending_.constData() + consumed, remaining()); };

    while (!discarding_ && remaining() > 0) {
        const quint8 first = quint8(pending_[consumed]);
        const int length = RequestLength(head());
        // The echo and acknowledgement bytes stand alone between frames, but they are also
        // the low ID byte of radios 240 and 6: they start a frame only when the bytes behind
        // them make a good one.
        if (first == EchoByte || first == AckByte) {
            // The byte stands alone when nothing follows it, or when the following bytes start no
            // known request. If a whole frame is present, the CRC decides. When more bytes are
            // still needed (length 0 or too few), it waits.
            bool single = remaining() == 1 || length < 0;
            if (!single && length > 0 && remaining() >= length)
                single = !FrameCrcOk(head().left(length));
            if (single) {
                LineEvent event;
                // Told by a byte of this piece, even when the single byte came in an earlier one.
                event.endOffset = std::max(0, consumed - before);
                event.received = QByteArray(1, char(first));
                if (first == EchoByte) {
                    ++echoes;
                    event.replies.append(QByteArray(1, char(EchoByte)));
                } else {
                    ++acknowledgements;
                }
                events.append(event);
                ++consumed;
                continue;
            }
        }
        // Unknown request: every byte from here on is swallowed until LineIdle or PowerUp, and no
        // later frame is recognised meanwhile.
        if (length < 0) {
            discarding_ = true;
            break;
        }
        if (length == 0 || remaining() < length)
            break;
        LineEvent event;
        event.isFrame = true;
        event.received = pending_.mid(consumed, length);
        consumed += length;
        // Example: 3 bytes already pending and an 8-byte frame starting at pending index 0. Then
        // consumed is 8 and endOffset is 8-1-3 = 4, the fifth byte of this piece.
        event.endOffset = consumed - 1 - before;
        framesReceived.append(event.received);
        event.replies = HandleFrame(event.received);
        if (power_ != Power::On) {
            // Whatever follows the frame arrives while the radio restarts.
            event.restarts = true;
            events.append(event);
            // Bytes that followed the frame in this piece, or are still pending, are lost with the
            // restart and are not noted.
            pending_.clear();
            return events;
        }
        events.append(event);
    }
    pending_.remove(0, consumed);
    // Only the first DiscardKeep bytes are kept for the note. Example: with 100 bytes pending, 36
    // are counted in discardedBeyond_ and 64 are kept, and DropPending reports 100.
    if (discarding_ && pending_.size() > DiscardKeep) {
        discardedBeyond_ += pending_.size() - DiscardKeep;
        pending_.truncate(DiscardKeep);
    }
    return events;
}

void RadioModel::LineIdle()
{
    if (pending_.isEmpty())
        return;
    // A leading ack can only still be pending when a frame that might start with it was
    // incomplete. On idle it counts as an acknowledgement, and only the bytes after it are
    // dropped.
    if (!discarding_ && quint8(pending_[0]) == AckByte) {
        ++acknowledgements;
        pending_.remove(0, 1);
    }
    DropPending(
        discarding_ ? QStringLiteral("unknown request") : QStringLiteral("incomplete frame"));
}

// The count reported includes the bytes already cut off by Feed, so it matches the number of bytes
// that really arrived.
void RadioModel::DropPending(const QString& why)
{
    if (!pending_.isEmpty()) {
        Note(QStringLiteral("dropped %1 bytes (%2): %3")
                 .arg(pending_.size() + discardedBeyond_)
                 .arg(why, Hex(pending_)));
    }
    pending_.clear();
    discarding_ = false;
    discardedBeyond_ = 0;
}

// onNote may be empty; then notes are simply not written.
void RadioModel::Note(const QString& text) const
{
    if (onNote)
        onNote(text);
}

QList<QByteArray> RadioModel::HandleFrame(const QByteArray& frame)
{
    // A frame with a wrong CRC gets no reply and changes no state.
    if (!FrameCrcOk(frame)) {
        Note(QStringLiteral("CRC wrong, not answered: %1").arg(Hex(frame)));
        return {};
    }
    const quint8 code = FrameByte(frame, 2);
    const bool mine = FrameId(frame) == state.id;
    // Reads, Configure and Channel are answered whatever ID the frame carries. Every command below
    // is answered only when the frame's ID matches state.id.
    switch (code) {
    case LocalRead:
    case RemoteRead: return { ParameterReply(code) };
    case Configure: return HandleConfigure(frame);
    case Channel:
        state.channel = FrameByte(frame, 3);
        return { BuildFrame(state.id, Body({ Channel, state.channel })) };
    default: break;
    }
    if (!mine) {
        Note(QStringLiteral("for radio %1, not answered").arg(FrameId(frame)));
        return {};
    }
    switch (code) {
    case Password: return HandlePassword(frame);
    case ClientCodes: return HandleClientCodes(frame);
    case Outputs: return HandleOutputs(frame);
    case Noise: return { NoiseReply() };
    case Diagnose: return { DiagnosticsReply() };
    case Erase:
        state.flash.clear(); // every byte reads 0xFF
        state.flashBase = 0;
        // flashBase is reset so that records after the erase address from 0 until a new extended
        // address record arrives.
        ++state.erases;
        return { BuildFrame(state.id, Body({ Erase, 0 })) };
    case Data: return HandleData(frame);
    case EndOfLoad: return HandleEnd(frame);
    // Reset is noted but gets no reply, and the power state does not change.
    case Reset: Note(QStringLiteral("reset requested")); return {};
    default: return {};
    }
}

QByteArray RadioModel::ParameterReply(quint8 code) const
{
    // `put` takes reply byte numbers. The body starts at reply byte 2, so reply byte n is
    // body[n-2]. Bytes that are not set stay zero.
    QByteArray body(26, '\0'); // reply bytes 2..27
    auto put = [&body](int offset, quint8 value) { body[offset - 2] = char(value); };
    put(2, code);
    put(3, state.marker3);
    for (int i = 0; i < 4; ++i)
        put(5 + i, state.serial[i]);
    put(9, state.hardware);
    put(11, state.firmwareRevision);
    put(12, state.channel);
    put(17, state.firmwareVersion);
    put(18, state.bank);
    // ID 0 is the master, and reply bytes 10, 13, 20 and 21 carry its settings. For other IDs,
    // byte 21 carries lowVoltage instead, and bytes 26 and 27 are filled.
    if (state.id == 0) {
        put(10, state.surgardMode);
        put(13, state.commandEvent);
        put(20, quint8(state.periodicMinutes >> 8));
        put(21, quint8(state.periodicMinutes));
    } else {
        put(21, state.lowVoltage ? 1 : 0);
        put(26, state.protocol);
        put(27, state.partition);
    }
    return BuildFrame(state.id, body);
}

QList<QByteArray> RadioModel::HandleConfigure(const QByteArray& frame)
{
    // All four serial bytes (frame bytes 5..8) must match. A Configure for another serial changes
    // nothing and gets no reply.
    for (int i = 0; i < 4; ++i) {
        if (FrameByte(frame, 5 + i) != state.serial[i]) {
            Note(QStringLiteral("configure for serial %1.%2.%3.%4, not this radio")
                     .arg(FrameByte(frame, 5))
                     .arg(FrameByte(frame, 6))
                     .arg(FrameByte(frame, 7))
                     .arg(FrameByte(frame, 8)));
            return {};
        }
    }
    // The radio takes on the ID the frame was sent to, and replies under that new ID.
    state.id = FrameId(frame);
    state.lowVoltage = FrameByte(frame, 13) != 0;
    return { BuildFrame(state.id, Body({ Configure, 0 })) };
}

QList<QByteArray> RadioModel::HandlePassword(const QByteArray& frame)
{
    const quint8 subCode = FrameByte(frame, 3);
    quint8 block[8];
    for (int i = 0; i < 8; ++i)
        block[i] = FrameByte(frame, 4 + i);
    // Sub-code 3 is deciphered twice, with key 2 and then key 1. Sub-codes 1 and 2 are deciphered
    // with key 1 only.
    if (subCode == 3)
        XteaDecipher(block, PasswordKey2());
    XteaDecipher(block, PasswordKey1());
    // Reads the words low byte first: block bytes 01 02 03 04 give 0x04030201.
    auto word = [&block](int offset) {
        return quint32(block[offset]) | (quint32(block[offset + 1]) << 8)
            | (quint32(block[offset + 2]) << 16) | (quint32(block[offset + 3]) << 24);
    };
    const quint32 p = word(0);
    const quint32 second = word(4);
    quint8 status = 0;
    switch (subCode) {
    case 1:
    case 2:
        // When the radio is locked, the second word must equal the stored password before a new
        // one is accepted. Otherwise status 171 is returned and the state is left unchanged.
        if (state.locked && second != state.password) {
            status = 171;
            break;
        }
        state.password = p;
        state.locked = subCode == 2;
        status = state.locked ? 2 : 1;
        break;
    case 3:
        // The check passes only when the first word is the stored password and the second word is
        // one more than it. The status also tells whether the radio is locked.
        if (p == state.password && second == p + 1)
            status = state.locked ? 86 : 85;
        else
            status = state.locked ? 171 : 170;
        break;
    default:
        Note(QStringLiteral("password sub-code %1 unknown, not answered").arg(subCode));
        return {};
    }
    return { BuildFrame(state.id, Body({ Password, status })) };
}

QList<QByteArray> RadioModel::HandleClientCodes(const QByteArray& frame)
{
    const quint8 mode = FrameByte(frame, 3);
    // Mode 1 and mode 16 store nine codes packed 4 bytes apart (frame bytes 4..39). Any other mode
    // only reads them back.
    if (mode == 1 || mode == 16) {
        for (int k = 0; k < 9; ++k)
            state.clientCodes[k] = frame.mid(4 + 4 * k, 4);
    }
    if (mode == 16) {
        state.communicationType = FrameByte(frame, 40);
        state.eventsPartition = FrameByte(frame, 41);
        // The input pins arrive low byte first: bytes 91 81 give 0x8191.
        state.inputPin2 = quint16(FrameByte(frame, 42) | (FrameByte(frame, 43) << 8));
        state.inputPin1 = quint16(FrameByte(frame, 44) | (FrameByte(frame, 45) << 8));
    }
    return { ClientCodeReply() };
}

QByteArray RadioModel::ClientCodeReply() const
{
    // Any clientFormat from 0x55 upward makes the reply 6 bytes longer, carrying the pins,
    // communication type and events partition.
    const bool extended = state.clientFormat >= 0x55;
    QByteArray body(extended ? 54 : 48, '\0'); // reply bytes 2..49 or 2..55
    auto put = [&body](int offset, quint8 value) { body[offset - 2] = char(value); };
    put(2, ClientCodes);
    for (int k = 0; k < 9; ++k) {
        const QByteArray& code = state.clientCodes[k];
        // In the reply, codes are spaced 5 bytes apart, so the fifth byte of each slot stays zero.
        // A code shorter than 4 bytes leaves the rest of its slot zero.
        for (int i = 0; i < 4 && i < code.size(); ++i)
            put(4 + 5 * k + i, quint8(code[i]));
    }
    put(49, state.clientFormat);
    if (extended) {
        put(50, quint8(state.inputPin2));
        put(51, quint8(state.inputPin2 >> 8));
        put(52, quint8(state.inputPin1));
        put(53, quint8(state.inputPin1 >> 8));
        put(54, state.communicationType);
        put(55, state.eventsPartition);
    }
    return BuildFrame(state.id, body);
}

QList<QByteArray> RadioModel::HandleOutputs(const QByteArray& frame)
{
    const quint8 action = FrameByte(frame, 3);
    const quint8 value = FrameByte(frame, 4);
    // Action 3 switches the relay on for `value` minutes, action 2 switches it off, and action 128
    // records a PGM pulse. Any other action gets no reply.
    switch (action) {
    case 3:
        state.relayOn = true;
        state.relayMinutes = value;
        break;
    case 2:
        state.relayOn = false;
        state.relayMinutes = 0;
        break;
    case 128:
        state.pgmPulse = value;
        ++state.pgmPulses;
        break;
    default: Note(QStringLiteral("output action %1 unknown, not answered").arg(action)); return {};
    }
    return { BuildFrame(state.id, Body({ Outputs, action })) };
}

QByteArray RadioModel::NoiseReply() const
{
    return BuildFrame(state.id, Body({ Noise, state.noiseMin, state.noiseMedium, state.noiseMax }));
}

QByteArray RadioModel::DiagnosticsReply() const
{
    return BuildFrame(state.id, Body({ Diagnose }) + state.diagnostics.Encode());
}

// Record layout: byte 4 is the type, byte 5 the count, bytes 6..7 the address (high byte first),
// and data from byte 8.
QList<QByteArray> RadioModel::HandleData(const QByteArray& frame)
{
    const quint8 type = FrameByte(frame, 4);
    const int count = FrameByte(frame, 5);
    const quint8 addressHigh = FrameByte(frame, 6);
    const quint8 addressLow = FrameByte(frame, 7);
    const quint16 address = quint16((addressHigh << 8) | addressLow);
    const QByteArray data = frame.mid(8, count);

    // The check byte is the XOR of bytes 2 through 8+count, inverted. If the result is 0xAA, 0xAB
    // is used instead; for example, an XOR of 0x55 inverts to 0xAA and is sent as 0xAB.
    quint8 check = 0;
    for (int i = 2; i <= 8 + count; ++i)
        check ^= FrameByte(frame, i);
    check = quint8(~check);
    if (check == 0xAA)
        check = 0xAB;

    quint8 status = 0;
    if (check != FrameByte(frame, 9 + count)) {
        Note(QStringLiteral("record %1: check byte %2, expected %3")
                 .arg(address, 4, 16, QLatin1Char('0'))
                 .arg(FrameByte(frame, 9 + count), 2, 16, QLatin1Char('0'))
                 .arg(check, 2, 16, QLatin1Char('0')));
        status = 1;
    } else if (const quint8 refused = recordFault ? recordFault(type == 0x00) : 0; refused != 0) {
        Note(QStringLiteral("record %1 refused with status %2, not acted on")
                 .arg(address, 4, 16, QLatin1Char('0'))
                 .arg(refused));
        status = refused;
    } else if (type == 0x00) {
        // The sum is done in 64 bits, so a large base plus a large address cannot wrap past the
        // FlashSize comparison.
        const quint64 start = quint64(state.flashBase) + address;
        if (start + quint64(count) > FlashSize) {
            Note(QStringLiteral("record at %1 lies beyond the flash").arg(start, 0, 16));
            status = 2;
        } else if (!WriteFlash(qsizetype(start), data)) {
            Note(QStringLiteral("record at %1 needs bits the flash cannot set without an erase")
                     .arg(start, 0, 16));
            status = FlashWriteError;
        }
    } else if ((type == 0x02 || type == 0x04) && count == 2) {
        const quint32 value = (quint8(data[0]) << 8) | quint8(data[1]);
        state.flashBase = type == 0x02 ? value << 4 : value << 16;
    }
    // Every record gets an answer, whatever its status. The reply echoes the record's address.
    return { BuildFrame(state.id, Body({ Data, 0, status, addressHigh, addressLow })) };
}

// A write only clears bits: data that needs a bit set again (written since the last erase)
// is refused whole; the same data written again changes nothing and is accepted.
bool RadioModel::WriteFlash(qsizetype start, const QByteArray& data)
{
    // Bytes beyond the kept image read as 0xFF, which is also what an erase leaves.
    const auto byteAt
        = [this](qsizetype at) { return at < state.flash.size() ? quint8(state.flash[at]) : 0xFF; };
    for (qsizetype i = 0; i < data.size(); ++i) {
        // A new byte is refused if it has a 1 where the flash holds a 0. Example: 0x0F over 0xF0
        // is refused, while 0x30 over 0xF0 is accepted.
        if (quint8(data[i]) & ~byteAt(start + i))
            return false;
    }
    const qsizetype end = start + data.size();
    // The image is padded with 0xFF up to the record's end, so a write past the end also fills any
    // gap before it.
    if (state.flash.size() < end)
        state.flash.append(end - state.flash.size(), char(0xFF));
    std::copy(data.begin(), data.end(), state.flash.begin() + start);
    return true;
}

QList<QByteArray> RadioModel::HandleEnd(const QByteArray& frame)
{
    state.endFlag = FrameByte(frame, 3);
    // The value arrives high byte first.
    state.endValue = quint16((FrameByte(frame, 4) << 8) | FrameByte(frame, 5));
    const quint8 success = state.endFlag == 1 ? 1 : 0;
    // endResult, when 0 or above, replaces the natural result. Example: with flag 1 and endResult
    // 0, the result is 0, which is not 1, so the load does not take effect.
    const quint8 result = state.endResult >= 0 ? quint8(state.endResult) : success;
    // The image is written whatever the result, so a failed load can be inspected too.
    if (!state.flashOutPath.isEmpty()) {
        QString error;
        if (!WriteFlashImage(state.flashOutPath, &error))
            Note(error);
    }
    // Built before the load takes effect: the answer still comes from the loader.
    const QByteArray reply = BuildFrame(state.id, Body({ EndOfLoad, 0, result }));
    if (result == success)
        LoadEnded();
    return { reply };
}

void RadioModel::LoadEnded()
{
    // olderFirmware_ is set only by the first load that succeeds, so it keeps the firmware the
    // radios had before any load.
    if (state.loadedVersion >= 0) {
        if (!olderFirmware_)
            olderFirmware_.emplace(state.firmwareVersion, state.firmwareRevision);
        state.firmwareVersion = quint8(state.loadedVersion);
        if (state.loadedRevision >= 0)
            state.firmwareRevision = quint8(state.loadedRevision);
        Note(QStringLiteral("firmware %1.%2 loaded")
                 .arg(state.firmwareVersion)
                 .arg(state.firmwareRevision));
    }
    // silentAfterLoad takes precedence over bootMs. With neither set, the radio stays On and
    // answers straight away.
    if (state.silentAfterLoad) {
        power_ = Power::Silent;
        Note(QStringLiteral("silent after the load until unplugged"));
    } else if (state.bootMs > 0) {
        power_ = Power::Restarting;
        Note(QStringLiteral("restarting for %1 ms").arg(state.bootMs));
    }
}

// Writes the whole kept image. A failed open or a short write both count as failure, and the
// message is stored only when `error` is given.
bool RadioModel::WriteFlashImage(const QString& path, QString* error) const
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(state.flash) != state.flash.size()) {
        if (error)
            *error = QStringLiteral("cannot write the flash image to %1: %2")
                         .arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace radiosim
