// The display of a line of radios: live lines that fit the terminal however many ports there
// are, the ports that need the person first when they cannot all be shown, the totals; off a
// terminal one line per radio as it ends; the bell.
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

#include "cli/console.h"
#include "cli/watchdisplay.h"

using cli::WatchDisplay;
using cli::WatchPortView;
using cli::WatchTotals;
using State = WatchPortView::State;

Q_DECLARE_METATYPE(WatchPortView::State)

namespace {

// count ports ttyUSB0, ttyUSB1, ... in the states given by letters, the last letter repeated:
// n no port, w waiting, k working, d done, f failed, s skipped.
QList<WatchPortView> Ports(int count, const QString& states)
{
    QList<WatchPortView> ports;
    for (int i = 0; i < count; ++i) {
        WatchPortView view;
        view.port = QStringLiteral("ttyUSB%1").arg(i);
        switch (states.at(qMin(i, int(states.size()) - 1)).toLatin1()) {
        case 'n': view.state = State::NoPort; break;
        case 'w': view.state = State::Waiting; break;
        case 'k':
            view.state = State::Working;
            view.step = QStringLiteral("gravando");
            view.percent = 45;
            break;
        case 'd': view.state = State::Done; break;
        case 'f':
            view.state = State::Failed;
            view.message = QStringLiteral("o rádio não respondeu em 7 s");
            break;
        case 's':
            view.state = State::Skipped;
            view.message = QStringLiteral("já carregado com este arquivo");
            break;
        }
        if (view.state != State::Waiting && view.state != State::NoPort) {
            view.id = 8 + i;
            view.serial = QStringLiteral("0.0.154.%1").arg(i);
        }
        ports << view;
    }
    return ports;
}

// The ports a drawing names, and those its last port line counts ("... e mais N portas").
QList<int> Shown(const QStringList& lines, int count, int* counted)
{
    QList<int> shown;
    for (int i = 0; i < count; ++i) {
        const QRegularExpression name(QStringLiteral("(^|[ |])ttyUSB%1( |$)").arg(i));
        for (const QString& line : lines)
            if (name.match(line).hasMatch()) {
                shown << i;
                break;
            }
    }
    *counted = 0;
    const QRegularExpression rest(QStringLiteral("^(?:\\.\\.\\. e mais |\\+)(\\d+)"));
    for (const QString& line : lines) {
        const auto match = rest.match(line);
        if (match.hasMatch())
            *counted = match.captured(1).toInt();
    }
    return shown;
}

// The lines of the last drawing written to a terminal: after the last "up and clear".
QStringList LastDrawing(const QString& err)
{
    const int at = err.lastIndexOf(QStringLiteral("\x1b[J"));
    QStringList lines = err.mid(at < 0 ? 0 : at + 3).split(QLatin1Char('\n'));
    lines.removeLast(); // after the last newline
    return lines;
}

} // namespace

