// The window in the states a technician meets, reached by clicking against a simulated radio
// on a pseudo-terminal: in every one, each caption, label, button text and grid value is
// shown whole (or, for a grid cell, has its full text as a tooltip) and every row of the
// parameter grid is on screen; and a disabled control looks disabled.
//
// The radio is the simulator's model in this process, or, when QX_RADIOSIM names the
// simulator program, that program on its own pseudo-terminal. With QX_PICTURES_DIR set,
// the states that have a picture are saved there as PNG files (scripts/pictures.sh runs
// this under a virtual X server to make the pictures of the README).

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOption>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

#include "../firmware/firmwarefiles.h"
#include "cells.h"
#include "radiosim/options.h"
#include "radiosim/ptyradio.h"
#include "tdualprobe.h"

using P = TDualProbe;

namespace {

// The radio on the cable: the simulator program or its model here.
class Radio {
public:
    ~Radio() { Stop(); }

    bool Start(const QStringList& options, QString* error)
    {
        const QString program = qEnvironmentVariable("QX_RADIOSIM");
        if (!program.isEmpty())
            return StartProgram(program, options, error);
        radiosim::SimConfig config;
        if (!radiosim::ParseArguments(QStringList { "radiosim" } + options, &config, error))
            return false;
        model_.state = config.state;
        pty_ = std::make_unique<radiosim::PtyRadio>(model_);
        pty_->faults = config.faults;
        if (!pty_->Open(error))
            return false;
        path_ = pty_->SlavePath();
        return true;
    }

    QString Path() const { return path_; }

private:
    bool StartProgram(const QString& program, const QStringList& options, QString* error)
    {
        process_ = std::make_unique<QProcess>();
        process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_->start(program, options);
        // Its first line is the path of its pseudo-terminal.
        if (!process_->waitForStarted(5000)
            || !QTest::qWaitFor([this] { return process_->canReadLine(); }, 5000)) {
            *error = program + QStringLiteral(" did not start");
            return false;
        }
        path_ = QString::fromLocal8Bit(process_->readLine().trimmed());
        // Its trace is not needed: left unread, it would only fill memory.
        process_->setReadChannel(QProcess::StandardOutput);
        QObject::connect(process_.get(), &QProcess::readyReadStandardOutput,
            [p = process_.get()] { p->readAllStandardOutput(); });
        return true;
    }

    void Stop()
    {
        if (!process_)
            return;
        process_->write("quit\n");
        process_->closeWriteChannel();
        if (!process_->waitForFinished(3000)) {
            process_->kill();
            process_->waitForFinished(3000);
        }
    }

    radiosim::RadioModel model_;
    std::unique_ptr<radiosim::PtyRadio> pty_;
    std::unique_ptr<QProcess> process_;
    QString path_;
};

// One window on one radio, as a technician starts it: the settings file names the radio's
// port, and the window is opened afterwards.
struct Walk {
    QTemporaryDir dir;
    Radio radio;
    std::unique_ptr<TDual> d;
    std::shared_ptr<QStringList> errors;

    bool Open(const QStringList* options)
    {
        QString port = QStringLiteral("ttyUSB0");
        if (options) {
            QString error;
            if (!radio.Start(*options, &error)) {
                qWarning("%s", qPrintable(error));
                return false;
            }
            port = radio.Path();
        }
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
        QDir().mkpath(dir.filePath(QStringLiteral("config/qx284")));
        QFile ini(dir.filePath(QStringLiteral("config/qx284/ONDAVIA.ini")));
        if (!ini.open(QIODevice::WriteOnly))
            return false;
        ini.write("[ComPort1]\nPort=" + port.toLocal8Bit() + "\n");
        ini.close();
        d = std::make_unique<TDual>();
        errors = P::CatchErrors(*d);
        d->activateWindow();
        return QTest::qWaitForWindowExposed(d.get());
    }

    QWidget* W(const char* name) { return P::W(*d, name); }
    bool Shown(const char* name) { return W(name)->isVisible(); }
    // The control is shown and no reply is awaited any more (the next click would otherwise
    // send its request while the radio is still answering the last one).
    bool Settled(const char* name) { return Shown(name) && P::StatusText(*d).isEmpty(); }

