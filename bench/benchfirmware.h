#pragma once
// What the firmware benchmarks share: firmware files of random data, the simulator's trace
// and the protocol floor of its exchanges, and a few figures.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <utility>

namespace bench {

constexpr double CharacterMs = 10.0 / 9.6; // one byte at 9600 baud, 8N1
constexpr double ReceiveGapMs = 40.0;
constexpr double ProcessingMs = 5.0;

inline QByteArray HexRecord(quint16 address, quint8 type, const QByteArray& data)
{
    QByteArray bytes(4, '\0');
    bytes[0] = char(data.size());
    bytes[1] = char(address >> 8);
    bytes[2] = char(address);
    bytes[3] = char(type);
    bytes += data;
    quint8 sum = 0;
    for (const char b : bytes)
        sum += quint8(b);
    bytes += char(-sum);
    return ':' + bytes.toHex().toUpper() + '\n';
}

// Random data from address 0 in Intel HEX records (extended linear address records every
// 64 KiB), optionally after a header record for the simulator's radio.
inline bool WriteFirmware(
    const QString& path, qint64 bytes, int recordSize, bool header, QByteArray* written = nullptr)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QRandomGenerator random(284);
    if (header)
        file.write(":0000001F0E01D2\n");
    QByteArray chunk;
    for (qint64 at = 0; at < bytes; at += recordSize) {
        if (at % 65536 == 0) {
            QByteArray upper(2, '\0');
            upper[0] = char(at >> 24);
            upper[1] = char(at >> 16);
            chunk += HexRecord(0, 0x04, upper);
        }
        QByteArray data(int(std::min<qint64>(recordSize, bytes - at)), '\0');
        for (char& b : data)
            b = char(random.bounded(256));
        if (written)
            *written += data;
        chunk += HexRecord(quint16(at), 0x00, data);
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    chunk += ":00000001FF\n";
    return file.write(chunk) == chunk.size();
}

// The machine's load averages (1, 5 and 15 minutes), to print beside a figure.
inline QString LoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    file.open(QIODevice::ReadOnly);
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

inline double MonotonicMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

inline QStringList TraceLines(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    // Whole lines only: the empty piece after the last line end is not a line, and counting
    // it would skip the first line written after.
    return QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// The protocol floor of every exchange, in order, from the request and reply sizes in the
// simulator's trace ("RX hex", "TX hex").
inline QList<double> ExchangeFloorsMs(const QStringList& trace)
{
    QList<double> floors;
    qsizetype request = -1;
    for (const QString& line : trace) {
        if (line.startsWith("RX ") && line.size() > 12) {
            request = (line.size() - 3) / 2;
        } else if (line.startsWith("TX ") && request > 0) {
            const qsizetype reply = (line.size() - 3) / 2;
            const bool data = line.mid(7, 2) == QLatin1String("eb");
            floors << double(request + reply) * CharacterMs + (data ? ProcessingMs : 0)
                    + ReceiveGapMs;
            request = -1;
        }
    }
    return floors;
}

inline double Median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Runs the figures named (every one when none is), each given a folder for its files; the
// folder goes afterwards unless QX_BENCH_KEEP is set. Returns the number that failed.
inline int RunFigures(QStringList names,
    const QList<std::pair<QString, std::function<int(const QString& folder)>>>& figures)
{
    if (names.isEmpty())
        for (const auto& figure : figures)
            names << figure.first;
    QTemporaryDir folder;
    // QX_BENCH_KEEP=1 keeps the files (firmware, simulator trace, flash image) for a look.
    if (!qEnvironmentVariableIsEmpty("QX_BENCH_KEEP")) {
        folder.setAutoRemove(false);
        std::printf("files kept in %s\n", qPrintable(folder.path()));
    }
    int failures = 0;
    for (const QString& name : names) {
        const auto figure = std::find_if(figures.begin(), figures.end(),
            [&name](const auto& known) { return known.first == name; });
        if (figure == figures.end())
            std::printf("unknown figure \"%s\"\n", qPrintable(name));
        else
            failures += figure->second(folder.path());
    }
    return failures;
}

} // namespace bench
