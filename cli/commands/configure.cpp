// qx284 configure: a radio set up from a site profile, by the wizard's writes in the wizard's
// order, each confirmed as the window confirms it, then read back and compared.
#include <QJsonArray>

#include "cli/profile.h"
#include "cli/profileplan.h"
#include "cli/radiocommand.h"
#include "cli/reports.h"
#include "radio/password.h"
#include "radio/wizard.h"

namespace cli {

namespace {

constexpr int StepNameWidth = 13;
constexpr int ResultWidth = 8;

enum class Result { Ok, Skipped, Failed };

// A step as the report names it: for a script, and in the window's words for a person.
struct StepName {
    const char* json;
    const char* text;
};
constexpr StepName ReadStep { "read", "LEITURA" };
constexpr StepName ConfigureStep { "configure", "CONFIGURA" };
constexpr StepName ChannelStep { "channel", "CANAL DE RF" };
constexpr StepName PasswordStep { "password", "SENHA" };
constexpr StepName ClientCodesStep { "client_codes", "COD CLIENTE" };
constexpr StepName VerifyStep { "verify", "CONFERÊNCIA" };

class Configuration {
public:
    Configuration(const Invocation& invocation, RadioCall& call, const RadioOptions& options,
        const Profile& profile)
        : invocation_(invocation)
        , call_(call)
        , options_(options)
        , profile_(profile)
    {
        expected_.id = *options.id;
        expected_.channel = profile.channel;
    }

    // The steps in the wizard's order; a failed one ends the run.
    int Run(const QString& path)
    {
        json_.insert(QStringLiteral("profile"), path);
        json_.insert(QStringLiteral("id"), expected_.id);
        json_.insert(QStringLiteral("steps"), steps_);
        for (bool (Configuration::*step)() : { &Configuration::Open, &Configuration::Read,
                 &Configuration::Configure, &Configuration::Channel, &Configuration::Password,
                 &Configuration::ClientCodes, &Configuration::Verify })
            if (!(this->*step)())
                break;
        return call_.Finish(json_);
    }

private:
    // The port, for this run alone; a port that does not open fails the read.
    bool Open() { return call_.Open() || Step(ReadStep, Result::Failed, call_.FailureText()); }

    // LEITURA: the radio on the cable whatever its ID, as CONECTAR reads it.
    bool Read()
    {
        const StepName& name = ReadStep;
        radio_ = ReadRadio(call_, radio::MasterRadioId);
        if (!radio_)
            return Step(name, Result::Failed, call_.FailureText());
        const radio::ParameterReading& reading = radio_->reading;
        serial_ = reading.serial;
        json_.insert(QStringLiteral("serial"), radio::SerialText(serial_));
        if (reading.master)
            return Fail(name, MasterLabelText() + QLatin1Char(' ') + MasterNotConfigurableText());
        lowVoltage_ = LowVoltageFor(
            profile_, reading, invocation_.arguments.Has(QStringLiteral("low-voltage")));
        const QStringList conflicts
            = ProfileConflicts(profile_, reading, radio_->codes, lowVoltage_);
        for (const QString& conflict : conflicts)
            call_.Fail(conflict);
        if (!conflicts.isEmpty())
            return Step(name, Result::Failed,
                QStringLiteral("o perfil pede o que este rádio não tem; nada foi gravado"));
        return Step(name, Result::Ok,
            QStringLiteral("rádio %1, série %2, %3, firmware %4r%5, formato %6")
                .arg(reading.radioId)
                .arg(radio::SerialText(serial_), radio::HardwareText(reading.model))
                .arg(reading.version)
                .arg(reading.revision)
                .arg(radio_->codes.extended ? QStringLiteral("estendido")
                                            : QStringLiteral("básico")));
    }

    // CONFIGURA: the new ID, the serial number read and the low-voltage flag, confirmed by a
    // fresh read of the new ID.
    bool Configure()
    {
        const StepName& name = ConfigureStep;
        if (!call_.Ask(expected_.id, radio::ConfigureBody(serial_, lowVoltage_),
                { { comm::code::Configure }, std::nullopt })
            || !ReRead(name))
            return Step(name, Result::Failed, call_.FailureText());
        QString message = QStringLiteral("ID %1").arg(expected_.id);
        if (profile_.lowVoltage || invocation_.arguments.Has(QStringLiteral("low-voltage")))
            expected_.lowVoltage = lowVoltage_;
        if (radio_->reading.lowVoltageShown) {
            expected_.lowVoltage = lowVoltage_;
            message += QStringLiteral(", Suspender com tensão abaixo 9,5V: %1")
                           .arg(lowVoltage_ ? QStringLiteral("sim") : QStringLiteral("não"));
        }
        return Step(name, Result::Ok, message);
    }

