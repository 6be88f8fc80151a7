/*
 * Turns a command's words into Arguments by matching them against the OptionSpec list each command
 * declares, then checks single values. ParseArguments reads the words once, left to right, and
 * files each value under its option's long name. MissingOption then reports the first required
 * option that is absent, counting --all-ports and --ids as standing in for port and id.
 * RadioIdArgument and TimeoutArgument accept single values. DistinctPorts compares ports by device
 * and by USB serial number, and lists the present ports only when some name has the usb: prefix.
 * Each refusal is one user-facing message, written through an error pointer that may be null.
 */
#include "cli/arguments.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include "cli/portnames.h"
#include "firmware/transfer.h"
#include "radio/parameters.h"

namespace cli {

namespace {

// Linear search returning the first spec with that long name; the pointer points into options and
// is only valid while that list lives.
const OptionSpec* FindLong(const QList<OptionSpec>& options, const QString& name)
{
    for (const OptionSpec& option : options)
        if (option.name == name)
            return &option;
    return nullptr;
}

// Specs without a short name are skipped, so a null QChar from the caller can never match one of
// them.
const OptionSpec* FindShort(const QList<OptionSpec>& options, QChar name)
{
    for (const OptionSpec& option : options)
        if (!option.shortName.isNull() && option.shortName == name)
            return &option;
    return nullptr;
}

} // namespace

// For example, the port option gives "-p/--port" and the json option gives "--json".
QString Spelling(const OptionSpec& option)
{
    return option.shortName.isNull()
        ? QStringLiteral("--%1").arg(option.name)
        : QStringLiteral("-%1/--%2").arg(option.shortName).arg(option.name);
}

// A watch's options that stand for a required one: --all-ports for the ports, --ids for the ID.
static bool StandsIn(const OptionSpec& option, const Arguments& arguments)
{
    return (option.name == QLatin1String("port") && arguments.Has(QStringLiteral("all-ports")))
        || (option.name == QLatin1String("id") && arguments.Has(QStringLiteral("ids")));
}

// Options are checked in declaration order and only the first missing one is returned; the result
// is empty when nothing is missing.
QString MissingOption(const QList<OptionSpec>& options, const Arguments& arguments)
{
    for (const OptionSpec& option : options)
        if (option.required && !arguments.Has(option.name) && !StandsIn(option, arguments))
            return Spelling(option);
    return QString();
}

OptionSpec HelpOption()
{
    return { QStringLiteral("help"), QLatin1Char('h'), {}, QStringLiteral("mostra esta ajuda") };
}

OptionSpec JsonOption()
{
    return { QStringLiteral("json"), {}, {},
        QStringLiteral("escreve o resultado em JSON na saída padrão") };
}

// The port option is always required; it is repeatable only for commands that serve several
// radios.
OptionSpec PortOption(bool repeatable)
{
    return { QStringLiteral("port"), QLatin1Char('p'), QStringLiteral("PORTA"),
        repeatable ? QStringLiteral("porta serial de um rádio (ttyUSB0, COM3, /dev/pts/4); "
                                    "repita para gravar vários rádios ao mesmo tempo")
                   : QStringLiteral("porta serial do rádio (ttyUSB0, COM3, /dev/pts/4)"),
        repeatable, true };
}

// An ID is never repeatable; whether it is required is left to the command.
OptionSpec IdOption(const QString& help, bool required)
{
    return { QStringLiteral("id"), {}, QStringLiteral("N"), help, false, required };
}

OptionSpec TimeoutOption(const QString& help)
{
    return { QStringLiteral("timeout"), {}, QStringLiteral("S"), help };
}

OptionSpec VerboseOption(const QString& help)
{
    return { QStringLiteral("verbose"), QLatin1Char('v'), {}, help };
}

// When an option takes the next word as its value, i advances past that word. Example:
// ["-p","ttyUSB0","--json","x.rad"] gives port=[ttyUSB0], json=[""] and operands [x.rad].
std::optional<Arguments> ParseArguments(
    const QList<OptionSpec>& options, const QStringList& words, QString* error)
{
    Arguments parsed;
    // The error pointer may be null. The std::nullopt this lambda returns converts to the empty
    // optional<Arguments> at each return.
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return std::nullopt;
    };
    for (int i = 0; i < words.size(); ++i) {
        const QString& word = words[i];
        // Every word after "--" is an operand, even one that begins with a dash.
        if (word == QLatin1String("--")) {
            parsed.operands += words.mid(i + 1);
            break;
        }
        const OptionSpec* option = nullptr;
        std::optional<QString> attached; // a value in the same word
        if (word.startsWith(QLatin1String("--"))) {
            const qsizetype equals = word.indexOf(QLatin1Char('='));
            // The name is the text between "--" and the first "=". "--timeout=1,5" gives name
            // "timeout" and attached value "1,5"; without "=", mid(2, -1) takes the rest of the
            // word.
            const QString name = word.mid(2, equals < 0 ? -1 : equals - 2);
            option = FindLong(options, name);
            if (!option)
                return fail(QStringLiteral("opção desconhecida: --%1").arg(name));
            if (equals >= 0)
                attached = word.mid(equals + 1);
        } else if (word.startsWith(QLatin1Char('-')) && word.size() > 1) {
            option = FindShort(options, word.at(1));
            if (!option)
                return fail(QStringLiteral("opção desconhecida: -%1").arg(word.at(1)));
            // "-pttyUSB0" attaches "ttyUSB0". On a flag, extra characters such as "-vx" make the
            // whole word unknown, so short flags cannot be combined in one word.
            if (word.size() > 2) {
                if (option->valueName.isEmpty())
                    return fail(QStringLiteral("opção desconhecida: %1").arg(word));
                attached = word.mid(2);
            }
        } else {
            parsed.operands << word;
            continue;
        }
        // A repeated option is refused before its value is read.
        if (parsed.Has(option->name) && !option->repeatable)
            return fail(
                QStringLiteral("a opção %1 foi dada mais de uma vez").arg(Spelling(*option)));
        QString value;
        // A flag takes no value, so "--json=1" is refused. Otherwise it stores one empty value per
        // use, which is what Has sees.
        if (option->valueName.isEmpty()) {
            if (attached)
                return fail(QStringLiteral("a opção %1 não leva valor").arg(Spelling(*option)));
        } else if (attached) {
            value = *attached;
        } else if (i + 1 < words.size()) {
            // The next word is taken whatever it looks like, so "-p --json" gives the port the
            // value "--json".
            value = words[++i];
        } else {
            return fail(QStringLiteral("a opção %1 precisa de %2")
                            .arg(Spelling(*option), option->valueName));
        }
        // Values are appended, so a repeatable option keeps them in the order given.
        parsed.values[option->name] << value;
    }
    return parsed;
}

