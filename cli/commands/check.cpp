// qx284 check: the check pass of ABRE ARQUIVO.
#include <QJsonArray>

#include "cli/console.h"
#include "cli/loglines.h"
#include "cli/radiocommand.h"
#include "firmware/checkpass.h"

namespace cli {

namespace {

// Added to the log only when the file is accepted.
const QString ReadyText = QStringLiteral("Arquivo Pronto para ser enviado");

int Check(const Invocation& invocation)
{
    const QString path = invocation.arguments.operands.value(0);
    const bool json = invocation.arguments.Has(QStringLiteral("json"));
    QStringList lines;
    // Blank lines are dropped. Each line is kept for the JSON log and, without --json, printed at
    // once, so with --json the output holds only the document.
    LogLines log([&](const QString& line) {
        if (line.trimmed().isEmpty())
            return;
        lines << line;
        if (!json)
            invocation.console.Out(line + QLatin1Char('\n'));
    });
    // total is filled in by CheckFirmwareFile and starts at 1. The JSON reports total - 1 as
    // "bytes", so a total left at 1 reports 0.
    quint32 total = 1;
    const firmware::CheckResult check = firmware::CheckFirmwareFile(path, log, total, {});
    const bool accepted = check.Accepted();
    if (accepted)
        log.AddLogLine(ReadyText);
    log.Finish();
    if (json) {
        const QJsonValue checksum = accepted
            ? QJsonValue(QString::asprintf("%04X", unsigned(check.flashSum)))
            : QJsonValue();
        invocation.console.Out(
            JsonText({ { QStringLiteral("file"), path }, { QStringLiteral("accepted"), accepted },
                { QStringLiteral("bytes"), qint64(total) - 1 },
                { QStringLiteral("checksum"), checksum },
                { QStringLiteral("log"), QJsonArray::fromStringList(lines) } }));
    }
    if (!accepted)
        Failure(
            invocation, QStringLiteral("%1: arquivo recusado: %2").arg(path, check.refusalText));
    // A refused file gives ExitUsage (2), not ExitFailed.
    return accepted ? ExitOk : ExitUsage;
}

const bool registered = Register({ QStringLiteral("check"), 50,
    QStringLiteral("confere um arquivo de firmware"), QStringLiteral("ARQUIVO.RAD [--json]"),
    QStringLiteral("Confere o arquivo como o ABRE ARQUIVO da janela: as seções de endereços e o "
                   "checksum da flash, nas linhas do log da janela. Sai com 0 quando o arquivo "
                   "seria aceito para gravação, com 2 quando é recusado."),
    { JsonOption() }, QStringLiteral("ARQUIVO.RAD"), { QStringLiteral("qx284 check FIRMWARE.RAD") },
    &Check });

} // namespace

} // namespace cli
