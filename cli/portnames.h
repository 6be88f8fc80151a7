#pragma once
// The names a bench gives its ports, and the device each one leads to now. A cable is named by
// its USB adapter (usb:SERIAL) or by the socket it is plugged into (a /dev/serial/by-path link),
// so that its name survives a replug that gives it another system name (ttyUSB0 coming back as
// ttyUSB3).

#include <QList>
#include <QSerialPortInfo>
#include <QString>
#include <QStringList>

namespace cli {

// A serial port present, with every name that leads to it.
struct PortEntry {
    QString name; // as the system names it: ttyUSB0, COM3
    QString location; // its device: /dev/ttyUSB0, \\.\COM3
    QString description;
    QString manufacturer;
    int vendorId = -1; // USB vendor and product; -1 when not a USB adapter
    int productId = -1;
    QString usbSerial; // the USB adapter's serial number; "" when it has none
    QStringList byPath; // the /dev/serial/by-path links to it (a socket of the computer)
    QStringList byId; // the /dev/serial/by-id links to it (the adapter's make and serial)

    bool IsUsb() const { return vendorId >= 0 && productId >= 0; }
    QString UsbIds() const; // "0403:6001"; "" when not USB
};

// The prefix of a port named by its adapter's serial number. The prefix takes any case; the
// serial number after it is matched exactly, case included, as the adapter reports it.
inline const QString UsbPrefix = QStringLiteral("usb:");
bool IsUsbName(const QString& port);

// Every serial port present, sorted by name, with the links under linkRoot/by-path and
// linkRoot/by-id that lead to each. Pseudo-terminals are not among them.
QList<PortEntry> ListPorts(const QList<PortEntry>& ports, const QString& linkRoot);
QList<PortEntry> ListPorts(); // the system's, and the links in /dev/serial
PortEntry EntryOf(const QSerialPortInfo& info);

// What a port's name leads to at this moment.
struct PortResolution {
    enum class State {
        Found, // device: what to open
        Absent, // not there now (unplugged, not yet plugged in): a watch waits for it
        Error, // a name that cannot lead to one port: two adapters with its serial number, a
               // malformed usb: name
    };
    State state = State::Absent;
    QString device;
    QString message; // Absent and Error: for the user
};

// A system name (ttyUSB0, COM3), a device path, a link (/dev/serial/by-path/...) or usb:SERIAL,
// against the ports present (ListPorts()). Asked again at each attempt to open, so that an
// adapter moved to another socket is still found by its serial number. Paths and names that
// are not among the ports listed (a pseudo-terminal) are found when their device exists.
PortResolution ResolvePort(const QString& port, const QList<PortEntry>& present);

// The serial number of the USB adapter a device (a name, a path, a link, usb:SERIAL) is;
// "" when it is none or not present.
QString UsbSerialOf(const QString& device, const QList<PortEntry>& present);

// The name to give a port on a bench: usb:SERIAL when no other adapter present has its serial
// number, else its by-path link, else its system name.
QString StableName(const PortEntry& port, const QList<PortEntry>& present);

} // namespace cli
