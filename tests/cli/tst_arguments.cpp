// The words of qx284's command lines: options, operands, the checks of their values, and the
// usage errors that end a run with status 2 before anything is opened.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "cli/arguments.h"
#include "cli/command.h"
#include "cli/console.h"
#include "cli/stop.h"

using cli::Arguments;
using cli::OptionSpec;

namespace {

// The option set parsed in parse(). Its port option collects repeated values in order, as the
// "repeated ports" row expects, while --id and --json are refused when given twice.
const QList<OptionSpec> Options { cli::HelpOption(), cli::PortOption(true),
    cli::IdOption(QStringLiteral("id")), cli::TimeoutOption(QStringLiteral("t")),
    cli::VerboseOption(QStringLiteral("v")), cli::JsonOption() };

// "name=value,value;..." and the operands after "|", or "error: text".
QString Describe(const std::optional<Arguments>& parsed, const QString& error)
{
    // A failed parse shows only the error, so a row can expect either outcome in one string.
    if (!parsed)
        return QStringLiteral("error: ") + error;
    // Sorted so the text does not depend on the map's order. A flag shows as "json=" because it
    // holds no value to join.
    QStringList names = parsed->values.keys();
    names.sort();
    QStringList parts;
    for (const QString& name : names)
        parts << name + QLatin1Char('=') + parsed->values.value(name).join(QLatin1Char(','));
    return parts.join(QLatin1Char(';')) + QLatin1Char('|')
        + parsed->operands.join(QLatin1Char(','));
}

} // namespace

// Checks the parsing of words, the value checks for IDs, time-outs and ports, and the status and
// error line of runs that end early. Each check is data-driven: a _data function adds rows, and
// its partner fetches one row at a time.
class tst_Arguments : public QObject {
    Q_OBJECT

