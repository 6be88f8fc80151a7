/*
 * Decodes a parameter reply (code 226 or 212) into the captions and texts of the ten-row parameter
 * grid plus the fields other controls use. DecodeParameterReply checks the length and the radio
 * ID, then fills rows 0 to 6 alike for every radio. Rows 7 to 9 depend on whether the reply comes
 * from the master radio and, for the others, on the firmware version. The small text functions map
 * single reply bytes to the words the grid shows.
 */
#include "radio/parameters.h"

#include "link/dispatcher.h"
#include "link/frame.h"

namespace radio {

namespace {

// Reply offsets.
constexpr int SerialAt = 5;
constexpr int HardwareAt = 9;
constexpr int SurGardAt = 10;
constexpr int RevisionAt = 11;
constexpr int ChannelAt = 12;
constexpr int CommandEventAt = 13;
constexpr int VersionAt = 17;
constexpr int BankAt = 18;
constexpr int PeriodicHighAt = 20;
// The master radio reads bytes 20 and 21 together as the periodic-test minutes; other radios read
// byte 21 alone as the low-voltage flag.
constexpr int PeriodicLowAt = 21; // the low-voltage flag on other radios
constexpr int ProtocolAt = 26;
constexpr int PartitionAt = 27;

// Firmware versions from which the reply carries protocol and partition.
constexpr quint8 ProtocolFromVersion = 3;
// The periodic-test time shown is capped at this many minutes.
constexpr int MaxPeriodicMinutes = 999;

const std::array<QString, ParamRows> MasterCaptions { QStringLiteral("ID RADIO"),
    QStringLiteral("NUMERO SERIE"), QStringLiteral("VERSÃO HARDWARE"),
    QStringLiteral("VERSÃO FIRMWARE"), QStringLiteral("REVISÃO FIRMWARE"), QStringLiteral("CANAL"),
    QStringLiteral("BANCO MEMÓRIA"), QStringLiteral("PROTOCOLO"), QStringLiteral("COMANDO+EVENTO"),
    QStringLiteral("TESTE PERIÓDICO") };

// Other radios show the communication protocol and radio partition in rows 7 and 8, and row 9's
// "." caption gets no value.
const std::array<QString, ParamRows> OtherCaptions { QStringLiteral("ID RADIO"),
    QStringLiteral("NUMERO SERIE"), QStringLiteral("VERSÃO HARDWARE"),
    QStringLiteral("VERSÃO FIRMWARE"), QStringLiteral("REVISÃO FIRMWARE"), QStringLiteral("CANAL"),
    QStringLiteral("BANCO MEMÓRIA"), QStringLiteral("COMUNICAÇÃO"),
    QStringLiteral("PARTIÇÃO RÁDIO"), QStringLiteral(".") };

} // namespace

QString HardwareText(quint8 code)
{
    switch (code) {
    case 11: return QStringLiteral("PEXIN_SLOT 460M");
    case 12: return QStringLiteral("TQB460");
    case 13: return QStringLiteral("LUXAR_v6");
    case 14: return QStringLiteral("LUXAR_v8 460M");
    case 18: return QStringLiteral("PEXIN_SLOT 915M");
    case FixedChannelHardware: return QStringLiteral("LUXAR_v8 915M");
    // Any code not listed shows "...".
    default: return QStringLiteral("...");
    }
}

QString ProtocolText(quint8 code)
{
    switch (code) {
    // Protocol bytes 0 and 1 both show CONTACT-ID; an unlisted byte gives an empty text.
    case 0:
    case 1: return QStringLiteral("CONTACT-ID");
    case 2: return QStringLiteral("PARADOX ULTRA 738");
    case 3: return QStringLiteral("PARADOX SP-4000");
    case 4: return QStringLiteral("INTELBRAS AMT4010");
    case 5: return QStringLiteral("Central NÃO MONITORADA");
    case 6: return QStringLiteral("CONTACT-ID + ENT. PGM");
    default: return QString();
    }
}

QString SurGardText(quint8 code)
{
    switch (code) {
    case 0: return QStringLiteral("SURGARD COM ACK");
    case 1: return QStringLiteral("SURGARD SEM ACK");
    case 2: return QStringLiteral("SURGARD COM ACK Estendido");
    // Every byte from 3 up shows the last variant.
    default: return QStringLiteral("SURGARD SEM ACK Estendido");
    }
}

QString SerialText(const std::array<quint8, 4>& serial)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(serial[0])
        .arg(serial[1])
        .arg(serial[2])
        .arg(serial[3]);
}

