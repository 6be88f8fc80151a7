#include "cli/watchdisplay.h"

#include <QJsonDocument>

#include <algorithm>
#include <chrono>

#include "cli/console.h"
#include "cli/liveterminal.h"

namespace cli {

namespace {

using State = WatchPortView::State;

constexpr std::chrono::milliseconds DrawInterval { 250 };
constexpr int MinCellWidth = 22; // a short port name and what it does, in a compact cell
constexpr int BarWidth = 10;
const QString CellGap = QStringLiteral(" | ");

// The part of a port's name that tells it from the others: the folders are the same for all.
QString ShortName(const QString& port)
{
    for (const char* folder : { "/dev/serial/by-path/", "/dev/serial/by-id/", "/dev/" })
        if (port.startsWith(QLatin1String(folder)))
            return port.mid(int(qstrlen(folder)));
    return port;
}

// A name cut to width keeps its end, where by-path names differ (…-usb-0:2.1:1.0-port0).
QString Tail(const QString& text, int width)
{
    if (text.size() <= width)
        return text;
    if (width <= 1)
        return text.right(width);
    return QChar(0x2026) + text.right(width - 1);
}

QString IdText(int id)
{
    return id >= 0 ? QStringLiteral("ID %1").arg(id) : QString();
}

// What a port does, the best form first; cuttable: the first form may be cut to the room left
// (a message) rather than give way to a shorter one.
struct Status {
    QStringList forms;
    bool cuttable = false;
};

Status StatusOf(const WatchPortView& view)
{
    switch (view.state) {
    case State::NoPort: return { { QStringLiteral("sem porta") } };
    case State::Waiting:
        return { { QStringLiteral("esperando um rádio"), QStringLiteral("esperando") } };
    case State::Working: {
        const QString step = view.step.isEmpty() ? QStringLiteral("trabalhando") : view.step;
        if (view.percent < 0)
            return { { step }, true };
        const int percent = qBound(0, view.percent, 100);
        const int filled = percent * BarWidth / 100;
        const QString number = QStringLiteral("%1%").arg(percent);
        return { { QStringLiteral("%1 [%2%3] %4")
                       .arg(step, QString(filled, QLatin1Char('#')),
                           QString(BarWidth - filled, QLatin1Char('-')), number.rightJustified(4)),
            step + QLatin1Char(' ') + number, number } };
    }
    case State::Done:
        return { { QStringLiteral("pronto, retire o rádio"), QStringLiteral("ok, retire"),
            QStringLiteral("ok") } };
    case State::Failed:
        return { { view.message.isEmpty() ? QStringLiteral("falhou")
                                          : QStringLiteral("falhou: ") + view.message,
                     QStringLiteral("falhou") },
            true };
    case State::Skipped:
        return { { view.message.isEmpty() ? QStringLiteral("pulado")
                                          : QStringLiteral("pulado: ") + view.message,
                     QStringLiteral("pulado") },
            true };
    }
    return {};
}

QString StatusText(const Status& status, int room)
{
    for (const QString& form : status.forms)
        if (form.size() <= room)
            return status.cuttable && form != status.forms.front() ? status.forms.front().left(room)
                                                                   : form;
    return status.forms.last().left(qMax(0, room));
}

// The least of what a port does that keeps its place beside the radio's ID and serial number:
// "gravando 45%", "ok, retire"; of a message, a word.
int Least(const Status& status)
{
    if (status.cuttable)
        return int(qMin(status.forms.front().size(), status.forms.last().size() + 6));
    return int(status.forms.value(1, status.forms.front()).size());
}

// The names of the ports as shown, each at most cap long. Links too long for it lose first the
// end they all share (the ":1.0-port0" of by-path names), then their start.
QStringList ShownNames(const QList<const WatchPortView*>& views, int cap)
{
    QStringList names;
    QStringList tooLong;
    for (const WatchPortView* view : views) {
        names << ShortName(view->port);
        if (names.last().size() > cap && view->port.startsWith(QLatin1String("/dev/serial/")))
            tooLong << names.last();
    }
    int shared = 0;
    if (tooLong.size() > 1) {
        int shortest = int(tooLong.front().size());
        for (const QString& name : tooLong)
            shortest = qMin(shortest, int(name.size()));
        const auto sharedAt = [&](int length) {
            for (const QString& name : tooLong)
                if (name.at(name.size() - length)
                    != tooLong.front().at(tooLong.front().size() - length))
                    return false;
            return true;
        };
        while (shared + 1 < shortest && sharedAt(shared + 1))
            ++shared;
    }
    for (QString& name : names)
        if (name.size() > cap)
            name = Tail(tooLong.contains(name) ? name.left(name.size() - shared) : name, cap);
    return names;
}

// The columns of the ports shown, the same for all: the port's name, and as many of the radio's
// columns (its ID, its serial number) as leave room for what every port does.
struct Layout {
    QStringList names; // of the views, as shown
    int port = 0;
    int id = 0;
    int serial = 0;
    int radioColumns = 0; // 2: ID and serial number; 1: the ID; 0: neither
    QString gap;

