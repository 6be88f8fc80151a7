/*
 * Tests the text shown when a serial port will not open, and the lookup of the device's owner,
 * group and permissions that chooses the advice in it. Each openFailureText row gives
 * OpenFailureText the component's error, whether it was a permission error, and a DeviceAccess
 * built by hand, mostly through Device, and compares the whole message. After a fixed head comes
 * the error, then advice picked by whether the system refused access and what is known of the
 * group and the user. examinesTheDevice runs DevicePath and ExamineDevice on a real file in a
 * temporary folder, and OpenFailureMessage on a missing one.
 */
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "link/porterrors.h"

// Needed so DeviceAccess can be a QTest data column.
Q_DECLARE_METATYPE(comm::DeviceAccess)

namespace {

// The refused rows expect this system text for EACCES after the head, not the component's words as
// passed in.
const QString Denied = QString::fromLocal8Bit(std::strerror(EACCES));

// A device the system refused and could look at, owned by root, for a fixed user; groupIsRoot
// follows the group's name, so the root row needs no extra flag.
comm::DeviceAccess Device(const QString& group, bool mayOpen, bool inGroup, bool onRecord)
{
    comm::DeviceAccess device;
    device.path = QStringLiteral("/dev/ttyUSB0");
    device.denied = true;
    device.found = true;
    device.owner = QStringLiteral("root");
    device.group = group;
    device.groupIsRoot = group == QLatin1String("root");
    device.groupMayOpen = mayOpen;
    device.inGroup = inGroup;
    device.memberOnRecord = onRecord;
    device.user = QStringLiteral("tecnico");
    return device;
}

} // namespace

class TestPortErrors : public QObject {
    Q_OBJECT

private slots:
    void openFailureText_data();
    void openFailureText();
    void examinesTheDevice();
};

void TestPortErrors::openFailureText_data()
{
    QTest::addColumn<QString>("componentError");
    QTest::addColumn<bool>("permissionError");
    QTest::addColumn<comm::DeviceAccess>("device");
    QTest::addColumn<QString>("expected");

    // Every expected text starts with this head naming the port given to OpenFailureText.
    const QString head = QStringLiteral("Não foi possível abrir a porta ttyUSB0: ");
    // No permission error and nothing known of the device: only the component's words follow the
    // head.
    QTest::newRow("missing port: the component's words alone")
        << QStringLiteral("No such file or directory") << false << comm::DeviceAccess {}
        << head + QStringLiteral("No such file or directory");
    // The component reports a port held by another program as a permission error too; the
    // system does not refuse access then, so there is no advice about groups.
    const QString held = QStringLiteral(
        "\n\nOutro programa está usando a porta ttyUSB0. Feche esse programa (um terminal serial "
        "ou outra janela desta ferramenta, por exemplo) e pressione CONECTAR de novo.");
    // Not denied although the component reported a permission error, which selects the advice
    // about another program holding the port.
    comm::DeviceAccess busy = Device(QStringLiteral("dialout"), true, false, false);
    busy.denied = false;
    QTest::newRow("port held by another program")
        << QStringLiteral("Permission error while locking the device") << true << busy
        << head + QStringLiteral("Permission error while locking the device") + held;
    // Windows: serial ports have no owner or group, so every refusal is a port held elsewhere.
    QTest::newRow("port held, nothing known of the device")
        << QStringLiteral("Acesso negado.") << true << comm::DeviceAccess {}
        << head + QStringLiteral("Acesso negado.") + held;

    // The group may open the device and the user is neither in it nor on record: the advice is the
    // usermod command with group and user.
    QTest::newRow("not in the device's group: the command to join it")
        << QStringLiteral("Permission denied") << true
        << Device(QStringLiteral("dialout"), true, false, false)
        << head + Denied
            + QStringLiteral("\n\nSeu usuário (tecnico) não tem permissão para usar "
                             "/dev/ttyUSB0, que pertence ao grupo \"dialout\". Para entrar no "
                             "grupo, execute:\n\n    sudo usermod -aG dialout tecnico\n\ne "
                             "depois saia da sessão e entre de novo (ou reinicie o "
                             "computador).");
    // With no user name the message leaves the name out and the command uses $USER.
    comm::DeviceAccess unknownUser = Device(QStringLiteral("uucp"), true, false, false);
    unknownUser.user.clear();
    QTest::newRow("user without a name: the command still works as typed")
        << QStringLiteral("Permission denied") << true << unknownUser
        << head + Denied
            + QStringLiteral("\n\nSeu usuário não tem permissão para usar /dev/ttyUSB0, que "
                             "pertence ao grupo \"uucp\". Para entrar no grupo, execute:\n\n    "
                             "sudo usermod -aG uucp $USER\n\ne depois saia da sessão e entre "
                             "de novo (ou reinicie o computador).");
    // On record but not in the session's groups: the advice is only to log in again.
    QTest::newRow("joined the group after logging in: log in again")
        << QStringLiteral("Permission denied") << true
        << Device(QStringLiteral("dialout"), true, false, true)
        << head + Denied
            + QStringLiteral("\n\nSeu usuário (tecnico) já faz parte do grupo \"dialout\", "
                             "dono de /dev/ttyUSB0, mas esta sessão começou antes disso. Saia "
                             "da sessão e entre de novo (ou reinicie o computador) para usar a "
                             "porta.");

    // %1 takes the device's group in the three rows that end with asking the administrator.
    const QString administrator = QStringLiteral(
        "\n\nSeu usuário (tecnico) não tem permissão para usar /dev/ttyUSB0 (dono: root, grupo: "
        "%1). Peça acesso ao administrador do sistema (as portas seriais costumam pertencer ao "
        "grupo \"dialout\").");
    // Root, a group without permission to open, and a user already in the group all lead to the
    // administrator advice.
    QTest::newRow("group is root: never advise joining it")
        << QStringLiteral("Permission denied") << true
        << Device(QStringLiteral("root"), true, false, false)
        << head + Denied + administrator.arg(QStringLiteral("root"));
    QTest::newRow("group may not open the device")
        << QStringLiteral("Permission denied") << true
        << Device(QStringLiteral("dialout"), false, false, false)
        << head + Denied + administrator.arg(QStringLiteral("dialout"));
    QTest::newRow("already in the group and still refused")
        << QStringLiteral("Permission denied") << true
        << Device(QStringLiteral("dialout"), true, true, true)
        << head + Denied + administrator.arg(QStringLiteral("dialout"));
    // Denied but not found: with no owner or group known the advice names only the path.
    comm::DeviceAccess hidden;
    hidden.path = QStringLiteral("/dev/ttyUSB0");
    hidden.denied = true;
    hidden.user = QStringLiteral("tecnico");
    QTest::newRow("device that cannot be looked at")
        << QStringLiteral("Permission denied") << true << hidden
        << head + Denied
            + QStringLiteral("\n\nSeu usuário (tecnico) não tem permissão para usar "
                             "/dev/ttyUSB0. Peça acesso ao administrador do sistema (as portas "
                             "seriais costumam pertencer ao grupo \"dialout\").");
}