bool LowVoltageOptionOffered(quint8 version, quint8 revision)
{
    // Offered for version 5 from revision 5, version 50 from revision 16, and versions 6 to 49 and
    // 51 to 99 at any revision: 5.4 is not offered, 5.5 is, and 100 and above never are.
    return (version >= 6 && version <= 49) || (version == 5 && revision >= 5)
        || (version == 50 && revision >= 16) || (version >= 51 && version <= 99);
}

QString InvalidIdText(int radioId)
{
    return QStringLiteral("ID inválido (%1)").arg(radioId);
}

std::optional<ParameterReading> DecodeParameterReply(const QByteArray& frame, QString* problem)
{
    // No offset is read beyond the bytes received.
    if (frame.size() < ParameterReplyLength) {
        // problem may be null, and then the reason is dropped.
        if (problem)
            *problem = comm::IncompleteReplyText(frame.size());
        return std::nullopt;
    }
    const int id = comm::FrameRadioId(frame);
    // Rejected before any field is filled, so a reply from an ID the ID box cannot select yields
    // nothing.
    if (id > MaxRadioId) {
        if (problem)
            *problem = InvalidIdText(id);
        return std::nullopt;
    }
    auto at = [&frame](int offset) { return quint8(frame[offset]); };
    auto number = [](int value) { return std::optional<QString>(QString::number(value)); };

    ParameterReading r;
    r.radioId = id;
    r.master = id == MasterRadioId;
    r.captions = r.master ? MasterCaptions : OtherCaptions;
    r.model = at(HardwareAt);
    // Only hardware 21 fixes the channel; its channel byte is still read and shown.
    r.channelSelectable = r.model != FixedChannelHardware;
    r.channel = at(ChannelAt);
    for (int i = 0; i < 4; ++i)
        r.serial[i] = at(SerialAt + i);

    const quint8 version = at(VersionAt);
    const quint8 revision = at(RevisionAt);
    r.version = version;
    r.revision = revision;
    r.bank = at(BankAt);
    r.values[0] = number(id);
    r.values[1] = SerialText(r.serial);
    r.values[2] = HardwareText(r.model);
    r.values[3] = number(version);
    r.values[4] = number(revision);
    r.values[5] = number(r.channel);
    r.values[6] = r.bank == 0 ? QStringLiteral("A") : QStringLiteral("B");
    if (r.master) {
        // High byte times 256 plus low byte: bytes 1 and 44 give 300 minutes, bytes 4 and 0 give
        // 1024, shown as 999.
        const int minutes = qMin(256 * at(PeriodicHighAt) + at(PeriodicLowAt), MaxPeriodicMinutes);
        r.values[7] = SurGardText(at(SurGardAt));
        r.values[8] = at(CommandEventAt) == 0 ? QStringLiteral("COMANDO")
                                              : QStringLiteral("COMANDO+EVENTO");
        r.values[9] = QStringLiteral("%1 min").arg(minutes);
    } else {
        // Below version 3 the reply's protocol and partition bytes are not read; fixed texts stand
        // in their rows.
        if (version < ProtocolFromVersion) {
            r.values[7] = QStringLiteral("CONTACT-ID");
            r.values[8] = QStringLiteral("0");
        } else {
            r.values[7] = ProtocolText(at(ProtocolAt));
            r.values[8] = number(at(PartitionAt));
        }
        r.lowVoltageShown = LowVoltageOptionOffered(version, revision);
        // The flag byte is ignored when the firmware does not offer the option; for the master
        // radio both low-voltage fields stay false.
        r.lowVoltageTicked = r.lowVoltageShown && at(PeriodicLowAt) != 0;
    }
    return r;
}

} // namespace radio
