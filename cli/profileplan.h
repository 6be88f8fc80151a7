#pragma once
// How qx284 configure sets a profile into the radio on the cable: what each of the wizard's
// writes carries, given the profile and the radio as read, what the profile cannot do to
// that radio, and what the radio, read back, holds otherwise than the profile says.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "cli/profile.h"
#include "partitions/clientcodes.h"

namespace radio {
struct ParameterReading;
}

namespace cli {

// The low-voltage suspend flag of CONFIGURA: --low-voltage, else the profile's, else the
// radio's own (the window's box as the read left it).
bool LowVoltageFor(
    const Profile& profile, const radio::ParameterReading& reading, bool commandLine);

// What the profile asks of this radio that the window could not give it; one line each,
// naming the key. Nothing is written to a radio with a conflict.
QStringList ProfileConflicts(const Profile& profile, const radio::ParameterReading& reading,
    const partitions::ClientCodeReply& codes, bool lowVoltage);

// Whether CONFIGURA CANAL DE RF is sent: the profile has a channel and the hardware a
// channel choice (the wizard skips the step for the others).
bool SetsChannel(const Profile& profile, const radio::ParameterReading& reading);

// GRAVA COD CLIENTE: the profile's keys over what the radio holds. A code or setting the
// profile leaves out goes back byte for byte as the radio gave it, not as the grid shows it.
// The reporting settings go with the codes (mode 16) only for a radio whose reply carries all
// of them (its input events too); otherwise the codes go alone (mode 1) and the radio keeps
// its reporting settings (ProfileConflicts refuses a profile that names one of them).
struct ClientCodeWrite {
    QByteArray body;
    QStringList shown; // each code as the grid shows it once the radio holds the write
    std::optional<partitions::Reporting> reporting; // as written, in mode 16
};
// Nothing when the profile has no [partitions] key: the codes stay as the radio has them.
std::optional<ClientCodeWrite> ClientCodesFor(
    const Profile& profile, const partitions::ClientCodeReply& read);

// What the radio is to hold once configured: every key the profile names.
struct Expected {
    int id = 0;
    std::optional<int> channel;
    std::optional<bool> lowVoltage; // off where the radio does not offer the option
    std::optional<ClientCodeWrite> codes;
};

struct Difference {
    QString key; // the profile's key, or "id"
    QString expected;
    QString found;
};
QString DifferenceText(const Difference& difference);

// Every setting of expected that the radio, read back, holds otherwise.
QList<Difference> Differences(const Expected& expected, const radio::ParameterReading& reading,
    const partitions::ClientCodeReply& codes);

// The password test's reply against the profile: nothing when the password matches and the
// lock is as the profile says.
std::optional<Difference> PasswordDifference(const Profile& profile, const QByteArray& reply);

} // namespace cli
