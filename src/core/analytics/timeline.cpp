/*
 * Builds a unit's timeline and its legend on top of the shared figure computation.
 * `computeTimeline` asks `computeUnitFigures` for the worked, stopped and timeline parts, and
 * keeps the first notice it raises as the reason for an empty result. `timelineLegend` turns a
 * lane's per-state totals into labelled hour texts.
 */
#include "core/analytics/timeline.h"

namespace qm {

std::optional<UnitTimeline> computeTimeline(const RangeQuery &q, QString *error)
{
    // The first thing the computation says is why it gave nothing.
    QString said;
    auto keep = [&said](const QString &t) {
        if (said.isEmpty())
            said = t;
    };
    // Both notice channels go to `keep`, so whichever message or error comes first is the one
    // reported.
    UnitFigures u = computeUnitFigures(q, Notices{keep, keep}, kWorkedPart | kStoppedPart | kTimelinePart);
    if (!u.timeline) {
        if (error)
            *error = said;
        return std::nullopt;
    }
    return std::move(u.timeline);
}

std::vector<LegendItem> timelineLegend(const UnitTimeline &lane)
{
    const auto &t = lane.total;
    const qint64 worked = t[size_t(MachineState::Working)];
    const qint64 stopped = t[size_t(MachineState::Stopped)];
    return {{MachineState::Working, QStringLiteral("Trabalhado ") + FormatHoursMinutes(worked)},
            {MachineState::Stopped, QStringLiteral("Parado ") + FormatHoursMinutes(stopped)},
            {MachineState::None, QStringLiteral("Energizado ") + FormatHoursMinutes(worked + stopped)},
            {MachineState::SwitchedOff,
             QStringLiteral("Desligado ") + FormatHoursMinutes(t[size_t(MachineState::SwitchedOff)])},
            {MachineState::NoData,
             stateWord(MachineState::NoData) + QLatin1Char(' ') + FormatHoursMinutes(t[size_t(MachineState::NoData)])}};
}

} // namespace qm
