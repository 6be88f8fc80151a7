#pragma once

#include "radiosim/faults.h"
#include "radiosim/radiomodel.h"

#include <QString>
#include <QStringList>

namespace radiosim {

// What the command line asks of the simulator.
struct SimConfig {
    RadioState state;
    FaultOptions faults;
    QString link; // a symbolic link kept to the current pseudo-terminal
    bool help = false;
};

// arguments[0] is the program name. On a bad argument: false, and a message in error.
bool ParseArguments(const QStringList& arguments, SimConfig* config, QString* error);
QString HelpText();

// A client code given on the command line: up to 4 bytes, "\xNN" for any byte, "\\" for a
// backslash; padded with zero bytes to 4.
bool ParseClientCode(const QString& text, QByteArray* code, QString* error);

// A serial number "a.b.c.d", four numbers from 0 to 255.
bool ParseSerial(const QString& text, std::array<quint8, 4>* serial, QString* error);
// The arguments of the swap command on standard input: "ID a.b.c.d".
bool ParseSwap(
    const QString& arguments, quint16* id, std::array<quint8, 4>* serial, QString* error);
// A firmware version and revision "V.R", each 0 to 255.
bool ParseVersion(const QString& text, int* version, int* revision, QString* error);

// Another radio for the cable, as the plug command on standard input gives it.
struct PlugArguments {
    quint16 id = 0;
    std::array<quint8, 4> serial {};
    int version = -1; // -1: not given
    int revision = -1;
};
// The arguments of the plug command that puts another radio on: "ID a.b.c.d [V.R]".
bool ParsePlug(const QString& arguments, PlugArguments* plug, QString* error);

} // namespace radiosim
