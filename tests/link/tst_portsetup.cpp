// The link settings as the serial component is given them.
#include <QSerialPort>
#include <QTest>

#include "link/portsetup.h"

using namespace comm;

// Registering the two link enums lets QTest hold them in data columns and lets QFETCH read them
// back with their own types.
Q_DECLARE_METATYPE(comm::StopBits)
Q_DECLARE_METATYPE(comm::Parity)

class tst_PortSetup : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs the settings fed in (the first seven columns) with what the QSerialPort must
    // report after Configure (the last four). Data bits have no expected column because they are
    // compared with their input value.
    void configure_data()
    {
        QTest::addColumn<QString>("baudRate");
        QTest::addColumn<int>("customBaudRate");
        QTest::addColumn<StopBits>("stopBits");
        QTest::addColumn<int>("dataBits");
        QTest::addColumn<Parity>("parity");
        QTest::addColumn<bool>("rts");
        QTest::addColumn<bool>("xonXoff");
        // The rate the port must end up with: the named rate when baudRate is a number, or
        // customBaudRate when baudRate is "Custom". The third row turns "Custom" and 31250 into
        // 31250; in the other rows customBaudRate is 0 and must not matter.
        QTest::addColumn<int>("baud");
        QTest::addColumn<QSerialPort::StopBits>("stop");
        QTest::addColumn<QSerialPort::Parity>("parityGiven");
        QTest::addColumn<QSerialPort::FlowControl>("flow");
        QTest::newRow("the link's own")
            << "9600" << 0 << StopBits::One << 8 << Parity::None << false << false << 9600
            << QSerialPort::OneStop << QSerialPort::NoParity << QSerialPort::NoFlowControl;
        // rts alone must give HardwareControl, as xonXoff alone must give SoftwareControl in the
        // next row.
        QTest::newRow("7E2, hardware flow")
            << "9600" << 0 << StopBits::Two << 7 << Parity::Even << true << false << 9600
            << QSerialPort::TwoStop << QSerialPort::EvenParity << QSerialPort::HardwareControl;
        QTest::newRow("custom rate, 1.5 stop bits, mark, software flow")
            << "Custom" << 31250 << StopBits::OneAndHalf << 8 << Parity::Mark << false << true
            << 31250 << QSerialPort::OneAndHalfStop << QSerialPort::MarkParity
            << QSerialPort::SoftwareControl;
        // With the next row this covers the five Parity values None, Even, Mark, Odd and Space
        // once each, together with data bits 5 to 8.
        QTest::newRow("odd") << "9600" << 0 << StopBits::One << 5 << Parity::Odd << false << false
                             << 9600 << QSerialPort::OneStop << QSerialPort::OddParity
                             << QSerialPort::NoFlowControl;
        QTest::newRow("space") << "9600" << 0 << StopBits::One << 6 << Parity::Space << false
                               << false << 9600 << QSerialPort::OneStop << QSerialPort::SpaceParity
                               << QSerialPort::NoFlowControl;
    }
    // Builds PortSettings from the row, hands it to Configure with a fresh port that is never
    // opened, then reads every setting back from the port.
    void configure()
    {
        PortSettings settings;
        // The name is not a data column, so every row also checks that it reaches the port
        // unchanged.
        settings.port = QStringLiteral("ttyUSB7");
        QFETCH(QString, baudRate);
        QFETCH(int, customBaudRate);
        QFETCH(StopBits, stopBits);
        QFETCH(int, dataBits);
        QFETCH(Parity, parity);
        QFETCH(bool, rts);
        QFETCH(bool, xonXoff);
        settings.baudRate = baudRate;
        settings.customBaudRate = customBaudRate;
        settings.stopBits = stopBits;
        settings.dataBits = dataBits;
        settings.parity = parity;
        // The braces take rts first and xonXoff second, the order of the two columns.
        settings.flow = FlowControl { rts, xonXoff };
        QSerialPort port;
        Configure(port, settings);
        QCOMPARE(port.portName(), QStringLiteral("ttyUSB7"));
        // QTEST compares against the data element of the same type as the actual value, so the
        // qint32 rate and the enum are cast to int to match the columns.
        QTEST(int(port.baudRate()), "baud");
        QCOMPARE(int(port.dataBits()), dataBits);
        QTEST(port.stopBits(), "stop");
        QTEST(port.parity(), "parityGiven");
        QTEST(port.flowControl(), "flow");
    }

    // The names must come back in the order the system gave them: the Windows row keeps COM3
    // before COM1, so no sorting is expected.
    void shownPortNames_data()
    {
        QTest::addColumn<QStringList>("system");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("Linux") << QStringList { "ttyS0", "ttyUSB0", "ttyACM0" }
                               << QStringList { "ttyS0", "ttyUSB0", "ttyACM0" };
        QTest::newRow("Windows") << QStringList { "COM3", "COM1" }
                                 << QStringList { "COM3", "COM1" };
        // Each macOS port appears once as tty. and once as cu.; only the cu. names must stay,
        // still in the order they came.
        QTest::newRow("macOS: the callout device of each port")
            << QStringList { "cu.Bluetooth-Incoming-Port", "tty.Bluetooth-Incoming-Port",
                   "tty.usbserial-A10K", "cu.usbserial-A10K" }
            << QStringList { "cu.Bluetooth-Incoming-Port", "cu.usbserial-A10K" };
        QTest::newRow("macOS: a dial-in device alone stays")
            << QStringList { "tty.modem" } << QStringList { "tty.modem" };
    }
    void shownPortNames()
    {
        QFETCH(QStringList, system);
        QTEST(ShownPortNames(system), "shown");
    }
};

// Runs the slots without creating a QCoreApplication, so none of the calls under test may need
// one.
QTEST_APPLESS_MAIN(tst_PortSetup)
#include "tst_portsetup.moc"
