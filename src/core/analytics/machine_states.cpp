/*
 * Brings a unit's kept machine states up to date. It reads the unit's event date span and starts
 * at the later of its first event's day and the day its last kept state ends. It computes the
 * timeline from there through the newest event or today, replaces the kept rows from that day, and
 * hands the newest kept state to the live rows. The station overload opens the station's event
 * table first, then delegates to the table overload.
 */
#include "core/analytics/machine_states.h"

#include "core/analytics/timeline.h"
#include "core/station.h"
#include "core/store/live_rows.h"
#include "core/store/state_rows.h"

namespace qm {

bool refreshMachineStates(Station &s, uint8_t address, QString *error)
{
    // The station's event table is opened before delegating; if opening fails, its last error
    // becomes the message.
    if (!s.events.open(eventDatabasePath(s.config.databasePath, s.dir))) {
        *error = s.events.lastError();
        return false;
    }
    return refreshMachineStates(s.events, address, s.machines.name(address), s.clock.wallTime(), error);
}

bool refreshMachineStates(EventTable &events, uint8_t address, const QString &name, const QDateTime &now,
                          QString *error)
{
    const QString unit = QString::number(address);
    const auto dates = events.dateSpan(unit);
    if (!dates) {
        *error = events.lastError();
        return false;
    }
    if (dates->first.isEmpty())
        return true; // no event yet
    StateRows states(events.database());
    const auto last = states.last(address);
    if (!last) {
        *error = states.lastError();
        return false;
    }
    // From the day the kept states end: earlier days are as they were.
    QDate from = QDate::fromString(dates->first, QStringLiteral("yyyyMMdd"));
    // `*last` holds a row only when the unit already has kept states. The day its last one ends is
    // recomputed too, not the day after, since that span may have grown.
    if (*last)
        from = std::max(from, (*last)->end.date());
    QDate to = QDate::fromString(dates->second, QStringLiteral("yyyyMMdd"));
    // `to` is never earlier than `from` or than today on the PC clock, so the range is never
    // reversed and a state still running reaches the present.
    to = std::max({to, from, now.date()});

    RangeQuery q;
    q.db = events.connection();
    q.dialect = events.dialect();
    q.line = events.line();
    q.unit = unit;
    q.name = name;
    q.fromText = fixedDate(from);
    q.toText = fixedDate(to);
    q.now = now;
    const auto tl = computeTimeline(q, error);
    if (!tl)
        return false;
    std::vector<StateRow> rows;
    // Spans without data or without a state are left out; only real states become rows, named by
    // stateWord.
    for (const StateSpan &span : tl->spans)
        if (span.state != MachineState::NoData && span.state != MachineState::None)
            rows.push_back({span.start, span.end, stateWord(span.state)});
    // The rows replace those from 00:00 UTC of `from`, the day the recomputation starts, so
    // earlier days keep their rows and none is written twice.
    if (!states.replaceFrom(address, q.name, QDateTime(from, QTime(0, 0), Qt::UTC), rows)) {
        *error = states.lastError();
        return false;
    }
    // The live row's start was the first reading that found the state; the
    // unit logged when it began.
    const auto latest = states.last(address);
    if (!latest) {
        *error = states.lastError();
        return false;
    }
    // No kept state at all, as when every span lacked data: there is nothing to refine.
    if (!*latest)
        return true;
    LiveRows live(events.database());
    if (!live.refineSince(address, (*latest)->state, (*latest)->start, (*latest)->end)) {
        *error = live.lastError();
        return false;
    }
    return true;
}

} // namespace qm
