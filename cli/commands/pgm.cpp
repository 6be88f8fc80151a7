// qx284 pgm: PULSA PGM RÁDIO of the LEITURAS tab, a pulse of the radio's PGM output.
#include <QLocale>

#include "cli/radiocommand.h"
#include "readings/outputs.h"

namespace cli {

namespace {

// The pulse lengths of the window's list, as it shows them: "1", "1,5", "2", "2,5".
QString SecondsText(quint8 hundredths)
{
    return QLocale(QLocale::Portuguese).toString(hundredths / 100.0);
}

// The item of the pulse list for a length in seconds, with a decimal comma or point.
std::optional<int> PulseItem(QString text, QStringList* choices)
{
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    std::optional<int> found;
    for (int item = 0; const std::optional<quint8> length = readings::PulseLength(item); ++item) {
        if (SecondsText(*length) == text)
            found = item;
        *choices << SecondsText(*length);
    }
    return found;
}

int Pgm(const Invocation& invocation)
{
    const QString text = invocation.arguments.Value(QStringLiteral("seconds"));
    QStringList choices;
    const std::optional<int> item = PulseItem(text, &choices);
    if (!item)
        return UsageError(invocation,
            QStringLiteral("pulso inválido: \"%1\" (%2 ou %3 segundos)")
                .arg(text, choices.mid(0, choices.size() - 1).join(QStringLiteral(", ")),
                    choices.last()),
            { { QStringLiteral("action"), QStringLiteral("pgm") } });
    const quint8 length = *readings::PulseLength(*item);
    return AskOutput(invocation, [&item](int id) { return readings::PgmPulseCommand(id, *item); },
        QStringLiteral("PULSA PGM RÁDIO por %1 s").arg(SecondsText(length)),
        { { QStringLiteral("action"), QStringLiteral("pgm") },
            { QStringLiteral("seconds"), length / 100.0 } });
}

const bool registered = Register({ QStringLiteral("pgm"), 44,
    QStringLiteral("pulsa a saída PGM do rádio"),
    QStringLiteral("-p PORTA --id N --seconds S [OPÇÕES]"),
    QStringLiteral("Pulsa a saída PGM interna do rádio, que liga ou desliga a central, como o "
                   "PULSA PGM RÁDIO da janela, e espera a resposta do rádio. O rádio MESTRE (ID 0) "
                   "não recebe o comando."),
    { PortOption(false), IdOption(QStringLiteral("ID do rádio"), true),
        { QStringLiteral("seconds"), {}, QStringLiteral("S"),
            QStringLiteral("duração do pulso: 1, 1,5, 2 ou 2,5 segundos"), false, true },
        ReadTimeoutOption(), JsonOption() },
    {}, { QStringLiteral("qx284 pgm --seconds 2,5 -p ttyUSB0 --id 7") }, &Pgm });

} // namespace

} // namespace cli