    bool Click(const char* name)
    {
        QWidget* w = W(name);
        if (!w->isVisible() || !w->isEnabled()) {
            qWarning("%s cannot be clicked now", name);
            return false;
        }
        // Radio buttons and check boxes are clicked on their indicator.
        const QPoint at
            = qobject_cast<QPushButton*>(w) ? w->rect().center() : QPoint(6, w->height() / 2);
        QTest::mouseClick(w, Qt::LeftButton, {}, at);
        return true;
    }

    template <typename Condition> bool Click(const char* name, Condition done)
    {
        return Click(name) && QTest::qWaitFor(done, 5000);
    }

    bool Connect()
    {
        return P::ConnectAndSettle(*d) && P::Connected(*d)
            && QTest::qWaitFor([this] { return Shown("GroupBox1") || Shown("Label4"); }, 5000);
    }

    // A click on the tab's caption.
    bool Page(const char* name)
    {
        auto* pages = P::W<QTabWidget>(*d, "PG");
        const int index = pages->indexOf(W(name));
        QTabBar* bar = pages->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        return pages->currentIndex() == index;
    }

    bool PasswordStep()
    {
        return Connect() && Click("BConfig", [this] { return Settled("GroupBox2"); })
            && Click("BconfigCanal", [this] { return Settled("GroupBox5"); });
    }

    bool PartitionStep()
    {
        return PasswordStep() && Click("BGravaSenhaD", [this] { return Settled("GroupBox10"); });
    }

    bool Readings()
    {
        auto* noise = P::W<QLabel>(*d, "TRuido_Med");
        auto* diag = P::W<QTableWidget>(*d, "Diag");
        return Connect() && Page("TabSheet3")
            && Click("BRuido", [noise] { return noise->text().endsWith("dBm"); })
            && Click("BleDiag", [diag] { return !CellText(diag, 0, 1).isEmpty(); });
    }

    // ABRE ARQUIVO with a firmware file for the simulator's radio (hardware 14, bank A).
    bool OpenFirmware()
    {
        QByteArray text = ":0000001F0E01D2\n";
        for (int record = 0; record < 48; ++record)
            text += Rec(quint16(record * 32), 0, QByteArray(32, char(record)));
        text += EndRecord;
        QFile file(dir.filePath(QStringLiteral("RADIO.RAD")));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return false;
        file.close();
        P::AnswerFirmwareDialog(*d, file.fileName());
        return Connect() && Page("UPDATE_RF")
            && Click("OpenFile", [this] { return W("programa")->isEnabled(); });
    }

    // GRAVA FIRMWARE; once the load is well under way, `during` runs inside it.
    bool Load(const std::function<void()>& during)
    {
        auto* bar = P::W<QProgressBar>(*d, "andamento");
        bool ran = false;
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (ran || bar->value() < 30 || bar->value() >= 100)
                return;
            ran = true;
            during();
        });
        watch.start();
        Click("programa"); // returns when the load has ended or stopped
        return ran;
    }
};

// Where a state is reached: `inspect` runs while the window is in it.
using Reach = std::function<bool(Walk&, const std::function<void()>& inspect)>;

struct State {
    const char* name;
    const char* picture; // file name in QX_PICTURES_DIR, or nullptr
    bool cable; // false: no radio, the window as it starts
    QStringList radio; // simulator options
    Reach reach;
};

Reach Then(std::function<bool(Walk&)> steps)
{
    return [steps](Walk& w, const std::function<void()>& inspect) {
        if (!steps(w))
            return false;
        inspect();
        return true;
    };
}

// Reply bytes 3..47 of a diagnostics reply whose values give the longest texts: every
// status flag, a failed interface, counters at their limits, the battery voltages.
const char* LongestDiagnostics = "14233c212122ffffffffffff07ffffffff000000000000"
                                 "00ff7fffffff80000000ffffffffffffffff55ffffff";

