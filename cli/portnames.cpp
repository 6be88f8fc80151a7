#include "cli/portnames.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>

#include <algorithm>
#include <chrono>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#include <time.h>
#endif

#include "link/porterrors.h"

namespace cli {

namespace {

// The device a path leads to once every link is followed; "" when there is none now.
QString Canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

// The links in folder that lead to a device, by that device.
QList<std::pair<QString, QString>> LinksIn(const QString& folder)
{
    QList<std::pair<QString, QString>> links;
    QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString link = it.next();
        const QString target = Canonical(link);
        if (!target.isEmpty())
            links.append({ target, QDir::cleanPath(link) });
    }
    std::sort(links.begin(), links.end());
    return links;
}

bool SameName(const QString& a, const QString& b)
{
#ifdef Q_OS_WIN
    auto bare = [](QString name) {
        return name.startsWith(QLatin1String("\\\\.\\")) ? name.mid(4) : name;
    };
    return bare(a).compare(bare(b), Qt::CaseInsensitive) == 0;
#else
    return a == b;
#endif
}

QList<const PortEntry*> WithSerial(const QString& serial, const QList<PortEntry>& present)
{
    QList<const PortEntry*> found;
    for (const PortEntry& port : present)
        if (!port.usbSerial.isEmpty() && port.usbSerial == serial)
            found << &port;
    return found;
}

// The port present that a name (not usb:) or a path leads to.
const PortEntry* EntryNamed(const QString& port, const QList<PortEntry>& present)
{
    for (const PortEntry& entry : present)
        if (SameName(port, entry.name) || SameName(port, entry.location))
            return &entry;
    const QString device = Canonical(comm::DevicePath(port));
    if (device.isEmpty())
        return nullptr;
    for (const PortEntry& entry : present)
        if (Canonical(entry.location) == device)
            return &entry;
    return nullptr;
}

QString Names(const QList<const PortEntry*>& ports)
{
    QStringList names;
    for (const PortEntry* port : ports)
        names << port->name;
    return names.join(QStringLiteral(", "));
}

} // namespace

QString PortEntry::UsbIds() const
{
    if (!IsUsb())
        return QString();
    return QStringLiteral("%1:%2")
        .arg(vendorId, 4, 16, QLatin1Char('0'))
        .arg(productId, 4, 16, QLatin1Char('0'));
}

bool IsUsbName(const QString& port)
{
    return port.startsWith(UsbPrefix, Qt::CaseInsensitive);
}

PortEntry EntryOf(const QSerialPortInfo& info)
{
    PortEntry entry;
    entry.name = info.portName();
    entry.location = info.systemLocation();
    entry.description = info.description();
    entry.manufacturer = info.manufacturer();
    if (info.hasVendorIdentifier() && info.hasProductIdentifier()) {
        entry.vendorId = info.vendorIdentifier();
        entry.productId = info.productIdentifier();
    }
    // Only an adapter's serial number names a cable; spaces around it are no part of it.
    entry.usbSerial = info.serialNumber().trimmed();
    return entry;
}

QList<PortEntry> ListPorts(const QList<PortEntry>& ports, const QString& linkRoot)
{
    QList<PortEntry> list = ports;
    std::sort(list.begin(), list.end(),
        [](const PortEntry& a, const PortEntry& b) { return a.name < b.name; });
    const auto byPath = LinksIn(linkRoot + QStringLiteral("/by-path"));
    const auto byId = LinksIn(linkRoot + QStringLiteral("/by-id"));
    if (byPath.isEmpty() && byId.isEmpty())
        return list;
    for (PortEntry& port : list) {
        const QString device = Canonical(port.location);
        if (device.isEmpty())
            continue;
        for (const auto& [target, link] : byPath)
            if (target == device)
                port.byPath << link;
        for (const auto& [target, link] : byId)
            if (target == device)
                port.byId << link;
    }
    return list;
}

