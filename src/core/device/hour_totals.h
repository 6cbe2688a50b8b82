#pragma once
// The lifetime hour totals of a unit (table `Manutencao`): worked, stopped and
// energized hours carried across the resets of its hour meter.

#include "core/device/device_state.h"
#include "core/store/tables.h"

#include <QString>
#include <cstdint>

namespace qm {

class Station;

inline const QString kTotalsReadFailed = QStringLiteral("falha rx");

// Hours of one hour-meter time in thousandths, truncated toward zero
// (2 h 30 min is 2500; 3 s, less than a thousandth of an hour, is 0).
int64_t hourMeterThousandths(const HourMeterTime &t);
// The same as hours, kept to thousandths.
double hourMeterHours(const HourMeterTime &t);

// The row after adding a reading: each total grows by what the hour meter
// counted since the previous reading. A reading below the previous one means
// the hour meter started again from zero since (a reset elsewhere, a replaced
// unit): the whole reading is new, so a total never goes down. Totals are
// summed in whole thousandths, so a stored total never drifts by rounding.
MaintenanceUnit addHourMeterReading(const MaintenanceUnit &row, const HourMeterBlock &reading);

// A total as the "Totalizacao" fields show it: shortest general form with the
// regional decimal separator (1234,567; 12,5; 102).
QString formatTotal(double hours);

enum class TotalsUpdate {
    Updated,     // the row and the three fields hold the new totals
    ReadFailed,  // the last read failed: "falha rx" in the fields, nothing written
    NotEnrolled, // the unit has no `Manutencao` row: nothing written, nothing shown
    StoreFailed, // the row could not be read or written: abandoned, fields unchanged
};

// Adds the last hour-meter reading (`HourMeterReading`) to the totals of the
// unit at `address`, unless `HourMeterRxFailed` is set (which it clears).
TotalsUpdate UpdateHourTotals(Station &s, uint8_t address);
// The same for the current unit, right after `ReadHourMeter`.
TotalsUpdate UpdateHourTotals(Station &s);

} // namespace qm
