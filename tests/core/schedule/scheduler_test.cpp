// The scheduler on the virtual clock: shifts and the period slot fire once at
// their time, late ticks and long collections miss nothing, clock steps replay
// nothing, and the piece-counter reset reaches the units just collected.

#include "core/collect/event_rows.h"
#include "core/collect/logger_decoder.h"
#include "core/common/heartbeat.h"
#include "core/common/regional.h"
#include "core/device/logger_ops.h"
#include "core/device/registers.h"
#include "core/link/modbus_codec.h"
#include "core/schedule/scheduler.h"
#include "core/settings/settings_file.h"
#include "core/store/event_table.h"
#include "sim/activity_script.h"
#include "support/port_reason.h"
#include "support/sim_station.h"
#include "support/stored_events.h"

#include <QSqlQuery>
#include <algorithm>
#include <gtest/gtest.h>

namespace qm {
namespace {

using test::SimStation;

const QDate kDay(2026, 12, 14);

QDateTime at(const char *time, int day = 0)
{
    return QDateTime(kDay.addDays(day), QTime::fromString(QString::fromLatin1(time), QStringLiteral("HH:mm:ss")));
}

ScheduleSlot slot(const char *time, std::vector<uint8_t> units = {}, bool enabled = true)
{
    ScheduleSlot s;
    s.time = QString::fromLatin1(time);
    s.SlotAddresses = std::move(units);
    s.SlotSelection = selectionText(s.SlotAddresses);
    s.enabled = enabled;
    return s;
}

// Four shifts and a period slot from 07:00:00 every 01:30:00 until 17:00:00.
Schedule plantDay()
{
    Schedule s;
    s.slot(1) = slot("06:00:00", {1});
    s.slot(2) = slot("14:00:00", {2});
    s.slot(3) = slot("22:00:00", {3});
    s.slot(4) = slot("02:00:00", {4});
    s.slot(5) = slot("07:00:00", {1, 2});
    s.period = QStringLiteral("01:30:00");
    s.end = QStringLiteral("17:00:00");
    return s;
}

std::string fired(int slotNumber, const QDateTime &t)
{
    return slotName(slotNumber).toStdString() + " " + t.toString(QStringLiteral("dd HH:mm:ss")).toStdString();
}

TEST(Scheduler, ADayOnTheVirtualClockFiresEverySlotOnceAtItsTime)
{
    SimStation t(4);
    t.clock.setWallTime(at("00:00:30"));
    Schedule schedule = plantDay();
    Scheduler scheduler;
    std::vector<std::string> runs;
    QStringList lines;
    RunSchedule(
        t.station, schedule, scheduler, at("00:00:30", 1), [&](const QString &l, LogPriority) { lines << l; },
        [&](const SlotRun &r, const QDateTime &started) {
            runs.push_back(fired(r.slot, started));
            EXPECT_TRUE(r.ok()) << runs.back();
        });
    EXPECT_EQ(runs, (std::vector<std::string>{"T4 14 02:00:00", "T1 14 06:00:00", "P1 14 07:00:00", "P1 14 08:30:00",
                                              "P1 14 10:00:00", "P1 14 11:30:00", "P1 14 13:00:00", "T2 14 14:00:00",
                                              "P1 14 14:30:00", "P1 14 16:00:00", "T3 14 22:00:00"}));
    ASSERT_EQ(lines.size(), 22);
    EXPECT_EQ(lines[0], "Coleta automatica T4 iniciada, unidades 4 " + regionalDateTime(at("02:00:00")));
    EXPECT_TRUE(lines[1].startsWith("Coleta automatica T4 terminada: 1 unidades, 1 coletadas, 0 linhas gravadas, "
                                    "falhas: nenhuma "))
        << lines[1].toStdString();
    // The service's lines are in the communication log too.
    EXPECT_TRUE(t.logLines().contains(lines[0]));
    // "Proxima Coleta" shows the next day's start.
    EXPECT_EQ(schedule.next, "07:00:00");
}

TEST(Scheduler, AWeekOfTicksFiresEachShiftOnceADayAndThePeriodAgainEachDay)
{
    const Schedule s = plantDay();
    Scheduler scheduler;
    scheduler.start(s, at("00:00:00"));
    std::map<int, int> count;
    // Ticks every 7 s, none on a slot's second: each one arrives late.
    const QDateTime end = at("00:00:00", 7);
    for (QDateTime now = at("00:00:07"); now < end; now = now.addSecs(7))
        for (int n : scheduler.tick(s, now))
            ++count[n];
    EXPECT_EQ(count, (std::map<int, int>{{1, 7}, {2, 7}, {3, 7}, {4, 7}, {5, 7 * 7}}));
}

TEST(Scheduler, ALateTickStillFiresOnceAndShiftsOfOneTimeFireInOrder)
{
    Schedule s;
    s.slot(1) = slot("07:00:00");
    s.slot(2) = slot("07:00:00");
    s.slot(3) = slot("7:00:01"); // not as the system writes times: never fires
    s.slot(4) = slot("07:00:02", {}, false);
    Scheduler scheduler;
    scheduler.start(s, at("06:59:58"));
    EXPECT_EQ(scheduler.tick(s, at("06:59:59")), std::vector<int>{});
    EXPECT_EQ(scheduler.tick(s, at("07:00:03")), (std::vector<int>{1, 2}));
    EXPECT_EQ(scheduler.tick(s, at("07:00:04")), std::vector<int>{});
    EXPECT_EQ(scheduler.tick(s, at("07:00:00", 1)), (std::vector<int>{1, 2}));
    EXPECT_FALSE(scheduler.nextFiring(s, 3, at("08:00:00")));
    EXPECT_EQ(scheduler.nextFiring(s, 1, at("08:00:00")), at("07:00:00", 1));
}

TEST(Scheduler, ASlotWhoseTimePassesDuringALongCollectionFiresRightAfterIt)
{
    SimStation t(2, Timing::Fixed);
    t.clock.setWallTime(at("05:59:50"));
    auto &first = *t.network.unit(1);
    first.setClock(t.clock.wallTime(), t.clock.wallTime());
    first.fillLogger(t.clock.wallTime(), 365, 7); // a full logger: about 22 s of line waits
    ASSERT_GT(first.logger.size(), 8000);
    Schedule s;
    s.slot(1) = slot("06:00:00", {1});
    s.slot(2) = slot("06:00:05", {2});
    Scheduler scheduler;
    std::vector<std::pair<int, QDateTime>> runs;
    QDateTime firstEnded;
    RunSchedule(t.station, s, scheduler, at("06:10:00"), {}, [&](const SlotRun &r, const QDateTime &started) {
        runs.push_back({r.slot, started});
        if (r.slot == 1)
            firstEnded = t.clock.wallTime();
        EXPECT_TRUE(r.ok());
    });
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], std::make_pair(1, at("06:00:00")));
    EXPECT_EQ(runs[1].first, 2);
    EXPECT_GT(firstEnded, at("06:00:15"));
    EXPECT_GE(runs[1].second, firstEnded);
    EXPECT_LT(firstEnded.msecsTo(runs[1].second), 1000);
}