// The whole text is compared, so any change in wording or spacing fails the row.
void TestPortErrors::openFailureText()
{
    QFETCH(QString, componentError);
    QFETCH(bool, permissionError);
    QFETCH(comm::DeviceAccess, device);
    QFETCH(QString, expected);
    QCOMPARE(
        comm::OpenFailureText(QStringLiteral("ttyUSB0"), componentError, permissionError, device),
        expected);
}

// The lookup itself, on files this process owns (who may not open them is the business of
// the test that opens a port as another user).
void TestPortErrors::examinesTheDevice()
{
    // A bare port name gets /dev/ in front; a full path is kept as given.
    QCOMPARE(comm::DevicePath(QStringLiteral("ttyUSB0")), QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(comm::DevicePath(QStringLiteral("/dev/pts/3")), QStringLiteral("/dev/pts/3"));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ttyQX0"));
    QFile node(path);
    QVERIFY(node.open(QIODevice::WriteOnly));
    node.close();
    // rw- r-- ---: the owner reads and writes, the group may only read, others get nothing.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0640), 0);

    const comm::DeviceAccess device = comm::ExamineDevice(path);
    QCOMPARE(device.path, path);
    QVERIFY(device.found);
    QVERIFY(!device.denied);
    // A file the process creates normally takes the process's effective group, so ExamineDevice
    // must report that group's name.
    const group* own = ::getgrgid(::getegid());
    QVERIFY(own);
    QCOMPARE(device.group, QString::fromLocal8Bit(own->gr_name));
    QCOMPARE(device.groupIsRoot, ::getegid() == 0);
    // The process belongs to its own effective group.
    QVERIFY(device.inGroup);
    QVERIFY(!device.groupMayOpen); // rw- r-- ---: the group may only read
    QVERIFY(!device.user.isEmpty());

    // A path that does not exist is not found and not denied, so no permission advice applies.
    const comm::DeviceAccess missing = comm::ExamineDevice(dir.filePath(QStringLiteral("none")));
    QVERIFY(!missing.found);
    QVERIFY(!missing.denied);
    // A missing port keeps the component's own words.
    QCOMPARE(comm::OpenFailureMessage(dir.filePath(QStringLiteral("none")),
                 QStringLiteral("No such file or directory"), false),
        QStringLiteral("Não foi possível abrir a porta %1: No such file or directory")
            .arg(dir.filePath(QStringLiteral("none"))));
}

// Runs with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestPortErrors)
#include "tst_porterrors.moc"
