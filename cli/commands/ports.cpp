// qx284 ports: the serial ports the system knows.
#include <QJsonArray>
#include <QSerialPortInfo>

#include <algorithm>

#include "cli/console.h"
#include "cli/radiocommand.h"
#include "cli/reports.h"

namespace cli {

namespace {

QString Hex4(quint16 value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
}

int Ports(const Invocation& invocation)
{
    QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    std::sort(ports.begin(), ports.end(), [](const QSerialPortInfo& a, const QSerialPortInfo& b) {
        return a.portName() < b.portName();
    });
    QList<QStringList> rows { { QStringLiteral("PORTA"), QStringLiteral("DESCRIÇÃO"),
        QStringLiteral("USB"), QStringLiteral("NÚMERO DE SÉRIE") } };
    QJsonArray list;
    for (const QSerialPortInfo& port : ports) {
        const bool usb = port.hasVendorIdentifier() && port.hasProductIdentifier();
        const QString ids = usb ? QStringLiteral("%1:%2").arg(
                                Hex4(port.vendorIdentifier()), Hex4(port.productIdentifier()))
                                : QString();
        rows << QStringList { port.portName(), port.description(), ids, port.serialNumber() };
        QJsonObject entry { { QStringLiteral("port"), port.portName() },
            { QStringLiteral("location"), port.systemLocation() },
            { QStringLiteral("description"), port.description() },
            { QStringLiteral("manufacturer"), port.manufacturer() },
            { QStringLiteral("serial_number"), port.serialNumber() } };
        if (usb) {
            entry.insert(QStringLiteral("vendor_id"), Hex4(port.vendorIdentifier()));
            entry.insert(QStringLiteral("product_id"), Hex4(port.productIdentifier()));
        }
        list.append(entry);
    }
    if (invocation.arguments.Has(QStringLiteral("json")))
        invocation.console.Out(JsonText({ { QStringLiteral("ports"), list } }));
    else if (ports.isEmpty())
        invocation.console.Err(QStringLiteral("Nenhuma porta serial encontrada\n"));
    else
        invocation.console.Out(Table(rows));
    return ExitOk;
}

const bool registered = Register({ QStringLiteral("ports"), 10,
    QStringLiteral("lista as portas seriais"), QStringLiteral("[--json]"),
    QStringLiteral("Lista as portas seriais do sistema, com a descrição, o USB "
                   "fabricante:produto e o número de série quando conhecidos. Pseudoterminais "
                   "(/dev/pts/N) não aparecem, mas podem ser dados a -p."),
    { JsonOption() }, {}, { QStringLiteral("qx284 ports") }, &Ports });

} // namespace

} // namespace cli
