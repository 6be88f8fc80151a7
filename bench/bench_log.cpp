// Cost of the terminal log as it grows: the lines a firmware transfer writes per record
// (its Section line, the loader's " OK " and LogTail), put into the log a second's worth at
// a time (13 records at 9600 baud) with the progress bar's new value, as during a transfer,
// timed per thousand records.
//   bench_log [records]
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>

#include <cstdio>

#include "../tests/common/tdualprobe.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", "/tmp/qx284-bench-config");
    QApplication app(argc, argv);
    const int records = argc > 1 ? atoi(argv[1]) : 5000;
    TDual d;
    d.show();
    if (!QTest::qWaitForWindowExposed(&d))
        return 1;
    // The firmware tab, as during a transfer: each flush also moves the progress bar.
    TDualProbe::W<QTabWidget>(d, "PG")->setCurrentIndex(2);
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    for (int record = 1; record <= records; ++record) {
        d.AddLogLine(
            QString::asprintf("Section %d : [0010] words from [%04X]", record, record * 16));
        d.AppendLog(QStringLiteral(" OK "));
        d.LogTail();
        if (record % 13 == 0) { // what the log's timer does once a second
            TDualProbe::ProgressPending(d) = record * 100 / records;
            d.FlushLog();
        }
        QCoreApplication::processEvents(); // the paint that the transfer's waits give
        if (record % 1000 == 0) {
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            std::printf("records %5d..%5d: %.3f ms a record, %.3f ms a second of transfer\n",
                record - 999, record, ms / 1000, ms / 1000 * 13);
            clock.restart();
        }
    }
    return 0;
}
