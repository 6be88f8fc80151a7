/*
 * Turns a profile and the radio as read into what the configure wizard writes, and checks the
 * radio against the profile afterwards. ProfileConflicts looks at the read radio and lists each
 * key it cannot honour. ClientCodesFor builds the GRAVA COD CLIENTE body: the profile's codes and
 * reporting settings go over the reply, then the radio's own bytes are put back for every code the
 * profile leaves out. Differences compares a later reading with an Expected built from that write,
 * using CompareReporting for the mode-16 settings. PasswordDifference checks the password test
 * reply. Every message names the key as the profile file spells it.
 */
#include "cli/profileplan.h"

#include "radio/parameters.h"
#include "radio/password.h"
#include "radio/wizard.h"

namespace cli {

namespace {

// Wraps a code in double quotes, so an empty code still shows as a visible pair in a message.
QString Quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Pin 1 is input 1, the first row of the input grid.
const partitions::InputSetting& Pin(const partitions::ClientCodeReply& codes, int pin)
{
    // Pin 0 selects pin1 and any other value selects pin2; every caller loops over pins 0 and 1
    // only.
    return pin == 0 ? codes.pin1 : codes.pin2;
}
partitions::InputSetting& Pin(partitions::Reporting& reporting, int pin)
{
    return pin == 0 ? reporting.pin1 : reporting.pin2;
}
const partitions::InputSetting& Pin(const partitions::Reporting& reporting, int pin)
{
    return pin == 0 ? reporting.pin1 : reporting.pin2;
}

// Lists the reporting keys the profile gives, in the order the file documents them. An empty list
// means the profile asks nothing of reporting, and that is what the conflict checks test.
QStringList ReportingKeys(const Profile& profile)
{
    QStringList keys;
    if (profile.eventsPartition)
        keys << QStringLiteral("events_partition");
    if (profile.communicationType)
        keys << QStringLiteral("communication_type");
    for (int pin = 0; pin < 2; ++pin) {
        if (profile.inputEvent[size_t(pin)])
            keys << InputEventKey(pin);
        if (profile.inputInvert[size_t(pin)])
            keys << InputInvertKey(pin);
    }
    return keys;
}

// True only for an extended reply whose input settings came from the reply itself; in every other
// case the pins in the reply are not what the radio holds.
bool CarriesInputs(const partitions::ClientCodeReply& codes)
{
    return codes.extended && codes.inputs == partitions::ClientCodeReply::Inputs::FromReply;
}

// Appends one difference for each reporting setting a mode-16 write set that the read-back reply
// holds otherwise. A basic reply carries none of these settings, so it gives a single
// communication_type difference and stops. Example: written events partition 3 against a reply
// byte of 2 gives events_partition, expected 3, found 2.
void CompareReporting(QList<Difference>& found, const partitions::Reporting& written,
    const partitions::ClientCodeReply& codes)
{
    if (!codes.extended) {
        found << Difference { QStringLiteral("communication_type"),
            QString::number(written.communicationType), QStringLiteral("formato básico") };
        return;
    }
    if (codes.eventsPartitionByte != written.eventsPartition)
        found << Difference { QStringLiteral("events_partition"),
            QString::number(written.eventsPartition), QString::number(codes.eventsPartitionByte) };
    if (codes.typeCode != written.communicationType)
        found << Difference { QStringLiteral("communication_type"),
            QString::number(written.communicationType), QString::number(codes.typeCode) };
    for (int pin = 0; pin < 2; ++pin) {
        const partitions::InputSetting& want = Pin(written, pin);
        // A reply without the input events shows the grid's defaults, not what the radio holds.
        if (!CarriesInputs(codes)) {
            // Only the event is reported for such a pin; its invert flag is not compared.
            found << Difference { InputEventKey(pin), QString::number(want.event),
                QStringLiteral("não informado") };
            continue;
        }
        const partitions::InputSetting& has = Pin(codes, pin);
        if (want.event != has.event)
            found << Difference { InputEventKey(pin), QString::number(want.event),
                QString::number(has.event) };
        if (want.invert != has.invert)
            found << Difference { InputInvertKey(pin), BoolText(want.invert),
                BoolText(has.invert) };
    }
}

// The four bytes of code k in the body of a write (command code and mode first).
constexpr int BodyCodeOffset = 2;

} // namespace

// --low-voltage can only turn the flag on. With no flag, a profile value of false wins over a
// ticked box on the radio; with the flag, the result is true whatever the profile says.
bool LowVoltageFor(const Profile& profile, const radio::ParameterReading& reading, bool commandLine)
{
    return commandLine || profile.lowVoltage.value_or(reading.lowVoltageTicked);
}

QStringList ProfileConflicts(const Profile& profile, const radio::ParameterReading& reading,
    const partitions::ClientCodeReply& codes, bool lowVoltage)
{
    QStringList conflicts;
    // A true flag conflicts on firmware that does not show the option, whether it came from the
    // command line, the profile or the radio's own byte.
    if (lowVoltage && !reading.lowVoltageShown)
        conflicts << QStringLiteral("low_voltage: o rádio (firmware %1r%2) não tem a suspensão "
                                    "com tensão abaixo de 9,5V")
                         .arg(reading.version)
                         .arg(reading.revision);
    // The channel conflicts only when the wizard skips the channel step for this model and the
    // profile's channel differs; asking for the channel the radio already has passes, since
    // nothing would change.
    if (profile.channel && radio::StepAfterConfigure(reading.model) != radio::WizardStep::Channel
        && *profile.channel != reading.channel)
        conflicts << QStringLiteral("channel: %1 não tem escolha de canal (o rádio tem o canal %2)")
                         .arg(radio::HardwareText(reading.model))
                         .arg(reading.channel);
    const QStringList reporting = ReportingKeys(profile);
    // An extended reply takes every code and the reporting settings, so its one possible conflict
    // is reporting keys without the input events. The early return skips the basic-format checks.
    if (codes.extended) {
        // Its reporting settings are written with the input events, which this reply lacks.
        if (!reporting.isEmpty() && !CarriesInputs(codes))
            conflicts << QStringLiteral("%1: o rádio não informa os eventos das entradas, que a "
                                        "gravação desses ajustes trocaria sem conferência")
                             .arg(reporting.join(QStringLiteral(", ")));
        return conflicts;
    }
    if (!reporting.isEmpty())
        conflicts << QStringLiteral("%1: o rádio responde no formato básico, sem esses ajustes")
                         .arg(reporting.join(QStringLiteral(", ")));
    // The basic format takes partition 0's code alone: the others are written as read.
    for (int k = 0; k < partitions::PartitionCount; ++k) {
        const std::optional<QString>& code = profile.codes[size_t(k)];
        const QString has = codes.codes.value(k);
        // Skipped: codes the profile leaves out, rows typeable in the basic format, and codes that
        // equal the radio's, either trimmed or as the grid would show them. Repeating the radio's
        // code therefore passes, because the write sends it back unchanged.
        if (!code || partitions::CodeRowTypeable(k, false) || *code == has.trimmed()
            || partitions::ShownCode(*code) == has)
            continue;
        conflicts << QStringLiteral("code%1: no formato básico só a partição 0 recebe código (o "
                                    "rádio tem %2)")
                         .arg(k)
                         .arg(Quoted(has));
    }
    return conflicts;
}

// Matches the channel check in ProfileConflicts: a profile channel on a model without the step
// reaches here only if it equals the radio's, so not sending it changes nothing.
bool SetsChannel(const Profile& profile, const radio::ParameterReading& reading)
{
    return profile.channel
        && radio::StepAfterConfigure(reading.model) == radio::WizardStep::Channel;
}

std::optional<ClientCodeWrite> ClientCodesFor(
    const Profile& profile, const partitions::ClientCodeReply& read)
{
    if (!profile.WritesClientCodes())
        return std::nullopt;
    ClientCodeWrite write;
    QStringList typed;
    for (int k = 0; k < partitions::PartitionCount; ++k) {
        const std::optional<QString>& code = profile.codes[size_t(k)];
        // The typeable rows depend on the reply's format, so a basic reply leaves more rows to the
        // radio than an extended one does.
        const bool typeable = partitions::CodeRowTypeable(k, read.extended);
        // Rows not taken from the profile get an empty typed code, and their shown text is the
        // radio's own. The loop after the body overwrites their bytes.
        typed << (code && typeable ? *code : QString());
        write.shown << (code && typeable ? partitions::ShownCode(*code) : read.codes.value(k));
    }
    // Each reporting setting the profile leaves out falls back to the reply's value. Example: a
    // profile with only input_event1 = 5 writes event 5 on pin 1 and keeps the type, events
    // partition, pin 1 invert and all of pin 2 as read.
    if (CarriesInputs(read)) {
        partitions::Reporting reporting;
        reporting.communicationType = profile.communicationType.value_or(read.typeCode);
        reporting.eventsPartition = profile.eventsPartition.value_or(read.eventsPartitionByte);
        for (int pin = 0; pin < 2; ++pin) {
            partitions::InputSetting& input = Pin(reporting, pin);
            input.event = profile.inputEvent[size_t(pin)].value_or(Pin(read, pin).event);
            input.invert = profile.inputInvert[size_t(pin)].value_or(Pin(read, pin).invert);
        }
        write.reporting = reporting;
    }
    // A reporting value selects mode 16; without one the codes go alone in mode 1.
    write.body = partitions::ClientCodeWriteBody(typed, write.reporting);
    // Each row the profile does not type gets the radio's held bytes at BodyCodeOffset plus four
    // per row, e.g. row 3 at byte 14. A held entry of the wrong length, an absent one included,
    // leaves the bytes ClientCodeWriteBody wrote for the empty code.
    for (int k = 0; k < partitions::PartitionCount; ++k) {
        const QByteArray held = read.heldCodes.value(k);
        if (!(profile.codes[size_t(k)] && partitions::CodeRowTypeable(k, read.extended))
            && held.size() == partitions::CodeLength)
            write.body.replace(BodyCodeOffset + partitions::CodeLength * k, held.size(), held);
    }
    return write;
}

QString DifferenceText(const Difference& difference)
{
    return QStringLiteral("%1: perfil %2, rádio %3")
        .arg(difference.key, difference.expected, difference.found);
}

QList<Difference> Differences(const Expected& expected, const radio::ParameterReading& reading,
    const partitions::ClientCodeReply& codes)
{
    QList<Difference> found;
    // The id is compared every time, whatever the profile names.
    if (reading.radioId != expected.id)
        found << Difference { QStringLiteral("id"), QString::number(expected.id),
            QString::number(reading.radioId) };
    if (expected.channel && reading.channel != *expected.channel)
        found << Difference { QStringLiteral("channel"), QString::number(*expected.channel),
            QString::number(reading.channel) };
    // Firmware without the option does not suspend: off, whatever its byte holds.
    const bool lowVoltage = reading.lowVoltageShown && reading.lowVoltageTicked;
    // Checked only when the profile names low_voltage.
    if (expected.lowVoltage && lowVoltage != *expected.lowVoltage)
        found << Difference { QStringLiteral("low_voltage"), BoolText(*expected.lowVoltage),
            BoolText(lowVoltage) };
    // Codes and reporting are compared only when a client-code write was planned.
    if (!expected.codes)
        return found;
    // Compares each row's grid text with the text the write was expected to leave, both quoted so
    // blanks stay visible.
    for (int k = 0; k < expected.codes->shown.size(); ++k) {
        const QString& want = expected.codes->shown[k];
        const QString has = codes.codes.value(k);
        if (want != has)
            found << Difference { CodeKey(k), Quoted(want), Quoted(has) };
    }
    if (expected.codes->reporting)
        CompareReporting(found, *expected.codes->reporting, codes);
    return found;
}

std::optional<Difference> PasswordDifference(const Profile& profile, const QByteArray& reply)
{
    // A reply that does not decode, or does not match, is a password difference, with the radio's
    // status text or a fixed text when it has none. The lock is compared only once the password
    // matches.
    const std::optional<radio::PasswordCheck> check = radio::PasswordTestResult(reply);
    const QString status = radio::PasswordStatusText(reply);
    if (!check || !check->matches)
        return Difference { QStringLiteral("password"), QStringLiteral("SENHA CONFERE"),
            status.isEmpty() ? QStringLiteral("resposta desconhecida") : status };
    if (check->locked != profile.lock)
        return Difference { QStringLiteral("lock"), BoolText(profile.lock),
            BoolText(check->locked) };
    return std::nullopt;
}

} // namespace cli
