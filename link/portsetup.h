#pragma once

#include <QSerialPort>
#include <QStringList>

#include "link/linksettings.h"

namespace comm {

// Gives the serial component the link settings; they apply when the port opens.
void Configure(QSerialPort& port, const PortSettings& settings);
// DTR off, and RTS off unless the flow control uses it. A port without modem lines (a
// pseudo-terminal) refuses, harmlessly.
void SetModemLines(QSerialPort& port, const PortSettings& settings);
// The component's error says the port itself is gone (unplugged, other end closed).
bool PortVanishes(QSerialPort::SerialPortError error);

// The names under which the port list shows the system's serial ports, in the system's order:
// its own (COM3, ttyUSB0, cu.usbserial-…). A port that macOS lists twice, as its callout
// device (cu.*) and its dial-in device (tty.*, for answering a modem), shows once, as the
// callout device.
QStringList ShownPortNames(const QStringList& systemNames);
// ShownPortNames of the ports the system has now.
QStringList SystemPortNames();

} // namespace comm
