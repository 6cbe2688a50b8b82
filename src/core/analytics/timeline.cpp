#include "core/analytics/timeline.h"

namespace qm {

namespace {

QDateTime moment(const QDate &d, int secs)
{
    return QDateTime(d, QTime(0, 0), Qt::UTC).addSecs(secs);
}

struct Event {
    QDateTime at;
    MachineState state;
};

// Same order of columns as the stopped-time walk classifies a row.
std::optional<Event> eventOf(const EventRecord &r, const QDate &date)
{
    const std::pair<const std::optional<QString> *, MachineState> kinds[] = {{&r.HLinOn, MachineState::Energized},
                                                                             {&r.Hon, MachineState::Working},
                                                                             {&r.Hoff, MachineState::Stopped},
                                                                             {&r.HLinOff, MachineState::SwitchedOff}};
    for (const auto &[column, state] : kinds) {
        if (!*column)
            continue;
        const auto t = parseTimeOfDay(**column);
        if (!t)
            return std::nullopt;
        return Event{moment(date, *t), state};
    }
    return std::nullopt;
}

MachineState stateBefore(MachineState first)
{
    switch (first) {
    case MachineState::Working:
        return MachineState::Stopped;
    case MachineState::Stopped:
        return MachineState::Working;
    case MachineState::Energized:
        return MachineState::SwitchedOff;
    case MachineState::SwitchedOff:
        return MachineState::Energized;
    case MachineState::None:
        break;
    }
    return MachineState::SwitchedOff;
}

} // namespace

std::optional<UnitTimeline> computeTimeline(const RangeQuery &q, QString *error)
{
    const auto S = parseDayFirstDate(q.fromText.left(20));
    const auto E = parseDayFirstDate(q.toText.left(20));
    if (!S || !E || *E < *S) {
        if (error)
            *error = QStringLiteral("Data invalida");
        return std::nullopt;
    }
    if (!q.db.isOpen()) {
        if (error)
            *error = q.dbError;
        return std::nullopt;
    }
    UnitRows rows(q.db, q.unit);
    const auto candidates = rows.candidates(*S, *E);
    if (!candidates) {
        if (error)
            *error = rows.lastError();
        return std::nullopt;
    }

    const QDateTime rangeStart = moment(*S, 0);
    QDateTime rangeEnd = moment(E->addDays(1), 0);
    const QDateTime now = moment(q.now.date(), q.now.time().msecsSinceStartOfDay() / 1000);
    if (now > rangeStart && now < rangeEnd)
        rangeEnd = now;

    std::vector<Event> events;
    for (const EventRecord &r : *candidates) {
        if (!r.DataLin)
            continue;
        const auto d = parseDayFirstDate(*r.DataLin);
        if (!d || *d < *S || *d > *E)
            continue;
        if (const auto e = eventOf(r, *d))
            events.push_back(*e);
    }

    UnitTimeline tl;
    tl.unit = q.unit;
    QDateTime cursor = rangeStart;
    MachineState state = events.empty() ? MachineState::SwitchedOff : stateBefore(events.front().state);
    auto close = [&](const QDateTime &until) {
        const QDateTime end = std::min(until, rangeEnd);
        if (end <= cursor)
            return;
        if (!tl.spans.empty() && tl.spans.back().state == state && tl.spans.back().end == cursor)
            tl.spans.back().end = end;
        else
            tl.spans.push_back(StateSpan{cursor, end, state});
        tl.total[size_t(state)] += cursor.secsTo(end);
        cursor = end;
    };
    // Events out of time order (a unit's clock set back) do not rewind the lane.
    for (const Event &e : events) {
        close(e.at);
        state = e.state;
    }
    close(rangeEnd);
    return tl;
}

} // namespace qm
