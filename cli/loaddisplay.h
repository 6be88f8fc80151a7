#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "cli/liveterminal.h"
#include "cli/loadreport.h"

namespace cli {

class Console;

// The progress of the loads on standard error: on a terminal one live line per port, drawn
// again a few times a second; otherwise a line per port every few seconds, and one as each
// load ends. The live lines never outgrow the terminal (lines that scroll off could not be
// drawn over): with more ports than rows, the ports still loading come first and one line
// counts the others.
class LoadDisplay : public QObject {
    Q_OBJECT
public:
    LoadDisplay(Console& console, const QStringList& ports);

    void Update(int port, const LoadProgress& progress);
    void Done(int port, const LoadResult& result);
    // A line written above the live lines.
    void Line(const QString& text);
    // The last state drawn; nothing is drawn afterwards.
    void Finish();

private:
    void Report();
    QStringList LinesFor(int rows) const;

    Console& console_;
    const QStringList ports_;
    int portWidth_ = 0;
    QStringList lines_; // the line of each port as it stands
    QList<bool> done_;
    QList<LoadOutcome> outcomes_; // of the loads done
    QList<bool> changed_;
    LiveLines live_;
    QTimer timer_;
};

} // namespace cli
