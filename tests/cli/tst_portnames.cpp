// The names a bench gives its ports: the ports present with the links that lead to them, what
// a name leads to now (an adapter by its serial number wherever it is plugged in, a socket by
// its by-path link), the name qx284 ports proposes, and ports given twice under two names.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "cli/arguments.h"
#include "cli/portnames.h"
#include "cli/session.h"

using cli::PortEntry;
using cli::PortResolution;
using State = PortResolution::State;

Q_DECLARE_METATYPE(PortResolution::State)

namespace {

const QString ByPath0 = QStringLiteral("pci-0000:00:14.0-usb-0:2:1.0-port0");
const QString ByPath1 = QStringLiteral("pci-0000:00:14.0-usb-0:3:1.0-port0");
const QString ByIdA1 = QStringLiteral("usb-FTDI_FT232R_USB_UART_A1-if00-port0");

} // namespace

// A fake /dev: device files, and /dev/serial links to them as udev makes them (relative).
class tst_PortNames : public QObject {
    Q_OBJECT

    QTemporaryDir root;

    QString Dev(const QString& name) const { return root.filePath(QStringLiteral("dev/") + name); }
    QString Links() const { return root.filePath(QStringLiteral("serial")); }
    QString Expand(QString text) const
    {
        return text.replace(QStringLiteral("{dir}"), root.path());
    }