struct PeriodCase {
    const char *start, *period, *end, *now;
    PeriodPlan plan;
    const char *next; // dd HH:mm:ss, 14 being today
};

TEST(Scheduler, PeriodTimesAreAnchoredToTheStart)
{
    const PeriodCase cases[] = {
        {"07:00:00", "01:30:00", "17:00:00", "10:10:00", PeriodPlan::Planned, "14 11:30:00"},
        {"", "01:30:00", "17:00:00", "10:10:00", PeriodPlan::Planned, "14 10:30:00"}, // from midnight
        {"07:00:00", "01:30:00", "17:00:00", "05:00:00", PeriodPlan::Planned, "14 07:00:00"},
        {"07:00:00", "01:30:00", "17:00:00", "16:00:00", PeriodPlan::Planned, "15 07:00:00"},
        {"07:00:00", "01:00:00", "17:00:00", "16:00:00", PeriodPlan::Planned, "15 07:00:00"}, // never at "Fim"
        {"22:00:00", "02:00:00", "06:00:00", "01:00:00", PeriodPlan::Planned, "14 02:00:00"}, // across midnight
        {"22:00:00", "02:00:00", "06:00:00", "21:00:00", PeriodPlan::Planned, "14 22:00:00"},
        {"07:00:00", "09:00:00", "23:00:00", "20:00:00", PeriodPlan::Planned, "15 07:00:00"},
        {"07:00:00", "00:00:00", "17:00:00", "10:00:00", PeriodPlan::ZeroPeriod, ""},
        {"7:00:00", "01:00:00", "17:00:00", "10:00:00", PeriodPlan::BadTime, ""},
        {"07:00:00", "1:30", "17:00:00", "10:00:00", PeriodPlan::BadTime, ""},
        {"07:00:00", "01:00:00", "25:00:00", "10:00:00", PeriodPlan::BadTime, ""},
        {"07:00:00", "01:00:00", "", "10:00:00", PeriodPlan::NoEnd, ""},
    };
    for (const PeriodCase &c : cases) {
        Schedule s;
        s.slot(5) = slot(c.start);
        s.period = QString::fromLatin1(c.period);
        s.end = QString::fromLatin1(c.end);
        QDateTime next;
        const PeriodPlan plan = nextPeriodTime(s, at(c.now), &next);
        EXPECT_EQ(plan, c.plan) << c.start << " " << c.period << " " << c.now;
        if (plan == PeriodPlan::Planned) {
            EXPECT_EQ(next.toString(QStringLiteral("dd HH:mm:ss")).toStdString(), c.next) << c.start << " " << c.now;
        }
    }

    // The window's "Proxima Coleta" and its messages.
    Schedule s;
    s.slot(5) = slot("07:00:00");
    s.period = QStringLiteral("01:30:00");
    s.end = QStringLiteral("17:00:00");
    Scheduler scheduler;
    test::ScriptedOperator op;
    EXPECT_EQ(ComputeNextCollection(s, scheduler, at("10:10:00"), op), PeriodPlan::Planned);
    EXPECT_EQ(s.next, regionalTime(QTime(11, 30)));
    s.period = QStringLiteral("00:00:00");
    EXPECT_EQ(ComputeNextCollection(s, scheduler, at("10:10:00"), op), PeriodPlan::ZeroPeriod);
    s.period = QStringLiteral("1:30:00");
    EXPECT_EQ(ComputeNextCollection(s, scheduler, at("10:10:00"), op), PeriodPlan::BadTime);
    EXPECT_EQ(op.messages(), (QStringList{kW058, kW059}));
    EXPECT_EQ(s.next, regionalTime(QTime(11, 30))) << "unchanged after a message";
    // ... and still the time the slot fires at, once; then there is none.
    s.slot(5).enabled = true;
    scheduler.start(s, at("11:29:59"));
    EXPECT_EQ(scheduler.tick(s, at("11:30:00")), std::vector<int>{5});
    EXPECT_FALSE(scheduler.nextPeriod());
    EXPECT_EQ(scheduler.tick(s, at("13:00:00")), std::vector<int>{});

    // A slot that is off collects nothing: no time, as `schedule show` has none.
    s.period = QStringLiteral("01:30:00");
    s.slot(5).enabled = false;
    EXPECT_EQ(ComputeNextCollection(s, scheduler, at("13:10:00"), op), PeriodPlan::Planned);
    EXPECT_EQ(s.next, "");
    EXPECT_FALSE(scheduler.nextFiring(s, 5, at("13:10:00")));
    s.slot(5).enabled = true;
    EXPECT_EQ(ComputeNextCollection(s, scheduler, at("13:10:00"), op), PeriodPlan::Planned);
    EXPECT_EQ(s.next, regionalTime(QTime(14, 30)));
}

