/*
 * Reads a bench profile, an INI file with the sections [radio], [password] and [partitions], into
 * a Profile whose optional fields stay empty for keys left out, and writes such a file from what a
 * radio reported. ReadProfile first refuses files that are not regular files, not readable, too
 * large or binary. It then reads each section through Keys, which gathers every bad value as a
 * message naming the file, and at last refuses keys and sections it does not know. A profile comes
 * back only when no message was gathered. ProfileText writes the radio's values as keys the reader
 * accepts, and leaves any value the reader would refuse as a comment saying why it is left out.
 */
#include "cli/profile.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <functional>

#include "radio/parameters.h"
#include "radio/password.h"
#include "radio/wizard.h"

namespace cli {

namespace {

// These names are also what QSettings puts before the slash of each key path: channel under
// [radio] is radio/channel.
const QString RadioSection = QStringLiteral("radio");
const QString PasswordSection = QStringLiteral("password");
const QString PartitionsSection = QStringLiteral("partitions");

constexpr int MaxErrorLines = 20; // a file that is no profile at all is not listed whole
constexpr qint64 MaxProfileBytes = 64 * 1024; // a profile written by qx284 is under 2 KiB
// The two inputs, pin 0 and pin 1.
constexpr int Pins = 2;

// The keys each known section takes, for RefuseUnknown; an unknown section takes none.
QStringList KeysOf(const QString& section)
{
    if (section == RadioSection)
        return { QStringLiteral("channel"), QStringLiteral("low_voltage") };
    if (section == PasswordSection)
        return { QStringLiteral("password"), QStringLiteral("lock"),
            QStringLiteral("old_password") };
    if (section != PartitionsSection)
        return {};
    QStringList keys;
    // Partition codes count from 0 (code0), while the input keys count from 1 (input1_event is pin
    // 0).
    for (int k = 0; k < partitions::PartitionCount; ++k)
        keys << CodeKey(k);
    keys << QStringLiteral("events_partition") << QStringLiteral("communication_type");
    for (int pin = 0; pin < Pins; ++pin)
        keys << InputEventKey(pin) << InputInvertKey(pin);
    return keys;
}

// Text from the file as a message shows it: a control character (a binary file) as "?".
QString Printable(QString text)
{
    for (QChar& c : text)
        if (!c.isPrint())
            c = QLatin1Char('?');
    return text;
}

// The keys of the file, read one by one; each bad one is told in the file's words.
class Keys {
public:
    // The QSettings reads the file itself; file_ only heads each message, and with a null errors
    // every message is dropped.
    Keys(const QString& path, QStringList* errors)
        : settings_(path, QSettings::IniFormat)
        , file_(path)
        , errors_(errors)
    {
    }

    bool FormatError() const { return settings_.status() == QSettings::FormatError; }
    QStringList AllKeys() const { return settings_.allKeys(); }

    // The value of a key as written, trimmed; nothing when the key is left out (or refused).
    std::optional<QString> Text(const QString& section, const QString& key)
    {
        const QString path = section + QLatin1Char('/') + key;
        // A key left out gives nothing and no message; only a key present but unreadable is told.
        if (!settings_.contains(path))
            return std::nullopt;
        const QVariant value = settings_.value(path);
        // Commas make a list; anything else with a type of its own is QSettings' "@" syntax.
        if (value.typeId() == QMetaType::QStringList)
            return value.toStringList().join(QLatin1Char(','));
        // Text and bytes alike are trimmed: " 5 " reads as "5".
        if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray)
            return value.toString().trimmed();
        // The key then counts as left out, but its message alone makes ReadProfile return no
        // profile.
        Error(QStringLiteral("[%1] %2: valor ilegível").arg(section, key));
        return std::nullopt;
    }

    // A value that passes accepts; otherwise the key is told with what it takes.
    template <typename T>
    std::optional<T> Value(const QString& section, const QString& key, const QString& takes,
        const std::function<std::optional<T>(const QString&)>& accepts)
    {
        // A key left out, or already told by Text, returns nothing without a second message; only
        // a text that accepts turns down goes to Bad.
        const std::optional<QString> text = Text(section, key);
        if (!text)
            return std::nullopt;
        std::optional<T> value = accepts(*text);
        if (!value)
            Bad(section, key, *text, takes);
        return value;
    }

