// A line's connection to the plant's server lies idle between two scheduled
// slots while the server goes away and comes back, shut down or crashed: the
// next slot connects again before its first statement, so its units' events
// are stored, each once, and the units are emptied. These tests stop the
// server, so they run alone.

#include "core/schedule/scheduler.h"
#include "sim/activity_script.h"
#include "support/sim_station.h"
#include "support/stored_events.h"
#include "support/test_database.h"

namespace qm::test {
namespace {

TEST(Plant, ASlotAfterTheServerRestartedStoresEveryEventOnce)
{
    TestDatabase db(Backend::PostgreSQL);
    QM_REQUIRE_DATABASE(db);
    if (qEnvironmentVariable("QM_TEST_PG_STOP").isEmpty() || qEnvironmentVariable("QM_TEST_PG_KILL").isEmpty())
        GTEST_SKIP() << "no way to stop the test server (QM_TEST_PG_STOP, QM_TEST_PG_KILL)";

    SimStation t(3);
    t.station.config.databasePath = db.path();
    t.station.setLine(QStringLiteral("Prensas"));
    const std::vector<uint8_t> units{1, 2, 3};
    std::vector<std::string> expected;
    // How the server went away before each slot but the first.
    const char *const downs[] = {nullptr, "QM_TEST_PG_STOP", "QM_TEST_PG_KILL"};
    for (int slot = 0; slot < 3; ++slot) {
        SCOPED_TRACE(downs[slot] ? downs[slot] : "first slot");
        if (downs[slot]) {
            ASSERT_TRUE(t.station.events.isOpen()) << "the slot before left its connection open";
            ASSERT_TRUE(runServerCommand(downs[slot]));
            ASSERT_TRUE(runServerCommand("QM_TEST_PG_START"));
        }
        const QDate day = QDate(2017, 2, 20).addDays(10 * slot);
        t.clock.setWallTime(QDateTime(day.addDays(4), QTime(9, 0)));
        for (uint8_t a : units) {
            const auto script = sim::makeActivityScript(QDateTime(day, QTime(0, 0)), 3, uint32_t(10 * slot + a));
            t.network.unit(a)->logger = sim::encodeLoggerRecords(script);
            appendScriptEvents(expected, a, script);
        }
        const SlotRun run = CollectSlot(t.station, 1, units, false);
        EXPECT_TRUE(run.ok()) << slotResultLine(t.station, run, t.clock.wallTime()).toStdString();
        for (uint8_t a : units)
            EXPECT_TRUE(t.network.unit(a)->logger.isEmpty()) << "unit " << int(a);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(storedEvents(t.station), expected);
}

} // namespace
} // namespace qm::test
