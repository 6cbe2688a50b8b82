#pragma once
// The units' side of the data logger: machine activity over some days, and the
// logger bytes a unit would have written for it.

#include "core/collect/logger_decoder.h"

#include <QByteArray>
#include <QDateTime>
#include <cstdint>
#include <vector>

namespace qm::sim {

struct ActivityEvent {
    QDateTime at;
    EventKind kind;
};

// Where a unit's machine stands at some moment: the unit powered, the machine working.
struct ActivityState {
    bool powered = false;
    bool working = false;
    bool operator==(const ActivityState &) const = default;
};

// The state after `events`, begun in `before`.
ActivityState stateAfter(ActivityState before, const std::vector<ActivityEvent> &events);

// A plausible shop-floor script over `days` days from `start` (same seed, same
// script): each working day the unit is powered in the morning, the machine
// starts and stops through the shift, now and then the supply drops for a few
// minutes while the machine stands, and at night the machine stops and the unit
// is switched off. Saturdays end at midday, Sundays are idle. Nothing happens
// at or before `start`; times strictly increase.
//
// `at` is the machine's state at `start`, so a script can continue another: a
// unit powered at `start` goes on with its shift (its machine still working if
// it was), or closes it soon when the shift is over; a unit found powered in
// the small hours or on a Sunday is switched off.
std::vector<ActivityEvent> makeActivityScript(const QDateTime &start, int days, uint32_t seed, ActivityState at = {});

// The logger bytes for `events`, oldest first: a full 7-byte record for the
// first event; on a change of date the unit alternates between stamping the
// next event fully and writing a 4-byte date record before its 3-byte record;
// 3-byte records otherwise. Years must lie in 2000..2031.
QByteArray encodeLoggerRecords(const std::vector<ActivityEvent> &events);

} // namespace qm::sim
