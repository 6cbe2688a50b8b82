/*
 * Computes the machine states of several units in a database other than the station's, through an
 * EventTable of its own set to the given line. It stops at the first unit whose states fail and
 * names that unit in `error`.
 */
#include "core/analytics/copied_states.h"

#include "core/analytics/machine_states.h"
#include "core/station.h"
#include "core/store/event_table.h"

namespace qm {

bool refreshCopiedStates(Station &s, const QString &target, const QString &line, const std::vector<int> &units,
                         QString *error)
{
    // With no units, nothing is opened and the call succeeds.
    if (units.empty())
        return true;
    // A connection of its own: the station's tables stay where they are.
    EventTable events;
    events.setLine(line);
    if (!events.open(target)) {
        *error = QStringLiteral("Falha ao abrir %1: %2").arg(Database::displayPath(target), events.lastError());
        return false;
    }
    // One clock reading serves every unit, so all their states end at the same present.
    const QDateTime now = s.clock.wallTime();
    for (const int address : units) {
        QString why;
        if (!refreshMachineStates(events, uint8_t(address), s.machines.name(address), now, &why)) {
            *error = QStringLiteral("unidade %1: %2").arg(address).arg(why);
            return false;
        }
    }
    return true;
}

} // namespace qm