    QTemporaryDir devices; // stands for /dev, with a device and a link to it

private slots:
    // Each row pairs the words given with the Describe text expected from them.
    void parse_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("parsed");
        QTest::newRow("nothing") << QStringList {} << "|";
        QTest::newRow("long, value apart")
            << QStringList { "--port", "ttyUSB0" } << "port=ttyUSB0|";
        QTest::newRow("long, value joined") << QStringList { "--port=COM3" } << "port=COM3|";
        QTest::newRow("short, value apart")
            << QStringList { "-p", "/dev/pts/4" } << "port=/dev/pts/4|";
        QTest::newRow("short, value joined") << QStringList { "-pttyS0" } << "port=ttyS0|";
        QTest::newRow("repeated ports, in order")
            << QStringList { "-p", "a", "--port", "b", "-pc" } << "port=a,b,c|";
        // Options and operands may interleave. The operand "F.RAD" comes before the options yet
        // still lands after "|".
        QTest::newRow("flags and operands anywhere")
            << QStringList { "F.RAD", "--json", "-v", "-p", "a" } << "json=;port=a;verbose=|F.RAD";
        // "--id=" stores an empty value, unlike a bare "--id" at the end, which is an error.
        QTest::newRow("an empty value is a value") << QStringList { "--id=" } << "id=|";
        // After "--", words that look like options are kept as operands.
        QTest::newRow("-- ends the options")
            << QStringList { "--", "-p", "--json" } << "|-p,--json";
        QTest::newRow("a lone dash is an operand") << QStringList { "-" } << "|-";
        QTest::newRow("unknown long")
            << QStringList { "--ports", "a" } << "error: opção desconhecida: --ports";
        QTest::newRow("unknown long with value")
            << QStringList { "--baud=9600" } << "error: opção desconhecida: --baud";
        QTest::newRow("unknown short") << QStringList { "-x" } << "error: opção desconhecida: -x";
        // "-vh" is not split into -v and -h; the whole word is reported as unknown.
        QTest::newRow("flags do not cluster")
            << QStringList { "-vh" } << "error: opção desconhecida: -vh";
        // The message names the value placeholder, N for --id, so each option's spec carries it.
        QTest::newRow("value missing at the end")
            << QStringList { "--id" } << "error: a opção --id precisa de N";
        // A short option's error names both spellings, -p/--port, and its placeholder PORTA.
        QTest::newRow("short value missing")
            << QStringList { "-p" } << "error: a opção -p/--port precisa de PORTA";
        QTest::newRow("a flag takes no value")
            << QStringList { "--json=yes" } << "error: a opção --json não leva valor";
        QTest::newRow("once only") << QStringList { "--id", "1", "--id", "2" }
                                   << "error: a opção --id foi dada mais de uma vez";
        QTest::newRow("a flag once only") << QStringList { "--json", "--json" }
                                          << "error: a opção --json foi dada mais de uma vez";
    }
    // QTEST compares against the "parsed" column of the current row.
    void parse()
    {
        QFETCH(QStringList, words);
        QString error;
        const std::optional<Arguments> parsed = cli::ParseArguments(Options, words, &error);
        QTEST(Describe(parsed, error), "parsed");
    }

    // Only plain decimal digits from 0 to 1023 are accepted. Leading zeros are fine, but a sign,
    // hex, an empty text or a number too large for any integer is refused.
    void radioId_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("id"); // -1: refused
        QTest::newRow("0") << "0" << 0;
        QTest::newRow("1023") << "1023" << 1023;
        QTest::newRow("leading zeros") << "007" << 7;
        QTest::newRow("1024") << "1024" << -1;
        QTest::newRow("-1") << "-1" << -1;
        QTest::newRow("+5") << "+5" << -1;
        QTest::newRow("hex") << "0x10" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("words") << "um" << -1;
        QTest::newRow("huge") << "99999999999999999999" << -1;
    }
    void radioId()
    {
        QFETCH(QString, text);
        QFETCH(int, id);
        QString error;
        const std::optional<int> parsed = cli::RadioIdArgument(text, &error);
        // value_or(-1) maps a refusal onto the -1 that the rows use for it.
        QCOMPARE(parsed.value_or(-1), id);
        // The refusal quotes the text exactly as typed, e.g. "ID inválido: \"+5\" (de 0 a 1023)".
        if (id < 0)
            QCOMPARE(error, QStringLiteral("ID inválido: \"%1\" (de 0 a 1023)").arg(text));
    }

    // Values are seconds, with a comma or a dot as the decimal mark and an optional "s". Only 1,
    // 1,5, 2, 3, 5 and 7 pass, so 4 is refused, as are 0 and 1000.
    void timeout_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("ms"); // -1: refused
        QTest::newRow("1") << "1" << 1000;
        QTest::newRow("1,5") << "1,5" << 1500;
        QTest::newRow("1.5") << "1.5" << 1500;
        QTest::newRow("1,5s") << "1,5s" << 1500;
        QTest::newRow("2") << "2" << 2000;
        QTest::newRow("3s") << "3s" << 3000;
        QTest::newRow("5") << "5" << 5000;
        QTest::newRow("7") << "7" << 7000;
        QTest::newRow("4: no such button") << "4" << -1;
        QTest::newRow("1000: seconds, not ms") << "1000" << -1;
        QTest::newRow("0") << "0" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void timeout()
    {
        QFETCH(QString, text);
        QFETCH(int, ms);
        QString error;
        const auto parsed = cli::TimeoutArgument(text, &error);
        // The parsed value counts milliseconds, so "1,5s" yields 1500.
        QCOMPARE(parsed ? int(parsed->count()) : -1, ms);
        // An accepted value leaves the error empty, and a refused one always sets it.
        QCOMPARE(error.isEmpty(), ms >= 0);
    }

    // Ports count as the same when they resolve to one device: a bare name matches its /dev path,
    // "pts/4" matches /dev/pts/4, and a link matches its target. The error names the later word.
    void ports_data()
    {
        QTest::addColumn<QStringList>("ports");
        QTest::addColumn<QString>("error");
        QTest::newRow("distinct") << QStringList { "ttyUSB0", "ttyUSB1", "/dev/pts/4" } << "";
        QTest::newRow("the same twice")
            << QStringList { "ttyUSB0", "ttyUSB0" } << "a porta ttyUSB0 foi dada mais de uma vez";
        QTest::newRow("a name and its device") << QStringList { "ttyUSB0", "/dev/ttyUSB0" }
                                               << "a porta /dev/ttyUSB0 foi dada mais de uma vez";
        // Both would load the same radio, the second failing as if another program held it.
        QTest::newRow("a name in a folder and its device")
            << QStringList { "/dev/pts/4", "pts/4" } << "a porta pts/4 foi dada mais de uma vez";
        // Link resolution needs real entries, so a file and a symbolic link to it are made in the
        // temporary folder. That folder is a member, so the paths still exist when ports() runs
        // the row.
        QVERIFY(QFile(devices.filePath("ttyUSB0")).open(QIODevice::WriteOnly));
        QVERIFY(QFile::link(devices.filePath("ttyUSB0"), devices.filePath("usb-FTDI-A1")));
        QTest::newRow("a link and its device")
            << QStringList { devices.filePath("usb-FTDI-A1"), devices.filePath("ttyUSB0") }
            << "a porta " + devices.filePath("ttyUSB0") + " foi dada mais de uma vez";
    }
    void ports()
    {
        QFETCH(QStringList, ports);
        QString error;
        const bool distinct = cli::DistinctPorts(ports, &error);
        // The function reports distinct exactly when it leaves no error.
        QCOMPARE(distinct, error.isEmpty());
        QTEST(error, "error");
    }

    // A run that ends before any port is opened: status and the one line it writes.
    void usage_data()
    {
        // Usage errors end with status 2 and write one line to err. The unwritable profile path
        // ends with 1 instead, and help and version end with 0 and an empty err.
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("err");
        // Before a command is known, the prefix is "qx284:" and the hint points to the general
        // help.
        QTest::newRow("no command")
            << QStringList {} << 2 << "qx284: falta o COMANDO (qx284 --help lista os comandos)\n";
        QTest::newRow("unknown command")
            << QStringList { "erase" } << 2
            << "qx284: comando desconhecido: \"erase\" (qx284 --help lista os comandos)\n";
        // Once a command is named, the prefix becomes "qx284 COMMAND:" and the hint points to that
        // command's help.
        QTest::newRow("unknown option") << QStringList { "read", "-p", "a", "--baud", "1" } << 2
                                        << "qx284 read: opção desconhecida: --baud (qx284 read "
                                           "--help)\n";
        QTest::newRow("no port") << QStringList { "read" } << 2
                                 << "qx284 read: falta a opção -p/--port (qx284 read --help)\n";
        QTest::newRow("two ports to read")
            << QStringList { "read", "-p", "a", "-p", "b" } << 2
            << "qx284 read: a opção -p/--port foi dada mais de uma vez (qx284 read --help)\n";
        QTest::newRow("noise needs an ID") << QStringList { "noise", "-p",
            "a" } << 2 << "qx284 noise: falta a opção --id (qx284 noise --help)\n";
        QTest::newRow("diag, ID out of range")
            << QStringList { "diag", "-p", "a", "--id", "2000" } << 2
            << "qx284 diag: ID inválido: \"2000\" (de 0 a 1023) (qx284 diag --help)\n";
        QTest::newRow("read, bad time-out")
            << QStringList { "read", "-p", "a", "--timeout", "4" } << 2
            << "qx284 read: tempo de espera inválido: \"4\" (1, 1,5, 2, 3, 5 ou 7 segundos) "
               "(qx284 read --help)\n";
        QTest::newRow("read takes no file") << QStringList { "read", "-p", "a",
            "F.RAD" } << 2 << "qx284 read: argumento a mais: \"F.RAD\" (qx284 read --help)\n";
        QTest::newRow("check without a file")
            << QStringList { "check" } << 2
            << "qx284 check: falta o ARQUIVO.RAD (qx284 check --help)\n";
        QTest::newRow("check, two files") << QStringList { "check", "A.RAD",
            "B.RAD" } << 2 << "qx284 check: argumento a mais: \"B.RAD\" (qx284 check --help)\n";
        QTest::newRow("flash without a port") << QStringList { "flash",
            "F.RAD" } << 2 << "qx284 flash: falta a opção -p/--port (qx284 flash --help)\n";
        // "--port=" is refused as a missing PORTA even though parse() accepts an empty --id value,
        // so the port check goes beyond the parser.
        QTest::newRow("an empty port")
            << QStringList { "flash", "-p", "ttyS0", "--port=", "F.RAD" } << 2
            << "qx284 flash: a opção -p/--port precisa de PORTA (qx284 flash --help)\n";
        // "ttyS0" and "/dev/ttyS0" are one device, so the second is reported, just as in ports().
        QTest::newRow("flash, a port twice")
            << QStringList { "flash", "-p", "ttyS0", "-p", "/dev/ttyS0", "F.RAD" } << 2
            << "qx284 flash: a porta /dev/ttyS0 foi dada mais de uma vez (qx284 flash --help)\n";
        QTest::newRow("flash, bad time-out")
            << QStringList { "flash", "-p", "a", "F.RAD", "--timeout=10" } << 2
            << "qx284 flash: tempo de espera inválido: \"10\" (1, 1,5, 2, 3, 5 ou 7 segundos) "
               "(qx284 flash --help)\n";
        // A missing file is reported without the help hint, yet the status is still 2.
        QTest::newRow("flash, a file that is not there")
            << QStringList { "flash", "-p", "a", "/nonexistent/F.RAD" } << 2
            << "qx284 flash: /nonexistent/F.RAD: arquivo recusado: [/nonexistent/F.RAD] file "
               "not found\n";
        // ID 0 is refused by name as the master. relay and pgm refuse it with their own message.
        QTest::newRow("configure the master's ID")
            << QStringList { "configure", "-p", "a", "--id", "0", "obra.ini" } << 2
            << "qx284 configure: o ID 0 é o do rádio MESTRE: não é possível configurá-lo com este "
               "software (qx284 configure --help)\n";
        QTest::newRow("configure without an ID") << QStringList { "configure", "-p", "a",
            "obra.ini" } << 2 << "qx284 configure: falta a opção --id (qx284 configure --help)\n";
        QTest::newRow("configure, a profile that is not there")
            << QStringList { "configure", "-p", "a", "--id", "7", "/nonexistent/obra.ini" } << 2
            << "qx284 configure: /nonexistent/obra.ini: não foi possível ler o perfil: No such "
               "file or directory\n";
        QTest::newRow("flash, --all-ports without --watch") << QStringList { "flash", "--all-ports",
            "F.RAD" } << 2 << "qx284 flash: --all-ports só vale com --watch (qx284 flash --help)\n";
        QTest::newRow("flash --watch without a port") << QStringList { "flash", "--watch",
            "F.RAD" } << 2 << "qx284 flash: falta a opção -p/--port (qx284 flash --help)\n";
        QTest::newRow("flash --watch -v")
            << QStringList { "flash", "--watch", "-p", "a", "-v", "F.RAD" } << 2
            << "qx284 flash: -v/--verbose não vale com --watch (qx284 flash --help)\n";
        QTest::newRow("flash, --again without --record")
            << QStringList { "flash", "-p", "a", "--again", "F.RAD" } << 2
            << "qx284 flash: --again só vale com --record (qx284 flash --help)\n";
        QTest::newRow("configure, --ids without --watch")
            << QStringList { "configure", "-p", "a", "--ids", "8-40", "obra.ini" } << 2
            << "qx284 configure: --ids só vale com --watch (qx284 configure --help)\n";
        // With --watch, --id and --ids together are refused. A reversed range such as "40-8" gets
        // the longer message below.
        QTest::newRow("configure, --id and --ids") << QStringList {
            "configure", "--watch", "-p", "a", "--id", "8", "--ids", "8-40", "obra.ini"
        } << 2 << "qx284 configure: --id e --ids não valem juntos (qx284 configure --help)\n";
        QTest::newRow("configure, a bad range")
            << QStringList { "configure", "--watch", "-p", "a", "--ids", "40-8", "obra.ini" } << 2
            << "qx284 configure: --ids deve ser uma faixa de IDs de rádio, PRIMEIRO-ÚLTIMO, de 1 a "
               "1023, como 8-40: \"40-8\" (qx284 configure --help)\n";
        QTest::newRow("configure, two ports without --watch")
            << QStringList { "configure", "-p", "a", "-p", "b", "--id", "8", "obra.ini" } << 2
            << "qx284 configure: sem --watch, configure atende um rádio: dê uma só -p (qx284 "
               "configure --help)\n";
        QTest::newRow("profile without a file") << QStringList { "profile", "-p",
            "a" } << 2 << "qx284 profile: falta a opção -o/--output (qx284 profile --help)\n";
        // The only failure here with status 1: the output file cannot be written because /dev/null
        // is not a folder.
        QTest::newRow("profile into a folder that cannot be")
            << QStringList { "profile", "-p", "a", "-o", "/dev/null/obra.ini" } << 1
            << "qx284 profile: não foi possível gravar /dev/null/obra.ini: Not a directory\n";
        QTest::newRow("relay, neither on nor off")
            << QStringList { "relay", "ligado", "-p", "a", "--id", "7" } << 2
            << "qx284 relay: estado inválido: \"ligado\" (on ou off) (qx284 relay --help)\n";
        QTest::newRow("relay on without minutes") << QStringList { "relay", "on", "-p", "a", "--id",
            "7" } << 2 << "qx284 relay: relay on precisa de --minutes M (qx284 relay --help)\n";
        // The minutes are checked against 0 to 30, so 45 and -1 are both refused with the value
        // quoted.
        QTest::newRow("relay on, 45 minutes")
            << QStringList { "relay", "on", "--minutes", "45", "-p", "a", "--id", "7" } << 2
            << "qx284 relay: minutos inválidos: \"45\" (de 0 a 30) (qx284 relay --help)\n";
        QTest::newRow("relay on, minus one minute")
            << QStringList { "relay", "on", "--minutes=-1", "-p", "a", "--id", "7" } << 2
            << "qx284 relay: minutos inválidos: \"-1\" (de 0 a 30) (qx284 relay --help)\n";
        QTest::newRow("relay off with minutes")
            << QStringList { "relay", "off", "--minutes", "5", "-p", "a", "--id", "7" } << 2
            << "qx284 relay: relay off não leva --minutes (qx284 relay --help)\n";
        QTest::newRow("relay to the master")
            << QStringList { "relay", "off", "-p", "a", "--id", "0" } << 2
            << "qx284 relay: Comando não pode ser enviado para ID zero! (qx284 relay --help)\n";
        QTest::newRow("pgm to the master")
            << QStringList { "pgm", "--seconds", "1", "-p", "a", "--id", "0" } << 2
            << "qx284 pgm: Comando não pode ser enviado para ID zero! (qx284 pgm --help)\n";
        QTest::newRow("pgm, 3 seconds")
            << QStringList { "pgm", "--seconds", "3", "-p", "a", "--id", "7" } << 2
            << "qx284 pgm: pulso inválido: \"3\" (1, 1,5, 2 ou 2,5 segundos) (qx284 pgm --help)\n";
        // Help and version end with status 0 and leave err empty.
        QTest::newRow("help") << QStringList { "flash", "--help" } << 0 << "";
        QTest::newRow("version") << QStringList { "--version" } << 0 << "";
    }
    // BufferConsole keeps what the run writes, so err can be compared whole.
    void usage()
    {
        QFETCH(QStringList, words);
        cli::BufferConsole console;
        cli::StopRequests stop;
        QTEST(cli::Run(words, console, stop), "status");
        QTEST(console.err, "err");
    }

    // qx284 --help documents every command and its options (the manual page is made from
    // it); COMMAND --help the command's alone.
    void help()
    {
        // The general help must start with the usage line and hold a section for every command,
        // with each option's long name.
        cli::BufferConsole console;
        cli::StopRequests stop;
        QCOMPARE(cli::Run({ "--help" }, console, stop), 0);
        QVERIFY(console.out.startsWith("Uso: qx284 COMANDO [OPÇÕES]\n"));
        for (const cli::Command& command : cli::Commands()) {
            QVERIFY2(
                console.out.contains("\nComando " + command.name + ":\n  qx284 " + command.name),
                qPrintable(command.name));
            for (const OptionSpec& option : command.options)
                QVERIFY2(console.out.contains("--" + option.name), qPrintable(option.name));
            cli::BufferConsole one;
            // Each command's own help starts with its usage line and ends with status 0.
            QCOMPARE(cli::Run({ command.name, "--help" }, one, stop), 0);
            QVERIFY(one.out.startsWith("Uso: qx284 " + command.name));
        }
        QStringList names;
        for (const cli::Command& command : cli::Commands())
            names << command.name;
        // The commands must come in exactly this order.
        QCOMPARE(names,
            QStringList({ "ports", "read", "profile", "configure", "noise", "diag", "relay", "pgm",
                "check", "flash", "history" }));
        // Every help line must fit in 79 characters.
        for (const QString& line : console.out.split('\n'))
            QVERIFY2(line.size() <= 79, qPrintable(line));
        cli::BufferConsole version;
        QCOMPARE(cli::Run({ "--version" }, version, stop), 0);
        // The version line is the program name, the build's QX284_VERSION and a newline.
        QCOMPARE(version.out, QStringLiteral("qx284 %1\n").arg(QX284_VERSION));
    }
};

// Runs without a GUI. The moc include is needed because the Q_OBJECT class is declared in this
// .cpp.
QTEST_GUILESS_MAIN(tst_Arguments)
#include "tst_arguments.moc"