class tst_WatchDisplay : public QObject {
    Q_OBJECT

private slots:
    // Every drawing fits: fewer lines than rows, each shorter than the width, the totals last;
    // every port is named or counted, and the radios to remove are never the ones left out.
    void render_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("states");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("named"); // ports named by the drawing; -1: some cut to fit
        QTest::newRow("3 ports") << 3 << "kfw" << 24 << 80 << 3;
        QTest::newRow("40 ports in 24x80") << 40 << "wwwkkdfsn" << 24 << 80 << 40;
        QTest::newRow("40 ports in 24x132") << 40 << "k" << 24 << 132 << 40;
        QTest::newRow("40 ports in a narrow terminal") << 40 << "wk" << 24 << 40 << 21;
        QTest::newRow("100 ports in 24x80") << 100 << "wwwwk" << 24 << 80 << 63;
        QTest::newRow("40 ports in 5 rows") << 40 << "w" << 5 << 80 << 6;
        QTest::newRow("2 ports in 2 rows: the totals alone") << 2 << "k" << 2 << 80 << 0;
        QTest::newRow("a very narrow terminal") << 12 << "kf" << 10 << 12 << -1;
    }
    void render()
    {
        QFETCH(int, count);
        QFETCH(QString, states);
        QFETCH(int, rows);
        QFETCH(int, columns);
        QFETCH(int, named);
        QList<WatchPortView> ports = Ports(count, states);
        // Two radios to remove, last in the list, come first when not all fit.
        ports[count - 1].state = State::Failed;
        ports[count - 2].state = State::Done;
        const QStringList lines = WatchDisplay::Render(ports, { 3, 1, 0 }, rows, columns);
        const QString drawing = lines.join(QLatin1Char('\n'));
        QVERIFY2(lines.size() <= rows - 1, qPrintable(drawing));
        for (const QString& line : lines)
            QVERIFY2(line.size() < columns, qPrintable(drawing));
        QVERIFY2(lines.last().contains(QRegularExpression(QStringLiteral("\\b3 (prontos|ok)\\b"))),
            qPrintable(drawing));
        if (named < 0)
            return;
        int counted = 0;
        const QList<int> shown = Shown(lines, count, &counted);
        QVERIFY2(shown.size() == named, qPrintable(drawing));
        if (named > 0) {
            QCOMPARE(shown.size() + counted, count);
            QVERIFY2(shown.contains(count - 1) && shown.contains(count - 2), qPrintable(drawing));
        }
    }

    // Each port shows its radio and what it does; narrower, the serial number gives way before
    // the step and its percentage.
    void cells_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("80 columns")
            << 80
            << QStringList { "ttyUSB0  ID 8   0.0.154.0  gravando [####------]  45%",
                   "ttyUSB1  ID 9   0.0.154.1  pronto, retire o rádio",
                   "ttyUSB2  ID 10  0.0.154.2  falhou: o rádio não respondeu em 7 s",
                   "ttyUSB3  ID 11  0.0.154.3  pulado: já carregado com este arquivo",
                   "ttyUSB4                    esperando um rádio",
                   "ttyUSB5                    sem porta",
                   "4 prontos, 1 com falha, 2 pulados | 1 trabalhando, 1 esperando, 1 sem porta" };
        QTest::newRow("120 columns: the totals in words")
            << 120
            << QStringList { "ttyUSB0  ID 8   0.0.154.0  gravando [####------]  45%",
                   "ttyUSB1  ID 9   0.0.154.1  pronto, retire o rádio",
                   "ttyUSB2  ID 10  0.0.154.2  falhou: o rádio não respondeu em 7 s",
                   "ttyUSB3  ID 11  0.0.154.3  pulado: já carregado com este arquivo",
                   "ttyUSB4                    esperando um rádio",
                   "ttyUSB5                    sem porta",
                   "Rádios: 4 prontos, 1 com falha, 2 pulados. Portas: 1 trabalhando, 1 "
                   "esperando, 1 sem porta" };
        QTest::newRow("36 columns")
            << 36
            << QStringList { "ttyUSB0  ID 8   gravando 45%", "ttyUSB1  ID 9   ok, retire",
                   "ttyUSB2  ID 10  falhou: o rádio não", "ttyUSB3  ID 11  pulado: já carregad",
                   "ttyUSB4         esperando um rádio", "ttyUSB5         sem porta",
                   "4 ok 1 falha 2 pul|1 trab 1 esp 1 a" };
    }
    void cells()
    {
        QFETCH(int, columns);
        const QStringList lines
            = WatchDisplay::Render(Ports(6, QStringLiteral("kdfswn")), { 4, 1, 2 }, 24, columns);
        QTEST(lines, "lines");
    }

    // Sockets named by their by-path links differ only inside their names: however narrow the
    // cells, each port keeps a name of its own.
    void socketNames_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::newRow("one per line") << 24 << 80;
        QTest::newRow("one per line, narrow") << 24 << 40;
        QTest::newRow("in columns") << 6 << 80;
        QTest::newRow("in columns, narrow") << 6 << 50;
    }
    void socketNames()
    {
        QFETCH(int, rows);
        QFETCH(int, columns);
        QList<WatchPortView> ports = Ports(7, QStringLiteral("wk"));
        for (int i = 0; i < 6; ++i)
            ports[i].port
                = QStringLiteral("/dev/serial/by-path/pci-0000:00:14.0-usb-0:2.%1:1.0-port0")
                      .arg(i);
        ports[6].port = QStringLiteral("usb:A10KX3Y1");
        const QStringList lines = WatchDisplay::Render(ports, {}, rows, columns);
        QStringList names;
        for (const QString& line : lines.mid(0, lines.size() - 1))
            for (const QString& cell : line.split(QStringLiteral(" | ")))
                names << cell.section(QLatin1Char(' '), 0, 0);
        QCOMPARE(names.size(), 7);
        names.removeDuplicates();
        QVERIFY2(names.size() == 7, qPrintable(lines.join('\n')));
    }

    // Off a terminal nothing is live: one line per radio as it ends on standard output (its
    // JSON object with --json), the lines for the person on standard error, the bell as a
    // radio is done or fails, never for one skipped.
    void offTerminal_data()
    {
        QTest::addColumn<bool>("bell");
        QTest::addColumn<bool>("json");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        const QString lines = QStringLiteral("ttyUSB0 ok\nttyUSB1 falhou\nttyUSB0 pulado\n");
        QTest::newRow("lines") << false << false << lines << "à espera\n";
        QTest::newRow("lines and the bell") << true << false << lines << "\a\aà espera\n";
        QTest::newRow("JSON")
            << false << true
            << "{\"port\":\"ttyUSB0\",\"result\":\"ok\"}\n{\"port\":\"ttyUSB1\",\"result\":"
               "\"failed\"}\n{\"port\":\"ttyUSB0\",\"result\":\"skipped\"}\n"
            << "à espera\n";
    }
    void offTerminal()
    {
        QFETCH(bool, bell);
        QFETCH(bool, json);
        cli::BufferConsole console;
        WatchDisplay display(console, bell, json);
        const int first = display.AddPort(QStringLiteral("ttyUSB0"));
        const int second = display.AddPort(QStringLiteral("usb:A1"));
        const QList<WatchPortView> views = Ports(2, QStringLiteral("ks"));
        display.Update(first, views[0]);
        WatchPortView unnamed = views[1]; // the name given first is kept
        unnamed.port.clear();
        display.Update(second, unnamed);
        QVERIFY(console.out.isEmpty() && console.err.isEmpty());
        const auto ended = [&](int port, State state, const char* line, const char* key) {
            WatchPortView view = unnamed;
            view.state = state;
            display.RadioEnded(port, view, QLatin1String(line),
                { { QStringLiteral("port"), QStringLiteral("ttyUSB%1").arg(port) },
                    { QStringLiteral("result"), QLatin1String(key) } });
        };
        ended(first, State::Done, "ttyUSB0 ok", "ok");
        ended(second, State::Failed, "ttyUSB1 falhou", "failed");
        ended(first, State::Skipped, "ttyUSB0 pulado", "skipped");
        display.Line(QStringLiteral("à espera"));
        display.Finish();
        QTEST(console.out, "out");
        QTEST(console.err, "err");
        QCOMPARE(display.Totals().done, 1);
        QCOMPARE(display.Totals().failed, 1);
        QCOMPARE(display.Totals().skipped, 1);
        QCOMPARE(display.Ports().value(second).port, QStringLiteral("usb:A1"));
    }

    // On a terminal the live lines are drawn over, fit the terminal as it is resized, make way
    // for each radio's line and for the person's lines, and stop at Finish.
    void onTerminal()
    {
        cli::BufferConsole console;
        console.terminal = true;
        WatchDisplay display(console, true, false);
        const QList<WatchPortView> views = Ports(40, QStringLiteral("kkfw"));
        for (int port = 0; port < views.size(); ++port)
            display.Update(display.AddPort(views[port].port), views[port]);
        display.Line(QStringLiteral("40 portas"));
        QStringList drawn = LastDrawing(console.err);
        QCOMPARE(drawn.takeFirst(), QStringLiteral("40 portas"));
        QCOMPARE(drawn.size(), 21); // two columns of 20, the totals
        int counted = 0;
        QCOMPARE(Shown(drawn, 40, &counted).size(), 40);

        console.rows = 10;
        console.columns = 50;
        console.out.clear();
        console.err.clear();
        WatchPortView done = views[1];
        done.state = State::Done;
        display.RadioEnded(1, done, QStringLiteral("ttyUSB1 ok"), {});
        QCOMPARE(console.out, QStringLiteral("ttyUSB1 ok\n"));
        // The bell, the lines drawn before (21) erased, the drawing for the smaller window.
        QVERIFY2(
            console.err.startsWith(QStringLiteral("\a\x1b[21A\r\x1b[J")), qPrintable(console.err));
        drawn = LastDrawing(console.err);
        QVERIFY(drawn.size() <= 9);
        for (const QString& line : drawn)
            QVERIFY2(line.size() < 50, qPrintable(line));
        // A failed radio, then the one done, then the one at work, before those waiting.
        QVERIFY2(drawn.first().startsWith(QLatin1String("ttyUSB2 ")), qPrintable(drawn.join('\n')));
        const QList<int> shown = Shown(drawn, 40, &counted);
        QVERIFY2(shown.mid(0, 3) == QList<int>({ 0, 1, 2 }), qPrintable(drawn.join('\n')));
        QCOMPARE(shown.size() + counted, 40);
        QVERIFY(drawn.last().contains(QRegularExpression(QStringLiteral("^1 (prontos|ok)\\b"))));

        display.Finish();
        console.err.clear();
        display.Update(0, done);
        display.Line(QStringLiteral("fim"));
        QCOMPARE(console.err, QStringLiteral("fim\n"));
    }
};

QTEST_GUILESS_MAIN(tst_WatchDisplay)
#include "tst_watchdisplay.moc"
