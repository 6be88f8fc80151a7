#pragma once
// What a firmware load on one port comes to, for the person at the bench and for a script:
// its progress, its result, and the state it leaves the radio in.

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

#include "firmware/loaderreply.h"

namespace cli {

// In what state a load leaves its radio, from what went out to it.
enum class RadioLeft {
    Untouched, // nothing sent that changes it
    Identified, // its identity read; nothing erased
    PartlyWritten, // erased or written in part: it needs a whole load again
    Loaded,
    LoadedNoAnswer, // loaded, and then it did not answer as itself: not to be installed
};
QString RadioLeftText(RadioLeft left);
QString RadioLeftKey(RadioLeft left); // in JSON
// The state once a loader command (code) has gone out, and once its wait has ended
// (answered: the reply it awaits came).
RadioLeft AfterSending(RadioLeft before, quint8 code);
RadioLeft AfterWait(RadioLeft before, quint8 code, bool answered);
// The loader state that ends the wait for a command's reply as that command awaits it.
bool Answered(quint8 code, firmware::LoaderOutcome outcome);

// Skipped: the record shows this radio loaded with this file already; nothing was written.
enum class LoadOutcome { Ok, Failed, Cancelled, Skipped };

// How far a load has come; the worker of each port sends it to the display.
struct LoadProgress {
    enum class Step { Opening, LearningId, Identity, Erasing, Writing, Ending, Checking, Done };
    Step step = Step::Opening;
    int id = -1; // the radio's, once known
    int percent = 0;
    int records = 0; // data records the radio accepted
    qint64 bytesSent = 0; // data bytes accepted
    qint64 bytesTotal = 0; // data bytes of the file
    double rate = 0; // data bytes a second, since the first record went out
    int retries = 0;
};
// The step a loader command starts.
LoadProgress::Step StepOf(quint8 code);

struct LoadResult {
    QString port;
    int id = -1; // -1: not known
    QString serial; // "" when not known
    LoadOutcome outcome = LoadOutcome::Failed;
    QString message; // why, in the tool's words
    RadioLeft left = RadioLeft::Untouched;
    double seconds = 0;
    int records = 0;
    int retries = 0;
    // The radio before the load (its ID read, or the load's identity step) and after it (the
    // read that checks it came back); "" and -1 while not known.
    QString hardware;
    int versionBefore = -1;
    int revisionBefore = -1;
    int versionAfter = -1;
    int revisionAfter = -1;
};

// The firmware before and after a load: "6r11→7r2", "6r11" before alone, "?" when unknown.
QString FirmwareChangeText(const LoadResult& result);

// "1:05", "1:02:03"
QString DurationText(double seconds);
// One port's line: a bar with the percentage, the records, the rate and the time left while
// writing; the step before; the result once done.
QString ProgressText(const QString& port, int portWidth, const LoadProgress& progress);
QString ResultText(const QString& port, int portWidth, const LoadResult& result);

QJsonObject LoadJson(const LoadResult& result);
// Every radio, its result and, unless loaded, the state it is left in.
QString SummaryTable(const QList<LoadResult>& results);
// ExitOk when every radio is loaded, else ExitFailed.
int LoadExitStatus(const QList<LoadResult>& results);

} // namespace cli

Q_DECLARE_METATYPE(cli::LoadProgress)
Q_DECLARE_METATYPE(cli::LoadResult)