    void Bad(const QString& section, const QString& key, const QString& text, const QString& takes)
    {
        Error(QStringLiteral("[%1] %2=\"%3\": %4").arg(section, key, Printable(text), takes));
    }

    void Error(const QString& text)
    {
        if (errors_)
            *errors_ << QStringLiteral("%1: %2").arg(file_, text);
    }

private:
    QSettings settings_;
    QString file_;
    QStringList* errors_;
};

// A whole number written in decimal digits alone (no sign, no blanks), from min to max.
std::optional<int> Number(const QString& text, int min, int max, int maxDigits = 9)
{
    // Digits alone, so no sign, blank or plus; nine digits at most keeps toInt within an int
    // (999999999 fits). "007" with min 0 gives 7; "-1" and " 7" give nothing.
    if (text.isEmpty() || text.size() > maxDigits)
        return std::nullopt;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const int value = text.toInt();
    if (value < min || value > max)
        return std::nullopt;
    return value;
}

std::optional<bool> BoolValue(const QString& text)
{
    // Only true or false, in any case: "TRUE" passes, "1" and "yes" do not.
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

const QString TrueOrFalse = QStringLiteral("true ou false");

std::optional<bool> BoolKey(Keys& keys, const QString& section, const QString& key)
{
    return keys.Value<bool>(section, key, TrueOrFalse, BoolValue);
}

// A password as its edit takes it: up to nine digits, leading zeros dropped.
std::optional<quint32> PasswordValue(const QString& text)
{
    // Number limits the length to PasswordDigits first; radio::IsPassword then decides on the
    // number.
    const std::optional<int> value
        = Number(text, 0, int(radio::MaxPassword), radio::PasswordDigits);
    if (!value || !radio::IsPassword(*value))
        return std::nullopt;
    return quint32(*value);
}

// A code as the grid takes it when typed: every character kept (a to f upper-cased), at most
// four.
std::optional<QString> CodeValue(const QString& text)
{
    const QString code = partitions::TypedCode(text);
    // A text whose length TypedCode changes had a character it does not take, and the whole value
    // is refused rather than cut.
    if (code.size() != text.size())
        return std::nullopt;
    return code;
}

// An event the input's cell takes, and that stays as typed: the window turns 800 to 899
// into 900.
std::optional<int> InputEventValue(const QString& text)
{
    const std::optional<int> event
        = Number(text, partitions::FirstTypedInputEvent, partitions::LastTypedInputEvent);
    // An event ClampInputEvent would move is refused, so a profile never holds an event the window
    // would store otherwise.
    if (!event || partitions::ClampInputEvent(*event) != *event)
        return std::nullopt;
    return event;
}

void ReadRadio(Keys& keys, Profile& profile)
{
    // A channel outside 0 to ChannelCount - 1 is told with its range and leaves the field empty.
    profile.channel = keys.Value<int>(RadioSection, QStringLiteral("channel"),
        QStringLiteral("canal de 0 a %1").arg(radio::ChannelCount - 1),
        [](const QString& text) { return Number(text, 0, radio::ChannelCount - 1); });
    profile.lowVoltage = BoolKey(keys, RadioSection, QStringLiteral("low_voltage"));
}

void ReadPassword(Keys& keys, Profile& profile)
{
    const QString takes = QStringLiteral("senha de até %1 dígitos, ou vazio para nenhuma")
                              .arg(radio::PasswordDigits);
    // An empty password key counts as left out, with no message: the "password=" that ProfileText
    // writes reads back as no password.
    const auto password = [&keys, &takes](const QString& key) -> std::optional<quint32> {
        const std::optional<QString> text = keys.Text(PasswordSection, key);
        if (!text || text->isEmpty())
            return std::nullopt;
        const std::optional<quint32> value = PasswordValue(*text);
        if (!value)
            keys.Bad(PasswordSection, key, *text, takes);
        return value;
    };
    profile.password = password(QStringLiteral("password"));
    const std::optional<quint32> old = password(QStringLiteral("old_password"));
    const std::optional<bool> lock = BoolKey(keys, PasswordSection, QStringLiteral("lock"));
    // Left out, the old password becomes 0 and the lock false; whether they were given is still
    // known from old and profile.lock for the checks below.
    profile.oldPassword = old.value_or(0);
    profile.lock = lock.value_or(false);
    // With a new password, lock and old_password stand as read.
    if (profile.password)
        return;
    // Without a new password nothing is stored: a lock or an old password would be lost.
    if (profile.lock)
        keys.Bad(PasswordSection, QStringLiteral("lock"), QStringLiteral("true"),
            QStringLiteral("sem password não há senha a travar"));
    // old is tested rather than oldPassword, which holds 0 when the key is left out too.
    if (old)
        keys.Bad(PasswordSection, QStringLiteral("old_password"), QString::number(*old),
            QStringLiteral("sem password não há senha a gravar"));
}

void ReadPartitions(Keys& keys, Profile& profile)
{
    // Each code is optional on its own: a code key left out leaves its entry empty, while "code3="
    // gives an empty code that is present, since CodeValue passes "".
    for (int k = 0; k < partitions::PartitionCount; ++k)
        profile.codes[size_t(k)] = keys.Value<QString>(PartitionsSection, CodeKey(k),
            QStringLiteral("código de até %1 caracteres, de 0 a 9 e de A a F, ou vazio")
                .arg(partitions::CodeLength),
            CodeValue);
    profile.eventsPartition = keys.Value<int>(PartitionsSection, QStringLiteral("events_partition"),
        QStringLiteral("partição de 0 a %1").arg(partitions::PartitionCount - 1),
        [](const QString& text) { return Number(text, 0, partitions::PartitionCount - 1); });
    // The type is kept as the number in the file, from 1, one above the index
    // CommunicationTypeText takes.
    profile.communicationType
        = keys.Value<quint8>(PartitionsSection, QStringLiteral("communication_type"),
            QStringLiteral("tipo de comunicação de 1 a %1").arg(partitions::CommunicationTypeCount),
            [](const QString& text) -> std::optional<quint8> {
                const std::optional<int> code = Number(text, 1, partitions::CommunicationTypeCount);
                if (!code)
                    return std::nullopt;
                return quint8(*code);
            });
    for (int pin = 0; pin < Pins; ++pin) {
        // inputEvent[0] and inputInvert[0] hold input1_event and input1_invert; each key is read
        // apart from the other.
        profile.inputEvent[size_t(pin)] = keys.Value<int>(PartitionsSection, InputEventKey(pin),
            QStringLiteral("evento de %1 a %2, menos de 800 a 899 (que a janela grava como 900)")
                .arg(partitions::FirstTypedInputEvent)
                .arg(partitions::LastTypedInputEvent),
            InputEventValue);
        profile.inputInvert[size_t(pin)] = BoolKey(keys, PartitionsSection, InputInvertKey(pin));
    }
}

// Keys and sections the profile does not know: a misspelt key must not pass for one left out.
void RefuseUnknown(Keys& keys)
{
    const QStringList sections { RadioSection, PasswordSection, PartitionsSection };
    QStringList unknownSections;
    // AllKeys gives section/key paths; a key written before any section header comes without a
    // slash.
    for (const QString& path : keys.AllKeys()) {
        const qsizetype slash = path.indexOf(QLatin1Char('/'));
        if (slash < 0) {
            keys.Error(QStringLiteral("%1: chave fora das seções [radio], [password] e "
                                      "[partitions]")
                           .arg(Printable(path)));
            continue;
        }
        const QString section = path.left(slash);
        const QString key = path.mid(slash + 1);
        // An unknown section is told once however many keys it holds; unknownSections remembers
        // those already told.
        if (!sections.contains(section)) {
            if (!unknownSections.contains(section))
                keys.Error(QStringLiteral("[%1]: seção desconhecida (radio, password ou "
                                          "partitions)")
                               .arg(Printable(section)));
            unknownSections << section;
        } else if (!KeysOf(section).contains(key)) {
            keys.Error(
                QStringLiteral("[%1] %2: chave desconhecida (%3)")
                    .arg(section, Printable(key), KeysOf(section).join(QStringLiteral(", "))));
        }
    }
}

// What makes a file no profile before its keys are looked at: a binary file would give a
// screenful of keys made of its bytes.
QString NotAProfile(QFile& file)
{
    // The size is checked before anything is read, so readAll below reads at most MaxProfileBytes.
    if (file.size() > MaxProfileBytes)
        return QStringLiteral("grande demais para um perfil (até %1 KiB)")
            .arg(MaxProfileBytes / 1024);
    // Bytes that are not UTF-8 pass: an older Windows editor saves accents in Latin-1, and
    // they are only ever in comments, since no value takes them.
    if (file.readAll().contains('\0'))
        return QStringLiteral("não é um arquivo de texto");
    return {};
}

} // namespace

QString CodeKey(int partition)
{
    return QStringLiteral("code%1").arg(partition);
}

QString InputEventKey(int pin)
{
    return QStringLiteral("input%1_event").arg(pin + 1);
}

QString InputInvertKey(int pin)
{
    return QStringLiteral("input%1_invert").arg(pin + 1);
}

QString BoolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A code given, even an empty one, counts; with no code given, the reporting keys decide.
bool Profile::WritesClientCodes() const
{
    for (const std::optional<QString>& code : codes)
        if (code)
            return true;
    return SetsReporting();
}

bool Profile::SetsReporting() const
{
    // Each is an optional, so any key given counts, false and 0 included: input1_invert=false
    // alone makes this true.
    return eventsPartition || communicationType || inputEvent[0] || inputEvent[1] || inputInvert[0]
        || inputInvert[1];
}

std::optional<Profile> ReadProfile(const QString& path, QStringList* errors)
{
    // Every message goes into found first; whether found is empty then decides the result.
    QStringList found;
    QFile file(path);
    // Looked at before opening: opening a pipe waits for a writer.
    if (const QFileInfo info(path); info.exists() && !info.isFile()) {
        found << QStringLiteral("%1: não é um arquivo comum").arg(path);
    } else if (!file.open(QIODevice::ReadOnly)) {
        found << QStringLiteral("%1: não foi possível ler o perfil: %2")
                     .arg(path, file.errorString());
    } else if (const QString notText = NotAProfile(file); !notText.isEmpty()) {
        found << QStringLiteral("%1: %2").arg(path, notText);
    } else {
        // The QFile is closed before QSettings reads the same path on its own; the bytes read
        // above are only for the checks.
        file.close();
        Keys keys(path, &found);
        // A file QSettings cannot parse is still read key by key, and the key messages follow this
        // one.
        if (keys.FormatError())
            keys.Error(QStringLiteral("não é um arquivo INI (uma seção sem \"]\", uma aspa "
                                      "sem par?)"));
        Profile profile;
        // The sections are read in this order, so their messages come in it; unknown keys are told
        // last.
        ReadRadio(keys, profile);
        ReadPassword(keys, profile);
        ReadPartitions(keys, profile);
        RefuseUnknown(keys);
        // One message, even for a single key, means no profile: a profile read in part is never
        // returned.
        if (found.isEmpty())
            return profile;
    }
    // Without errors the messages are dropped, and only the empty result tells of the failure.
    if (errors) {
        // With 25 messages and a limit of 20, the first 20 stay and a 21st line tells of 5 more.
        const qsizetype more = found.size() - MaxErrorLines;
        if (more > 0) {
            found = found.mid(0, MaxErrorLines);
            found << QStringLiteral("%1: e mais %2 erros").arg(path).arg(more);
        }
        *errors = found;
    }
    return std::nullopt;
}

namespace {

// A code goes into the file only when configure, typing it, gives the radio the same code
// back: "12" would be sent as "0012", so a radio's "  12" is no code a profile can hold.
bool Typeable(const QString& shown)
{
    // The trimmed code must pass CodeValue and, shown again by ShownCode, give back exactly the
    // radio's text, blanks included.
    const QString code = shown.trimmed();
    return CodeValue(code) && partitions::ShownCode(*CodeValue(code)) == shown;
}

void WriteCodes(QStringList& lines, const partitions::ClientCodeReply& codes)
{
    lines << QStringLiteral("; códigos de cliente das partições 0 a 8: até 4 caracteres, de 0 a 9 "
                            "e de A a F; vazio: nenhum");
    for (int k = 0; k < codes.codes.size(); ++k) {
        // Rows are written in order up to the first the reply's format cannot take; one comment
        // stands for that row and all after it.
        if (!partitions::CodeRowTypeable(k, codes.extended)) {
            lines << QStringLiteral("; no formato básico só a partição 0 recebe código: code%1 a "
                                    "code%2 omitidas")
                         .arg(k)
                         .arg(partitions::PartitionCount - 1);
            break;
        }
        // The key holds the trimmed code; Typeable has checked that the radio's untrimmed text
        // follows from it.
        const QString code = codes.codes[k].trimmed();
        if (Typeable(codes.codes[k]))
            lines << QStringLiteral("%1=%2").arg(CodeKey(k), code);
        else
            lines << QStringLiteral("; %1: o rádio tem \"%2\", que não se digita (chave omitida)")
                         .arg(CodeKey(k), Printable(codes.codes[k]));
    }
}

void WriteInputs(QStringList& lines, const partitions::ClientCodeReply& codes)
{
    // Without input events from the reply, neither event nor invert keys are written.
    if (codes.inputs != partitions::ClientCodeReply::Inputs::FromReply) {
        lines << QStringLiteral("; o rádio não informa os eventos das entradas (chaves omitidas)");
        return;
    }
    lines << QStringLiteral("; eventos das entradas 1 e 2, de 100 a 999 (800 a 899 não), e a "
                            "inversão de cada uma");
    for (int pin = 0; pin < Pins; ++pin) {
        const partitions::InputSetting& input = pin == 0 ? codes.pin1 : codes.pin2;
        // An event is written only when InputEventValue would read it back; the invert key is
        // written either way.
        if (InputEventValue(QString::number(input.event)))
            lines << QStringLiteral("%1=%2").arg(InputEventKey(pin)).arg(input.event);
        else
            lines << QStringLiteral("; o rádio tem o evento %1 na entrada %2, que a grade não "
                                    "aceita (chave omitida)")
                         .arg(input.event)
                         .arg(pin + 1);
        lines << QStringLiteral("%1=%2").arg(InputInvertKey(pin), BoolText(input.invert));
    }
}

void WriteReporting(QStringList& lines, const partitions::ClientCodeReply& codes)
{
    // A basic reply gets none of the reporting keys, and no input keys, since WriteInputs is
    // called only below.
    if (!codes.extended) {
        lines << QStringLiteral("; o rádio responde no formato básico: sem partição dos eventos, "
                                "tipo de comunicação")
              << QStringLiteral("; nem eventos das entradas (chaves omitidas)");
        return;
    }
    // The reporting settings are written together with the input events: a radio that does
    // not report those gets none of them from a profile.
    if (codes.inputs != partitions::ClientCodeReply::Inputs::FromReply) {
        lines << QStringLiteral("; o rádio não informa os eventos das entradas, que a gravação da "
                                "partição dos eventos")
              << QStringLiteral("; e do tipo de comunicação levaria: partição %1, tipo %2 "
                                "(chaves omitidas)")
                     .arg(codes.eventsPartitionByte)
                     .arg(codes.typeCode);
        return;
    }
    lines << QStringLiteral("; partição dos eventos do rádio, de 0 a 8");
    // events_partition is written only when it would read back, from 0 to PartitionCount - 1.
    if (codes.eventsPartitionByte < partitions::PartitionCount)
        lines << QStringLiteral("events_partition=%1").arg(codes.eventsPartitionByte);
    else
        lines << QStringLiteral("; o rádio tem a partição %1, que não existe (chave omitida)")
                     .arg(codes.eventsPartitionByte);
    lines << QStringLiteral("; tipo de comunicação, de 1 a %1:")
                 .arg(partitions::CommunicationTypeCount);
    // Two types a line, numbered from 1: item is the index CommunicationTypeText takes and item +
    // 1 the key's value; trimmed drops the blanks the padding leaves at the end.
    for (int item = 0; item < partitions::CommunicationTypeCount; item += 2)
        lines << QStringLiteral(";   %1 %2   %3 %4")
                     .arg(item + 1, 2)
                     .arg(partitions::CommunicationTypeText(item).leftJustified(28))
                     .arg(item + 2, 2)
                     .arg(partitions::CommunicationTypeText(item + 1))
                     .trimmed();
    // The window shows a type byte of 0 as "Ultra 738", but the radio does not hold 2.
    if (codes.typeCode >= 1 && codes.typeCode <= partitions::CommunicationTypeCount)
        lines << QStringLiteral("communication_type=%1 ; %2")
                     .arg(codes.typeCode)
                     .arg(partitions::CommunicationTypeText(codes.typeCode - 1));
    else
        lines << QStringLiteral("; o rádio tem o tipo %1, que a lista não tem (chave omitida)")
                     .arg(codes.typeCode);
    // Input keys come last, and only for an extended reply whose input events came in it.
    WriteInputs(lines, codes);
}

} // namespace

QString ProfileText(
    const radio::ParameterReading& reading, const partitions::ClientCodeReply& codes)
{
    QStringList lines;
    // The header names the radio from the reading; below it, each line is a key, a comment opened
    // by ";" or blank.
    lines << QStringLiteral("; Perfil do rádio %1 (série %2, %3, firmware %4r%5), lido pelo qx284.")
                 .arg(reading.radioId)
                 .arg(radio::SerialText(reading.serial), radio::HardwareText(reading.model))
                 .arg(reading.version)
                 .arg(reading.revision)
          << QStringLiteral("; Para configurar um rádio com ele: qx284 configure -p PORTA --id N "
                            "ESTE.ini")
          << QStringLiteral("; Uma chave omitida fica como o rádio a tem.") << QString();

    lines << QStringLiteral("[radio]")
          << QStringLiteral("; canal de RF, de 0 a %1").arg(radio::ChannelCount - 1);
    // A model whose wizard does not go to the channel step after configure gets no channel key;
    // the channel it has is told in a comment.
    if (radio::StepAfterConfigure(reading.model) != radio::WizardStep::Channel)
        lines << QStringLiteral("; %1 não tem escolha de canal: fica o %2 (chave omitida)")
                     .arg(radio::HardwareText(reading.model))
                     .arg(reading.channel);
    else if (reading.channel < radio::ChannelCount)
        lines << QStringLiteral("channel=%1").arg(reading.channel);
    else
        lines << QStringLiteral("; o rádio tem o canal %1, fora da lista (chave omitida)")
                     .arg(reading.channel);
    // low_voltage is written, as true or false, only when the reading shows the setting.
    if (reading.lowVoltageShown)
        lines << QStringLiteral("; Suspender com tensão abaixo 9,5V: true ou false")
              << QStringLiteral("low_voltage=%1").arg(BoolText(reading.lowVoltageTicked));
    else
        lines << QStringLiteral("; o firmware do rádio não tem a suspensão com tensão abaixo de "
                                "9,5V (chave omitida)");
    lines << QString();

    // The password keys are written empty and lock false, which ReadPassword reads as no password,
    // with no message.
    lines << QStringLiteral("[password]")
          << QStringLiteral("; a senha não pode ser lida do rádio: escreva-a aqui (até 9 dígitos), "
                            "ou deixe vazio")
          << QStringLiteral("; para não gravar senha") << QStringLiteral("password=")
          << QStringLiteral("; true: grava com trava; old_password: a senha atual de um rádio "
                            "travado")
          << QStringLiteral("lock=false") << QStringLiteral("old_password=") << QString();

    lines << QStringLiteral("[partitions]");
    WriteCodes(lines, codes);
    WriteReporting(lines, codes);
    // The lines are joined with line ends and one more is added, so the file ends on a line end.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace cli
