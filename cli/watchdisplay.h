#pragma once
// What a line of radios looks like while qx284 watches its ports: on a terminal, live lines
// for every port, drawn again a few times a second, that never outgrow the terminal, and a
// line of totals; off a terminal, one line per radio as it ends.

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "cli/liveterminal.h"

namespace cli {

class Console;

// One port as its worker last said it stands.
struct WatchPortView {
    enum class State {
        NoPort, // the port is not there (yet, or any more)
        Waiting, // for a radio
        Working, // on the radio plugged in
        Done, // the radio is ready: it may be removed
        Failed, // the radio failed: it must be removed
        Skipped, // nothing done to this radio (done before): it may be removed
    };
    State state = State::Waiting;
    int id = -1; // the radio's, once known
    QString serial; // "a.b.c.d", once known
    QString step; // while Working: "lendo", "apagando", "gravando", "conferindo"...
    int percent = -1; // while a step counts its progress
    QString message; // NoPort: why; Done, Failed, Skipped: why, briefly
    QString port; // as named on the command line; "" keeps the name the display has
};

// The radios of the run that have ended.
struct WatchTotals {
    int done = 0;
    int failed = 0;
    int skipped = 0;
};

// Lives in the main thread; the ports' workers reach it through queued signals.
class WatchDisplay : public QObject {
    Q_OBJECT
public:
    // bell: "\a" on standard error as each radio is done or fails. json: the line of a radio
    // that ended is its JSON object.
    WatchDisplay(Console& console, bool bell, bool json, QObject* parent = nullptr);

    // A port to show, waiting for a radio; ports may come while the display runs. Its index.
    int AddPort(const QString& port);
    void Update(int port, const WatchPortView& view);
    // A radio ended (view.state Done, Failed or Skipped): its line (or, with json, its JSON
    // object, compact) on standard output, and its state in the port's live line until the
    // port's worker says it was removed (an Update).
    void RadioEnded(
        int port, const WatchPortView& view, const QString& line, const QJsonObject& json);
    // A line written above the live lines, on standard error.
    void Line(const QString& text);
    // The last state drawn; nothing is drawn afterwards.
    void Finish();

    WatchTotals Totals() const { return totals_; }
    QList<WatchPortView> Ports() const { return ports_; }

    // The live lines for a terminal of rows and columns: at most rows - 1 lines, each shorter
    // than columns, the last the totals. The ports take one line each while they fit, then
    // columns of compact cells; when even those cannot hold them all, the ports that need the
    // person come first (a radio to remove, failed before done), then those working, then
    // those waiting, and one line counts the rest.
    static QStringList Render(
        const QList<WatchPortView>& ports, const WatchTotals& totals, int rows, int columns);

private:
    Console& console_;
    const bool bell_;
    const bool json_;
    QList<WatchPortView> ports_;
    WatchTotals totals_;
    LiveLines live_;
    QTimer timer_;
};

} // namespace cli
