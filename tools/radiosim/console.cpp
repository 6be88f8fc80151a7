/*
 * Carries out one console line on the simulated radio and its model. Commands without arguments
 * are matched against the whole trimmed line, so "msg now" falls through to the unknown-command
 * note. Swap, and a plug with arguments, are matched on their first word and hand the rest to the
 * shared parsers. Problems go out through print. Run returns false only for quit and for a pull on
 * a port already closed, telling the caller to end.
 */
#include "radiosim/console.h"

#include "radiosim/options.h"

namespace radiosim {

bool Console::Run(const QString& line)
{
    const QString command = line.trimmed();
    const QString verb = command.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    const QString arguments = command.section(QLatin1Char(' '), 1, -1, QString::SectionSkipEmpty);
    QString problem;
    if (command == QLatin1String("msg")) {
        radio_.Send(RadioModel::ReceiverMessage());
    } else if (command == QLatin1String("pull")) {
        // With the port gone already there is no cable left to pull: the program ends at once.
        if (!radio_.IsOpen())
            return false;
        radio_.PullCable();
    } else if (verb == QLatin1String("swap")) {
        quint16 id = 0;
        std::array<quint8, 4> serial {};
        if (ParseSwap(arguments, &id, &serial, &problem))
            model_.SwapRadio(id, serial);
        else
            Say(problem);
    } else if (command == QLatin1String("unplug")) {
        radio_.Unplug();
    } else if (command == QLatin1String("plug")) {
        radio_.Plug();
    } else if (verb == QLatin1String("plug")) {
        PlugArguments plug;
        if (ParsePlug(arguments, &plug, &problem))
            radio_.Plug(plug.id, plug.serial, plug.version, plug.revision);
        else
            Say(problem);
    } else if (command == QLatin1String("vanish")) {
        radio_.Vanish();
    } else if (command == QLatin1String("appear")) {
        if (radio_.IsOpen())
            Say(QStringLiteral("the port is there already: %1").arg(radio_.SlavePath()));
        else if (!radio_.Appear(&problem))
            Say(QStringLiteral("the port cannot appear: %1").arg(problem));
    } else if (command == QLatin1String("quit")) {
        return false;
    } else if (!command.isEmpty()) {
        Say(QStringLiteral("unknown command \"%1\" (msg, pull, swap, unplug, plug, vanish, appear, "
                           "quit)")
                .arg(command));
    }
    return true;
}

void Console::Say(const QString& text) const
{
    // With no print set, notes are dropped.
    if (print)
        print(text);
}

} // namespace radiosim
