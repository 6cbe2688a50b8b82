#pragma once
// The states of a unit over a date range as spans of time, for the timeline:
// the spans the figures of "Resultado" are the sums of (see results.h), so the
// legend and the fields agree to the second. Powered but not working counts as
// stopped; the part of the range after the unit's last collection is "sem
// dados", not a state.

#include "core/analytics/results.h"

#include <QString>
#include <optional>
#include <vector>

namespace qm {

// Nothing when the dates do not convert, the range ends before it starts, or
// the table cannot be read; `error` then says why.
std::optional<UnitTimeline> computeTimeline(const RangeQuery &q, QString *error = nullptr);

// One entry of a lane's legend: a swatch in the colour of `state` (None: no
// swatch) and its text, a figure of the fields with its hours.
struct LegendItem {
    MachineState state = MachineState::None;
    QString text;
};
// "Trabalhado h:m", "Parado h:m", "Energizado h:m" (worked plus stopped, no
// swatch), "Desligado h:m", "sem dados h:m".
std::vector<LegendItem> timelineLegend(const UnitTimeline &lane);

} // namespace qm
