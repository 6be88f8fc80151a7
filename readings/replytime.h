#pragma once

#include <QDateTime>
#include <QString>

namespace readings {

// The time of day a reply came, as a reading's log line shows it: "hh:mm:ss".
inline QString ReplyTimeText(qint64 msSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch).toString(QStringLiteral("hh:mm:ss"));
}

} // namespace readings
