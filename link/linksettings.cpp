/*
 * Turns the port settings into the words of an INI settings file and back, reads and writes that
 * file through QSettings, and derives the running baud rate and the time one character takes. Each
 * setting has a to-word and a from-word function; the from-word side falls back to a default on an
 * unknown word, and LoadSettings only overwrites a setting whose key is present. StoreSettings
 * writes every key, then syncs. When that fails, WriteFailureReason retraces the write to find the
 * system's reason. CharacterTime divides by EffectiveBaudRate, which never returns zero or less.
 */
#include "link/linksettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryFile>

namespace comm {

namespace {

// Accepted words in their stored spelling; BaudRateWord returns the entry from here, so "custom"
// read from the file comes back as "Custom", the spelling EffectiveBaudRate and StoreSettings
// compare against.
const QStringList& BaudRateWords()
{
    // A function-local static is built once on first call, so the returned reference stays valid
    // for the program's life.
    static const QStringList words = {
        "Custom",
        "110",
        "300",
        "600",
        "1200",
        "2400",
        "4800",
        "9600",
        "14400",
        "19200",
        "38400",
        "56000",
        "57600",
        "115200",
        "128000",
        "256000",
    };
    return words;
}

// Case-insensitive match against an ASCII literal: "odd" and "ODD" both match "Odd".
bool Same(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// QSettings says only that it could not write: retrace its steps (the file opened for
// writing, a new file made beside it to replace it) to learn why.
QString WriteFailureReason(const QString& file)
{
    const QFileInfo info(file);
    if (info.exists()) {
        QFile existing(file);
        // An existing file that cannot be opened for reading and writing gives the reason of that
        // open.
        if (!existing.open(QIODevice::ReadWrite))
            return existing.errorString();
    }
    // The folder, or the nearest one above it that exists when it could not be made.
    QString folder = info.absolutePath();
    // Climbs while the folder is missing. The root's absolutePath is itself, so the loop ends
    // there. Example: if /home/u/.config/qx284 is missing and /home/u/.config exists, the probe
    // goes into /home/u/.config.
    while (!QFileInfo::exists(folder) && QFileInfo(folder).absolutePath() != folder)
        folder = QFileInfo(folder).absolutePath();
    // Tries to make a new file in the folder, as the replacement file would be made.
    // QTemporaryFile removes it again when probe goes out of scope.
    QTemporaryFile probe(folder + QStringLiteral("/ONDAVIA.XXXXXX"));
    if (!probe.open())
        return probe.errorString();
    // Both steps worked, so there is no system reason to report, only this fixed text.
    return QStringLiteral("erro de escrita");
}

} // namespace

// Any unmatched word, the empty one included, gives "9600".
QString BaudRateWord(const QString& word)
{
    for (const QString& accepted : BaudRateWords())
        if (accepted.compare(word, Qt::CaseInsensitive) == 0)
            return accepted;
    return QStringLiteral("9600");
}

QString StopBitsWord(StopBits value)
{
    switch (value) {
    case StopBits::OneAndHalf: return QStringLiteral("1.5");
    case StopBits::Two: return QStringLiteral("2");
    // One leaves the switch and reaches the shared return below, as would a value outside the
    // enumeration.
    case StopBits::One: break;
    }
    return QStringLiteral("1");
}

StopBits StopBitsFromWord(const QString& word)
{
    // Exact comparison: only "1.5" and "2" are recognised, so "1.50" gives One.
    if (word == QLatin1String("1.5"))
        return StopBits::OneAndHalf;
    if (word == QLatin1String("2"))
        return StopBits::Two;
    return StopBits::One;
}

QString DataBitsWord(int bits)
{
    return QString::number(bits);
}

int DataBitsFromWord(const QString& word)
{
    // Only the exact texts "5" to "8" match: "7" gives 7, while "9" or "07" gives 8. This keeps
    // dataBits inside the range that Configure casts to the component's enumeration.
    for (int bits = 5; bits <= 8; ++bits)
        if (word == QString::number(bits))
            return bits;
    return 8;
}

QString ParityWord(Parity value)
{
    switch (value) {
    case Parity::Odd: return QStringLiteral("Odd");
    case Parity::Even: return QStringLiteral("Even");
    case Parity::Mark: return QStringLiteral("Mark");
    case Parity::Space: return QStringLiteral("Space");
    case Parity::None: break;
    }
    return QStringLiteral("None");
}

Parity ParityFromWord(const QString& word)
{
    if (Same(word, "Odd"))
        return Parity::Odd;
    if (Same(word, "Even"))
        return Parity::Even;
    if (Same(word, "Mark"))
        return Parity::Mark;
    if (Same(word, "Space"))
        return Parity::Space;
    return Parity::None;
}

QString FlowControlWord(const FlowControl& flow)
{
    if (flow.rtsHandshake && !flow.xonXoff)
        return QStringLiteral("Hardware");
    if (flow.xonXoff && !flow.rtsHandshake)
        return QStringLiteral("Software");
    if (!flow.xonXoff && !flow.rtsHandshake)
        return QStringLiteral("None");
    // Both flags set gives "Custom". On load, "Custom" keeps the flow as it already was.
    return QStringLiteral("Custom");
}

void ApplyFlowControlWord(const QString& word, FlowControl& flow)
{
    if (Same(word, "Hardware"))
        flow = { true, false };
    else if (Same(word, "Software"))
        flow = { false, true };
    else if (Same(word, "None"))
        flow = { false, false };
}

void LoadSettings(const QString& file, PortSettings& settings)
{
    // A path that is not a regular file, or a file QSettings reports an error on, leaves every
    // setting untouched.
    if (!QFileInfo(file).isFile())
        return;
    QSettings ini(file, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return;
    ini.beginGroup(QLatin1String(SettingsSection));
    auto word
        = [&ini](const char* key) { return ini.value(QLatin1String(key)).toString().trimmed(); };
    auto has = [&ini](const char* key) { return ini.contains(QLatin1String(key)); };
    if (has("Port"))
        settings.port = ini.value(QStringLiteral("Port")).toString();
    if (has("BaudRate"))
        settings.baudRate = BaudRateWord(word("BaudRate"));
    if (has("CustomBaudRate")) {
        bool ok = false;
        const int custom = word("CustomBaudRate").toInt(&ok);
        // A value that is not an integer, such as "abc", keeps the previous customBaudRate.
        if (ok)
            settings.customBaudRate = custom;
    }
    if (has("StopBits"))
        settings.stopBits = StopBitsFromWord(word("StopBits"));
    if (has("DataBits"))
        settings.dataBits = DataBitsFromWord(word("DataBits"));
    if (has("Parity"))
        settings.parity = ParityFromWord(word("Parity"));
    if (has("FlowControl"))
        ApplyFlowControlWord(word("FlowControl"), settings.flow);
}

bool StoreSettings(const QString& file, const PortSettings& settings, QString* reason)
{
    // The result of mkpath is not checked here. A folder that cannot be made shows up as a sync
    // error, and WriteFailureReason then finds its reason.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSettings ini(file, QSettings::IniFormat);
    ini.beginGroup(QLatin1String(SettingsSection));
    ini.setValue(QStringLiteral("Port"), settings.port);
    ini.setValue(QStringLiteral("BaudRate"), settings.baudRate);
    // The key is written only for "Custom". For any other rate, a CustomBaudRate already in the
    // file stays as it was.
    if (settings.baudRate == QLatin1String("Custom"))
        ini.setValue(QStringLiteral("CustomBaudRate"), QString::number(settings.customBaudRate));
    ini.setValue(QStringLiteral("StopBits"), StopBitsWord(settings.stopBits));
    ini.setValue(QStringLiteral("DataBits"), DataBitsWord(settings.dataBits));
    ini.setValue(QStringLiteral("Parity"), ParityWord(settings.parity));
    ini.setValue(QStringLiteral("FlowControl"), FlowControlWord(settings.flow));
    ini.endGroup();
    // sync writes now, so status reports the outcome of this write.
    ini.sync();
    if (ini.status() == QSettings::NoError)
        return true;
    if (reason)
        *reason = WriteFailureReason(file);
    return false;
}

QString SettingsNotStoredText(const QString& file, const QString& reason)
{
    return QStringLiteral("Não foi possível guardar a escolha da porta em %1: %2")
        .arg(file, reason);
}

QString DefaultSettingsFile()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + QStringLiteral("/qx284/ONDAVIA.ini");
}

int EffectiveBaudRate(const PortSettings& settings)
{
    // "Custom" with customBaudRate 0, or a word whose toInt fails, gives 0, which falls back to
    // LinkBaudRate.
    const int baud = settings.baudRate == QLatin1String("Custom") ? settings.customBaudRate
                                                                  : settings.baudRate.toInt();
    return baud > 0 ? baud : LinkBaudRate;
}

std::chrono::nanoseconds CharacterTime(const PortSettings& settings)
{
    const double stop = settings.stopBits == StopBits::One ? 1.0
        : settings.stopBits == StopBits::OneAndHalf        ? 1.5
                                                           : 2.0;
    // One start bit plus data, parity and stop bits. For 8 data bits, no parity and 1 stop bit at
    // 9600 baud: 10 bits, 10e9/9600 = 1041666 ns, about 1.04 ms. With 7 data bits, even parity and
    // 1.5 stop bits: 10.5 bits.
    const double bits
        = 1.0 + settings.dataBits + (settings.parity == Parity::None ? 0.0 : 1.0) + stop;
    return std::chrono::nanoseconds(qint64(bits * 1e9 / EffectiveBaudRate(settings)));
}

} // namespace comm
