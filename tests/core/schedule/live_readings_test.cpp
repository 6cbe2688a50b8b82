// The live readings on the virtual clock: the state of a simulated unit that
// works, stands, is switched off and stops answering; the rows alike on both
// databases; a collection setting a state's start from the unit's events; the
// data logger never touched; and a slot that falls due while a round runs
// starts on its second and stores every event once.

#include "core/collect/collection.h"
#include "core/common/regional.h"
#include "core/link/modbus_codec.h"
#include "core/schedule/live_readings.h"
#include "core/schedule/scheduler.h"
#include "core/settings/settings_file.h"
#include "core/store/event_table.h"
#include "core/store/live_rows.h"
#include "sim/activity_script.h"
#include "support/sim_station.h"
#include "support/stored_events.h"
#include "support/test_database.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace qm {
namespace {

using test::Backend;
using test::SimStation;
using test::TestDatabase;

const QDateTime kLiveStart(QDate(2026, 12, 14), QTime(9, 59, 40));
const sim::ActivityState kWorks{true, true}, kStands{true, false}, kSwitchedOff{false, false};

// A station whose machine list names `units` machines, storing into `caminho`
// (empty: the working directory's file).
void nameMachines(SimStation &t, int units, const QString &caminho = QString())
{
    QStringList names{QStringLiteral("Tx_Todas")};
    for (int a = 1; a <= units; ++a)
        names << QStringLiteral("Maquina %1").arg(a);
    t.station.machines.setNames(names);
    t.station.config.databasePath = caminho;
    t.clock.setWallTime(kLiveStart);
}

std::vector<LiveRow> liveRows(Station &s)
{
    EXPECT_TRUE(s.events.open(eventDatabasePath(s.config.databasePath, s.dir))) << s.events.lastError().toStdString();
    LiveRows table(s.events.database());
    const auto rows = table.read();
    EXPECT_TRUE(rows.has_value()) << table.lastError().toStdString();
    return rows.value_or(std::vector<LiveRow>{});
}

struct Step {
    const char *what;
    std::optional<sim::ActivityState> machine; // nothing: the unit does not answer
    const char *state;
    int since; // the step whose reading began the state
};

// Unit 1 goes through every state; its clock stands an hour behind the PC's.
const Step kSteps[] = {
    {"first reading", kWorks, "Sem dados", 0},      {"works", kWorks, "Trabalhando", 1},
    {"still works", kWorks, "Trabalhando", 1},      {"stands", kStands, "Parado", 3},
    {"switched off", kSwitchedOff, "Desligado", 4}, {"still off", kSwitchedOff, "Desligado", 4},
    {"silent", std::nullopt, "Sem resposta", 6},    {"still silent", std::nullopt, "Sem resposta", 6},
    {"answers again", kWorks, "Sem dados", 8},      {"stands again", kStands, "Parado", 9},
};

struct StepsRun {
    std::vector<LiveRow> rows;   // after the last round
    std::vector<QDateTime> read; // unit 1's reading of each step, by its clock
};

// Runs the steps on `t`, checking unit 1's row after each round.
StepsRun runSteps(SimStation &t)
{
    sim::SimUnit &u = *t.network.unit(1);
    EXPECT_TRUE(t.station.events.open(eventDatabasePath(t.station.config.databasePath, t.station.dir)));
    QSqlQuery q(t.station.events.connection());
    EXPECT_TRUE(q.exec(QStringLiteral("INSERT INTO tbRelogio (Linha, Endereco, Defasagem) VALUES ('', 1, -3600)")));
    t.network.unit(2)->holdMachine(kWorks, t.clock.wallTime());
    LivePoller poller;
    std::vector<QDateTime> readAt;
    std::vector<LiveRow> rows;
    for (size_t i = 0; i < std::size(kSteps); ++i) {
        const Step &step = kSteps[i];
        SCOPED_TRACE(step.what);
        u.faults.silent = !step.machine;
        if (step.machine)
            u.holdMachine(*step.machine, t.clock.wallTime());
        u.setPieceCount(uint32_t(100 + i));
        t.clock.advanceUs(30'000'000);
        const LiveRound r = poller.round(t.station);
        EXPECT_EQ(r.units, 2);
        EXPECT_EQ(r.read, 2);
        EXPECT_EQ(r.answered, step.machine ? 2 : 1);
        EXPECT_TRUE(r.stored) << r.dbError.toStdString();
        EXPECT_FALSE(r.yielded || r.portLost);
        rows = liveRows(t.station);
        if (rows.size() != 2) {
            ADD_FAILURE() << "rows: " << rows.size();
            return {rows, readAt};
        }
        readAt.push_back(rows[0].read);
        const sim::HourMeterState h = u.hourMeterRun().totals;
        LiveRow want{1,
                     QStringLiteral("Maquina 1"),
                     QString::fromLatin1(step.state),
                     readAt[size_t(step.since)],
                     rows[0].read,
                     rows[0].readUtc};
        if (step.machine) {
            want.pieces = qint64(100 + i);
            want.worked = h.workedS;
            want.stopped = h.stoppedS;
            want.energized = h.energizedS;
        }
        EXPECT_EQ(rows[0], want) << rows[0].state.toStdString();
        // The unit's clock, an hour behind the PC's, read within the round.
        EXPECT_LE(rows[0].read.secsTo(t.clock.wallTime().addSecs(-3600)), 1);
        EXPECT_GE(rows[0].read.secsTo(t.clock.wallTime().addSecs(-3600)), 0);
        EXPECT_EQ(liveTimeText(rows[0].readUtc), liveTimeText(rows[0].read.addSecs(3600).toUTC()));
        // The other unit, with no clock offset known, works throughout.
        EXPECT_EQ(rows[1].state, i == 0 ? QStringLiteral("Sem dados") : QStringLiteral("Trabalhando"));
    }
    return {rows, readAt};
}

TEST(LiveReadings, StatesFollowAUnitThatWorksStandsIsSwitchedOffAndFallsSilent)
{
    SimStation t(2);
    nameMachines(t, 2);
    const StepsRun run = runSteps(t);
    ASSERT_EQ(run.read.size(), std::size(kSteps));
    // The communication log tells once of the unit that stopped answering, at
    // the PC's time of that reading.
    QStringList told;
    for (const QString &l : t.logLines())
        if (l.contains(QStringLiteral("leitura ao vivo")))
            told << l;
    EXPECT_EQ(told, QStringList{QStringLiteral("Servo Maquina 1 Nao responde a leitura ao vivo ")
                                + regionalDateTime(run.read[6].addSecs(3600))});
}

TEST(LiveReadings, TheStateFromTwoReadings)
{
    const HourTotals base{100, 50, 150};
    const struct {
        const char *what;
        std::optional<HourTotals> before, now;
        const char *state;
    } cases[] = {
        {"first", std::nullopt, base, "Sem dados"},
        {"silent", base, std::nullopt, "Sem resposta"},
        {"worked", base, HourTotals{101, 50, 151}, "Trabalhando"},
        {"worked and stood", base, HourTotals{101, 52, 153}, "Trabalhando"},
        {"stood", base, HourTotals{100, 51, 151}, "Parado"},
        {"powered, neither", base, HourTotals{100, 50, 151}, "Parado"},
        {"off", base, base, "Desligado"},
        {"hour meter reset", base, HourTotals{0, 0, 0}, "Sem dados"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(liveState(c.before, c.now), QString::fromLatin1(c.state)) << c.what;
}

TEST(LiveReadings, TheIntervalSetting)
{
    EXPECT_EQ(liveIntervalSetting({}), 30);
    EXPECT_EQ(liveIntervalSetting({QStringLiteral("AoVivo=0")}), 0);
    EXPECT_EQ(liveIntervalSetting({QStringLiteral("AoVivo=15")}), 15);
    EXPECT_EQ(liveIntervalSetting({QStringLiteral("AoVivo=-5")}), std::nullopt);
    EXPECT_EQ(liveIntervalSetting({QStringLiteral("AoVivo=dez")}), std::nullopt);
    EXPECT_EQ(liveIntervalSetting({QStringLiteral("AoVivo=86401")}), std::nullopt);
}

// A round whose rows the database refuses says so once in the communication
// log; the next round writes them, with the state the readings kept meanwhile.
TEST(LiveReadings, ARefusedWriteIsToldOnceAndTheNextRoundWrites)
{
    SimStation t(1);
    nameMachines(t, 1);
    t.network.unit(1)->holdMachine(kWorks, t.clock.wallTime());
    LivePoller poller;
    ASSERT_TRUE(poller.round(t.station).stored);
    QSqlQuery q(t.station.events.connection());
    ASSERT_TRUE(q.exec(QStringLiteral("ALTER TABLE tbAoVivo RENAME TO tbAoVivo_fora")));
    QStringList expected;
    for (int i = 0; i < 2; ++i) {
        t.clock.advanceUs(30'000'000);
        const LiveRound r = poller.round(t.station);
        EXPECT_FALSE(r.stored);
        ASSERT_FALSE(r.dbError.isEmpty());
        if (i == 0)
            expected << QStringLiteral("Leitura ao vivo nao gravada (") + r.dbError + QStringLiteral(") ")
                            + regionalDateTime(t.clock.wallTime());
    }
    ASSERT_TRUE(q.exec(QStringLiteral("ALTER TABLE tbAoVivo_fora RENAME TO tbAoVivo")));
    t.clock.advanceUs(30'000'000);
    EXPECT_TRUE(poller.round(t.station).stored);
    expected << QStringLiteral("Leitura ao vivo gravada novamente ") + regionalDateTime(t.clock.wallTime());
    EXPECT_EQ(t.logLines(), expected);
    const std::vector<LiveRow> rows = liveRows(t.station);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].state, kLiveWorking);
    EXPECT_EQ(rows[0].since.secsTo(rows[0].read), 60) << "working since the second reading, which was not stored";
}

// The same readings on SQLite and PostgreSQL give the same rows, and the
// state view shows each unit's state now as an open span.
TEST(LiveReadings, RowsAndTheOpenSpanAreAlikeOnBothDatabases)
{
    std::vector<std::vector<LiveRow>> results;
    std::vector<std::vector<std::string>> views;
    for (Backend b : {Backend::SQLite, Backend::PostgreSQL}) {
        SCOPED_TRACE(test::backendName(b));
        TestDatabase db(b);
        QM_REQUIRE_DATABASE(db);
        SimStation t(2);
        nameMachines(t, 2, db.path());
        results.push_back(runSteps(t).rows);
        views.push_back(test::stateViewRows(t.station.events.connection(), QStringLiteral("")));
    }
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(views[0], views[1]);
    const QString since = results[0][0].since.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString other = results[0][1].since.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_EQ(views[0], (std::vector<std::string>{("1|Maquina 1|Parado|" + since + "|").toStdString(),
                                                  ("2|Maquina 2|Trabalhando|" + other + "|").toStdString()}));
}

// A file of the version before the live readings gets the table and the
// view's open span when it is opened.
TEST(LiveReadings, AnEarlierFileGetsTheTableAndTheView)
{
    TestDatabase fresh(Backend::SQLite);
    {
        Database db;
        ASSERT_TRUE(db.open(fresh.path()));
        QSqlQuery q(db.connection());
        for (const char *sql :
             {"DROP VIEW vwEstadosMaquina", "DROP TABLE tbAoVivo",
              "CREATE VIEW vwEstadosMaquina AS SELECT Linha AS linha, Endereco AS unidade, NomeServo AS maquina, "
              "Estado AS estado, Inicio AS inicio, Fim AS fim FROM tbEstados",
              "PRAGMA user_version = 4"})
            ASSERT_TRUE(q.exec(QString::fromLatin1(sql))) << sql;
    }
    Database db;
    ASSERT_TRUE(db.open(fresh.path())) << db.lastError().toStdString();
    LiveRows table(db);
    const QDateTime at(QDate(2026, 12, 14), QTime(10, 0, 5));
    ASSERT_TRUE(table.write({{3, QStringLiteral("Torno"), QStringLiteral("Desligado"), at, at, at, 7, 1, 2, 3},
                             {4, QStringLiteral("Prensa"), QStringLiteral("Sem resposta"), at, at, at}}))
        << table.lastError().toStdString();
    EXPECT_EQ(test::stateViewRows(db.connection(), QStringLiteral("")),
              std::vector<std::string>{"3|Torno|Desligado|2026-12-14 10:00:05|"});
    QSqlQuery q(db.connection());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT Desde, Pecas, Trabalhado FROM tbAoVivo WHERE Endereco = 3")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("2026-12-14T10:00:05"));
}

// Every frame of a round is a read of a hour-meter block or a piece counter:
// the data logger is neither read nor acknowledged, and keeps every byte.
TEST(LiveReadings, TheDataLoggerIsNeverTouched)
{
    SimStation t(3);
    nameMachines(t, 3);
    for (const auto &u : t.network.units())
        u->fillLogger(t.clock.wallTime(), 3, 7);
    const QByteArray logger = t.network.unit(2)->logger;
    ASSERT_FALSE(logger.isEmpty());
    t.network.unit(3)->faults.silent = true;
    LivePoller poller;
    for (int i = 0; i < 3; ++i) {
        t.clock.advanceUs(30'000'000);
        poller.round(t.station);
    }
    const std::vector<QByteArray> frames = t.takeFrames();
    std::vector<QByteArray> expected;
    for (int i = 0; i < 3; ++i)
        for (uint8_t a : {1, 2, 3}) {
            expected.push_back(readRequest(a, 14, 2));
            if (a != 3) // a unit silent to the hour meter is not asked its counter
                expected.push_back(readRequest(a, 8, 4));
        }
    EXPECT_EQ(frames, expected);
    EXPECT_EQ(t.network.unit(2)->logger, logger);
}

// A state's start is the first reading that found it until a collection
// brings the unit's own event: from then on the row starts there, rounds keep
// it while the state lasts, and the next state starts at its reading again.
class LiveSince : public ::testing::TestWithParam<Backend> {};

TEST_P(LiveSince, ACollectionSetsTheStartOfTheStateNowToWhenTheUnitLoggedIt)
{
    TestDatabase db(GetParam());
    QM_REQUIRE_DATABASE(db);
    SimStation t(1);
    nameMachines(t, 1, db.path());
    sim::SimUnit &u = *t.network.unit(1);
    const QDateTime t0 = t.clock.wallTime();
    // Powered an hour ago, the machine started at t0 + 75 s.
    u.logger = sim::encodeLoggerRecords({{t0.addSecs(-3600), EventKind::HLinOn}, {t0.addSecs(75), EventKind::Hon}});
    u.holdMachine(kStands, t0);
    LivePoller poller;
    auto after = [&](int secs, std::optional<sim::ActivityState> machine = std::nullopt) {
        t.clock.advanceUs(int64_t(secs) * 1000000);
        if (machine)
            u.holdMachine(*machine, t.clock.wallTime());
    };
    auto roundRow = [&] {
        EXPECT_TRUE(poller.round(t.station).stored);
        const auto rows = liveRows(t.station);
        return rows.empty() ? LiveRow{} : rows[0];
    };
    after(30);
    roundRow();
    after(30);
    EXPECT_EQ(roundRow().state, QStringLiteral("Parado"));
    after(15, kWorks);
    after(15);
    const LiveRow seen = roundRow();
    EXPECT_EQ(seen.state, QStringLiteral("Trabalhando"));
    EXPECT_EQ(seen.since, seen.read);

    t.station.machines.clearSelection();
    t.station.machines.setSelected(1, true);
    t.station.machines.setCurrentItem(1);
    t.station.BuildSelection();
    ASSERT_TRUE(Button3Click(t.station).ok());
    const LiveRow refined = liveRows(t.station).at(0);
    EXPECT_EQ(refined.state, QStringLiteral("Trabalhando"));
    EXPECT_EQ(refined.since, t0.addSecs(75));
    EXPECT_EQ(refined.read, seen.read);

    after(30);
    const LiveRow kept = roundRow();
    EXPECT_EQ(kept.state, QStringLiteral("Trabalhando"));
    EXPECT_EQ(kept.since, t0.addSecs(75));
    EXPECT_GT(kept.read, seen.read);

    after(30, kStands);
    EXPECT_EQ(roundRow().state, QStringLiteral("Trabalhando")); // it worked since the last reading
    after(30);
    const LiveRow next = roundRow();
    EXPECT_EQ(next.state, QStringLiteral("Parado"));
    EXPECT_EQ(next.since, next.read);
}

INSTANTIATE_TEST_SUITE_P(Backends, LiveSince, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         test::backendParamName);

// The service's loop with live readings every 6 s over a line whose silent
// units make a round last seconds: the slot due in the middle of one starts on
// its second, every event of its units is stored once, and the readings go on
// after it.
TEST(LiveReadings, ASlotDueDuringARoundStartsOnItsSecondAndStoresEveryEventOnce)
{
    SimStation t(16, Timing::Fixed);
    nameMachines(t, 16);
    std::vector<std::string> expected;
    for (uint8_t a : {1, 2}) {
        const auto script = sim::makeActivityScript(QDateTime(QDate(2026, 12, 12), QTime(0, 0)), 1, 90u + a);
        t.network.unit(a)->logger = sim::encodeLoggerRecords(script);
        test::appendScriptEvents(expected, a, script);
    }
    std::sort(expected.begin(), expected.end());
    t.clock.setWallTime(kLiveStart.addSecs(1));
    for (uint8_t a = 3; a <= 16; ++a)
        t.network.unit(a)->faults.silent = true;

    Schedule schedule;
    schedule.slot(1).time = QStringLiteral("10:00:00");
    schedule.slot(1).SlotAddresses = {1, 2};
    schedule.slot(1).enabled = true;
    Scheduler scheduler;
    LivePoller poller;
    // Rounds from 09:59:41 every 6 s, about 3 s each: the one of 09:59:59 runs into the slot.
    poller.setInterval(6);
    std::vector<QDateTime> started;
    std::vector<LiveRound> rounds;
    std::vector<std::pair<QDateTime, QDateTime>> spans;
    BetweenSlots between;
    between.wanted = [&](const QDateTime &) { return poller.wanted(t.station); };
    between.run = [&](const std::function<bool()> &yieldNow) {
        const QDateTime from = t.clock.wallTime();
        rounds.push_back(poller.round(t.station, yieldNow));
        spans.push_back({from, t.clock.wallTime()});
    };
    RunSchedule(
        t.station, schedule, scheduler, kLiveStart.addSecs(60), {},
        [&](const SlotRun &r, const QDateTime &at) {
            started.push_back(at);
            EXPECT_TRUE(r.ok());
        },
        {}, between);

    ASSERT_EQ(started.size(), 1u);
    // At the tick of its second, as without the readings.
    EXPECT_EQ(started[0].toString(QStringLiteral("HH:mm:ss.zzz")), QStringLiteral("10:00:00.000"));
    EXPECT_EQ(test::storedEvents(t.station), expected);
    // A round ran into the slot's time and gave the line up; none ran during it.
    std::string shown;
    for (size_t i = 0; i < spans.size(); ++i)
        shown += spans[i].first.toString(QStringLiteral("HH:mm:ss.zzz")).toStdString() + "-"
                 + spans[i].second.toString(QStringLiteral("HH:mm:ss.zzz")).toStdString()
                 + (rounds[i].yielded ? " yielded\n" : "\n");
    EXPECT_TRUE(std::any_of(rounds.begin(), rounds.end(), [](const LiveRound &r) { return r.yielded; })) << shown;
    for (const auto &[from, to] : spans)
        EXPECT_TRUE(to < started[0] || from > started[0])
            << from.toString().toStdString() << " " << to.toString().toStdString();
    EXPECT_GT(std::count_if(spans.begin(), spans.end(), [&](const auto &s) { return s.first > started[0]; }), 0);
    // A round takes several seconds: the silent units are waited for.
    EXPECT_GT(spans[1].first.msecsTo(spans[1].second), 2000) << shown;
}

} // namespace
} // namespace qm