TEST(Scheduler, ARestartInTheMiddleOfAPeriodGoesOnFromTheStartTime)
{
    const Schedule s = plantDay();
    Scheduler scheduler;
    scheduler.start(s, at("10:10:00"));
    EXPECT_EQ(scheduler.nextPeriod(), at("11:30:00"));
    EXPECT_EQ(scheduler.tick(s, at("11:29:59")), std::vector<int>{});
    EXPECT_EQ(scheduler.tick(s, at("11:30:00")), std::vector<int>{5});
    EXPECT_EQ(scheduler.nextPeriod(), at("13:00:00"));
}

TEST(Scheduler, WallClockStepsForwardAndBackReplayNothing)
{
    Schedule s;
    s.slot(1) = slot("07:00:00");
    s.slot(2) = slot("09:00:00");
    s.slot(5) = slot("07:00:00");
    s.period = QStringLiteral("01:00:00");
    s.end = QStringLiteral("18:00:00");
    Scheduler scheduler;
    scheduler.start(s, at("06:59:00"));
    EXPECT_EQ(scheduler.tick(s, at("06:59:59")), std::vector<int>{});
    // Forward over both shifts and four period times: each slot once.
    EXPECT_EQ(scheduler.tick(s, at("10:30:00")), (std::vector<int>{1, 2, 5}));
    EXPECT_EQ(scheduler.nextPeriod(), at("11:00:00"));

    // Back to 06:00: the morning comes round again and only the period time
    // not yet used fires.
    std::vector<std::string> runs;
    const QDateTime noon = at("12:00:00");
    for (QDateTime now = at("06:00:00"); now <= noon; now = now.addSecs(1))
        for (int n : scheduler.tick(s, now))
            runs.push_back(fired(n, now));
    EXPECT_EQ(runs, (std::vector<std::string>{"P1 14 11:00:00", "P1 14 12:00:00"}));

    // The rest of the day and the next one as usual.
    runs.clear();
    const QDateTime nextMorning = at("09:00:00", 1);
    for (QDateTime now = at("12:01:00"); now <= nextMorning; now = now.addSecs(60))
        for (int n : scheduler.tick(s, now))
            runs.push_back(fired(n, now));
    EXPECT_EQ(runs, (std::vector<std::string>{"P1 14 13:00:00", "P1 14 14:00:00", "P1 14 15:00:00", "P1 14 16:00:00",
                                              "P1 14 17:00:00", "T1 15 07:00:00", "P1 15 07:00:00", "P1 15 08:00:00",
                                              "T2 15 09:00:00", "P1 15 09:00:00"}));

    // A clock that had been set a year ahead and is put right: the schedule
    // starts afresh from the new time.
    EXPECT_EQ(scheduler.tick(s, at("10:00:00", 365)), (std::vector<int>{1, 2, 5}));
    EXPECT_EQ(scheduler.tick(s, at("06:59:59", 2)), std::vector<int>{});
    EXPECT_EQ(scheduler.tick(s, at("07:00:00", 2)), (std::vector<int>{1, 5}));
}

