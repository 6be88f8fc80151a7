#pragma once
// The serial lines this build has: every benchmark of the link measures each in turn.

#include <QList>

#include <memory>

#include "link/line.h"

struct LineKind {
    const char* name;
    std::unique_ptr<comm::Line> (*make)(QObject* parent);
};

inline QList<LineKind> LineKinds()
{
    return {
#ifdef Q_OS_LINUX
        { "Linux line", comm::MakeLinuxLine },
#endif
        { "portable line", comm::MakePortableLine },
    };
}
