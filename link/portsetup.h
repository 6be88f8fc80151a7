#pragma once

#include <QSerialPort>

#include "link/linksettings.h"

namespace comm {

// Gives the serial component the link settings; they apply when the port opens.
void Configure(QSerialPort& port, const PortSettings& settings);
// DTR off, and RTS off unless the flow control uses it. A port without modem lines (a
// pseudo-terminal) refuses, harmlessly.
void SetModemLines(QSerialPort& port, const PortSettings& settings);
// The component's error says the port itself is gone (unplugged, other end closed).
bool PortVanishes(QSerialPort::SerialPortError error);

} // namespace comm