TEST(Scheduler, TheResetReachesExactlyTheUnitsWhoseRowsWereStored)
{
    SimStation t(4);
    for (int a = 1; a <= 4; ++a)
        t.network.unit(uint8_t(a))->setPieceCount(500 + a);
    t.network.unit(3)->faults.silent = true;
    // The operator's own selection, focused on the broadcast entry.
    t.select({0});
    const Selection before = t.station.selection;
    t.takeFrames();
    // Unit 2's machine makes 35 pieces while unit 4 is downloaded: they happen
    // after unit 2's count was stored, so they stay on its counter.
    bool made = false;
    t.network.onFrame = [&](const QByteArray &f) {
        if (!made && f.size() > 1 && uint8_t(f[0]) == 4) {
            made = true;
            auto *u2 = t.network.unit(2);
            u2->setPieceCount(u2->pieceCount() + 35);
        }
    };

    const SlotRun run = CollectSlot(t.station, 2, {2, 3, 4}, true);
    EXPECT_TRUE(t.op.shown.empty()) << "no W049 for the list's focus";
    ASSERT_EQ(run.report.units.size(), 3u);
    EXPECT_EQ(run.report.units[1].result, UnitResult::NoSize);
    ASSERT_EQ(run.resets.size(), 2u);
    EXPECT_EQ(run.resets[0].address, 2);
    EXPECT_EQ(run.resets[1].address, 4);
    EXPECT_TRUE(run.resets[0].confirmed && run.resets[1].confirmed);
    EXPECT_FALSE(run.ok()) << "unit 3 was not collected";

    EXPECT_EQ(t.network.unit(1)->pieceCount(), 501u);
    EXPECT_EQ(t.network.unit(2)->pieceCount(), 35u);
    EXPECT_EQ(t.network.unit(3)->pieceCount(), 503u);
    EXPECT_EQ(t.network.unit(4)->pieceCount(), 0u);
    // Each reset once, right after the unit's own acknowledgement (before the
    // next unit is asked anything): 13 bytes, value 0 at register 8.
    std::vector<QByteArray> resets;
    const std::vector<QByteArray> frames = t.takeFrames();
    for (size_t i = 0; i < frames.size(); ++i) {
        const QByteArray &f = frames[i];
        if (f.size() != 13 || f[1] != 0x10)
            continue;
        resets.push_back(f);
        ASSERT_GT(i, 0u);
        EXPECT_EQ(frames[i - 1], commandFrame(uint8_t(f[0]), reg::LoggerSize)) << "reset " << resets.size();
    }
    EXPECT_EQ(resets, (std::vector<QByteArray>{writeRequest(2, reg::PieceCounter, QByteArray(4, 0)),
                                               writeRequest(4, reg::PieceCounter, QByteArray(4, 0))}));
    EXPECT_EQ(resets[0].toHex(' ').toStdString().substr(0, 32), "02 10 00 08 00 02 04 00 00 00 00");

    EXPECT_EQ(t.station.selection.SelectedText, before.SelectedText);
    EXPECT_EQ(t.station.selection.SelectedCount, before.SelectedCount);
    EXPECT_EQ(t.station.machines.currentItem(), 0);

    // Without the option no counter is touched.
    t.network.onFrame = nullptr;
    t.network.unit(2)->setPieceCount(9);
    EXPECT_TRUE(CollectSlot(t.station, 1, {2}, false).resets.empty());
    EXPECT_EQ(t.network.unit(2)->pieceCount(), 9u);
}