    QString Head(int view, const WatchPortView& port) const
    {
        QString head = names[view].leftJustified(this->port) + gap;
        if (radioColumns >= 1 && id > 0)
            head += IdText(port.id).leftJustified(id) + gap;
        if (radioColumns >= 2 && serial > 0)
            head += port.serial.leftJustified(serial) + gap;
        return head;
    }
};

Layout LayoutFor(const QList<const WatchPortView*>& views, int cellWidth, bool single)
{
    Layout layout;
    layout.gap = single ? QStringLiteral("  ") : QStringLiteral(" ");
    layout.names = ShownNames(views, qMax(4, single ? cellWidth / 3 : cellWidth / 2));
    for (int i = 0; i < views.size(); ++i) {
        layout.port = qMax(layout.port, int(layout.names[i].size()));
        layout.id = qMax(layout.id, int(IdText(views[i]->id).size()));
        layout.serial = qMax(layout.serial, int(views[i]->serial.size()));
    }
    // The serial number gives way first, then the ID.
    for (layout.radioColumns = 2; layout.radioColumns > 0; --layout.radioColumns) {
        bool fits = true;
        for (int i = 0; i < views.size() && fits; ++i)
            fits = layout.Head(i, *views[i]).size() + Least(StatusOf(*views[i])) <= cellWidth;
        if (fits)
            break;
    }
    return layout;
}

// One port in width characters: its name, the radio's ID and serial number, what it does.
QString Cell(const Layout& layout, int view, const WatchPortView& port, int width)
{
    const QString head = layout.Head(view, port);
    return (head + StatusText(StatusOf(port), width - int(head.size()))).left(width);
}

int Rank(State state)
{
    switch (state) {
    case State::Failed: return 0;
    case State::Done: return 1;
    case State::Skipped: return 2;
    case State::Working: return 3;
    case State::Waiting: return 4;
    case State::NoPort: return 5;
    }
    return 5;
}

bool RadioToRemove(State state)
{
    return state == State::Done || state == State::Failed || state == State::Skipped;
}

// The first form that fits, else the last cut.
QString FirstFitting(const QStringList& forms, int width)
{
    for (const QString& form : forms)
        if (form.size() <= width)
            return form;
    return forms.last().left(width);
}

QString TotalsLine(const QList<WatchPortView>& ports, const WatchTotals& totals, int width)
{
    int working = 0;
    int waiting = 0;
    int absent = 0;
    for (const WatchPortView& view : ports) {
        working += view.state == State::Working;
        waiting += view.state == State::Waiting;
        absent += view.state == State::NoPort;
    }
    const QStringList forms {
        QStringLiteral("Rádios: %1 prontos, %2 com falha, %3 pulados. Portas: %4 trabalhando, "
                       "%5 esperando, %6 sem porta"),
        QStringLiteral("%1 prontos, %2 com falha, %3 pulados | %4 trabalhando, %5 esperando, "
                       "%6 sem porta"),
        QStringLiteral("%1 ok, %2 falha, %3 pul. | %4 trab., %5 esp., %6 s/ porta"),
        QStringLiteral("%1 ok %2 falha %3 pul|%4 trab %5 esp %6 aus"),
    };
    QStringList filled;
    for (const QString& form : forms)
        filled << form.arg(totals.done)
                      .arg(totals.failed)
                      .arg(totals.skipped)
                      .arg(working)
                      .arg(waiting)
                      .arg(absent);
    return FirstFitting(filled, width);
}

QString RestLine(const QList<const WatchPortView*>& rest, int width)
{
    int remove = 0;
    int working = 0;
    int waiting = 0;
    int absent = 0;
    for (const WatchPortView* view : rest) {
        remove += RadioToRemove(view->state);
        working += view->state == State::Working;
        waiting += view->state == State::Waiting;
        absent += view->state == State::NoPort;
    }
    QStringList parts;
    if (remove > 0)
        parts << QStringLiteral("%1 com rádio a retirar").arg(remove);
    if (working > 0)
        parts << QStringLiteral("%1 trabalhando").arg(working);
    if (waiting > 0)
        parts << QStringLiteral("%1 esperando").arg(waiting);
    if (absent > 0)
        parts << QStringLiteral("%1 sem porta").arg(absent);
    const QString count = QStringLiteral("... e mais %1 portas").arg(rest.size());
    return FirstFitting({ count + QStringLiteral(": ") + parts.join(QStringLiteral(", ")), count,
                            QStringLiteral("+%1").arg(rest.size()) },
        width);
}

// The views in cells of width, in columns of at most lines lines, down the first column first.
QStringList Grid(const QList<const WatchPortView*>& views, int perLine, int cellWidth)
{
    const Layout layout = LayoutFor(views, cellWidth, perLine == 1);
    const int lineCount = (int(views.size()) + perLine - 1) / perLine;
    QList<QStringList> cells(lineCount);
    for (int i = 0; i < views.size(); ++i)
        cells[i % lineCount] << Cell(layout, i, *views[i], cellWidth);
    QStringList lines;
    for (QStringList& line : cells) {
        for (int i = 0; i + 1 < line.size(); ++i)
            line[i] = line[i].leftJustified(cellWidth);
        QString text = line.join(CellGap);
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        lines << text;
    }
    return lines;
}

} // namespace

QStringList WatchDisplay::Render(
    const QList<WatchPortView>& ports, const WatchTotals& totals, int rows, int columns)
{
    const int room = qMax(1, rows - 1);
    const int width = qMax(1, columns - 1);
    const int lines = room - 1; // for the ports, the totals below them
    QStringList shown;
    if (lines > 0 && !ports.isEmpty()) {
        QList<const WatchPortView*> views;
        for (const WatchPortView& view : ports)
            views << &view;
        auto cellWidth = [width](int perLine) {
            return (width - (perLine - 1) * int(CellGap.size())) / perLine;
        };
        int perLine = 1;
        while (int(views.size()) > perLine * lines && cellWidth(perLine + 1) >= MinCellWidth)
            ++perLine;
        if (views.size() <= perLine * lines) {
            shown = Grid(views, perLine, cellWidth(perLine));
        } else {
            // The ports that need the person first; the others counted on one line.
            std::stable_sort(
                views.begin(), views.end(), [](const WatchPortView* a, const WatchPortView* b) {
                    return Rank(a->state) < Rank(b->state);
                });
            const int cells = perLine * (lines - 1);
            if (cells > 0)
                shown = Grid(views.mid(0, cells), perLine, cellWidth(perLine));
            shown << RestLine(views.mid(cells), width);
        }
    }
    shown << TotalsLine(ports, totals, width);
    return shown;
}

WatchDisplay::WatchDisplay(Console& console, bool bell, bool json, QObject* parent)
    : QObject(parent)
    , console_(console)
    , bell_(bell)
    , json_(json)
    , live_(
          console, [this](int rows, int columns) { return Render(ports_, totals_, rows, columns); })
{
    if (!live_.Terminal())
        return;
    connect(&timer_, &QTimer::timeout, this, [this] { live_.Draw(); });
    timer_.start(DrawInterval);
    live_.Draw();
}

int WatchDisplay::AddPort(const QString& port)
{
    WatchPortView view;
    view.port = port;
    ports_ << view;
    live_.Changed();
    return int(ports_.size()) - 1;
}

void WatchDisplay::Update(int port, const WatchPortView& view)
{
    if (port < 0 || port >= ports_.size())
        return;
    const QString name = ports_[port].port;
    ports_[port] = view;
    if (view.port.isEmpty())
        ports_[port].port = name;
    live_.Changed();
}

void WatchDisplay::RadioEnded(
    int port, const WatchPortView& view, const QString& line, const QJsonObject& json)
{
    Update(port, view);
    const bool failed = view.state == State::Failed;
    if (view.state == State::Done)
        ++totals_.done;
    else if (failed)
        ++totals_.failed;
    else
        ++totals_.skipped;
    const QString text
        = (json_ ? QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)) : line)
        + QLatin1Char('\n');
    if (bell_ && (failed || view.state == State::Done))
        console_.Err(QStringLiteral("\a"));
    live_.Out(text);
}

void WatchDisplay::Line(const QString& text)
{
    live_.Above(text);
}

void WatchDisplay::Finish()
{
    timer_.stop();
    live_.Changed();
    live_.Finish();
}

} // namespace cli