    // "ttyUSB0=A1,ttyUSB1=" : the ports present and their adapters' serial numbers, their links
    // found in the fake tree.
    QList<PortEntry> Present(const QString& description) const
    {
        QList<PortEntry> ports;
        for (const QString& item : description.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            PortEntry port;
            port.name = item.section(QLatin1Char('='), 0, 0);
            port.location = Dev(port.name);
            port.usbSerial = item.section(QLatin1Char('='), 1);
            if (!port.usbSerial.isEmpty()) {
                port.vendorId = 0x0403;
                port.productId = 0x6001;
            }
            ports << port;
        }
        return cli::ListPorts(ports, Links());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(root.isValid());
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("dev")));
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("serial/by-path")));
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("serial/by-id")));
        for (const char* name : { "ttyUSB0", "ttyUSB1", "ttyUSB3", "ttyUSB4", "ttyACM0" })
            QVERIFY(QFile(Dev(QLatin1String(name))).open(QIODevice::WriteOnly));
        const auto link = [this](const QString& target, const QString& link) {
            return QFile::link(target, root.filePath(QStringLiteral("serial/") + link));
        };
        QVERIFY(link(QStringLiteral("../../dev/ttyUSB0"), QStringLiteral("by-path/") + ByPath0));
        QVERIFY(link(QStringLiteral("../../dev/ttyUSB1"), QStringLiteral("by-path/") + ByPath1));
        QVERIFY(link(QStringLiteral("../../dev/ttyUSB0"), QStringLiteral("by-id/") + ByIdA1));
        // A socket whose adapter was pulled: udev has not removed its link yet.
        QVERIFY(link(QStringLiteral("../../dev/ttyUSB9"), QStringLiteral("by-path/gone-port0")));
    }

    void listPorts()
    {
        const QList<PortEntry> ports = Present(QStringLiteral("ttyUSB1=,ttyUSB0=A1,ttyACM0="));
        QCOMPARE(ports.size(), 3);
        QCOMPARE(ports[0].name, QStringLiteral("ttyACM0"));
        QCOMPARE(ports[0].byPath, QStringList());
        QCOMPARE(ports[1].name, QStringLiteral("ttyUSB0"));
        QCOMPARE(ports[1].byPath, QStringList { Links() + QStringLiteral("/by-path/") + ByPath0 });
        QCOMPARE(ports[1].byId, QStringList { Links() + QStringLiteral("/by-id/") + ByIdA1 });
        QCOMPARE(ports[1].UsbIds(), QStringLiteral("0403:6001"));
        QCOMPARE(ports[2].byPath, QStringList { Links() + QStringLiteral("/by-path/") + ByPath1 });
        QCOMPARE(ports[2].byId, QStringList());
        QCOMPARE(ports[2].UsbIds(), QString());
        // Without the folders of links (Windows, a system without udev), the ports alone.
        PortEntry alone;
        alone.name = QStringLiteral("COM3");
        alone.location = QStringLiteral("\\\\.\\COM3");
        const QList<PortEntry> bare
            = cli::ListPorts({ alone }, root.filePath(QStringLiteral("no")));
        QCOMPARE(bare.size(), 1);
        QVERIFY(bare[0].byPath.isEmpty() && bare[0].byId.isEmpty());
    }

    // What a name leads to with these ports present, and the adapter's serial number for the
    // record. "{dir}" is the fake tree.
    void resolve_data()
    {
        QTest::addColumn<QString>("present");
        QTest::addColumn<QString>("port");
        QTest::addColumn<State>("state");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("usbSerial");
        const QString usb0 = QStringLiteral("{dir}/dev/ttyUSB0");
        QTest::newRow("usb: found") << "ttyUSB0=A1,ttyUSB1="
                                    << "usb:A1" << State::Found << usb0 << ""
                                    << "A1";
        QTest::newRow("usb: prefix in any case") << "ttyUSB0=A1"
                                                 << "USB:A1" << State::Found << usb0 << ""
                                                 << "A1";
        QTest::newRow("the adapter moved to another socket")
            << "ttyUSB1=,ttyUSB3=A1"
            << "usb:A1" << State::Found << "{dir}/dev/ttyUSB3"
            << ""
            << "A1";
        QTest::newRow("usb: absent")
            << "ttyUSB1=B2"
            << "usb:A1" << State::Absent << ""
            << "usb:A1: nenhum adaptador USB com o número de série A1 está conectado"
            << "";
        QTest::newRow("usb: the serial number's case counts")
            << "ttyUSB0=A1"
            << "usb:a1" << State::Absent << ""
            << "usb:a1: nenhum adaptador USB com o número de série a1 está conectado (ttyUSB0 "
               "tem A1: maiúsculas e minúsculas contam)"
            << "";
        QTest::newRow("usb: two adapters with one serial number")
            << "ttyUSB0=A1,ttyUSB1=B2,ttyUSB3=A1"
            << "usb:A1" << State::Error << ""
            << "usb:A1: os adaptadores de ttyUSB0, ttyUSB3 têm o mesmo número de série; dê a "
               "porta pelo nome ou por /dev/serial/by-path"
            << "";
        QTest::newRow("usb: without a serial number")
            << "ttyUSB0=A1"
            << "usb: " << State::Error << ""
            << "usb: : falta o número de série do adaptador USB (usb:SERIAL, como qx284 ports "
               "mostra)"
            << "";
        QTest::newRow("by-path link")
            << "ttyUSB0=A1"
            << "{dir}/serial/by-path/" + ByPath0 << State::Found << usb0 << ""
            << "A1";
        QTest::newRow("by-id link") << "ttyUSB0=A1"
                                    << "{dir}/serial/by-id/" + ByIdA1 << State::Found << usb0 << ""
                                    << "A1";
        QTest::newRow("by-path link of a pulled adapter")
            << "ttyUSB0=A1"
            << "{dir}/serial/by-path/gone-port0" << State::Absent << ""
            << "a porta {dir}/serial/by-path/gone-port0 não existe"
            << "";
        QTest::newRow("a system name present") << "ttyUSB0=A1"
                                               << "ttyUSB0" << State::Found << usb0 << ""
                                               << "A1";
        QTest::newRow("a device the list leaves out (a pseudo-terminal)")
            << "ttyUSB0=A1"
            << "{dir}/dev/ttyACM0" << State::Found << "{dir}/dev/ttyACM0"
            << ""
            << "";
        QTest::newRow("a system name absent") << "ttyUSB0=A1"
                                              << "ttyQX284" << State::Absent << ""
                                              << "a porta ttyQX284 não existe"
                                              << "";
    }
    void resolve()
    {
        QFETCH(QString, present);
        QFETCH(QString, port);
        QFETCH(State, state);
        const QList<PortEntry> ports = Present(present);
        const PortResolution where = cli::ResolvePort(Expand(port), ports);
        QCOMPARE(where.state, state);
        QFETCH(QString, device);
        QFETCH(QString, message);
        QCOMPARE(where.device, Expand(device));
        QCOMPARE(where.message, Expand(message));
        QTEST(cli::UsbSerialOf(Expand(port), ports), "usbSerial");
    }

    // The name qx284 ports proposes: the adapter's serial number when no other has it, the
    // socket when it is shared or missing, the system's name when there is no link either.
    void stableName()
    {
        const QList<PortEntry> ports
            = Present(QStringLiteral("ttyUSB0=A1,ttyUSB1=,ttyUSB3=C3,ttyUSB4=C3,ttyACM0="));
        QStringList names;
        for (const PortEntry& port : ports)
            names << cli::StableName(port, ports);
        QCOMPARE(names,
            QStringList({ QStringLiteral("ttyACM0"), QStringLiteral("usb:A1"),
                Links() + QStringLiteral("/by-path/") + ByPath1, QStringLiteral("ttyUSB3"),
                QStringLiteral("ttyUSB4") }));
    }

    // A port given twice under two names would load one radio twice, the second failing as if
    // another program held it; two serial numbers are two ports, whatever their case.
    void distinct_data()
    {
        QTest::addColumn<QStringList>("ports");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two adapters")
            << QStringList { "usb:A1", "usb:B2", "{dir}/dev/ttyACM0" } << "";
        QTest::newRow("serial numbers differing in case")
            << QStringList { "usb:A1", "usb:a1" } << "";
        QTest::newRow("an adapter absent beside its socket's device")
            << QStringList { "usb:Z9", "{dir}/dev/ttyUSB0" } << "";
        QTest::newRow("one adapter twice")
            << QStringList { "usb:A1", "USB:A1" } << "a porta USB:A1 foi dada mais de uma vez";
        QTest::newRow("an adapter and its device") << QStringList { "usb:A1",
            "{dir}/dev/ttyUSB0" } << "a porta {dir}/dev/ttyUSB0 foi dada mais de uma vez";
        QTest::newRow("a socket's link and its adapter")
            << QStringList { "{dir}/serial/by-path/" + ByPath0, "usb:A1" }
            << "a porta usb:A1 foi dada mais de uma vez";
        QTest::newRow("usb: without a serial number")
            << QStringList { "ttyUSB0", "usb:" }
            << "usb:: falta o número de série do adaptador USB (usb:SERIAL, como qx284 ports "
               "mostra)";
    }
    void distinct()
    {
        QFETCH(QStringList, ports);
        for (QString& port : ports)
            port = Expand(port);
        QString error;
        const bool distinct
            = cli::DistinctPorts(ports, Present(QStringLiteral("ttyUSB0=A1,ttyUSB1=B2")), &error);
        QCOMPARE(distinct, error.isEmpty());
        QFETCH(QString, expected);
        QCOMPARE(error, Expand(expected));
    }

    // Every command opens a usb: name through its session: the adapter looked up then, and
    // what stands in the way said as the command's failure.
    void sessionOpensByAdapter()
    {
        cli::Session session;
        QCOMPARE(session.Open(QStringLiteral("usb:QX284-NO-SUCH-ADAPTER")),
            QStringLiteral("usb:QX284-NO-SUCH-ADAPTER: nenhum adaptador USB com o número de "
                           "série QX284-NO-SUCH-ADAPTER está conectado"));
        QCOMPARE(session.Port(), QStringLiteral("usb:QX284-NO-SUCH-ADAPTER"));
    }
};

QTEST_GUILESS_MAIN(tst_PortNames)
#include "tst_portnames.moc"