    // CONFIGURA CANAL DE RF: to radio 1, whatever the ID; confirmed by a fresh read.
    bool Channel()
    {
        const StepName& name = ChannelStep;
        if (!profile_.channel)
            return Step(name, Result::Skipped,
                QStringLiteral("sem canal no perfil: fica o %1").arg(radio_->reading.channel));
        if (!SetsChannel(profile_, radio_->reading))
            return Step(name, Result::Skipped,
                QStringLiteral("%1 não tem escolha de canal")
                    .arg(radio::HardwareText(radio_->reading.model)));
        if (!call_.Ask(radio::ChannelCommandRadioId, *radio::ChannelBody(*profile_.channel),
                { { comm::code::Channel }, std::nullopt })
            || !ReRead(name))
            return Step(name, Result::Failed, call_.FailureText());
        return Step(name, Result::Ok, QStringLiteral("canal %1").arg(*profile_.channel));
    }

    // GRAVA S/TRAVA or, with lock, ENVIA: stored only when the radio says so.
    bool Password()
    {
        const StepName& name = PasswordStep;
        if (!profile_.password)
            return Step(name, Result::Skipped, QStringLiteral("sem senha no perfil"));
        const auto command
            = profile_.lock ? radio::PasswordCommand::StoreLocked : radio::PasswordCommand::Store;
        const std::optional<QByteArray> reply = call_.Ask(expected_.id,
            radio::PasswordBody(command, *profile_.password, profile_.oldPassword),
            { { comm::code::Password }, expected_.id });
        if (!reply)
            return Step(name, Result::Failed, call_.FailureText());
        const radio::PasswordReplyView view
            = radio::PasswordReplyFor(*reply, radio::WizardStep::Partitions);
        if (view.display != radio::WizardStep::Partitions)
            return Fail(name, view.log);
        return Step(name, Result::Ok, view.caption);
    }

    // GRAVA COD CLIENTE: mode 1 or 16 by the format the radio answers in; its reply shows
    // what it took.
    bool ClientCodes()
    {
        const StepName& name = ClientCodesStep;
        expected_.codes = ClientCodesFor(profile_, radio_->codes);
        if (!expected_.codes)
            return Step(name, Result::Skipped, QStringLiteral("sem [partitions] no perfil"));
        const std::optional<QByteArray> reply = call_.Ask(expected_.id, expected_.codes->body,
            { { comm::code::ClientCodes }, expected_.id }, partitions::BasicReplyLength);
        if (!reply)
            return Step(name, Result::Failed, call_.FailureText());
        if (!partitions::DecodeClientCodes(*reply))
            return Fail(name, comm::IncompleteReplyText(reply->size()));
        return Step(name, Result::Ok,
            expected_.codes->reporting
                ? QStringLiteral("códigos, partição dos eventos, %1 e entradas")
                      .arg(partitions::CommunicationTypeText(partitions::CommunicationTypeItem(
                          expected_.codes->reporting->communicationType)))
                : QStringLiteral("códigos (%1)")
                      .arg(radio_->codes.extended
                              ? QStringLiteral("o rádio fica com os seus demais ajustes")
                              : QStringLiteral("formato básico")));
    }

    // CONFERÊNCIA: the radio read afresh, every setting against the profile, and the password
    // tested as TESTE DE SENHA tests it.
    bool Verify()
    {
        const StepName& name = VerifyStep;
        const std::optional<RadioRead> radio = ReadRadio(call_, expected_.id);
        if (!radio)
            return Step(name, Result::Failed, call_.FailureText());
        QList<Difference> differences = Differences(expected_, radio->reading, radio->codes);
        if (profile_.password) {
            const std::optional<QByteArray> reply = call_.Ask(expected_.id,
                radio::PasswordBody(radio::PasswordCommand::Test, *profile_.password, 0),
                { { comm::code::Password }, expected_.id });
            if (!reply)
                return Step(name, Result::Failed, call_.FailureText());
            if (const std::optional<Difference> password = PasswordDifference(profile_, *reply))
                differences << *password;
        }
        QJsonArray json;
        QStringList lines;
        for (const Difference& difference : differences) {
            json.append(QJsonObject { { QStringLiteral("key"), difference.key },
                { QStringLiteral("profile"), difference.expected },
                { QStringLiteral("radio"), difference.found } });
            lines << DifferenceText(difference);
        }
        json_.insert(QStringLiteral("differences"), json);
        if (differences.isEmpty())
            return Step(name, Result::Ok,
                QStringLiteral("o rádio %1 confere com o perfil").arg(expected_.id));
        call_.Fail(QStringLiteral("o rádio %1 não confere com o perfil: %2")
                       .arg(expected_.id)
                       .arg(lines.join(QStringLiteral("; "))));
        Step(name, Result::Failed,
            differences.size() == 1 ? QStringLiteral("1 diferença")
                                    : QStringLiteral("%1 diferenças").arg(differences.size()));
        if (!options_.json)
            invocation_.console.Out(
                QStringLiteral("  %1\n").arg(lines.join(QStringLiteral("\n  "))));
        return false;
    }

