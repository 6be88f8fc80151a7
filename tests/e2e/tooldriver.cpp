// The tool as its main starts it (RunTool), with hands in place of a technician's: the
// end-to-end stop test starts it, watches the wire and ends it from outside.
//   tooldriver connect      CONECTAR, on the port of the settings file
//   tooldriver load FILE    CONECTAR, the 1s time-out, ABRE ARQUIVO with FILE, GRAVA FIRMWARE
// What the hands see goes to standard output, a line each: "connected" once the port is open,
// "loading" as GRAVA FIRMWARE is pressed, "closing" when the window is asked to close, and
// "erro: ..." for what the window would have shown in an error box.
#include <QCoreApplication>
#include <QEvent>

#include <cstdio>

#include "run.h"
#include "tdualprobe.h"

using P = TDualProbe;

namespace {

void Say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

class CloseWatch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            Say(QStringLiteral("closing"));
        return QObject::eventFilter(watched, event);
    }
};

void Drive(TDual& d, const QStringList& args)
{
    d.ErrorDisplay = [](const QString& text) { Say(QStringLiteral("erro: ") + text); };
    d.installEventFilter(new CloseWatch(&d));
    P::Button(d, "Terminal")->click();
    if (!P::Connected(d))
        return;
    Say(QStringLiteral("connected"));
    if (args.value(1) != QLatin1String("load"))
        return;
    P::Button(d, "b1s")->click();
    P::AnswerFirmwareDialog(d, args.value(2));
    P::Button(d, "OpenFile")->click();
    Say(QStringLiteral("loading"));
    P::Button(d, "programa")->click(); // returns once the load has ended
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: tooldriver connect | load FILE\n");
        return 2;
    }
    return RunTool(argc, argv, [](TDual& d) { Drive(d, QCoreApplication::arguments()); });
}