const QList<State>& States()
{
    static const QList<State> states = {
        { "start", "01-start.png", false, {}, Then([](Walk&) { return true; }) },
        { "radio read", "02-radio-read.png", true, { "--id", "7", "--channel", "12" },
            Then([](Walk& w) { return w.Connect(); }) },
        { "master radio", "03-master.png", true,
            { "--master", "--surgard", "2", "--periodic", "1000", "--command-event", "1",
                "--hardware", "21" },
            Then([](Walk& w) { return w.Connect() && w.Shown("Label4"); }) },
        { "channel step", nullptr, true, {}, Then([](Walk& w) {
             return w.Connect() && w.Click("BConfig", [&w] { return w.Settled("GroupBox2"); });
         }) },
        { "password step", "04-password-step.png", true, { "--id", "7" },
            Then([](Walk& w) { return w.PasswordStep(); }) },
        { "password with lock", nullptr, true, {}, Then([](Walk& w) {
             return w.PasswordStep() && w.Click("RadioButton2")
                 && w.Click("senha1", [&w] { return w.W("senha2")->isEnabled(); });
         }) },
        { "password test", nullptr, true, { "--locked" }, Then([](Walk& w) {
             auto* status = P::W<QLabel>(*w.d, "UserText");
             return w.PasswordStep() && w.Click("RadioButton3")
                 && w.Click("BTesteSenha", [status] { return status->text().size() > 3; });
         }) },
        { "partitions", nullptr, true, { "--client-format", "57", "--comm-type", "6" },
            Then([](Walk& w) { return w.PartitionStep() && w.Shown("Label39"); }) },
        { "partitions, JFL", nullptr, true, { "--client-format", "55", "--comm-type", "7" },
            Then([](Walk& w) { return w.PartitionStep() && w.Shown("NxL_JFL"); }) },
        { "finished", nullptr, true, {}, Then([](Walk& w) {
             return w.PartitionStep() && w.Click("BgravaPart", [&w] { return w.Shown("Label3"); });
         }) },
        { "readings", "05-readings.png", true, { "--id", "7" },
            Then([](Walk& w) { return w.Readings(); }) },
        { "readings, longest texts", nullptr, true,
            { "--noise", "150,140,30", "--diag", LongestDiagnostics },
            Then([](Walk& w) { return w.Readings(); }) },
        { "firmware, service buttons", nullptr, true, {}, Then([](Walk& w) {
             if (!w.Connect() || !w.Page("UPDATE_RF"))
                 return false;
             QTest::keyClicks(w.W("Tx"), QStringLiteral("ecorst"));
             return w.Shown("Button_ECO") && w.Shown("BResetRadio");
         }) },
        { "firmware load", "06-firmware-load.png", true,
            { "--id", "7", "--pace", "--processing-ms", "15" },
            [](Walk& w, const std::function<void()>& inspect) {
                return w.OpenFirmware() && w.Load([&] {
                    inspect();
                    w.Click("cancel");
                });
            } },
        { "firmware paused", nullptr, true, { "--pace", "--processing-ms", "15" },
            [](Walk& w, const std::function<void()>& inspect) {
                if (!w.OpenFirmware() || !w.Load([&w] { w.Click("pause"); })
                    || !P::W<QPushButton>(*w.d, "pause")->text().startsWith("CONTIN"))
                    return false;
                inspect();
                return w.Click("cancel");
            } },
    };
    return states;
}

// ---- What a technician could not read --------------------------------------------------

QString Where(const QWidget* w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                     : w->objectName();
}

QString Cut(const QWidget* w, const QString& text, int needed, int room)
{
    return QStringLiteral("%1: \"%2\" needs %3 px, has %4")
        .arg(Where(w), text)
        .arg(needed)
        .arg(room);
}

void CheckLabel(QLabel* label, QStringList& problems)
{
    if (label->text().isEmpty() || !label->pixmap().isNull())
        return;
    const QFontMetrics metrics(label->font());
    const QRect room = label->contentsRect().adjusted(
        label->margin(), label->margin(), -label->margin(), -label->margin());
    const int width = metrics.horizontalAdvance(label->text());
    if (width > room.width())
        problems << Cut(label, label->text(), width, room.width());
    if (metrics.height() > room.height())
        problems << Cut(label, label->text() + " (height)", metrics.height(), room.height());
}

void CheckButton(QAbstractButton* button, QStringList& problems)
{
    if (button->text().isEmpty())
        return;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<QCheckBox*>(button))
        contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<QRadioButton*>(button))
        contents = QStyle::SE_RadioButtonContents;
    const QRect room = button->style()->subElementRect(contents, &option, button);
    const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
    if (text.width() > room.width())
        problems << Cut(button, button->text(), text.width(), room.width());
    if (text.height() > button->height())
        problems << Cut(button, button->text() + " (height)", text.height(), button->height());
}

