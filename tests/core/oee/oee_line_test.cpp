// A line of simulated units whose machines run to a known script over two
// shifts with breaks and a day off: the live readings keep the piece counter's
// series (through a counter reset at a shift change), a collection brings the
// events, and each shift's availability, performance, quality and OEE equal
// the script's, the pieces within one poll interval; and the time after the
// last collection is left out, its pieces with it.

#include "core/collect/collection.h"
#include "core/oee/oee.h"
#include "core/oee/oee_table.h"
#include "core/schedule/live_readings.h"
#include "core/store/oee_rows.h"
#include "sim/activity_script.h"
#include "support/sim_station.h"
#include "support/test_database.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace qm {
namespace {

using test::Backend;
using test::SimStation;
using test::TestDatabase;

const QDate kMonday(2026, 12, 14);
constexpr int kPollSecs = 60;
constexpr int kSecondsPerPiece = 20;
constexpr double kIdealCycle = 15;

QDateTime on(const QDate &d, int h, int m)
{
    return QDateTime(d, QTime(h, m));
}

// Each working day: powered 05:50, works 06:00-09:00 and 09:40-21:00,
// switched off at 21:30. Tuesday is a day off and nothing runs.
std::vector<sim::ActivityEvent> script()
{
    std::vector<sim::ActivityEvent> events;
    for (const QDate &d : {kMonday, kMonday.addDays(2)}) {
        events.push_back({on(d, 5, 50), EventKind::HLinOn});
        events.push_back({on(d, 6, 0), EventKind::Hon});
        events.push_back({on(d, 9, 0), EventKind::Hoff});
        events.push_back({on(d, 9, 40), EventKind::Hon});
        events.push_back({on(d, 21, 0), EventKind::Hoff});
        events.push_back({on(d, 21, 30), EventKind::HLinOff});
    }
    return events;
}

class OeeLine : public ::testing::TestWithParam<Backend> {};

TEST_P(OeeLine, EachShiftsFiguresAreTheScriptsWithinOnePollInterval)
{
    TestDatabase db(GetParam());
    QM_REQUIRE_DATABASE(db);
    SimStation t(2);
    t.station.machines.setNames({QStringLiteral("Tx_Todas"), QStringLiteral("Prensa"), QStringLiteral("Torno")});
    t.station.config.databasePath = db.path();
    const QDateTime first = on(kMonday, 5, 0);
    t.clock.setWallTime(first);
    ASSERT_TRUE(t.station.events.open(eventDatabasePath(t.station.config.databasePath, t.station.dir)));
    {
        // Thousands of rounds: a sync to disk each is the test's whole time.
        QSqlQuery q(t.station.events.connection());
        ASSERT_TRUE(q.exec(GetParam() == Backend::SQLite ? QStringLiteral("PRAGMA synchronous=OFF")
                                                         : QStringLiteral("SET synchronous_commit = off")));
    }
    {
        OeeTables tables(t.station.events.database());
        QString why;
        oee::ShiftCalendar c;
        c.shifts.push_back(*oee::makeShift(QStringLiteral("A"), QStringLiteral("06:00"), QStringLiteral("14:00"),
                                           QStringLiteral("1-5"), QStringLiteral("10:00-10:30"), &why));
        c.shifts.push_back(*oee::makeShift(QStringLiteral("B"), QStringLiteral("14:00"), QStringLiteral("22:00"),
                                           QStringLiteral("1-5"), QStringLiteral("18:00-18:30"), &why));
        c.daysOff.insert(kMonday.addDays(1));
        ASSERT_TRUE(tables.saveCalendar(c)) << tables.lastError().toStdString();
        ASSERT_TRUE(tables.setIdealCycle(1, kIdealCycle));
        ASSERT_TRUE(tables.setIdealCycle(2, kIdealCycle));
        ASSERT_TRUE(tables.setRejects(1, kMonday, QStringLiteral("A"), 30, QStringLiteral("ana"),
                                      QDateTime(kMonday, QTime(14, 5), Qt::UTC)));
    }
    const auto events = script();
    for (int a : {1, 2})
        t.network.unit(uint8_t(a))->logger = sim::encodeLoggerRecords(events);

    // The machines' state at a moment, and the pieces since the counter's
    // last reset: one every 20 s worked. The counter is reset on Monday
    // 14:00:10, as a collection at the shift change would.
    const QDateTime reset = on(kMonday, 14, 0).addSecs(10);
    auto stateAt = [&](const QDateTime &at) {
        sim::ActivityState st;
        for (const auto &e : events)
            if (e.at <= at)
                st = sim::stateAfter(st, {e});
        return st;
    };
    std::vector<std::pair<QDateTime, QDateTime>> worked;
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].kind == EventKind::Hon)
            worked.push_back({events[i].at, events[i + 1].at});
    auto piecesAt = [&](const QDateTime &at) {
        const QDateTime from = at >= reset ? reset : first;
        qint64 secs = 0;
        for (const auto &[a, z] : worked)
            secs += std::max<qint64>(0, std::max(a, from).secsTo(std::min(z, at)));
        return uint32_t(secs / kSecondsPerPiece);
    };

    // Every transition and every poll, in time order, on the virtual clock.
    std::vector<QDateTime> moments;
    const QDateTime last = on(kMonday.addDays(2), 23, 0);
    for (QDateTime m = first; m <= last; m = m.addSecs(kPollSecs))
        moments.push_back(m);
    for (const auto &e : events)
        moments.push_back(e.at);
    moments.push_back(reset);
    std::sort(moments.begin(), moments.end());
    moments.erase(std::unique(moments.begin(), moments.end()), moments.end());
    LivePoller poller;
    poller.setInterval(kPollSecs);
    for (const QDateTime &m : moments) {
        t.clock.advanceUs(t.clock.wallTime().msecsTo(m) * 1000);
        for (int a : {1, 2}) {
            sim::SimUnit &u = *t.network.unit(uint8_t(a));
            u.holdMachine(stateAt(m), m);
            u.setPieceCount(piecesAt(m));
        }
        if (m.secsTo(first) % kPollSecs == 0) {
            const LiveRound lr = poller.round(t.station);
            ASSERT_TRUE(lr.stored) << lr.dbError.toStdString();
        }
    }
    t.select({1, 2});
    ASSERT_TRUE(Button3Click(t.station).ok());

    oee::Request r;
    r.from = kMonday;
    r.to = kMonday.addDays(2);
    r.machines = {{1, QStringLiteral("Prensa")}, {2, QStringLiteral("Torno")}};
    r.now = t.clock.wallTime();
    QString error;
    const auto rows = oee::computeRows(t.station.events.database(), r, &error);
    ASSERT_TRUE(rows) << error.toStdString();
    // Two machines, two shifts on Monday and Wednesday; Tuesday is off.
    ASSERT_EQ(rows->size(), 8u);

    struct Want {
        const char *shift;
        qint64 worked, stopped, off;
    };
    // Planned 7:30 each: A loses 09:00-09:40 stopped; B stops at 21:00 and is
    // switched off at 21:30.
    const Want want[] = {{"A", (180 + 20 + 210) * 60, 40 * 60, 0}, {"B", (240 + 150) * 60, 30 * 60, 30 * 60}};
    for (const oee::Row &row : *rows) {
        SCOPED_TRACE(row.machine.toStdString() + " " + row.day.toString().toStdString() + " " + row.shift.toStdString());
        const Want &w = row.shift == QLatin1String("A") ? want[0] : want[1];
        const oee::Figures &f = row.figures;
        EXPECT_NE(row.day, kMonday.addDays(1));
        EXPECT_EQ(f.planned(), 450 * 60);
        EXPECT_EQ(f.noData, 0);
        EXPECT_EQ(f.worked, w.worked);
        EXPECT_EQ(f.stopped, w.stopped);
        EXPECT_EQ(f.off, w.off);
        EXPECT_FALSE(f.coarse);
        EXPECT_EQ(f.piecesNoData, 0);
        // The pieces of the worked planned time, within one poll interval's.
        const double pieces = double(w.worked) / kSecondsPerPiece;
        EXPECT_NEAR(f.pieces, pieces, double(kPollSecs) / kSecondsPerPiece);
        EXPECT_DOUBLE_EQ(*f.availability(), double(w.worked) / (450 * 60));
        EXPECT_NEAR(*f.performance(), kIdealCycle / kSecondsPerPiece, 0.003);
        const bool rated = row.address == 1 && row.day == kMonday && row.shift == QLatin1String("A");
        ASSERT_EQ(f.quality().has_value(), rated);
        const double q = rated ? (f.pieces - 30) / f.pieces : 1.0;
        EXPECT_NEAR(*f.oee(), double(w.worked) / (450 * 60) * (kIdealCycle / kSecondsPerPiece) * q, 0.003);
    }
    // The table every view shows: Monday's shift A of the first machine.
    const oee::Table table = oee::oeeTable(*rows, {oee::Period::Shift, true});
    ASSERT_EQ(table.rows.size(), 8u);
    EXPECT_EQ(table.rows[0].mid(0, 9),
              (QStringList{QString(), QStringLiteral("1"), QStringLiteral("Prensa"), QStringLiteral("14/12/2026"),
                           QStringLiteral("A"), QStringLiteral("7:30"), QStringLiteral("6:50"), QStringLiteral("0:40"),
                           QStringLiteral("0:00")}));
    EXPECT_EQ(table.header[12], QStringLiteral("Disponibilidade"));
    EXPECT_EQ(table.rows[0][12], QStringLiteral("91,1%"));
    EXPECT_EQ(table.rows[0][13], QStringLiteral("75,0%"));
}

