#pragma once
// A site profile: the settings that the radios of one installation share, kept in an INI
// file that a technician reads and edits by hand. qx284 profile writes it from a radio,
// qx284 configure sets a radio up from it.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>
#include <optional>

#include "partitions/clientcodes.h"

namespace radio {
struct ParameterReading;
}

namespace cli {

// What a profile asks for. A setting left out of the file (nullopt) stays as the radio
// has it.
struct Profile {
    // [radio]
    std::optional<int> channel;
    std::optional<bool> lowVoltage;
    // [password]: without a password nothing is stored.
    std::optional<quint32> password;
    bool lock = false;
    quint32 oldPassword = 0; // the window's old password before one is typed
    // [partitions]
    std::array<std::optional<QString>, partitions::PartitionCount> codes; // "" for none
    std::optional<int> eventsPartition;
    std::optional<quint8> communicationType; // wire code, 1 to 10
    std::array<std::optional<int>, 2> inputEvent; // pin 1, pin 2
    std::array<std::optional<bool>, 2> inputInvert;

    // Whether any [partitions] key is given: the client codes are written.
    bool WritesClientCodes() const;
    // Whether a reporting setting (type, events partition, inputs) is given.
    bool SetsReporting() const;
};

// Keys of the [partitions] section (partitions 0 to 8, pins 0 and 1 for inputs 1 and 2), and
// a flag as the file writes it.
QString CodeKey(int partition);
QString InputEventKey(int pin);
QString InputInvertKey(int pin);
QString BoolText(bool value);

// Reads the file and checks every key before anything is sent: nothing, and one line a
// problem in *errors, each naming the file, the key and what the key takes.
std::optional<Profile> ReadProfile(const QString& path, QStringList* errors);

// The file qx284 profile writes for a radio as read: every key it can read, the others left
// out with a comment that says why.
QString ProfileText(
    const radio::ParameterReading& reading, const partitions::ClientCodeReply& codes);

} // namespace cli
