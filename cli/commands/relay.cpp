// qx284 relay: the bypass relay of the LEITURAS tab, LIGA BYPASS for some minutes or
// DESLIGA BYPASS.
#include "cli/radiocommand.h"
#include "readings/outputs.h"

namespace cli {

namespace {

// Minutes as the window keeps them, 0 to 30; more is refused rather than cut to 30 unseen.
std::optional<int> MinutesArgument(const QString& text)
{
    // Nine digits at most keeps toInt within int, since 999999999 fits. Empty text, signs and
    // spaces fail the digit check. The clamp must leave the value unchanged, so "45" is refused
    // while "07" gives 7.
    bool digits = !text.isEmpty() && text.size() <= 9;
    for (const QChar c : text)
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const int minutes = digits ? text.toInt() : -1;
    if (!digits || readings::ClampBypassMinutes(minutes) != minutes)
        return std::nullopt;
    return minutes;
}

int Relay(const Invocation& invocation)
{
    // Shared by the usage errors of the "on" branch.
    const QJsonObject On { { QStringLiteral("action"), QStringLiteral("relay_on") } };
    const QString state = invocation.arguments.operands.value(0);
    const bool minutesGiven = invocation.arguments.Has(QStringLiteral("minutes"));
    if (state == QLatin1String("off")) {
        if (minutesGiven)
            return UsageError(invocation, QStringLiteral("relay off não leva --minutes"),
                { { QStringLiteral("action"), QStringLiteral("relay_off") } });
        return AskOutput(invocation, &readings::BypassOffCommand, QStringLiteral("DESLIGA BYPASS"),
            { { QStringLiteral("action"), QStringLiteral("relay_off") } });
    }
    // A missing operand reads as an empty string and lands here too.
    if (state != QLatin1String("on"))
        return UsageError(
            invocation, QStringLiteral("estado inválido: \"%1\" (on ou off)").arg(state));
    if (!minutesGiven)
        return UsageError(invocation, QStringLiteral("relay on precisa de --minutes M"), On);
    const QString text = invocation.arguments.Value(QStringLiteral("minutes"));
    const std::optional<int> minutes = MinutesArgument(text);
    if (!minutes)
        return UsageError(invocation,
            QStringLiteral("minutos inválidos: \"%1\" (de 0 a %2)")
                .arg(text)
                .arg(readings::MaxBypassMinutes),
            On);
    // The builder receives the ID when the command is sent; minutes is captured by reference and
    // outlives the call.
    return AskOutput(invocation,
        [&minutes](int id) { return readings::BypassOnCommand(id, *minutes); },
        QStringLiteral("LIGA BYPASS por %1 min").arg(*minutes),
        { { QStringLiteral("action"), QStringLiteral("relay_on") },
            { QStringLiteral("minutes"), *minutes } });
}

const bool registered = Register({ QStringLiteral("relay"), 42,
    QStringLiteral("liga o relé de bypass por alguns minutos, ou o desliga"),
    QStringLiteral("on|off -p PORTA --id N [--minutes M] [OPÇÕES]"),
    QStringLiteral(
        "Liga o relé de bypass do rádio por M minutos (on, como o LIGA BYPASS da janela) "
        "ou o desliga (off, como o DESLIGA BYPASS), e espera a resposta do rádio. O "
        "rádio MESTRE (ID 0) não recebe o comando."),
    { PortOption(false), IdOption(QStringLiteral("ID do rádio"), true),
        { QStringLiteral("minutes"), {}, QStringLiteral("M"),
            QStringLiteral("com on: minutos de bypass, de 0 a 30") },
        ReadTimeoutOption(), JsonOption() },
    QStringLiteral("on|off"),
    { QStringLiteral("qx284 relay on --minutes 30 -p ttyUSB0 --id 7"),
        QStringLiteral("qx284 relay off -p ttyUSB0 --id 7") },
    &Relay });

} // namespace

} // namespace cli