// With a limit set, a slot sets the clock of each collected unit that stands
// off the PC's by more than it, right after that unit's collection, and says so.
TEST(Scheduler, ASlotSetsTheClocksOffByMoreThanTheLimit)
{
    SimStation t(3);
    const QDateTime pc = t.clock.wallTime();
    t.network.unit(1)->setClock(pc.addDays(-3), pc);
    t.network.unit(2)->setClock(pc.addSecs(200), pc);
    t.network.unit(3)->setClock(pc.addSecs(-400), pc);
    const SlotRun run = CollectSlot(t.station, 1, {1, 2, 3}, false, 300);
    ASSERT_TRUE(run.report.ok());
    EXPECT_EQ(run.clocksSet, (std::vector<uint8_t>{1, 3}));
    EXPECT_TRUE(run.clocksNotSet.empty());
    EXPECT_EQ(t.network.unit(1)->clockOffsetSecs(), 0);
    EXPECT_EQ(t.network.unit(2)->clockOffsetSecs(), 200);
    EXPECT_EQ(t.network.unit(3)->clockOffsetSecs(), 0);
    EXPECT_TRUE(slotResultLine(t.station, run, pc).contains(QStringLiteral("; relogios acertados: 1,3 ")));
    EXPECT_TRUE(t.op.shown.empty());

    // Without a limit no clock is touched.
    t.network.unit(2)->setClock(pc.addDays(-1), pc);
    EXPECT_TRUE(CollectSlot(t.station, 1, {2}, false).clocksSet.empty());
    EXPECT_EQ(t.network.unit(2)->clockOffsetSecs(), -86400);

    // The service takes the limit from the settings file and tells the offset
    // it found, in its own lines and in the log.
    ASSERT_TRUE(settings::writeKey(t.station.dir.settingsPath(), kClockLimitKey, QStringLiteral("300")));
    Schedule schedule;
    schedule.slot(1).SlotAddresses = {2};
    QStringList printed;
    RunScheduledSlot(t.station, schedule, 1, [&](const QString &line, LogPriority) { printed << line; });
    EXPECT_EQ(t.network.unit(2)->clockOffsetSecs(), 0);
    ASSERT_EQ(printed.size(), 3) << printed.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(printed[1].contains(QStringLiteral("; relogios acertados: 2 "))) << printed[1].toStdString();
    EXPECT_TRUE(printed[2].startsWith(QStringLiteral("Prensa 2 (2): relogio do servo atrasado 24:00:00 em relacao ao PC ")))
        << printed[2].toStdString();
    const QStringList log = t.logLines();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString &line) {
        return line.startsWith(QStringLiteral("Servo Prensa 2 relogio acertado pelo PC (Prensa 2 (2): relogio do servo "
                                              "atrasado 24:00:00 em relacao ao PC) "));
    })) << log.join(QLatin1Char('\n')).toStdString();
}

