/*
 * Adds hour-meter readings to each unit's lifetime totals. Each total grows by the difference from
 * the stored previous reading, or by the whole reading after a drop; the sums are made in whole
 * thousandths of an hour. `UpdateHourTotals` consumes the failure flag left by `ReadHourMeter`,
 * then loads, saves and shows the unit's row.
 */
#include "core/device/hour_totals.h"

#include "core/common/regional.h"
#include "core/station.h"

#include <cmath>

namespace qm {

namespace {
const QString kTotalFields[3] = {QStringLiteral("edTotOn"), QStringLiteral("edTotOff"), QStringLiteral("edTotLin")};

// Rounding brings a stored 2.5 back to exactly 2500.
int64_t toThousandths(double hours) { return std::llround(hours * 1000.0); }

double addThousandths(double total, double previous, int64_t now)
{
    const int64_t prev = toThousandths(previous);
    // With a previous reading of 2500, a reading of 3100 adds 600 and a reading of 1200 adds 1200.
    // A negative reading adds 0.
    const int64_t counted = now >= prev ? now - prev : std::max<int64_t>(now, 0);
    return double(toThousandths(total) + counted) / 1000.0;
}
} // namespace

int64_t hourMeterThousandths(const HourMeterTime &t)
{
    // (minutes * 60 + seconds) / 3600 h in thousandths, truncated: exact in integers.
    const int64_t seconds = int64_t(t.minutes) * 60 + t.seconds;
    // 1 h 59 min 59 s gives 3599 × 1000 / 3600 = 999, so 1999.
    return int64_t(t.hours) * 1000 + seconds * 1000 / 3600;
}

double hourMeterHours(const HourMeterTime &t) { return double(hourMeterThousandths(t)) / 1000.0; }

MaintenanceUnit addHourMeterReading(const MaintenanceUnit &row, const HourMeterBlock &r)
{
    MaintenanceUnit u = row;
    u.TotOn = addThousandths(row.TotOn, row.PrevOn, hourMeterThousandths(r.worked));
    u.PrevOn = hourMeterHours(r.worked);
    u.TotOff = addThousandths(row.TotOff, row.PrevOff, hourMeterThousandths(r.stopped));
    u.PrevOff = hourMeterHours(r.stopped);
    u.TotLin = addThousandths(row.TotLin, row.PrevLin, hourMeterThousandths(r.energized));
    u.PrevLin = hourMeterHours(r.energized);
    return u;
}

QString formatTotal(double hours)
{
    QString text = QString::number(hours, 'g', 15);
    text.replace(QLatin1Char('.'), regionalDecimalPoint());
    return text;
}

TotalsUpdate UpdateHourTotals(Station &s, uint8_t address)
{
    DeviceState &d = s.device;
    if (d.HourMeterRxFailed) {
        // The flag is cleared, so a failure is reported once.
        d.HourMeterRxFailed = false;
        for (const QString &f : kTotalFields)
            s.view.setText(f, kTotalsReadFailed);
        return TotalsUpdate::ReadFailed;
    }
    MaintenanceTables tables(s.db);
    const auto row = tables.unit(address);
    if (!row)
        return tables.lastError().isEmpty() ? TotalsUpdate::NotEnrolled : TotalsUpdate::StoreFailed;
    const MaintenanceUnit u = addHourMeterReading(*row, d.HourMeterReading);
    if (!tables.saveTotals(u))
        return TotalsUpdate::StoreFailed;
    s.view.setText(kTotalFields[0], formatTotal(u.TotOn));
    s.view.setText(kTotalFields[1], formatTotal(u.TotOff));
    s.view.setText(kTotalFields[2], formatTotal(u.TotLin));
    return TotalsUpdate::Updated;
}

TotalsUpdate UpdateHourTotals(Station &s) { return UpdateHourTotals(s, s.selection.currentAddress()); }

} // namespace qm
