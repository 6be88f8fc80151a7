/*
 * Runs the configuration steps against one radio through a RadioAsker on an open session, and
 * turns step and state values into script keys and window text. Run drives Read, Configure,
 * Channel, Password, ClientCodes and Verify in that order, stopping at the first that returns
 * false. Each step reports through Step, which appends to outcome_.steps and calls onStep. The
 * steps share state: radio_ holds the latest reading, serial_ the serial from the first read,
 * expected_ what Verify compares against, and wrote_ whether any write went out. The final outcome
 * comes from the asker's first failure text, not from the step results.
 */
#include "cli/configurejob.h"

#include "cli/reports.h"
#include "cli/session.h"
#include "link/frame.h"
#include "radio/parameters.h"
#include "radio/password.h"
#include "radio/wizard.h"

namespace cli {

namespace {

// Each step starts as Ok with an empty message; Step overwrites both when the step ends.
ConfigureStep Named(const char* key, const char* name)
{
    return { QLatin1String(key), QString::fromUtf8(name), ConfigureStep::Result::Ok, {} };
}

const ConfigureStep ReadStep = Named("read", "LEITURA");
const ConfigureStep ConfigureStepName = Named("configure", "CONFIGURA");
const ConfigureStep ChannelStep = Named("channel", "CANAL DE RF");
const ConfigureStep PasswordStep = Named("password", "SENHA");
const ConfigureStep ClientCodesStep = Named("client_codes", "COD CLIENTE");
const ConfigureStep VerifyStep = Named("verify", "CONFERÊNCIA");

} // namespace

// Every enum value has a case, so the empty string is returned only for a value outside the enum.
QString ConfigureResultKey(ConfigureStep::Result result)
{
    switch (result) {
    case ConfigureStep::Result::Ok: return QStringLiteral("ok");
    case ConfigureStep::Result::Skipped: return QStringLiteral("skipped");
    case ConfigureStep::Result::Failed: return QStringLiteral("failed");
    }
    return QString();
}

QString ConfigureResultText(ConfigureStep::Result result)
{
    switch (result) {
    case ConfigureStep::Result::Ok: return QStringLiteral("ok");
    case ConfigureStep::Result::Skipped: return QStringLiteral("pulado");
    case ConfigureStep::Result::Failed: return QStringLiteral("falhou");
    }
    return QString();
}

// No step ran when the port failed, so the failure is shown as the LEITURA step failing, with the
// port's own text.
ConfigureStep PortFailedStep(const QString& failure)
{
    ConfigureStep step = ReadStep;
    step.result = ConfigureStep::Result::Failed;
    step.message = failure;
    return step;
}

QString RadioConfiguredKey(RadioConfigured state)
{
    switch (state) {
    case RadioConfigured::Untouched: return QStringLiteral("untouched");
    case RadioConfigured::PartlyConfigured: return QStringLiteral("partly_configured");
    case RadioConfigured::Configured: return QStringLiteral("configured");
    }
    return QString();
}

QString RadioConfiguredText(RadioConfigured state)
{
    switch (state) {
    case RadioConfigured::Untouched: return QStringLiteral("rádio não tocado");
    case RadioConfigured::PartlyConfigured:
        return QStringLiteral("configurado em parte: precisa ser configurado de novo");
    case RadioConfigured::Configured: return QStringLiteral("configurado");
    }
    return QString();
}

// expected_ starts with the ID and the profile's channel; Configure adds the low-voltage flag and
// ClientCodes adds the codes before Verify compares them.
ConfigureJob::ConfigureJob(ConfigureOrder order)
    : order_(std::move(order))
{
    expected_.id = order_.id;
    expected_.channel = order_.profile.channel;
    outcome_.id = order_.id;
}

ConfigureOutcome ConfigureJob::Run(Session& session)
{
    // Asker failures go to onFailure only when it is set. The stop flag is shared with the asker,
    // so RequestCancel ends the wait under way.
    RadioAsker asker(
        session, order_.timeout,
        [this](const QString& text) {
            if (onFailure)
                onFailure(text);
        },
        stop_.Flag());
    // asker_ points at this local, so it is valid only inside Run and is reset to nullptr before
    // returning.
    asker_ = &asker;
    {
        // The lambda that stops the session is handed to stop_ only for the lifetime of the step
        // loop.
        const CrossThreadStop::During during(stop_, [&session] { session.Stop(); });
        // The order matters: Configure needs serial_ from Read, ReRead replaces radio_ for later
        // steps, and Verify relies on the expected_ that earlier steps built.
        for (bool (ConfigureJob::*step)() :
            { &ConfigureJob::Read, &ConfigureJob::Configure, &ConfigureJob::Channel,
                &ConfigureJob::Password, &ConfigureJob::ClientCodes, &ConfigureJob::Verify })
            if (!(this->*step)())
                break;
    }
    // A Skipped step does not count as failure. ok holds only when nothing was told through the
    // asker, and cancelled only when the run failed while stopping. For example, if Configure
    // wrote and then its re-read failed, wrote_ is true and the state becomes PartlyConfigured.
    outcome_.failure = asker.FailureText();
    outcome_.ok = outcome_.failure.isEmpty();
    outcome_.cancelled = !outcome_.ok && asker.Stopping();
    outcome_.state = outcome_.ok ? RadioConfigured::Configured
        : wrote_                 ? RadioConfigured::PartlyConfigured
                                 : RadioConfigured::Untouched;
    asker_ = nullptr;
    return outcome_;
}

// LEITURA: the radio on the cable whatever its ID, as CONECTAR reads it.
bool ConfigureJob::Read()
{
    const ConfigureStep& name = ReadStep;
    radio_ = ReadRadio(*asker_, radio::MasterRadioId);
    if (!radio_)
        return Step(name, ConfigureStep::Result::Failed, asker_->FailureText());
    const radio::ParameterReading& reading = radio_->reading;
    serial_ = reading.serial;
    outcome_.foundId = reading.radioId;
    outcome_.serial = radio::SerialText(serial_);
    outcome_.hardware = radio::HardwareText(reading.model);
    outcome_.version = reading.version;
    outcome_.revision = reading.revision;
    // A master radio is refused before any write, so the outcome stays Untouched.
    if (reading.master)
        return Fail(name, MasterLabelText() + QLatin1Char(' ') + MasterNotConfigurableText());
    lowVoltage_ = LowVoltageFor(order_.profile, reading, order_.lowVoltage);
    // Each conflict is told through the asker, so the first one becomes the outcome's failure
    // text. Nothing has been written yet.
    const QStringList conflicts
        = ProfileConflicts(order_.profile, reading, radio_->codes, lowVoltage_);
    for (const QString& conflict : conflicts)
        asker_->Fail(conflict);
    if (!conflicts.isEmpty())
        return Step(name, ConfigureStep::Result::Failed,
            QStringLiteral("o perfil pede o que este rádio não tem; nada foi gravado"));
    return Step(name, ConfigureStep::Result::Ok,
        QStringLiteral("rádio %1, série %2, %3, firmware %4r%5, formato %6")
            .arg(reading.radioId)
            .arg(radio::SerialText(serial_), radio::HardwareText(reading.model))
            .arg(reading.version)
            .arg(reading.revision)
            .arg(radio_->codes.extended ? QStringLiteral("estendido") : QStringLiteral("básico")));
}

// CONFIGURA: the new ID, the serial number read and the low-voltage flag, confirmed by a
// fresh read of the new ID.
bool ConfigureJob::Configure()
{
    const ConfigureStep& name = ConfigureStepName;
    // The write goes to the new ID with the serial read earlier. If either the write or the
    // confirming re-read fails, the step message is the asker's first failure text.
    if (!Write(expected_.id, radio::ConfigureBody(serial_, lowVoltage_),
            { { comm::code::Configure }, std::nullopt })
        || !ReRead(name))
        return Step(name, ConfigureStep::Result::Failed, asker_->FailureText());
    QString message = QStringLiteral("ID %1").arg(expected_.id);
    // expected_.lowVoltage is set when the profile or the command line asks for it, or when the
    // reading shows the flag. The message mentions the flag only in that last case.
    if (order_.profile.lowVoltage || order_.lowVoltage)
        expected_.lowVoltage = lowVoltage_;
    if (radio_->reading.lowVoltageShown) {
        expected_.lowVoltage = lowVoltage_;
        message += QStringLiteral(", Suspender com tensão abaixo 9,5V: %1")
                       .arg(lowVoltage_ ? QStringLiteral("sim") : QStringLiteral("não"));
    }
    return Step(name, ConfigureStep::Result::Ok, message);
}

// CONFIGURA CANAL DE RF: to radio 1, whatever the ID; confirmed by a fresh read.
bool ConfigureJob::Channel()
{
    const ConfigureStep& name = ChannelStep;
    const Profile& profile = order_.profile;
    // With no channel in the profile, or on hardware where SetsChannel says no, the step is
    // skipped and the radio keeps the channel it had.
    if (!profile.channel)
        return Step(name, ConfigureStep::Result::Skipped,
            QStringLiteral("sem canal no perfil: fica o %1").arg(radio_->reading.channel));
    if (!SetsChannel(profile, radio_->reading))
        return Step(name, ConfigureStep::Result::Skipped,
            QStringLiteral("%1 não tem escolha de canal")
                .arg(radio::HardwareText(radio_->reading.model)));
    if (!Write(radio::ChannelCommandRadioId, *radio::ChannelBody(*profile.channel),
            { { comm::code::Channel }, std::nullopt })
        || !ReRead(name))
        return Step(name, ConfigureStep::Result::Failed, asker_->FailureText());
    return Step(name, ConfigureStep::Result::Ok, QStringLiteral("canal %1").arg(*profile.channel));
}

// GRAVA S/TRAVA or, with lock, ENVIA: stored only when the radio says so.
bool ConfigureJob::Password()
{
    const ConfigureStep& name = PasswordStep;
    const Profile& profile = order_.profile;
    if (!profile.password)
        return Step(name, ConfigureStep::Result::Skipped, QStringLiteral("sem senha no perfil"));
    // With lock set, the store command that also locks is used.
    const auto command
        = profile.lock ? radio::PasswordCommand::StoreLocked : radio::PasswordCommand::Store;
    const std::optional<QByteArray> reply
        = Write(expected_.id, radio::PasswordBody(command, *profile.password, profile.oldPassword),
            { { comm::code::Password }, expected_.id });
    if (!reply)
        return Step(name, ConfigureStep::Result::Failed, asker_->FailureText());
    const radio::PasswordReplyView view
        = radio::PasswordReplyFor(*reply, radio::WizardStep::Partitions);
    if (view.display != radio::WizardStep::Partitions)
        return Fail(name, view.log);
    return Step(name, ConfigureStep::Result::Ok, view.caption);
}

// GRAVA COD CLIENTE: mode 1 or 16 by the format the radio answers in; its reply shows what it
// took.
bool ConfigureJob::ClientCodes()
{
    const ConfigureStep& name = ClientCodesStep;
    // The codes are built from the profile and from the format the radio answered in; with no
    // partitions in the profile, ClientCodesFor gives nothing and the step is skipped.
    expected_.codes = ClientCodesFor(order_.profile, radio_->codes);
    if (!expected_.codes)
        return Step(
            name, ConfigureStep::Result::Skipped, QStringLiteral("sem [partitions] no perfil"));
    // The reply is expected at the basic reply length and must decode; otherwise the failure names
    // the size actually received.
    const std::optional<QByteArray> reply = Write(expected_.id, expected_.codes->body,
        { { comm::code::ClientCodes }, expected_.id }, partitions::BasicReplyLength);
    if (!reply)
        return Step(name, ConfigureStep::Result::Failed, asker_->FailureText());
    if (!partitions::DecodeClientCodes(*reply))
        return Fail(name, comm::IncompleteReplyText(reply->size()));
    return Step(name, ConfigureStep::Result::Ok,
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
bool ConfigureJob::Verify()
{
    const ConfigureStep& name = VerifyStep;
    const Profile& profile = order_.profile;
    // The read is addressed to the new ID, so only a radio that took the configuration answers it.
    const std::optional<RadioRead> radio = ReadRadio(*asker_, expected_.id);
    if (!radio)
        return Step(name, ConfigureStep::Result::Failed, asker_->FailureText());
    QList<Difference> differences = Differences(expected_, radio->reading, radio->codes);
    if (profile.password) {
        // Old password 0 is passed for the test command, and the reply is judged by
        // PasswordDifference.
        const std::optional<QByteArray> reply = asker_->Ask(expected_.id,
            radio::PasswordBody(radio::PasswordCommand::Test, *profile.password, 0),
            { { comm::code::Password }, expected_.id });
        if (!reply)
            return Step(name, ConfigureStep::Result::Failed, asker_->FailureText());
        if (const std::optional<Difference> password = PasswordDifference(profile, *reply))
            differences << *password;
    }
    // compared is set once the read and password test got through, even when differences follow.
    outcome_.compared = true;
    outcome_.differences = differences;
    if (differences.isEmpty())
        return Step(name, ConfigureStep::Result::Ok,
            QStringLiteral("o rádio %1 confere com o perfil").arg(expected_.id));
    QStringList lines;
    for (const Difference& difference : differences)
        lines << DifferenceText(difference);
    // All differences go into one failure line; the step message counts them, e.g. two give "2
    // diferenças".
    asker_->Fail(QStringLiteral("o rádio %1 não confere com o perfil: %2")
                     .arg(expected_.id)
                     .arg(lines.join(QStringLiteral("; "))));
    return Step(name, ConfigureStep::Result::Failed,
        differences.size() == 1 ? QStringLiteral("1 diferença")
                                : QStringLiteral("%1 diferenças").arg(differences.size()));
}

// The write confirmed as the window confirms it: LEITURA LOCAL of the new ID, which must be
// this radio answering with it.
bool ConfigureJob::ReRead(const ConfigureStep& step)
{
    // Two checks follow. A matching serial shows the same radio answered rather than another that
    // already had this ID, and a matching ID shows the write took. Only on success is radio_
    // replaced, so later steps work from the fresh reading.
    std::optional<RadioRead> radio = ReadRadio(*asker_, expected_.id);
    if (!radio)
        return false;
    if (radio->reading.serial != serial_) {
        asker_->Fail(QStringLiteral("%1: respondeu outro rádio (série %2)")
                         .arg(step.name, radio::SerialText(radio->reading.serial)));
        return false;
    }
    if (radio->reading.radioId != expected_.id) {
        asker_->Fail(QStringLiteral("%1: o rádio respondeu com o ID %2, não %3")
                         .arg(step.name)
                         .arg(radio->reading.radioId)
                         .arg(expected_.id));
        return false;
    }
    radio_ = std::move(radio);
    return true;
}

std::optional<QByteArray> ConfigureJob::Write(
    int radioId, const QByteArray& body, const Awaited& awaited, int expectBytes)
{
    // A stopped asker sends nothing.
    wrote_ = wrote_ || !asker_->Stopping();
    return asker_->Ask(radioId, body, awaited, expectBytes);
}

bool ConfigureJob::Fail(const ConfigureStep& step, const QString& text)
{
    // Told through the asker first, so the text becomes the outcome failure if it is the first
    // one, then recorded as the step's message.
    asker_->Fail(text);
    return Step(step, ConfigureStep::Result::Failed, text);
}

// Says how the step went, at once; true when the run goes on.
bool ConfigureJob::Step(
    const ConfigureStep& step, ConfigureStep::Result result, const QString& message)
{
    ConfigureStep ended = step;
    ended.result = result;
    ended.message = message;
    // Steps are appended in the order they end, so outcome_.steps ends with the failed step when
    // one fails.
    outcome_.steps << ended;
    if (onStep)
        onStep(ended);
    // Skipped counts as going on, so only a failure stops the loop in Run.
    return result != ConfigureStep::Result::Failed;
}

} // namespace cli
