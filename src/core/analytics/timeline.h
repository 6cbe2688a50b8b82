#pragma once
// The states of a unit over a date range as spans of time, for the timeline:
// each event starts the state it reports (working after a start, stopped after
// a stop, energized after power-on, switched off after power-off), which lasts
// until the unit's next event. Before the first event of the range the unit is
// taken to be in the state that event ends (stopped before a start, as the
// stopped time counts it); after the last one its state lasts to the end of the
// range, or to the present moment when that falls inside the range.

#include "core/analytics/results.h"

#include <QDateTime>
#include <array>
#include <optional>
#include <vector>

namespace qm {

struct StateSpan {
    QDateTime start; // UTC-free wall times of the unit's clock (Qt::UTC arithmetic)
    QDateTime end;
    MachineState state = MachineState::None;
    qint64 seconds() const { return start.secsTo(end); }
};

struct UnitTimeline {
    QString unit;
    QString name;
    std::vector<StateSpan> spans;
    // Seconds in each state, indexed by MachineState.
    std::array<qint64, 5> total{};
};

// Nothing when the dates do not convert or the table cannot be read.
std::optional<UnitTimeline> computeTimeline(const RangeQuery &q, QString *error = nullptr);

} // namespace qm