// The converter is missing when T1 falls due and pulled out again while T2
// downloads unit 2: neither stops the schedule, each next slot opens the port
// again, and T3 stores what is left, every event once.
TEST(Scheduler, APortLostAtOneSlotIsOpenedAgainAtTheNext)
{
    SimStation t(2);
    t.clock.setWallTime(at("05:59:50"));
    std::vector<std::string> expected;
    QByteArray loggers[3];
    for (int a = 1; a <= 2; ++a) {
        const auto script = sim::makeActivityScript(QDateTime(kDay.addDays(-2), QTime(0, 0)), 1, uint32_t(90 + a));
        loggers[a] = sim::encodeLoggerRecords(script);
        t.network.unit(uint8_t(a))->logger = loggers[a];
        test::appendScriptEvents(expected, a, script);
    }
    std::sort(expected.begin(), expected.end());
    Schedule s;
    s.slot(1) = slot("06:00:00", {1, 2});
    s.slot(2) = slot("07:00:00", {1, 2});
    s.slot(3) = slot("08:00:00", {1, 2});
    t.bus.unplug();

    bool pullArmed = false;
    t.network.onFrame = [&](const QByteArray &f) {
        if (pullArmed && uint8_t(f[0]) == 2 && f[1] == 3 && (uint8_t(f[2]) << 8 | uint8_t(f[3])) >= reg::LoggerData) {
            pullArmed = false;
            t.bus.unplug();
        }
    };
    Scheduler scheduler;
    QStringList lines;
    std::vector<LogPriority> priorities;
    std::vector<QDateTime> ended;
    std::vector<QStringList> messages;
    int rows[4] = {};
    RunSchedule(
        t.station, s, scheduler, at("09:00:00"),
        [&](const QString &l, LogPriority p) {
            lines << l;
            priorities.push_back(p);
        },
        [&](const SlotRun &r, const QDateTime &) {
            ended.push_back(t.clock.wallTime());
            for (const UnitOutcome &u : r.report.units)
                rows[r.slot] += u.rowsStored;
            messages.push_back(t.op.messages());
            t.op.clear();
            // Plugged back in after the slot; pulled again in the middle of the next.
            t.bus.failOpen = false;
            pullArmed = r.slot == 1;
        });
    ASSERT_EQ(ended.size(), 3u) << "the schedule went on";
    EXPECT_EQ(messages[0], (QStringList{test::withReason("Porta nao reconhecida ou nao existe . Se o conversor USB "
                                                         "estiver ligado desligue o USB e religue. E031"),
                                        "Coleta interrompida. Colete novamente os servos: 1, 2"}));
    EXPECT_EQ(messages[1], (QStringList{kE017, "Coleta interrompida. Colete novamente os servos: 2"}));
    EXPECT_EQ(messages[2], QStringList());
    // The port is the PC's side: an error; a unit left for the next slot: a warning.
    EXPECT_EQ(lines,
              (QStringList{"Coleta automatica T1 iniciada, unidades 1,2 " + regionalDateTime(at("06:00:00")),
                           "Coleta automatica T1 terminada: 2 unidades, 0 coletadas, 0 linhas gravadas, falhas: "
                           "1 (Prensa 1: porta nao encontrada), 2 (Prensa 2: nao coletado) "
                               + regionalDateTime(ended[0]),
                           "Coleta automatica T1: Prensa 1 (1): porta nao encontrada " + regionalDateTime(ended[0]),
                           "Coleta automatica T1: Prensa 2 (2): nao coletado " + regionalDateTime(ended[0]),
                           "Coleta automatica T2 iniciada, unidades 1,2 " + regionalDateTime(at("07:00:00")),
                           "Coleta automatica T2 terminada: 2 unidades, 1 coletadas, " + QString::number(rows[2])
                               + " linhas gravadas, falhas: "
                                 "2 (Prensa 2: porta nao encontrada) "
                               + regionalDateTime(ended[1]),
                           "Coleta automatica T2: Prensa 2 (2): porta nao encontrada " + regionalDateTime(ended[1]),
                           "Coleta automatica T3 iniciada, unidades 1,2 " + regionalDateTime(at("08:00:00")),
                           "Coleta automatica T3 terminada: 2 unidades, 2 coletadas, " + QString::number(rows[3])
                               + " linhas gravadas, falhas: "
                                 "nenhuma "
                               + regionalDateTime(ended[2])}));
    using P = LogPriority;
    EXPECT_EQ(priorities,
              (std::vector<P>{P::Info, P::Info, P::Error, P::Warning, P::Info, P::Info, P::Error, P::Info, P::Info}));
    EXPECT_TRUE(t.network.unit(1)->logger.isEmpty());
    EXPECT_TRUE(t.network.unit(2)->logger.isEmpty());
    EXPECT_GT(rows[2], 0);
    EXPECT_GT(rows[3], 0);
    EXPECT_EQ(test::storedEvents(t.station), expected);
    // The communication log keeps the slots' lines and what each unit kept.
    const QString t1 = regionalDateTime(ended[0]), t2 = regionalDateTime(ended[1]);
    EXPECT_EQ(t.logLines(), (QStringList{lines[0], "Servo Prensa 1 Porta perdida, dados mantidos no servo " + t1,
                                         "Servo Prensa 2 Coleta interrompida, dados mantidos no servo " + t1, lines[1],
                                         lines[4], "Servo Prensa 2 Porta perdida, dados mantidos no servo " + t2,
                                         lines[5], lines[7], lines[8]}));
}

