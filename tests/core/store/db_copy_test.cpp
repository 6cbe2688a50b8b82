// A line's file copied into a plant's database again and again, with
// collections between: each copy brings only the rows added since, so every
// event is there once, and the units' machine states there are the ones the
// line's own file keeps, with no collection on the plant's side; its live
// readings come with the first copy.

#include "core/analytics/copied_states.h"
#include "core/collect/collection.h"
#include "core/schedule/live_readings.h"
#include "core/store/db_copy.h"
#include "core/store/live_rows.h"
#include "sim/activity_script.h"
#include "support/sim_station.h"
#include "support/stored_events.h"
#include "support/test_database.h"

namespace qm::test {
namespace {

class LineCopy : public testing::TestWithParam<Backend> {};

TEST_P(LineCopy, EachCopyBringsOnlyNewRowsAndTheStatesOfItsUnits)
{
    TestDatabase db(GetParam());
    QM_REQUIRE_DATABASE(db);
    const QString line = QStringLiteral("Prensas");
    SimStation pc(2);
    pc.station.setLine(line);
    pc.select({1, 2});
    const CopySource source{pc.station.dir.databasePath(), pc.station.dir.databasePath()};
    // The plant's side reads the line from the target.
    SimStation office(2);
    office.station.config.databasePath = db.path();
    office.station.setLine(line);

    std::vector<std::string> expected;
    // A mark that is anything but the last row taken shows by the third copy
    // at the latest; the fourth has nothing new.
    const QDate starts[] = {QDate(2017, 2, 20), QDate(2017, 3, 8), QDate(2017, 3, 13), QDate()};
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("copy " + std::to_string(round + 1));
        if (starts[round].isValid()) {
            if (round > 0)
                pc.clock.setWallTime(QDateTime(starts[round].addDays(4), QTime(9, 0)));
            for (int a = 1; a <= 2; ++a) {
                const auto script =
                    sim::makeActivityScript(QDateTime(starts[round], QTime(0, 0)), 3, uint32_t(100 * round + a));
                pc.network.unit(a)->logger = sim::encodeLoggerRecords(script);
                appendScriptEvents(expected, a, script);
            }
            ASSERT_TRUE(Button3Click(pc.station).ok());
            // What the units did at the line's live reading goes with the first copy.
            if (round == 0) {
                EXPECT_TRUE(LivePoller().round(pc.station).stored);
            }
        }
        CopyCounts counts;
        QString error;
        ASSERT_TRUE(copyLineDatabase(source, db.path(), line, &counts, &error)) << error.toStdString();
        EXPECT_EQ(counts.firstCopy, round == 0);
        EXPECT_EQ(counts.units, (std::vector<int>{1, 2}));
        if (!starts[round].isValid()) {
            EXPECT_EQ(counts.rows.value(QStringLiteral("tbHorimetro")), 0);
        }
        ASSERT_TRUE(refreshCopiedStates(pc.station, db.path(), line, counts.units, &error)) << error.toStdString();

        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(storedEvents(office.station), expected);
        const auto states = stateViewRows(office.station.events.connection(), line);
        ASSERT_TRUE(pc.station.events.open(pc.station.dir.databasePath()));
        EXPECT_EQ(states, stateViewRows(pc.station.events.connection(), line));
        EXPECT_FALSE(states.empty());
        const auto live = LiveRows(office.station.events.database()).read();
        ASSERT_TRUE(live.has_value());
        EXPECT_EQ(live->size(), 8u) << "every machine of the line's list";
        EXPECT_EQ(live, LiveRows(pc.station.events.database()).read());
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, LineCopy, testing::Values(Backend::SQLite, Backend::PostgreSQL), backendParamName);

} // namespace
} // namespace qm::test