// Readings go on after the last collection, the events do not: the time
// after it is "sem dados", left out of planned time, and its pieces are not
// matched with worked time nobody knows yet.
TEST(OeeLineSQLite, PiecesAfterTheLastCollectionAreLeftOutWithItsTime)
{
    SimStation t(1);
    t.station.machines.setNames({QStringLiteral("Tx_Todas"), QStringLiteral("Prensa")});
    const QDateTime first = on(kMonday, 5, 0), collected = on(kMonday, 12, 0), now = on(kMonday, 14, 0);
    t.clock.setWallTime(first);
    ASSERT_TRUE(t.station.events.open(eventDatabasePath(t.station.config.databasePath, t.station.dir)));
    {
        QSqlQuery q(t.station.events.connection());
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA synchronous=OFF")));
        OeeTables tables(t.station.events.database());
        QString why;
        oee::ShiftCalendar c;
        c.shifts.push_back(*oee::makeShift(QStringLiteral("A"), QStringLiteral("06:00"), QStringLiteral("14:00"),
                                           QStringLiteral("1-5"), QStringLiteral("10:00-10:30"), &why));
        ASSERT_TRUE(tables.saveCalendar(c));
        ASSERT_TRUE(tables.setIdealCycle(1, kIdealCycle));
    }
    sim::SimUnit &u = *t.network.unit(1);
    u.logger = sim::encodeLoggerRecords({{on(kMonday, 5, 50), EventKind::HLinOn}, {on(kMonday, 6, 0), EventKind::Hon}});
    LivePoller poller;
    poller.setInterval(kPollSecs);
    for (QDateTime m = first; m <= now; m = m.addSecs(kPollSecs)) {
        t.clock.advanceUs(t.clock.wallTime().msecsTo(m) * 1000);
        const bool working = m >= on(kMonday, 6, 0);
        u.holdMachine(sim::ActivityState{m >= on(kMonday, 5, 50), working}, m);
        u.setPieceCount(working ? uint32_t(on(kMonday, 6, 0).secsTo(m) / kSecondsPerPiece) : 0);
        if (m == collected) {
            t.select({1});
            ASSERT_TRUE(Button3Click(t.station).ok());
            u.setPieceCount(uint32_t(on(kMonday, 6, 0).secsTo(m) / kSecondsPerPiece));
        }
        ASSERT_TRUE(poller.round(t.station).stored);
    }
    oee::Request r{kMonday, kMonday, {{1, QStringLiteral("Prensa")}}, t.clock.wallTime(), QString()};
    QString error;
    const auto rows = oee::computeRows(t.station.events.database(), r, &error);
    ASSERT_TRUE(rows) << error.toStdString();
    ASSERT_EQ(rows->size(), 1u);
    const oee::Figures &f = rows->front().figures;
    EXPECT_EQ(f.scheduled, 450 * 60);
    EXPECT_EQ(f.noData, 2 * 3600);
    EXPECT_EQ(f.worked, 330 * 60);
    EXPECT_DOUBLE_EQ(*f.availability(), 1.0);
    EXPECT_NEAR(f.pieces, 330.0 * 60 / kSecondsPerPiece, double(kPollSecs) / kSecondsPerPiece);
    EXPECT_NEAR(*f.performance(), kIdealCycle / kSecondsPerPiece, 0.003);
    EXPECT_EQ(oee::figureNotes(f), QStringLiteral("qualidade não informada: OEE sem ela; sem dados 2:00 fora do planejado"));
}

INSTANTIATE_TEST_SUITE_P(Backends, OeeLine, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         test::backendParamName);

} // namespace
} // namespace qm
