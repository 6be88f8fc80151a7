// qx284 profile: the site profile of a configured radio, to set up the next ones from.
#include <QElapsedTimer>
#include <QSaveFile>

#include "cli/profile.h"
#include "cli/radiocommand.h"
#include "cli/record.h"
#include "cli/reports.h"
#include "cli/watchcommand.h"

namespace cli {

namespace {

// Checks the arguments before touching the port, reads the radio at the given ID or the master ID,
// refuses a master, and writes the profile text. When --record is given, it then appends a record
// of the read. The exit status comes from call.Finish.
int ProfileCommand(const Invocation& invocation)
{
    const QString path = invocation.arguments.Value(QStringLiteral("output"));
    // An empty or missing output path is a usage error, reported before any radio options are
    // read.
    if (path.isEmpty())
        return UsageError(invocation, QStringLiteral("a opção -o/--output precisa de PERFIL.ini"),
            { { QStringLiteral("file"), path } });
    int status = ExitOk;
    const std::optional<RadioOptions> options = ReadRadioOptions(invocation, ReadTimeout, &status);
    if (!options)
        return status;
    // A bad record path is refused as a usage error up front, so the radio is never asked anything
    // for a record that cannot be kept. An empty RecordProblem means the file is usable.
    if (invocation.arguments.Has(QStringLiteral("record"))) {
        const QString record = invocation.arguments.Value(QStringLiteral("record"));
        const QString problem = record.isEmpty()
            ? QStringLiteral("a opção --record precisa de ARQUIVO")
            : RecordProblem(record);
        if (!problem.isEmpty())
            return UsageError(invocation, problem, { { QStringLiteral("file"), path } });
    }
    RadioCall call(invocation, *options);
    QJsonObject json { { QStringLiteral("file"), path } };
    QElapsedTimer clock;
    clock.start();
    RecordEntry entry; // what the record says of the radio, once it has been read
    entry.command = QStringLiteral("profile");
    entry.profile = path;
    // Appends to the record only when --record was given and a serial was read, so failures before
    // the radio answered return through call.Finish directly. The state is always "untouched"
    // because this command only reads. A record that cannot be appended turns the run into a
    // failure.
    const auto finish = [&] {
        const QString record = invocation.arguments.Value(QStringLiteral("record"));
        if (!record.isEmpty() && !entry.serial.isEmpty()) {
            entry.result
                = call.FailureText().isEmpty() ? QStringLiteral("ok") : QStringLiteral("failed");
            entry.state = QStringLiteral("untouched");
            entry.message = call.FailureText();
            // Milliseconds to seconds, e.g. 2350 ms gives 2.35.
            entry.seconds = double(clock.elapsed()) / 1000.0;
            entry.port = options->port;
            QString problem;
            const QString device = ResolvePortNow(options->port, &problem);
            // The device is kept only when resolving the port gives a different name from the one
            // typed.
            entry.device = device == options->port ? QString() : device;
            entry.usbSerial = device.isEmpty() ? QString() : UsbSerialNow(device);
            problem = AppendRecord(record, entry);
            if (!problem.isEmpty())
                call.Fail(QStringLiteral("registro não gravado: %1").arg(problem));
        }
        return call.Finish(json);
    };
    // A file that cannot be written is told before the radio is asked anything.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        call.Fail(QStringLiteral("não foi possível gravar %1: %2").arg(path, file.errorString()));
        return call.Finish(json);
    }
    if (!call.Open())
        return call.Finish(json);
    const std::optional<RadioRead> radio
        = ReadRadio(call, options->id.value_or(radio::MasterRadioId));
    if (!radio)
        return call.Finish(json);
    const QString serial = radio::SerialText(radio->reading.serial);
    json.insert(QStringLiteral("id"), radio->reading.radioId);
    json.insert(QStringLiteral("serial"), serial);
    // From here on entry.serial is set, so every later return through finish writes a record.
    entry.id = radio->reading.radioId;
    entry.serial = serial;
    entry.hardware = radio::HardwareText(radio->reading.model);
    entry.versionBefore = radio->reading.version;
    entry.revisionBefore = radio->reading.revision;
    if (radio->reading.master) {
        call.Fail(MasterLabelText() + QLatin1Char(' ') + MasterNotConfigurableText());
        return finish();
    }
    // The bytes are hashed after a successful commit, so the record's hash matches the file
    // written.
    const QByteArray text = ProfileText(radio->reading, radio->codes).toUtf8();
    file.write(text);
    if (!file.commit()) {
        call.Fail(QStringLiteral("não foi possível gravar %1: %2").arg(path, file.errorString()));
        return finish();
    }
    entry.profileSha256 = Sha256Hex(text);
    // With --json nothing is printed here; the JSON given to Finish carries the file, ID and
    // serial.
    if (!options->json)
        invocation.console.Out(QStringLiteral("perfil do rádio %1 (série %2) gravado em %3\n")
                                   .arg(radio->reading.radioId)
                                   .arg(serial, path));
    return finish();
}

// Registration runs during static initialization of this file-local bool.
const bool registered = Register({ QStringLiteral("profile"), 22,
    QStringLiteral("grava o perfil de instalação de um rádio configurado"),
    QStringLiteral("-p PORTA [--id N] -o PERFIL.ini [OPÇÕES]"),
    QStringLiteral("Lê o rádio no cabo (a leitura de parâmetros, endereçada ao rádio 0 ou ao ID "
                   "dado, e a dos códigos de cliente) e grava o seu perfil: canal, códigos de "
                   "cliente, partição dos eventos, tipo de comunicação e eventos das entradas, num "
                   "arquivo INI comentado que qx284 configure usa para configurar os próximos "
                   "rádios. A senha não pode ser lida do rádio: o perfil a deixa vazia."),
    { PortOption(false), IdOption(QStringLiteral("ID a que a leitura é endereçada (padrão 0)")),
        { QStringLiteral("output"), QLatin1Char('o'), QStringLiteral("PERFIL.ini"),
            QStringLiteral("arquivo do perfil (substituído se existir)"), false, true },
        ReadTimeoutOption(), RecordOption(), JsonOption() },
    {}, { QStringLiteral("qx284 profile -p ttyUSB0 -o obra.ini") }, &ProfileCommand });

} // namespace

} // namespace cli