// What a slot says, line by line, with the weight the journal files it under:
// `journalctl -p err` shows the PC's failures, `-p warning` adds the units
// that did not answer, the rest is information. The operator's messages of
// the same run weigh by their code.
struct SlotLinesCase {
    const char *name;
    std::vector<uint8_t> units;
    std::function<void(SimStation &, Schedule &)> setUp;
    // {S} the slot's start, {E} its end.
    std::vector<std::pair<LogPriority, QString>> lines;
    std::vector<std::pair<LogPriority, QString>> messages;
};

TEST(Scheduler, EachLineOfASlotCarriesItsWeight)
{
    using P = LogPriority;
    const QString started = QStringLiteral("Coleta automatica T1 iniciada, unidades ");
    const SlotLinesCase cases[] = {
        {"collected",
         {1},
         [](SimStation &, Schedule &) {},
         {{P::Info, started + "1 {S}"},
          {P::Info, "Coleta automatica T1 terminada: 1 unidades, 1 coletadas, 0 linhas gravadas, falhas: nenhuma {E}"}},
         {}},
        {"a unit not answering",
         {1, 2},
         [](SimStation &t, Schedule &) { t.network.unit(2)->faults.silent = true; },
         {{P::Info, started + "1,2 {S}"},
          {P::Info, "Coleta automatica T1 terminada: 2 unidades, 1 coletadas, 0 linhas gravadas, falhas: 2 (Prensa 2: "
                    "nao respondeu a leitura do tamanho) {E}"},
          {P::Warning, "Coleta automatica T1: Prensa 2 (2): nao respondeu {E}"}},
         {}},
        {"a database that does not open",
         {1, 2},
         [](SimStation &t, Schedule &) {
             t.station.config.databasePath = t.tmp.filePath(QStringLiteral("ausente/QM7305.sqlite"));
         },
         {{P::Info, started + "1,2 {S}"},
          {P::Info, "Coleta automatica T1 terminada: 2 unidades, 0 coletadas, 0 linhas gravadas, falhas: 1 (Prensa 1: "
                    "falha ao gravar no banco de dados), 2 (Prensa 2: nao coletado) {E}"},
          {P::Error, "Coleta automatica T1: Prensa 1 (1): falha ao gravar no banco de dados {E}"},
          {P::Warning, "Coleta automatica T1: Prensa 2 (2): nao coletado {E}"}},
         {{P::Error, kE047}, {P::Notice, "Coleta interrompida. Colete novamente os servos: 1, 2"}}},
        {"a counter reset not answered",
         {1},
         [](SimStation &t, Schedule &schedule) {
             schedule.resetCounters = true;
             t.network.unit(1)->exchangeFaults.push_back({0x10, 8, 8, sim::ExchangeFault::Action::ReplyLost, 1});
         },
         {{P::Info, started + "1 {S}"},
          {P::Info, "Coleta automatica T1 terminada: 1 unidades, 1 coletadas, 0 linhas gravadas, falhas: nenhuma; "
                    "contadores zerados: nenhum; contadores nao confirmados: 1 {E}"},
          {P::Warning, "Coleta automatica T1: Prensa 1 (1): contador nao zerado {E}"}},
         {}},
        {"a unit's clock off",
         {1},
         [](SimStation &t, Schedule &) {
             t.network.unit(1)->setClock(t.clock.wallTime().addDays(-3), t.clock.wallTime());
         },
         {{P::Info, started + "1 {S}"},
          {P::Info, "Coleta automatica T1 terminada: 1 unidades, 1 coletadas, 0 linhas gravadas, falhas: nenhuma {E}"},
          {P::Warning, "Prensa 1 (1): relogio do servo atrasado 72:00:00 em relacao ao PC {E}"}},
         {}},
    };
    for (const SlotLinesCase &c : cases) {
        SCOPED_TRACE(c.name);
        SimStation t(2);
        Schedule schedule;
        schedule.slot(1).SlotAddresses = c.units;
        c.setUp(t, schedule);
        const QString start = regionalDateTime(t.clock.wallTime());
        std::vector<std::pair<LogPriority, QString>> printed;
        RunScheduledSlot(t.station, schedule, 1,
                         [&](const QString &line, LogPriority p) { printed.emplace_back(p, line); });
        const QString end = regionalDateTime(t.clock.wallTime());
        std::vector<std::pair<LogPriority, QString>> expected;
        for (const auto &[p, line] : c.lines)
            expected.emplace_back(p, QString(line).replace("{S}", start).replace("{E}", end));
        EXPECT_EQ(printed, expected);
        std::vector<std::pair<LogPriority, QString>> messages;
        for (const QString &m : t.op.messages())
            messages.emplace_back(messagePriority(m), m);
        EXPECT_EQ(messages, c.messages);
    }
}

