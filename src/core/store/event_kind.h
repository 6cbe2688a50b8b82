#pragma once
// The four kinds of hour-meter event, each stored in a time column of its own
// in `tbHorimetro`.

#include <QString>

namespace qm {

enum class EventKind { Hon, Hoff, HLinOn, HLinOff };

// The column of `tbHorimetro` that holds an event's time.
inline QString kindColumn(EventKind k)
{
    switch (k) {
    case EventKind::Hon: return QStringLiteral("Hon");
    case EventKind::Hoff: return QStringLiteral("Hoff");
    case EventKind::HLinOn: return QStringLiteral("HLinOn");
    case EventKind::HLinOff: return QStringLiteral("HLinOff");
    }
    return QString();
}

} // namespace qm