void CheckGroupBox(QGroupBox* box, QStringList& problems)
{
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    option.textAlignment = box->alignment();
    const QRect title
        = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    const int width = box->fontMetrics().horizontalAdvance(box->title());
    const int room = qMin(title.width(), box->width() - title.left());
    if (width > room)
        problems << Cut(box, box->title(), width, room);
}

void CheckComboBox(QComboBox* combo, QStringList& problems)
{
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    int room
        = combo->style()
              ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
              .width();
    if (combo->isEditable())
        room -= 4; // the edit's own margins
    // Every item, since any of them may be the one shown, or the port name it shows when
    // the list does not hold it; a name cut in the box must be whole in its tooltip (the
    // item's in the list, the box's where it is shown).
    QList<QPair<QString, QString>> texts; // text, tooltip
    for (int i = 0; i < combo->count(); ++i)
        texts.append({ combo->itemText(i), combo->itemData(i, Qt::ToolTipRole).toString() });
    if (combo->currentIndex() < 0)
        texts.append({ combo->placeholderText(), combo->toolTip() });
    else
        texts.append({ combo->currentText(), combo->toolTip() });
    for (const auto& [text, tip] : texts) {
        const int width = combo->fontMetrics().horizontalAdvance(text);
        if (width > room && tip != text)
            problems << Cut(combo, text, width, room) + QStringLiteral(" (no tooltip)");
    }
}

void CheckLineEdit(QLineEdit* edit, QStringList& problems)
{
    if (qobject_cast<QComboBox*>(edit->parentWidget()) || edit->text().isEmpty())
        return;
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame()
        ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
        : 0;
    const QMargins margins = edit->textMargins();
    const int room
        = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit).width()
        - margins.left() - margins.right() - 4;
    const int width = edit->fontMetrics().horizontalAdvance(edit->text());
    if (width > room)
        problems << Cut(edit, edit->text(), width, room);
}

QFont CellFont(const QTableWidget* grid, const QTableWidgetItem* cell)
{
    const QVariant font = cell->data(Qt::FontRole);
    return font.isValid() ? font.value<QFont>().resolve(grid->font()) : grid->font();
}

void CheckGrid(QTableWidget* grid, QStringList& problems)
{
    QStyle* style = grid->style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    const int line = grid->showGrid() ? 1 : 0;
    const QRect view = grid->viewport()->rect();
    for (int row = 0; row < grid->rowCount(); ++row) {
        const QRect rowRect(0, grid->rowViewportPosition(row), 1, grid->rowHeight(row));
        if (grid->rowViewportPosition(row) < 0 || rowRect.bottom() > view.bottom())
            problems << QStringLiteral("%1: row %2 is not on screen").arg(Where(grid)).arg(row);
        for (int column = 0; column < grid->columnCount(); ++column) {
            const QTableWidgetItem* cell = grid->item(row, column);
            if (!cell || cell->text().isEmpty())
                continue;
            const QFontMetrics metrics(CellFont(grid, cell));
            const int room = grid->columnWidth(column) - line - 2 * margin;
            const int width = metrics.horizontalAdvance(cell->text());
            if (width > room && cell->toolTip() != cell->text())
                problems << Cut(grid, cell->text(), width, room)
                        + QStringLiteral(" (row %1, no tooltip)").arg(row);
            if (metrics.height() > grid->rowHeight(row) - line)
                problems << Cut(grid, cell->text() + " (height)", metrics.height(),
                    grid->rowHeight(row) - line);
        }
    }
    QHeaderView* header = grid->horizontalHeader();
    if (header->isHidden())
        return;
    const int headerMargin = style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int column = 0; column < grid->columnCount(); ++column) {
        const QTableWidgetItem* caption = grid->horizontalHeaderItem(column);
        if (!caption)
            continue;
        const int width = header->fontMetrics().horizontalAdvance(caption->text());
        const int room = header->sectionSize(column) - 2 * headerMargin;
        if (width > room)
            problems << Cut(header, caption->text(), width, room);
    }
}

void CheckTabs(QTabBar* bar, QStringList& problems)
{
    QStyleOptionTab option;
    option.initFrom(bar);
    const int space = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, bar);
    for (int i = 0; i < bar->count(); ++i) {
        const int needed
            = bar->fontMetrics().size(Qt::TextShowMnemonic, bar->tabText(i)).width() + space;
        if (bar->tabRect(i).width() < needed)
            problems << Cut(bar, bar->tabText(i), needed, bar->tabRect(i).width());
    }
}