namespace {

QList<PortEntry> SystemPorts()
{
    QList<PortEntry> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports << EntryOf(info);
    return ListPorts(ports, QStringLiteral("/dev/serial"));
}

#ifdef Q_OS_LINUX
// The system's list costs milliseconds of processor (thousands of files read in /sys), and a
// watch asks for it every second or two. It is kept while nothing changed where a port comes
// and goes: a device node is made or removed in /dev, udev records it and makes its links; a
// folder's change time moves with every name made or removed in it. A change under way (udev
// still at work, or a second change within the clock's tick) is not trusted: the list is made
// again until the folders have been still for a moment.
constexpr std::chrono::seconds PortListAgeLimit { 10 };
constexpr std::chrono::seconds DevicesSettle { 2 };

// The folders' identities and change times; settled: none changed in the last moments.
QByteArray DevicesSignature(bool* settled)
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    *settled = true;
    QByteArray signature;
    for (const char* folder :
        { "/dev", "/dev/serial/by-id", "/dev/serial/by-path", "/run/udev/data" }) {
        struct stat info { };
        if (::stat(folder, &info) == 0) {
            signature += QByteArray::number(qulonglong(info.st_ino)) + ':'
                + QByteArray::number(qlonglong(info.st_mtim.tv_sec)) + '.'
                + QByteArray::number(qlonglong(info.st_mtim.tv_nsec));
            if (now.tv_sec - info.st_mtim.tv_sec < DevicesSettle.count())
                *settled = false;
        }
        signature += ';';
    }
    return signature;
}
#endif

} // namespace

QList<PortEntry> ListPorts()
{
#ifdef Q_OS_LINUX
    // Workers of several ports may ask at once.
    static QMutex mutex;
    static QList<PortEntry> ports;
    static QByteArray signature;
    static QElapsedTimer age;
    const QMutexLocker lock(&mutex);
    bool settled = false;
    const QByteArray now = DevicesSignature(&settled);
    if (!settled || now != signature || !age.isValid()
        || age.elapsed() > std::chrono::milliseconds(PortListAgeLimit).count()) {
        ports = SystemPorts();
        signature = now;
        age.start();
    }
    return ports;
#else
    return SystemPorts();
#endif
}

PortResolution ResolvePort(const QString& port, const QList<PortEntry>& present)
{
    using State = PortResolution::State;
    if (IsUsbName(port)) {
        const QString serial = port.mid(UsbPrefix.size());
        if (serial.trimmed().isEmpty())
            return { State::Error, {},
                QStringLiteral("%1: falta o número de série do adaptador USB (usb:SERIAL, como "
                               "qx284 ports mostra)")
                    .arg(port) };
        const QList<const PortEntry*> found = WithSerial(serial, present);
        if (found.size() > 1)
            return { State::Error, {},
                QStringLiteral("%1: os adaptadores de %2 têm o mesmo número de série; dê a porta "
                               "pelo nome ou por /dev/serial/by-path")
                    .arg(port, Names(found)) };
        if (found.size() == 1)
            return { State::Found, found.front()->location, {} };
        QString message = QStringLiteral("%1: nenhum adaptador USB com o número de série %2 está "
                                         "conectado")
                              .arg(port, serial);
        for (const PortEntry& other : present)
            if (other.usbSerial.compare(serial, Qt::CaseInsensitive) == 0)
                message += QStringLiteral(" (%1 tem %2: maiúsculas e minúsculas contam)")
                               .arg(other.name, other.usbSerial);
        return { State::Absent, {}, message };
    }
    if (port.trimmed().isEmpty())
        return { State::Error, {}, QStringLiteral("porta sem nome") };
    if (const PortEntry* entry = EntryNamed(port, present))
        return { State::Found, entry->location, {} };
#ifdef Q_OS_WIN
    return { State::Absent, {}, QStringLiteral("a porta %1 não está presente").arg(port) };
#else
    // A device the port list leaves out (a pseudo-terminal) opens by its path.
    const QString device = Canonical(comm::DevicePath(port));
    if (!device.isEmpty())
        return { State::Found, device, {} };
    return { State::Absent, {}, QStringLiteral("a porta %1 não existe").arg(port) };
#endif
}

QString UsbSerialOf(const QString& device, const QList<PortEntry>& present)
{
    if (IsUsbName(device)) {
        const QList<const PortEntry*> found = WithSerial(device.mid(UsbPrefix.size()), present);
        return found.size() == 1 ? found.front()->usbSerial : QString();
    }
    const PortEntry* entry = EntryNamed(device, present);
    return entry ? entry->usbSerial : QString();
}

QString StableName(const PortEntry& port, const QList<PortEntry>& present)
{
    bool unique = !port.usbSerial.isEmpty();
    for (const PortEntry* other : WithSerial(port.usbSerial, present))
        unique = unique && other->name == port.name;
    if (unique)
        return UsbPrefix + port.usbSerial;
    if (!port.byPath.isEmpty())
        return port.byPath.front();
    return port.name;
}

} // namespace cli
