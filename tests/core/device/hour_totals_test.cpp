/*
 * Checks how hour-meter readings become maintenance totals: a reading turned into truncated
 * thousandths of an hour, a reading added to a stored row by its difference from the previous
 * reading, totals formatted with the regional decimal separator, and UpdateHourTotals run against
 * a simulated station and its database. The pure functions are tested with tables of cases. The
 * last test drives one enrolled unit through a failed read, an unknown address, a good read and a
 * closed database, in that order, because each step starts from the view and row the previous step
 * left.
 */
#include "core/common/regional.h"
#include "core/device/hour_totals.h"
#include "support/qt_print.h"
#include "support/sim_station.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// Builds a block with only the worked counter set; the stopped and energized counters keep their
// defaults.
HourMeterBlock worked(int h, int m, int s)
{
    HourMeterBlock b;
    b.worked = {h, uint8_t(m), uint8_t(s)};
    return b;
}

TEST(HourTotals, ReadingInThousandthsTruncated)
{
    // 2 h 30 min is 2.5 h, which is 2500 thousandths.
    EXPECT_EQ(hourMeterThousandths({2, 30, 0}), 2500);
    // 3 s is 0.83 thousandths of an hour, and truncation gives 0.
    EXPECT_EQ(hourMeterThousandths({0, 0, 3}), 0);  // less than 3.6 s
    // 4 s is 1.11 thousandths, truncated to 1.
    EXPECT_EQ(hourMeterThousandths({0, 0, 4}), 1);
    // 12 h 59 min 59 s is 12.99972 h, so truncation gives 12999 and not 13000.
    EXPECT_EQ(hourMeterThousandths({12, 59, 59}), 12999);
    // The same reading in hours as a double; 2.5 is exact, so EXPECT_EQ can compare it.
    EXPECT_EQ(hourMeterHours({2, 30, 0}), 2.5);
}

TEST(HourTotals, AddingReadings)
{
    struct Case {
        const char *name;
        double tot, prev;
        HourMeterBlock reading;
        double newTot, newPrev;
    } cases[] = {
        {"difference since the last reading", 100.0, 10.0, worked(12, 0, 0), 102.0, 12.0},
        {"the same reading again", 102.0, 12.0, worked(12, 0, 0), 102.0, 12.0},
        // A total that is no exact binary fraction must not creep down by a thousandth.
        {"the same reading, inexact total", 100.3, 12.0, worked(12, 0, 0), 100.3, 12.0},
        {"after a reset", 7.125, 0.0, worked(0, 30, 0), 7.625, 0.5},
        // The hour meter started again since the last update: its whole reading is new.
        {"a smaller reading", 40.0, 30.0, worked(2, 0, 0), 42.0, 2.0},
        {"seconds below a thousandth", 1.0, 0.0, worked(0, 0, 3), 1.0, 0.0},
    };
    // Each case gets a fresh row, so no result carries into the next case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MaintenanceUnit row;
        row.Endereco = 4;
        row.NomeServo = QStringLiteral("Injetora 4");
        row.TotOn = c.tot;
        row.PrevOn = c.prev;
        // When the reading is not smaller than PrevOn, the difference is added and PrevOn becomes
        // the reading: 12 - 10 = 2 gives 102. A smaller reading is added whole. EXPECT_EQ compares
        // exactly, so a zero difference must give back 100.3 bit for bit.
        const MaintenanceUnit u = addHourMeterReading(row, c.reading);
        EXPECT_EQ(u.TotOn, c.newTot);
        EXPECT_EQ(u.PrevOn, c.newPrev);
        // The address and name must come through the update unchanged.
        EXPECT_EQ(u.Endereco, 4);
        EXPECT_EQ(u.NomeServo, "Injetora 4");
    }
}

TEST(HourTotals, ShownWithTheRegionalSeparator)
{
    // The separator comes from the regional settings, so the expected strings are built from it
    // and not hard-coded.
    const QChar sep = regionalDecimalPoint();
    EXPECT_EQ(formatTotal(1234.567), "1234" + QString(sep) + "567");
    EXPECT_EQ(formatTotal(12.5), "12" + QString(sep) + "5");
    // Whole totals show neither a separator nor trailing zeros.
    EXPECT_EQ(formatTotal(102.0), "102");
    EXPECT_EQ(formatTotal(0.0), "0");
}

TEST(HourTotals, UpdateOfTheStoredRow)
{
    test::SimStation t;
    // The database must be open before MaintenanceTables reads or writes rows.
    ASSERT_TRUE(t.station.db.open(t.station.dir.databasePath()));
    MaintenanceTables m(t.station.db);
    ASSERT_TRUE(m.enroll(2, QStringLiteral("Prensa 2")));
    // The three total fields start as "antes", so the test can see which steps overwrite them.
    const QString fields[] = {QStringLiteral("edTotOn"), QStringLiteral("edTotOff"), QStringLiteral("edTotLin")};
    for (const QString &f : fields)
        t.station.view.setText(f, QStringLiteral("antes"));

    // A failed read: "falha rx", the flag cleared, nothing written.
    t.station.device.HourMeterReading = worked(5, 0, 0);
    // Marks the last reception as failed, even though a reading is present.
    t.station.device.HourMeterRxFailed = true;
    EXPECT_EQ(UpdateHourTotals(t.station, 2), TotalsUpdate::ReadFailed);
    // The update clears the flag, so the next call starts with a clean state.
    EXPECT_FALSE(t.station.device.HourMeterRxFailed);
    for (const QString &f : fields)
        EXPECT_EQ(t.station.view.text(f), "falha rx");
    // Nothing is written: the enrolled row still has its starting total of 0.
    EXPECT_EQ(m.unit(2)->TotOn, 0.0);

    // A unit not enrolled is skipped silently.
    EXPECT_EQ(UpdateHourTotals(t.station, 3), TotalsUpdate::NotEnrolled);
    EXPECT_EQ(t.station.view.text(fields[0]), "falha rx");

    // Stopped 1 h 15 min is 1.25 h and energized 6 h 15 min is 6.25 h; these are the first
    // readings after enrolment, so each becomes the whole total.
    HourMeterBlock r = worked(5, 0, 0);
    r.stopped = {1, 15, 0};
    r.energized = {6, 15, 0};
    t.station.device.HourMeterReading = r;
    EXPECT_EQ(UpdateHourTotals(t.station, 2), TotalsUpdate::Updated);
    // Reads the stored row back, so the values checked are the ones written to the database.
    const MaintenanceUnit u = *m.unit(2);
    EXPECT_EQ(u.TotOn, 5.0);
    EXPECT_EQ(u.TotOff, 1.25);
    EXPECT_EQ(u.TotLin, 6.25);
    EXPECT_EQ(u.PrevLin, 6.25);
    EXPECT_EQ(t.station.view.text(fields[0]), "5");
    // Fractional totals show the regional separator, for example 1.25 shown as "1,25" where the
    // comma is the separator.
    EXPECT_EQ(t.station.view.text(fields[1]), "1" + QString(regionalDecimalPoint()) + "25");

    // A closed database abandons the update and leaves the fields.
    t.station.db.close();
    // With the database closed the update stops before the view, so the field still shows "5".
    EXPECT_EQ(UpdateHourTotals(t.station, 2), TotalsUpdate::StoreFailed);
    EXPECT_EQ(t.station.view.text(fields[0]), "5");
}

} // namespace
} // namespace qm