std::optional<int> RadioIdArgument(const QString& text, QString* error)
{
    bool ok = false;
    const int id = text.toInt(&ok, 10);
    // toInt accepts a leading plus sign, so "+7" is refused explicitly. radio::IsRadioId decides
    // the range, and the message quotes MasterRadioId and MaxRadioId as its bounds.
    if (ok && radio::IsRadioId(id) && !text.startsWith(QLatin1Char('+')))
        return id;
    if (error)
        *error = QStringLiteral("ID inválido: \"%1\" (de %2 a %3)")
                     .arg(text)
                     .arg(radio::MasterRadioId)
                     .arg(radio::MaxRadioId);
    return std::nullopt;
}

std::optional<std::chrono::milliseconds> TimeoutArgument(const QString& text, QString* error)
{
    // The text is trimmed before one trailing "s" is dropped, so "2 s" becomes "2 " and matches
    // nothing.
    QString seconds = text.trimmed().toLower();
    if (seconds.endsWith(QLatin1Char('s')))
        seconds.chop(1);
    // "1,5s" becomes "1.5" and selects AckTimeout15s. Only the exact spellings in the table match,
    // so "1.50" and "01" are refused.
    seconds.replace(QLatin1Char(','), QLatin1Char('.'));
    using firmware::AckTimeout1s, firmware::AckTimeout15s, firmware::AckTimeout2s,
        firmware::AckTimeout3s, firmware::AckTimeout5s, firmware::AckTimeout7s;
    const std::pair<const char*, std::chrono::milliseconds> choices[]
        = { { "1", AckTimeout1s }, { "1.5", AckTimeout15s }, { "2", AckTimeout2s },
              { "3", AckTimeout3s }, { "5", AckTimeout5s }, { "7", AckTimeout7s } };
    for (const auto& [word, timeout] : choices)
        if (seconds == QLatin1String(word))
            return timeout;
    if (error)
        *error = QStringLiteral("tempo de espera inválido: \"%1\" (1, 1,5, 2, 3, 5 ou 7 segundos)")
                     .arg(text);
    return std::nullopt;
}

