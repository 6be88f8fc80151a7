#pragma once
// What the reading commands print: the rows and texts of the window's grids and log lines,
// as text for a person and as JSON for a script.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace radio {
struct ParameterReading;
}
namespace partitions {
struct ClientCodeReply;
}
namespace readings {
struct NoiseReading;
struct DiagnosticsReading;
} // namespace readings

namespace cli {

// Rows of cells as text: each column as wide as its widest cell, two blanks between
// columns, no blanks at the ends of lines.
QString Table(const QList<QStringList>& rows);

// The master radio's two labels.
QString MasterLabelText();
QString MasterNotConfigurableText();

// The Param grid, and the master radio's two labels or the low-voltage option where the
// window shows them.
QString ParameterText(const radio::ParameterReading& reading);
QJsonObject ParameterJson(const radio::ParameterReading& reading);

// The partition grid, the communication type and, where the window shows them, the inputs
// and the type's notes.
QString ClientCodesText(const partitions::ClientCodeReply& reply);
QJsonObject ClientCodesJson(const partitions::ClientCodeReply& reply);

QString NoiseText(const readings::NoiseReading& reading);
QJsonObject NoiseJson(const readings::NoiseReading& reading);

QString DiagnosticsText(const readings::DiagnosticsReading& reading);
QJsonObject DiagnosticsJson(const readings::DiagnosticsReading& reading);

// The lines of a text the window's log would show, without its empty lines.
QStringList LogTextLines(const QString& text);

} // namespace cli