    // The write confirmed as the window confirms it: LEITURA LOCAL of the new ID, which must
    // be this radio answering with it.
    bool ReRead(const StepName& name)
    {
        std::optional<RadioRead> radio = ReadRadio(call_, expected_.id);
        if (!radio)
            return false;
        if (radio->reading.serial != serial_) {
            call_.Fail(
                QStringLiteral("%1: respondeu outro rádio (série %2)")
                    .arg(QString::fromUtf8(name.text), radio::SerialText(radio->reading.serial)));
            return false;
        }
        if (radio->reading.radioId != expected_.id) {
            call_.Fail(QStringLiteral("%1: o rádio respondeu com o ID %2, não %3")
                           .arg(QString::fromUtf8(name.text))
                           .arg(radio->reading.radioId)
                           .arg(expected_.id));
            return false;
        }
        radio_ = std::move(radio);
        return true;
    }

    bool Fail(const StepName& name, const QString& text)
    {
        call_.Fail(text);
        return Step(name, Result::Failed, text);
    }

    // Says how the step went, at once; true when the run goes on.
    bool Step(const StepName& name, Result result, const QString& message)
    {
        static const char* const Json[] = { "ok", "skipped", "failed" };
        static const char* const Text[] = { "ok", "pulado", "falhou" };
        const int r = int(result);
        const QString text = QString::fromUtf8(name.text);
        steps_.append(QJsonObject { { QStringLiteral("step"), QLatin1String(name.json) },
            { QStringLiteral("name"), text }, { QStringLiteral("result"), QLatin1String(Json[r]) },
            { QStringLiteral("message"), message } });
        json_.insert(QStringLiteral("steps"), steps_);
        if (!options_.json)
            invocation_.console.Out(text.leftJustified(StepNameWidth)
                + QString::fromUtf8(Text[r]).leftJustified(ResultWidth) + message
                + QLatin1Char('\n'));
        return result != Result::Failed;
    }

    const Invocation& invocation_;
    RadioCall& call_;
    const RadioOptions& options_;
    const Profile& profile_;
    std::optional<RadioRead> radio_; // as last read
    std::array<quint8, 4> serial_ {};
    bool lowVoltage_ = false;
    Expected expected_;
    QJsonArray steps_;
    QJsonObject json_;
};

int Configure(const Invocation& invocation)
{
    int status = ExitOk;
    const std::optional<RadioOptions> options = ReadRadioOptions(invocation, ReadTimeout, &status);
    if (!options)
        return status;
    // Every key is checked before the port is opened.
    const QString path = invocation.arguments.operands.value(0);
    if (*options->id == radio::MasterRadioId)
        return UsageError(invocation,
            QStringLiteral("o ID 0 é o do rádio MESTRE: %1")
                .arg(MasterNotConfigurableText().toLower()),
            { { QStringLiteral("port"), options->port }, { QStringLiteral("profile"), path },
                { QStringLiteral("id"), *options->id } });
    QStringList errors;
    const std::optional<Profile> profile = ReadProfile(path, &errors);
    if (!profile) {
        for (const QString& error : errors)
            Failure(invocation, error);
        if (options->json)
            invocation.console.Out(JsonText({ { QStringLiteral("port"), options->port },
                { QStringLiteral("profile"), path }, { QStringLiteral("id"), *options->id },
                { QStringLiteral("error"), errors.value(0) },
                { QStringLiteral("profile_errors"), QJsonArray::fromStringList(errors) } }));
        return ExitUsage;
    }
    RadioCall call(invocation, *options);
    return Configuration(invocation, call, *options, *profile).Run(path);
}

const bool registered = Register({ QStringLiteral("configure"), 25,
    QStringLiteral("configura um rádio a partir de um perfil de instalação"),
    QStringLiteral("-p PORTA --id N [--low-voltage] [OPÇÕES] PERFIL.ini"),
    QStringLiteral("Configura o rádio no cabo como o assistente da janela, com os ajustes do "
                   "perfil (um arquivo INI, como o que qx284 profile grava): lê o rádio, dá-lhe o "
                   "ID N (CONFIGURA), o canal de RF, a senha e os códigos de cliente com a "
                   "partição dos eventos, o tipo de comunicação e os eventos das entradas, cada "
                   "gravação confirmada pela leitura que a segue na janela; depois lê o rádio de "
                   "novo, testa a senha e compara cada ajuste com o perfil. Uma chave omitida fica "
                   "como o rádio a tem; um valor inválido é recusado antes de qualquer envio. O "
                   "rádio MESTRE não é configurado."),
    { PortOption(false), IdOption(QStringLiteral("o novo ID do rádio, de 1 a 1023"), true),
        { QStringLiteral("low-voltage"), {}, {},
            QStringLiteral("Suspender com tensão abaixo 9,5V (senão, como diz o perfil)") },
        ReadTimeoutOption(), JsonOption() },
    QStringLiteral("PERFIL.ini"), { QStringLiteral("qx284 configure -p ttyUSB0 --id 7 obra.ini") },
    &Configure });

} // namespace

} // namespace cli
