#pragma once
// The machine states kept in the database for reporting tools (the view
// vwEstadosMaquina): the timeline's spans of each unit, brought up to date
// after each collection by the same computation the timeline shows, so a
// dashboard and the program never disagree.

#include <QDateTime>
#include <QString>
#include <cstdint>

namespace qm {

class EventTable;
class Station;

// Recomputes the unit's spans from the day its kept states end (its first
// event's day the first time) to its newest event; false with `error` when the
// rows cannot be read or the spans cannot be written.
bool refreshMachineStates(Station &s, uint8_t address, QString *error);
// The same in an open event table of the unit's line, whose machine is `name`,
// at the PC's time `now`.
bool refreshMachineStates(EventTable &events, uint8_t address, const QString &name, const QDateTime &now,
                          QString *error);

} // namespace qm
