/*
 * Applies the link settings to a QSerialPort, sets its modem lines, tells which component errors
 * mean the port is gone, and filters the system's port list for display. MakeLine picks the Line
 * implementation at build time. Configure's settings take effect when the port opens.
 */
#include "link/portsetup.h"

#include <QSerialPortInfo>

#include "link/line.h"

namespace comm {

void Configure(QSerialPort& port, const PortSettings& settings)
{
    port.setPortName(settings.port);
    port.setBaudRate(EffectiveBaudRate(settings));
    // The cast holds because the QSerialPort::DataBits enumerators equal their bit counts (Data5
    // is 5 through Data8 is 8).
    port.setDataBits(QSerialPort::DataBits(settings.dataBits));
    switch (settings.stopBits) {
    case StopBits::One: port.setStopBits(QSerialPort::OneStop); break;
    case StopBits::OneAndHalf: port.setStopBits(QSerialPort::OneAndHalfStop); break;
    case StopBits::Two: port.setStopBits(QSerialPort::TwoStop); break;
    }
    switch (settings.parity) {
    case Parity::None: port.setParity(QSerialPort::NoParity); break;
    case Parity::Odd: port.setParity(QSerialPort::OddParity); break;
    case Parity::Even: port.setParity(QSerialPort::EvenParity); break;
    case Parity::Mark: port.setParity(QSerialPort::MarkParity); break;
    case Parity::Space: port.setParity(QSerialPort::SpaceParity); break;
    }
    // rtsHandshake wins when both flags are set, giving hardware flow control only.
    port.setFlowControl(settings.flow.rtsHandshake ? QSerialPort::HardwareControl
            : settings.flow.xonXoff                ? QSerialPort::SoftwareControl
                                                   : QSerialPort::NoFlowControl);
}

void SetModemLines(QSerialPort& port, const PortSettings& settings)
{
    port.setDataTerminalReady(false);
    if (!settings.flow.rtsHandshake)
        port.setRequestToSend(false);
    // Clears any error left by a port that refuses the modem-line calls, so that the refusal does
    // not remain as the port's error.
    port.clearError();
}

bool PortVanishes(QSerialPort::SerialPortError error)
{
    return error == QSerialPort::ResourceError || error == QSerialPort::ReadError
        || error == QSerialPort::WriteError;
}

QStringList ShownPortNames(const QStringList& systemNames)
{
    QStringList shown;
    for (const QString& name : systemNames) {
        // mid(4) strips "tty.": "tty.usbserial-1" is dropped when "cu.usbserial-1" is also listed.
        // A tty.* name without a cu.* twin is kept.
        const bool dialIn = name.startsWith(QLatin1String("tty."))
            && systemNames.contains(QStringLiteral("cu.") + name.mid(4));
        if (!dialIn)
            shown << name;
    }
    return shown;
}

QStringList SystemPortNames()
{
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names << info.portName();
    return ShownPortNames(names);
}

// The line this build uses, chosen with the implementations it stands on.
std::unique_ptr<Line> MakeLine(QObject* parent)
{
#if defined(Q_OS_LINUX) && !defined(QX_PORTABLE_LINE)
    // Defining QX_PORTABLE_LINE selects the portable line on Linux as well.
    return MakeLinuxLine(parent);
#else
    return MakePortableLine(parent);
#endif
}

} // namespace comm
