// Ended from outside: the tool, started as its main starts it, gets SIGTERM, SIGINT or SIGHUP
// while it talks to a radio, or while a firmware load waits for the radio's identity. It ends
// as closing the window ends it: the load cancelled before anything is erased, the port
// closed and its lock gone, so that another user can open the port at once; and whoever
// started it sees it ended by that signal.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../firmware/firmwarefiles.h"
#include "portlock.h"
#include "ptyline.h"
#include "radiosim/ptyradio.h"
#include "radiosim/radiomodel.h"

namespace {

// The parameter read that CONECTAR sends, and the load as its identity check, to radio 0.
const QByteArray LocalRead = QByteArray::fromHex("0000E200000015B8");
// The start of an erase command to radio 0.
const QByteArray ErasePrefix = QByteArray::fromHex("0000E9");

// The tool, started by its own main with tooldriver's hands on the window, its settings file
// naming the port.
class Tool {
public:
    Tool(const QString& configDir, const QString& port, const QStringList& arguments)
    {
        QDir().mkpath(configDir + "/qx284");
        QFile ini(configDir + "/qx284/ONDAVIA.ini");
        ini.open(QIODevice::WriteOnly);
        ini.write("[ComPort1]\nPort=" + port.toLocal8Bit() + "\n");
        ini.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir);
        process.setProcessEnvironment(environment);
        // As from a terminal: a test runner may start its tests with some of these ignored.
        process.setChildProcessModifier([] {
            for (const int number : { SIGTERM, SIGINT, SIGHUP })
                ::signal(number, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
        });
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process, &QProcess::readyReadStandardOutput,
            [this] { output += process.readAllStandardOutput(); });
        process.start(Program(), arguments);
    }
    ~Tool()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    Tool(const Tool&) = delete;
    Tool& operator=(const Tool&) = delete;

    static QString Program() { return Helper("tooldriver"); }
    static QString Helper(const char* name)
    {
        return QCoreApplication::applicationDirPath() + '/' + QLatin1String(name);
    }

    bool Said(const char* line, int timeoutMs)
    {
        return QTest::qWaitFor(
            [&] { return output.split('\n').contains(QByteArray(line)); }, timeoutMs);
    }
    bool Ended(int timeoutMs)
    {
        return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    }
    void Send(int signalNumber) { ::kill(pid_t(process.processId()), signalNumber); }

    QProcess process;
    QByteArray output;
};

