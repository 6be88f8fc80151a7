// The stop signals as the event loop sees them: each one once, after the handler has
// returned; later ones absorbed; one ignored at start left ignored; the former handling given
// back; and the process ended as the signal would have ended it.
#include <QSignalSpy>
#include <QTest>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

#include "link/stopsignals.h"

namespace {

volatile sig_atomic_t formerHandlerRan = 0;
void FormerHandler(int)
{
    formerHandlerRan = 1;
}

// The event loop takes what the handler wrote into its pipe: it was written before raise
// returned, so a few rounds without waiting see it.
void TakeWhatCame()
{
    for (int round = 0; round < 10; ++round)
        QCoreApplication::processEvents();
}

} // namespace

class tst_StopSignals : public QObject {
    Q_OBJECT

private slots:
    void requestedOnceOnTheEventLoop_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::newRow("SIGTERM, then SIGINT") << int(SIGTERM) << int(SIGINT);
        QTest::newRow("SIGINT, then SIGTERM") << int(SIGINT) << int(SIGTERM);
        QTest::newRow("SIGHUP, then SIGHUP") << int(SIGHUP) << int(SIGHUP);
    }
    void requestedOnceOnTheEventLoop()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        comm::StopSignals stop;
        QCOMPARE(stop.Handled(), QList<int>({ SIGTERM, SIGINT, SIGHUP }));
        QSignalSpy requested(&stop, &comm::StopSignals::Requested);
        ::raise(first);
        QCOMPARE(requested.count(), 0); // not from inside the handler
        QVERIFY(requested.wait(5000));
        QCOMPARE(requested.takeFirst().at(0).toInt(), first);
        // A second signal while the first is being handled does not start it over.
        ::raise(second);
        TakeWhatCame();
        QCOMPARE(requested.count(), 0);
    }

    // nohup, or a background job: the program keeps ignoring what it was started ignoring.
    void ignoredAtStartStaysIgnored()
    {
        struct sigaction ignore { };
        ignore.sa_handler = SIG_IGN;
        struct sigaction former { };
        ::sigaction(SIGHUP, &ignore, &former);
        {
            comm::StopSignals stop;
            QCOMPARE(stop.Handled(), QList<int>({ SIGTERM, SIGINT }));
            QSignalSpy requested(&stop, &comm::StopSignals::Requested);
            ::raise(SIGHUP);
            TakeWhatCame();
            QCOMPARE(requested.count(), 0);
        }
        struct sigaction after { };
        ::sigaction(SIGHUP, &former, &after);
        QVERIFY(after.sa_handler == SIG_IGN);
    }

    void destroyingGivesTheFormerHandlingBack()
    {
        struct sigaction counting { };
        counting.sa_handler = FormerHandler;
        struct sigaction former { };
        ::sigaction(SIGTERM, &counting, &former);
        {
            comm::StopSignals stop;
        }
        formerHandlerRan = 0;
        ::raise(SIGTERM);
        QCOMPARE(int(formerHandlerRan), 1);
        ::sigaction(SIGTERM, &former, nullptr);
    }

    void oneAtATime()
    {
        comm::StopSignals first;
        QTest::ignoreMessage(
            QtWarningMsg, "StopSignals: another one already handles the stop signals");
        comm::StopSignals second;
        QVERIFY(second.Handled().isEmpty());
        QSignalSpy requested(&first, &comm::StopSignals::Requested);
        ::raise(SIGINT);
        QVERIFY(requested.wait(5000));
    }

    // Whoever started the process sees it killed by the signal, even from a process that
    // handles or blocks that signal.
    void endsAsKilledByTheSignal_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void endsAsKilledByTheSignal()
    {
        QFETCH(int, signalNumber);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            struct sigaction counting { };
            counting.sa_handler = FormerHandler;
            ::sigaction(signalNumber, &counting, nullptr);
            sigset_t blocked;
            sigemptyset(&blocked);
            sigaddset(&blocked, signalNumber);
            ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
            comm::EndAsSignalled(signalNumber);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY2(WIFSIGNALED(status), qPrintable(QString::number(status)));
        QCOMPARE(WTERMSIG(status), signalNumber);
    }
};

QTEST_GUILESS_MAIN(tst_StopSignals)
#include "tst_stopsignals.moc"