// A collection of a full logger takes many seconds of line waits; the watchdog
// of a service hears from each of them, never from the collection's end alone.
TEST(Scheduler, AWatchdogHearsFromALongCollectionBetweenItsExchanges)
{
    SimStation t(1, Timing::Fixed);
    auto &unit = *t.network.unit(1);
    unit.fillLogger(t.clock.wallTime(), 365, 7);
    const int64_t from = t.clock.nowUs();
    std::vector<int64_t> beats;
    constexpr int64_t kIntervalUs = 5000000;
    {
        Heartbeat heartbeat(t.clock, kIntervalUs, [&] { beats.push_back(t.clock.nowUs()); });
        ASSERT_TRUE(CollectSlot(t.station, 1, {1}, false).ok());
    }
    const int64_t to = t.clock.nowUs();
    ASSERT_GT(to - from, 4 * kIntervalUs) << "a collection longer than a few beats";
    // No silence longer than the interval and the longest single wait (a chunk's 600 ms).
    int64_t last = from;
    for (const int64_t b : beats) {
        EXPECT_LE(b - last, kIntervalUs + 600000);
        last = b;
    }
    EXPECT_LE(to - last, kIntervalUs + 600000);
    // Gone with the heartbeat: the clock calls no one.
    const size_t count = beats.size();
    t.clock.sleepUs(2 * kIntervalUs);
    EXPECT_EQ(beats.size(), count);
}

} // namespace
} // namespace qm