// The helper where another user can run it: the build may sit in a folder only its owner
// can enter (root's home, a folder made by mktemp -d), so a copy goes into a folder of the
// test's own that everyone may enter.
QString HelperForAnotherUser(const char* name)
{
    static QTemporaryDir shared(QDir::tempPath() + QStringLiteral("/qx284-helper-XXXXXX"));
    const QString copy = shared.filePath(QLatin1String(name));
    if (!QFile::exists(copy)) {
        QFile::copy(Tool::Helper(name), copy);
        QFile::setPermissions(shared.path(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        QFile::setPermissions(copy,
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    }
    return copy;
}

// What opening the port as CONECTAR does says, done by another program: as another user
// (nobody) when these tests run as root, whom the device then lets in.
QString OpenedByAnother(const QString& port)
{
    QProcess opener;
    QString helper = Tool::Helper("openport");
    const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
    if (nobody) {
        helper = HelperForAnotherUser("openport");
        ::chmod(QFile::encodeName(port).constData(), 0666);
        const uid_t uid = nobody->pw_uid;
        const gid_t gid = nobody->pw_gid;
        opener.setChildProcessModifier([uid, gid] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(126);
        });
    }
    opener.start(helper, { QStringLiteral("open"), port });
    if (!opener.waitForFinished(10000))
        return QStringLiteral("openport: ") + opener.errorString();
    const QString said = QString::fromLocal8Bit(opener.readAllStandardOutput()).trimmed();
    // Whatever kept the helper from saying anything is worth seeing in the failure.
    return said.isEmpty() && opener.exitCode() != 0
        ? QStringLiteral("openport: status %1 %2")
              .arg(opener.exitCode())
              .arg(QString::fromLocal8Bit(opener.readAllStandardError()).trimmed())
        : said;
}

// Master firmware for hardware 14, either bank: one data record after the header.
QByteArray Firmware()
{
    return Header(0x2F, 0x0E, 0x00) + Rec(0x0000, 0, QByteArray(16, '\x5A')) + EndRecord;
}

// The radio's identity as the loader reads it: hardware 14, bank A.
QByteArray IdentityReply()
{
    QByteArray reply = QByteArray::fromHex("0000E2") + QByteArray(27, '\0');
    reply[9] = 14;
    return reply;
}

} // namespace

class tst_Signals : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    void Signals_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    // The tool has ended by the signal, and left the port free.
    static void EndedByAndPortFree(Tool& tool, int signalNumber, const QString& port)
    {
        QVERIFY2(tool.Ended(20000), tool.output.constData());
        QCOMPARE(tool.process.exitStatus(), QProcess::CrashExit);
        QCOMPARE(tool.process.exitCode(), signalNumber);
        QVERIFY2(!tool.output.contains("erro:"), tool.output.constData());
        QCOMPARE(portlock::Existing(port), QStringList());
        QCOMPARE(OpenedByAnother(port), QStringLiteral("aberta"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFile::exists(Tool::Program()));
        QVERIFY(QFile::exists(Tool::Helper("openport")));
    }

    void whileTalkingToARadio_data() { Signals_data(); }
    void whileTalkingToARadio()
    {
        QFETCH(int, signalNumber);
        radiosim::RadioModel model;
        radiosim::PtyRadio radio(model);
        QString error;
        QVERIFY2(radio.Open(&error), qPrintable(error));
        const QString port = radio.SlavePath();
        Tool tool(dir.filePath(QTest::currentDataTag()), port, { QStringLiteral("connect") });
        QVERIFY2(tool.Said("connected", 20000), tool.output.constData());
        // Read, and asked for its client codes: the tool has the radio's reply in hand.
        QVERIFY(QTest::qWaitFor([&] { return model.framesReceived.size() >= 2; }, 5000));
        const QStringList locks = portlock::Existing(port);
        QCOMPARE(locks.size(), 1);
        QCOMPARE(portlock::Holder(locks.first()), tool.process.processId());

        tool.Send(signalNumber);
        EndedByAndPortFree(tool, signalNumber, port);
    }

    // The load waits for the identity reply when the signal comes: it is cancelled as closing
    // the window cancels it, and the radio's flash is left alone, even when its reply comes
    // after the signal. A second signal meanwhile does not cut the clean-up short: the tool
    // still ends by the first, its port free.
    void whileALoadWaitsForTheRadio_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("second"); // a second signal while the first is handled (0: none)
        QTest::newRow("no reply") << false << 0;
        QTest::newRow("no reply, SIGINT during the clean-up") << false << int(SIGINT);
        QTest::newRow("the reply after the signal") << true << 0;
    }
    void whileALoadWaitsForTheRadio()
    {
        QFETCH(bool, answer);
        const QString firmware = dir.filePath(QStringLiteral("load.RAD"));
        QFile file(firmware);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(Firmware());
        file.close();
        PtyLine line;
        Tool tool(dir.filePath(QTest::currentDataTag()), line.Path(),
            { QStringLiteral("load"), firmware });
        QVERIFY2(tool.Said("loading", 20000), tool.output.constData());
        // CONECTAR's read goes unanswered; then the load's identity read.
        QByteArray wire;
        QVERIFY(QTest::qWaitFor(
            [&] {
                wire += line.ReadNow();
                return wire.size() >= 2 * LocalRead.size();
            },
            5000));
        QCOMPARE(wire.toHex(), (LocalRead + LocalRead).toHex());

        tool.Send(SIGTERM);
        QVERIFY2(tool.Said("closing", 5000), tool.output.constData());
        QFETCH(int, second);
        if (second != 0)
            tool.Send(second);
        if (answer)
            line.Write(IdentityReply());
        QByteArray after;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         after += line.ReadNow();
                         return tool.process.state() == QProcess::NotRunning;
                     },
                     20000),
            tool.output.constData());
        after += line.ReadNow();
        QVERIFY2(!after.contains(ErasePrefix), after.toHex(' ').constData());
        EndedByAndPortFree(tool, SIGTERM, line.Path());
    }
};

QTEST_MAIN(tst_Signals)
#include "tst_signals.moc"