// Every text on screen that is not shown whole.
QStringList Unreadable(TDual& d)
{
    QStringList problems;
    for (QWidget* w : d.findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        if (auto* label = qobject_cast<QLabel*>(w))
            CheckLabel(label, problems);
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            CheckButton(button, problems);
        else if (auto* box = qobject_cast<QGroupBox*>(w))
            CheckGroupBox(box, problems);
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            CheckComboBox(combo, problems);
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            CheckLineEdit(edit, problems);
        else if (auto* grid = qobject_cast<QTableWidget*>(w))
            CheckGrid(grid, problems);
        else if (auto* bar = qobject_cast<QTabBar*>(w))
            CheckTabs(bar, problems);
    }
    return problems;
}

// The window as the screen shows it (the X server's pixels where there is one).
QImage Picture(TDual& d)
{
    // Layouts the views put off (a grid's header, say) are done before the window is drawn.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    d.repaint();
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        const QPixmap shown = d.screen()->grabWindow(d.winId());
        if (!shown.isNull())
            return shown.toImage();
    }
    return d.grab().toImage();
}

// ---- Disabled looks ----------------------------------------------------------------------

// The darkest pixel of the middle band, where a control's text runs: its text colour.
int Ink(QWidget* w)
{
    const QImage image = w->grab().toImage();
    int darkest = 255;
    for (int y = image.height() / 3; y < image.height() * 2 / 3; ++y)
        for (int x = 0; x < image.width(); ++x)
            darkest = qMin(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

} // namespace

class tst_States : public QObject {
    Q_OBJECT

private slots:
    void textsShownWhole_data();
    void textsShownWhole();
    void disabledLooksDisabled_data();
    void disabledLooksDisabled();
};

void tst_States::textsShownWhole_data()
{
    QTest::addColumn<int>("state");
    for (int i = 0; i < States().size(); ++i)
        QTest::newRow(States()[i].name) << i;
}

void tst_States::textsShownWhole()
{
    QFETCH(int, state);
    const State& s = States()[state];
    Walk w;
    QVERIFY(w.Open(s.cable ? &s.radio : nullptr));

    bool inspected = false;
    QStringList problems;
    const QString pictures = qEnvironmentVariable("QX_PICTURES_DIR");
    const bool reached = s.reach(w, [&] {
        inspected = true;
        w.d->FlushLog();
        problems = Unreadable(*w.d);
        if (s.picture && !pictures.isEmpty()) {
            const QString path = QDir(pictures).filePath(QString::fromLatin1(s.picture));
            if (!Picture(*w.d).save(path))
                problems << QStringLiteral("could not save ") + path;
        }
    });
    QVERIFY2(reached && inspected, "the state was not reached");
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
    QVERIFY2(w.errors->isEmpty(), qPrintable(w.errors->join("\n")));
}

void tst_States::disabledLooksDisabled_data()
{
    QTest::addColumn<QString>("name");
    // One of each kind of control that a style rule colours.
    for (const char* name : { "BLeLocal", "BitBtn1", "BlePart", "Terminal", "programa", "pause",
             "HBaixoConsumo", "RadioButton1", "b7s", "Label7", "Label5", "TSenha" })
        QTest::newRow(name) << QString::fromLatin1(name);
}

// The same control enabled and disabled: the disabled text is clearly lighter.
void tst_States::disabledLooksDisabled()
{
    QFETCH(QString, name);
    Walk w;
    QVERIFY(w.Open(nullptr));
    QWidget* control = w.W(qPrintable(name));
    for (QWidget* up = control; up != w.d.get(); up = up->parentWidget()) {
        up->setEnabled(true);
        up->show();
    }
    auto* pages = P::W<QTabWidget>(*w.d, "PG");
    for (int i = 0; i < pages->count(); ++i)
        if (pages->widget(i)->isAncestorOf(control))
            pages->setCurrentIndex(i);
    const int enabled = Ink(control);
    control->setEnabled(false);
    const int disabled = Ink(control);
    QVERIFY2(disabled - enabled >= 48,
        qPrintable(
            QStringLiteral("text grey level enabled %1, disabled %2").arg(enabled).arg(disabled)));
}

QTEST_MAIN(tst_States)
#include "tst_states.moc"
