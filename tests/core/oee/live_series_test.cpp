// The counter's series as the live readings write it, on the simulator and
// the virtual clock: the blocks tell the counter's increase, the time a unit
// was silent stays uncovered, a reset counts from zero, and emptying the event
// table takes the line's series with it.

#include "core/collect/event_purge.h"
#include "core/oee/oee_events.h"
#include "core/schedule/live_readings.h"
#include "core/store/live_rows.h"
#include "core/store/oee_rows.h"
#include "support/sim_station.h"

#include <gtest/gtest.h>

namespace qm::test {
namespace {

const QDateTime kSeriesStart(QDate(2026, 3, 2), QTime(7, 59, 50), Qt::UTC);

struct SeriesRun {
    std::vector<qint64> readAt; // unit 1's reading of each round, by its clock
    qint64 increase = 0;        // what the simulated counter made while answering
};

// Unit 1 makes 3 pieces a round for six rounds, is silent for one, makes 3
// a round again, and is reset to zero by someone at the machine between two
// rounds (it had made 1 by the next).
SeriesRun runSeriesRounds(SimStation &t)
{
    t.station.machines.setNames({QStringLiteral("Tx_Todas"), QStringLiteral("Maquina 1")});
    t.clock.setWallTime(kSeriesStart);
    sim::SimUnit &u = *t.network.unit(1);
    u.holdMachine(sim::ActivityState{true, true}, t.clock.wallTime());
    LivePoller poller;
    SeriesRun run;
    const std::optional<uint32_t> counts[] = {100, 103, 106, 109, 112, 115, std::nullopt, 118, 121, 1, 4, 7};
    for (const auto &count : counts) {
        u.faults.silent = !count;
        u.setPieceCount(count ? *count : 119);
        t.clock.advanceUs(30'000'000);
        const LiveRound r = poller.round(t.station);
        EXPECT_TRUE(r.stored) << r.dbError.toStdString();
        LiveRows table(t.station.events.database());
        const auto rows = table.read();
        EXPECT_TRUE(rows && rows->size() == 1);
        if (!rows || rows->empty())
            return run;
        run.readAt.push_back(
            QDateTime(rows->front().read.date(), rows->front().read.time(), Qt::UTC).toSecsSinceEpoch());
    }
    run.increase = (115 - 100) + (121 - 118) + 7;
    return run;
}

TEST(LiveSeries, BlocksTellTheCounterAndLeaveTheSilentRoundUncovered)
{
    SimStation t(1);
    const SeriesRun run = runSeriesRounds(t);
    ASSERT_EQ(run.readAt.size(), 12u);
    OeeTables tables(t.station.events.database());
    const qint64 first = run.readAt.front(), last = run.readAt.back();
    const auto blocks = tables.pieceBlocks(1, first, last + 1);
    ASSERT_TRUE(blocks) << tables.lastError().toStdString();
    ASSERT_EQ(blocks->size(), 2u); // broken by the silent round

    const oee::PieceSum all = oee::piecesIn(*blocks, first - 3600, last + 3600);
    EXPECT_DOUBLE_EQ(all.pieces, double(run.increase));
    // Known from the first reading to the last before the silent round, and
    // from the first after it to the end.
    EXPECT_EQ(all.covered, (run.readAt[5] - first) + (last - run.readAt[7]));
    const oee::PieceSum silent = oee::piecesIn(*blocks, run.readAt[5], run.readAt[7]);
    EXPECT_DOUBLE_EQ(silent.pieces, 0);
    EXPECT_EQ(silent.covered, 0);
    // Across the reset: the 1 made after it counts, not a fall of 120.
    EXPECT_DOUBLE_EQ(oee::piecesIn(*blocks, run.readAt[8], last + 1).pieces, 7);
    EXPECT_DOUBLE_EQ(oee::piecesIn(*blocks, run.readAt[8], run.readAt[9]).pieces, 1);
}

TEST(LiveSeries, EmptyingTheEventTableTakesTheLinesSeries)
{
    SimStation t(1);
    const SeriesRun run = runSeriesRounds(t);
    ASSERT_EQ(run.readAt.size(), 12u);
    Database &db = t.station.events.database();
    const QDateTime at = QDateTime::fromSecsSinceEpoch(run.readAt.front(), Qt::UTC);
    ASSERT_TRUE(insertOeeEvents(db, {{1, "Hon", at, at.addSecs(600), 100}}));
    // Another line's series in the same database stays.
    Database other;
    ASSERT_TRUE(other.open(db.connection().databaseName()));
    other.setLine(QStringLiteral("tornos"));
    ASSERT_TRUE(writeOeeSeries(other, 1, {{at, 7}, {at.addSecs(30), 9}}, 90));

    t.op.answers = {Answer::Ok, Answer::Ok};
    EXPECT_EQ(purgeEventTable(t.station), PurgeResult::Purged);
    OeeTables mine(db), theirs(other);
    EXPECT_EQ(mine.pieceBlocks(1, run.readAt.front(), run.readAt.back() + 1),
              std::optional<std::vector<oee::PieceBlock>>(std::vector<oee::PieceBlock>{}));
    const auto kept = theirs.pieceBlocks(1, run.readAt.front(), run.readAt.back() + 1);
    ASSERT_TRUE(kept);
    EXPECT_DOUBLE_EQ(oee::piecesIn(*kept, run.readAt.front(), run.readAt.back()).pieces, 2);
}

} // namespace
} // namespace qm::test