namespace {

// The device a port name stands for, as the serial component finds it: ttyUSB0 and pts/4
// are under /dev, and a link such as /dev/serial/by-id/usb-… is the device it points to;
// on Windows COM3, com3 and \\.\COM3 are one port.
QString PortDevice(const QString& port)
{
#ifdef Q_OS_WIN
    QString name = port.toUpper();
    if (name.startsWith(QLatin1String("\\\\.\\")))
        name.remove(0, 4);
    return name;
#else
    // Relative names such as ttyUSB0 or pts/4 get "/dev/" in front; only absolute or "./" and
    // "../" paths are kept as given.
    const bool path = port.startsWith(QLatin1Char('/')) || port.startsWith(QLatin1String("./"))
        || port.startsWith(QLatin1String("../"));
    const QString device = path ? port : QStringLiteral("/dev/") + port;
    const QString target = QFileInfo(device).canonicalFilePath();
    // canonicalFilePath resolves links but is empty when the device does not exist. The cleaned
    // spelled path is then the key, so an absent port still gets a stable one.
    return target.isEmpty() ? QDir::cleanPath(device) : target;
#endif
}

} // namespace

bool DistinctPorts(const QStringList& ports, QString* error)
{
    // The port list is queried only when some name uses the usb: prefix. With an empty list a
    // plain name gets no serial key, but its device key still catches repeats.
    const bool byAdapter = std::any_of(ports.begin(), ports.end(), IsUsbName);
    return DistinctPorts(ports, byAdapter ? ListPorts() : QList<PortEntry>(), error);
}

// Each port gets one or more keys, and it is refused when any of them was seen before. Example: if
// usb:A is now /dev/ttyUSB0, ["usb:A","ttyUSB0"] gives keys usb:A and /dev/ttyUSB0, then
// /dev/ttyUSB0 again, which is refused.
bool DistinctPorts(const QStringList& ports, const QList<PortEntry>& present, QString* error)
{
    // A port is known by its device and, for a USB adapter, by its serial number: usb:A and the
    // ttyUSB0 it is now are one port; usb:A and usb:a are two, the serial number being matched
    // exactly even where device names take any case.
    QStringList seen;
    for (const QString& port : ports) {
        QStringList keys;
        if (IsUsbName(port)) {
            const PortResolution where = ResolvePort(port, present);
            // A usb: name with nothing after the prefix fails with the message of the ResolvePort
            // call made just above.
            if (port.mid(UsbPrefix.size()).trimmed().isEmpty()) {
                if (error)
                    *error = where.message;
                return false;
            }
            // The serial key keeps the text exactly as typed. The device key is added only when
            // the adapter was found.
            keys << UsbPrefix + port.mid(UsbPrefix.size());
            if (where.state == PortResolution::State::Found)
                keys << PortDevice(where.device);
        } else {
            keys << PortDevice(port);
            // A plain name also gets its adapter's serial key, so a usb: name for the same adapter
            // collides with it whichever comes first.
            const QString serial = UsbSerialOf(port, present);
            if (!serial.isEmpty())
                keys << UsbPrefix + serial;
        }
        for (const QString& key : keys) {
            if (seen.contains(key)) {
                if (error)
                    *error = QStringLiteral("a porta %1 foi dada mais de uma vez").arg(port);
                return false;
            }
        }
        // A port's keys are recorded only after all of them have passed, so a port is never
        // compared with its own keys.
        seen << keys;
    }
    return true;
}

} // namespace cli
