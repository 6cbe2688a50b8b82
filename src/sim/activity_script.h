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

// A plausible shop-floor script over `days` days from `start` (same seed, same
// script): each working day the unit is powered in the morning, the machine
// starts and stops through the shift, now and then the supply drops for a few
// minutes while the machine stands, and at night the machine stops and the unit
// is switched off. Saturdays end at midday, Sundays are idle. Nothing happens
// before `start`; times strictly increase.
std::vector<ActivityEvent> makeActivityScript(const QDateTime &start, int days, uint32_t seed);

// The logger bytes for `events`, oldest first: a full 7-byte record for the
// first event; on a change of date the unit alternates between stamping the
// next event fully and writing a 4-byte date record before its 3-byte record;
// 3-byte records otherwise. Years must lie in 2000..2031.
QByteArray encodeLoggerRecords(const std::vector<ActivityEvent> &events);

} // namespace qm::sim
