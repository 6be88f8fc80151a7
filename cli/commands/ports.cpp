// qx284 ports: the serial ports the system knows, and the name to give each on a bench.
#include <QJsonArray>

#include "cli/console.h"
#include "cli/portnames.h"
#include "cli/radiocommand.h"
#include "cli/reports.h"

namespace cli {

namespace {

// Holds the by-path or by-id names of one port.
QJsonArray JsonList(const QStringList& names)
{
    return QJsonArray::fromStringList(names);
}

// The ports are listed once. Each stable name is worked out against the whole list, so StableName
// can see other adapters that report the same serial.
int Ports(const Invocation& invocation)
{
    const QList<PortEntry> ports = ListPorts();
    QList<QStringList> rows { { QStringLiteral("PORTA"), QStringLiteral("DESCRIÇÃO"),
        QStringLiteral("USB"), QStringLiteral("NÚMERO DE SÉRIE"),
        QStringLiteral("NOME PARA -p") } };
    QJsonArray list;
    QStringList shared; // serial numbers that more than one adapter present reports
    for (const PortEntry& port : ports) {
        const QString stable = StableName(port, ports);
        rows << QStringList { port.name, port.description, port.UsbIds(), port.usbSerial, stable };
        // A USB serial that did not become a usb: name belongs to an adapter whose serial is
        // shared. Each such serial is collected once, for a single warning.
        if (!port.usbSerial.isEmpty() && !stable.startsWith(UsbPrefix)
            && !shared.contains(port.usbSerial))
            shared << port.usbSerial;
        // In each entry, serial_number keeps the raw text, even when it is empty, while usb_serial
        // is null when the serial is empty.
        QJsonObject entry { { QStringLiteral("port"), port.name },
            { QStringLiteral("location"), port.location },
            { QStringLiteral("description"), port.description },
            { QStringLiteral("manufacturer"), port.manufacturer },
            { QStringLiteral("serial_number"), port.usbSerial },
            { QStringLiteral("stable_name"), stable },
            { QStringLiteral("usb_serial"),
                port.usbSerial.isEmpty() ? QJsonValue() : QJsonValue(port.usbSerial) },
            { QStringLiteral("by_path"), JsonList(port.byPath) },
            { QStringLiteral("by_id"), JsonList(port.byId) } };
        // Only USB ports get vendor_id and product_id. Both are split at the colon of UsbIds, with
        // the vendor before it and the product after.
        if (port.IsUsb()) {
            entry.insert(
                QStringLiteral("vendor_id"), port.UsbIds().section(QLatin1Char(':'), 0, 0));
            entry.insert(QStringLiteral("product_id"), port.UsbIds().section(QLatin1Char(':'), 1));
        }
        list.append(entry);
    }
    // With --json, the document is written even when the list is empty, so the empty-ports message
    // never reaches stdout.
    if (invocation.arguments.Has(QStringLiteral("json"))) {
        invocation.console.Out(JsonText({ { QStringLiteral("ports"), list } }));
        return ExitOk;
    }
    // No ports is not a failure: the message goes to stderr and the exit status is ExitOk.
    if (ports.isEmpty()) {
        invocation.console.Err(QStringLiteral("Nenhuma porta serial encontrada\n"));
        return ExitOk;
    }
    invocation.console.Out(Table(rows));
    // The shared-serial warnings follow the table on stderr, one for each serial.
    for (const QString& serial : shared)
        invocation.console.Err(
            QStringLiteral("Mais de um adaptador tem o número de série %1: dê essas portas pelo "
                           "lugar do cabo (/dev/serial/by-path) ou pelo nome\n")
                .arg(serial));
    return ExitOk;
}

const bool registered = Register({ QStringLiteral("ports"), 10,
    QStringLiteral("lista as portas seriais"), QStringLiteral("[--json]"),
    QStringLiteral("Lista as portas seriais do sistema, com a descrição, o USB "
                   "fabricante:produto, o número de série quando conhecidos e o nome a dar a -p "
                   "numa bancada: usb:SERIAL, o adaptador com esse número de série onde quer que "
                   "esteja ligado, quando nenhum outro tem o mesmo número; senão o lugar do cabo "
                   "(/dev/serial/by-path/...), que resiste a desligar e ligar de novo; senão o "
                   "nome do sistema. Pseudoterminais (/dev/pts/N) não aparecem, mas podem ser "
                   "dados a -p."),
    { JsonOption() }, {}, { QStringLiteral("qx284 ports") }, &Ports });

} // namespace

} // namespace cli
