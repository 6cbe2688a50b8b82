/*
 * Tests the simulator's persistence and catch-up. saveSimState and loadSimState write a whole
 * SimNetwork to a JSON file and read it back, and a failed load leaves the network untouched.
 * SimStateKeeper wraps them: it resumes at start, sets an unreadable file aside, reports write
 * failures once and has saved by the time it goes out of scope. SimUnit::catchUp appends the
 * activity of a closed span while keeping hour meter, piece counter and quiet times in step. The
 * last tests run the whole collection repeatedly over one working directory through ProgramRun.
 */
#include "sim/sim_state.h"

#include "core/analytics/results.h"
#include "core/collect/collection.h"
#include "core/collect/logger_decoder.h"
#include "core/common/work_dir.h"
#include "core/device/registers.h"
#include "core/settings/work_dir_setup.h"
#include "sim/sim_bus.h"
#include "support/qt_print.h"
#include "support/scripted_operator.h"
#include "support/stored_events.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace qm::sim {
namespace {

// A file that cannot be opened reads as an empty array, the same as an empty file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncate drops any longer old content; the result is true only if the whole buffer was written.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Compares every field the state file carries, with registers below reg::LoggerData checked one by
// one and tagged with their index.
void expectSameUnit(const SimUnit &a, const SimUnit &b)
{
    EXPECT_EQ(a.address(), b.address());
    EXPECT_EQ(a.line, b.line);
    EXPECT_EQ(a.clockOffsetSecs(), b.clockOffsetSecs());
    // Compared as hex strings so a failure prints readable bytes.
    EXPECT_EQ(a.logger.toHex().toStdString(), b.logger.toHex().toStdString());
    for (int i = 0; i < reg::LoggerData; ++i)
        EXPECT_EQ(a.reg(i), b.reg(i)) << "register " << i;
    EXPECT_EQ(a.hourMeterRun().totals, b.hourMeterRun().totals);
    EXPECT_EQ(a.hourMeterRun().upTo, b.hourMeterRun().upTo);
    EXPECT_EQ(a.hourMeterRun().machine, b.hourMeterRun().machine);
    EXPECT_EQ(a.hourMeterRunning, b.hourMeterRunning);
    EXPECT_EQ(a.hourMeterDays, b.hourMeterDays);
    EXPECT_EQ(a.activityAt, b.activityAt);
    EXPECT_EQ(a.activity, b.activity);
    EXPECT_EQ(a.hourMeterQuietSince, b.hourMeterQuietSince);
    EXPECT_EQ(a.counterQuietSince, b.counterQuietSince);
    EXPECT_EQ(a.forcedFaultState, b.forcedFaultState);
}

// A fresh decoder state, so a tail cut from a logger can be decoded on its own.
std::vector<DecodedEvent> decode(const QByteArray &bytes)
{
    DecoderState s;
    return DecodeLoggerImage(s, reinterpret_cast<const uint8_t *>(bytes.constData()), int(bytes.size()));
}

QDateTime at(const DecodedEvent &e)
{
    // Rebuilds the event's instant from its text; empty or malformed fields yield an invalid
    // QDateTime.
    return QDateTime::fromString(e.date + QLatin1Char(' ') + e.time, QStringLiteral("dd/MM/yyyy hh:mm:ss"));
}

TEST(SimState, SavesAndLoadsEveryField)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("simulador.json"));
    // The 250 ms matter: savedAt is compared equal below, so milliseconds must survive the round
    // trip.
    const QDateTime wall(QDate(2024, 6, 12), QTime(15, 20, 7, 250));
    SimNetwork net;
    net.wallClock = [&] { return wall; };
    SimUnit &u = net.addUnit(7);
    u.line = {19200, Parity::Even, 1, 8};
    // Three days less 17 seconds: -259200 + 17 = -259183 s.
    u.setClockOffsetSecs(-3 * 86400 + 17);
    u.fillLogger(wall, 3, 11);
    u.setPieceCount(123456789);
    u.setReg(reg::WatchdogHourMeter, 600);
    u.setReg(reg::WatchdogCounter, 300);
    u.setReg(reg::FaultState, 1);
    u.forcedFaultState = 3;
    u.hourMeterRunning = false;
    u.hourMeterDays = 5;
    u.setHourMeterRun({{11, 22, 33, 4, 5, 6}, wall.addSecs(-60), {true, true}});
    u.hourMeterQuietSince = wall.addSecs(-500);
    u.counterQuietSince = wall.addSecs(-900);
    ASSERT_FALSE(u.logger.isEmpty());
    ASSERT_TRUE(u.activityAt.isValid());
    net.addUnit(2); // all defaults: nothing set, empty logger, no times
    QString error;
    ASSERT_TRUE(saveSimState(net, path, &error)) << error.toStdString();

    // Loaded into a three-unit network whose clock reads a day later: it ends with the file's two
    // units, each equal to the saved one, so loading alone adds no activity.
    SimNetwork back(3);
    back.wallClock = [&] { return wall.addDays(1); };
    QDateTime savedAt;
    ASSERT_EQ(loadSimState(back, path, &savedAt, &error), SimStateLoad::Loaded) << error.toStdString();
    EXPECT_EQ(savedAt, wall);
    ASSERT_EQ(back.units().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        expectSameUnit(*net.units()[i], *back.units()[i]);
    }
}

TEST(SimState, AnUnreadableFileChangesNothing)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("simulador.json"));
    const QDateTime wall(QDate(2024, 6, 12), QTime(15, 20));
    SimNetwork saved(1);
    saved.wallClock = [&] { return wall; };
    // prepareDemo gives the unit a non-empty logger, whose base64 text is then searched for in the
    // saved file.
    saved.prepareDemo();
    QString error;
    ASSERT_TRUE(saveSimState(saved, path, &error));
    const QByteArray good = readAll(path);
    const QByteArray logger = saved.units()[0]->logger.toBase64();

    // Most cases edit the good file by text replacement, so they rely on keys written like
    // "version": 1 with one space after the colon; a replacement that matches nothing leaves a
    // good file and the case fails. The first text is 31 characters long, so parsing stops at
    // position 31, its end, while a valid array fails at position 0.
    struct Case {
        QByteArray bytes;
        const char *error;
    } cases[] = {
        {"{\"format\": \"qm7305-simulador\", ", "nao e um documento JSON valido (posicao 31)"},
        {"[1, 2]", "nao e um documento JSON valido (posicao 0)"},
        {QByteArray(good).replace("qm7305-simulador", "outro"), "nao e um estado do simulador"},
        {QByteArray(good).replace("\"version\": 1", "\"version\": 2"), "versao 2 desconhecida"},
        {QByteArray(good).replace("\"savedAt\"", "\"guardado\""), "campo \"savedAt\" ausente ou invalido"},
        {QByteArray(good).replace(logger, "@@@"), "unidade 1: campo \"logger\" ausente ou invalido"},
        {QByteArray(good).replace(logger, QByteArray(reg::LoggerCapacity + 1, '\x80').toBase64()),
         "unidade 1: campo \"logger\" ausente ou invalido"},
        {QByteArray(good).replace("\"address\": 1", "\"address\": 300"),
         "unidade 1: campo \"address\" ausente ou invalido"},
        {QByteArray(good).replace("\"workedS\"", "\"trabalhado\""), "unidade 1: campo \"workedS\" ausente ou invalido"},
    };
    // Each case loads into a fresh two-unit network whose unit 0 holds "abc"; the unit count, that
    // logger and the invalid savedAt must all survive the failure, so nothing is applied unless
    // the whole file passes.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        ASSERT_TRUE(writeAll(path, c.bytes));
        SimNetwork net(2);
        net.units()[0]->logger = "abc";
        QDateTime savedAt;
        error.clear();
        EXPECT_EQ(loadSimState(net, path, &savedAt, &error), SimStateLoad::Unreadable);
        EXPECT_EQ(error.toStdString(), c.error);
        ASSERT_EQ(net.units().size(), 2u);
        EXPECT_EQ(net.units()[0]->logger, "abc");
        EXPECT_FALSE(savedAt.isValid());
    }
}

// A corrupt state is moved aside, said, and the demo units start; the file
// written at the end is a good one again.
TEST(SimState, KeeperMovesAnUnreadableFileAside)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("simulador.json"));
    // Not JSON at all; the parser fails at position 1, as the report below shows.
    ASSERT_TRUE(writeAll(path, "nao e json"));
    SimNetwork net(2);
    QStringList said;
    {
        // Once this block closes and the keeper is gone, a loadable state equal to the network is
        // at path, as the load after it proves.
        SimStateKeeper keeper(net, path);
        keeper.report = [&](const QString &t) { said << t; };
        // false: the file could not be used, and the demo units were started instead.
        EXPECT_FALSE(keeper.resume());
        EXPECT_FALSE(net.units()[0]->logger.isEmpty()) << "the demo units";
        EXPECT_EQ(said.join(QLatin1Char('\n')).toStdString(),
                  QStringLiteral("Estado do simulador ilegivel (nao e um documento JSON valido (posicao 1)). "
                                 "Guardado como %1.bad; as unidades simuladas recomecam do inicio.")
                      .arg(path)
                      .toStdString());
    }
    // The unreadable bytes are kept unchanged beside the path, with a .bad suffix.
    EXPECT_EQ(readAll(path + QStringLiteral(".bad")), "nao e json");
    SimNetwork back(2);
    QString error;
    EXPECT_EQ(loadSimState(back, path, nullptr, &error), SimStateLoad::Loaded) << error.toStdString();
    EXPECT_EQ(back.units()[1]->logger, net.units()[1]->logger);

    // A state that cannot be written is said once, not at every change.
    SimNetwork other(1);
    // A path inside a folder that does not exist, so every save fails to open the file.
    SimStateKeeper keeper(other, tmp.filePath(QStringLiteral("nao/existe.json")));
    said.clear();
    keeper.report = [&](const QString &t) { said << t; };
    keeper.resume();
    // Two failing saves produce a single report.
    EXPECT_FALSE(keeper.save());
    EXPECT_FALSE(keeper.save());
    EXPECT_EQ(said.join(QLatin1Char('\n')).toStdString(),
              QStringLiteral("Nao foi possivel gravar o estado do simulador: nao foi possivel abrir %1")
                  .arg(tmp.filePath(QStringLiteral("nao/existe.json")))
                  .toStdString());
    // From here reports are dropped, so whatever the keeper says as it is destroyed adds nothing
    // to said.
    keeper.report = [](const QString &) {};
}

// As many units as asked: the saved ones first, more prepared as a demo, the
// ones beyond dropped.
TEST(SimState, KeeperMatchesTheUnitsAskedFor)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("simulador.json"));
    QDateTime wall(QDate(2024, 6, 12), QTime(15, 20));
    {
        // No file yet, so resume starts four demo units; clearing their loggers stands for a
        // collection, and that state is saved when the keeper leaves the block.
        SimNetwork net(4);
        net.wallClock = [&] { return wall; };
        SimStateKeeper keeper(net, path);
        keeper.resume();
        for (const auto &u : net.units())
            u->logger.clear(); // collected
    }
    wall = wall.addSecs(60); // too short for new activity
    {
        SimNetwork net(6);
        net.wallClock = [&] { return wall; };
        SimStateKeeper keeper(net, path);
        // Six asked for, four saved: units 1 to 4 come back with empty loggers, and units 5 and 6
        // are new demo units with events.
        EXPECT_TRUE(keeper.resume());
        ASSERT_EQ(net.units().size(), 6u);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(net.units()[size_t(i)]->address(), i + 1);
            EXPECT_EQ(net.units()[size_t(i)]->logger.isEmpty(), i < 4) << "unit " << i + 1;
        }
    }
    // Two asked for: only the saved units 1 and 2, still empty.
    SimNetwork net(2);
    net.wallClock = [&] { return wall; };
    SimStateKeeper keeper(net, path);
    EXPECT_TRUE(keeper.resume());
    ASSERT_EQ(net.units().size(), 2u);
    EXPECT_TRUE(net.units()[0]->logger.isEmpty());
    EXPECT_TRUE(net.units()[1]->logger.isEmpty());
}

// The closed time brings new events after the old ones, by the unit's clock,
// and the hour meter, the counter and the watchdogs see the same activity.
TEST(SimCatchUp, AppendsTheActivityOfTheClosedTime)
{
    // A Tuesday; three days on, the span ends on Friday at midday.
    const QDateTime saved(QDate(2024, 6, 11), QTime(10, 5, 30)); // a Tuesday morning
    for (const int days : {0, 3}) {
        SCOPED_TRACE(days);
        const QDateTime now = saved.addDays(days).addSecs(2 * 3600);
        SimUnit u(3);
        // The unit clock runs 2 h 17 s behind the wall at the save instant.
        u.setClock(saved.addSecs(-2 * 3600 - 17), saved);
        u.fillLogger(saved, 4, 9);
        u.setPieceCount(1000);
        const QByteArray before = u.logger;
        // The time of the last stored event, which every added event must follow.
        const QDateTime lastBefore = at(decode(before).back());
        const HourMeterState h0 = u.hourMeterAt(saved);
        const ActivityState s0 = u.activity;

        u.catchUp(saved, now);

        // Old records stay byte for byte, and only new ones follow them.
        ASSERT_TRUE(u.logger.startsWith(before));
        const auto added = decode(u.logger.mid(before.size()));
        ASSERT_FALSE(added.empty());
        // Decoding the whole logger gives exactly the old events plus the new ones, so the join
        // splits no record.
        ASSERT_EQ(decode(u.logger).size(), decode(before).size() + added.size());
        QDateTime last = lastBefore;
        HourMeterState expected = h0;
        ActivityState s = s0;
        // The reference replay starts at the unit clock's reading at the save.
        QDateTime since = u.clockAt(saved);
        std::optional<QDateTime> quiet = u.hourMeterQuietSince;
        for (const DecodedEvent &e : added) {
            const QDateTime t = at(e);
            ASSERT_TRUE(t.isValid()) << "each block starts with its date";
            ASSERT_GT(t, last);
            last = t;
            // The time since the previous event counts toward the state held before this one: 600
            // s while powered and working add 600 to energizedS and workedS and nothing to
            // stoppedS.
            const int64_t span = since.secsTo(t);
            expected.energizedS += s.powered ? span : 0;
            expected.workedS += s.powered && s.working ? span : 0;
            expected.stoppedS += s.powered && !s.working ? span : 0;
            since = t;
            expected.onCount += e.kind == EventKind::Hon;
            // Hoff counts in offCount; HLinOff counts in none of these fields.
            expected.offCount += e.kind == EventKind::Hoff;
            expected.energizedCount += e.kind == EventKind::HLinOn;
            s = stateAfter(s, {{t, e.kind}});
            // Each machine stop sets the quiet time, so the last stop in the added part wins.
            if (e.kind == EventKind::Hoff)
                quiet = t;
        }
        EXPECT_LE(last, u.clockAt(now));
        // The stretch from the last event up to the unit's now counts the same way.
        const int64_t tail = since.secsTo(u.clockAt(now));
        expected.energizedS += s.powered ? tail : 0;
        expected.workedS += s.powered && s.working ? tail : 0;
        expected.stoppedS += s.powered && !s.working ? tail : 0;
        EXPECT_EQ(u.hourMeterAt(now), expected);
        EXPECT_EQ(u.activity, s);
        // Pieces grow by the worked seconds divided by kSecondsPerPiece, with the remainder
        // dropped by integer division.
        EXPECT_EQ(u.pieceCount(), 1000 + uint32_t((expected.workedS - h0.workedS) / kSecondsPerPiece));
        // While working there is no quiet time; otherwise it is the last stop's time, or the
        // earlier value if no stop was added.
        EXPECT_EQ(u.hourMeterQuietSince, s.working ? std::nullopt : quiet);
        EXPECT_EQ(u.counterQuietSince, u.hourMeterQuietSince);
    }
}

TEST(SimCatchUp, SpansThatBringNothing)
{
    const QDateTime saved(QDate(2024, 6, 11), QTime(10, 5, 30));
    // Each case sets a unit clock offset and a now, and in none of them may the logger change; the
    // two large offsets put the unit clock outside the years the logger can carry, as the case
    // names say.
    struct Case {
        const char *what;
        int64_t offsetS;
        QDateTime now;
    } cases[] = {
        {"the PC clock moved back", 0, saved.addDays(-2)},
        {"no time passed", 0, saved},
        {"a unit clock beyond the logger's years", int64_t(20) * 365 * 86400, saved.addDays(3)},
        {"a unit clock before them", -int64_t(30) * 365 * 86400, saved.addDays(3)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SimUnit u(1);
        u.fillLogger(saved, 2, 4);
        u.setClockOffsetSecs(c.offsetS);
        const QByteArray before = u.logger;
        u.catchUp(saved, c.now);
        EXPECT_EQ(u.logger, before);
    }
    SimUnit u(1);
    u.fillLogger(saved, 2, 4);
    const QByteArray before = u.logger;
    // An invalid save time also brings nothing.
    u.catchUp(QDateTime(), saved);
    EXPECT_EQ(u.logger, before);
}

// An acknowledged logger stays empty while the machine stands, and a full one
// takes no more records: the oldest stay, as on the units.
TEST(SimCatchUp, EmptyAndFullLoggers)
{
    // A Saturday afternoon; one day later is Sunday.
    const QDateTime saturday(QDate(2024, 6, 15), QTime(16, 0));
    SimUnit u(1);
    u.fillLogger(saturday, 3, 4);
    // The unit is off when the filled days end, so a quiet Sunday adds no events to the emptied
    // logger.
    ASSERT_FALSE(u.activity.powered);
    u.logger.clear();
    u.catchUp(saturday, saturday.addDays(1)); // Sunday
    EXPECT_TRUE(u.logger.isEmpty());

    SimUnit full(2);
    full.fillLogger(saturday, 400, 2);
    ASSERT_GT(full.logger.size(), reg::LoggerCapacity - 7);
    const QByteArray kept = full.logger;
    // Ten more days: nothing is added and none of the old records is pushed out.
    full.catchUp(saturday, saturday.addDays(10));
    EXPECT_EQ(full.logger, kept);

    SimUnit nearly(3);
    nearly.fillLogger(saturday, 400, 2);
    // Cuts right after the twentieth record from the end, dropping the last 19 and leaving room
    // for new ones.
    nearly.logger.truncate(decode(nearly.logger)[decode(nearly.logger).size() - 20].endOffset + 1);
    const QByteArray head = nearly.logger;
    nearly.catchUp(saturday, saturday.addDays(10));
    // New records follow the kept ones, stay within capacity and end on a whole record.
    EXPECT_TRUE(nearly.logger.startsWith(head));
    EXPECT_GT(nearly.logger.size(), head.size());
    EXPECT_LE(nearly.logger.size(), reg::LoggerCapacity);
    EXPECT_TRUE(uint8_t(nearly.logger.back()) & 0x80) << "whole records only";
}

// One run of a program on the built-in simulator: its own units and station
// on the working directory, the units kept in the state file there.
struct ProgramRun {
    // Members are built in declaration order, which the initializer list follows: clock and
    // network before bus, then station, then keeper. Declared last, the keeper is destroyed first,
    // while network still exists. An empty path is passed when keepState is false.
    ProgramRun(const QString &dados, const QDateTime &wall, bool keepState)
        : clock(wall), network(4), bus(clock, network), station(bus, clock, op, WorkDir{dados}),
          keeper(network, keepState ? WorkDir{dados}.simStatePath() : QString())
    {
        // The machine list is loaded from the working directory before the keeper resumes.
        station.machines.load(station.dir.machineListPath());
        keeper.resume();
    }
    // Selects addresses 1 to 4 with 1 as the current item, builds the selection and runs
    // Button3Click, returning its outcome for each unit.
    std::vector<UnitOutcome> collect()
    {
        station.machines.clearSelection();
        for (int e = 1; e <= 4; ++e)
            station.machines.setSelected(e, true);
        station.machines.setCurrentItem(1);
        station.BuildSelection();
        return Button3Click(station).units;
    }

    // Shared by bus and station; its wallTime after a run is where the next run starts.
    VirtualClock clock;
    test::ScriptedOperator op;
    SimNetwork network;
    SimBus bus;
    Station station;
    SimStateKeeper keeper;
};

// The main job twice in a row, and again after a while: each event is stored
// once, the new activity is collected, and no figure goes negative.
TEST(SimState, CollectingAfterARestartStoresEachEventOnce)
{
    QTemporaryDir tmp;
    const QString dados = tmp.filePath(QStringLiteral("dados"));
    QString error;
    ASSERT_TRUE(makeWorkDir(dados, &error)) << error.toStdString();
    const QString database = WorkDir{dados}.databasePath();
    // A Friday afternoon; the demo units' clocks run some days behind.
    QDateTime wall(QDate(2024, 6, 14), QTime(14, 0));
    int rows = 0;
    // One program run followed by a check of the database; expectNew says whether the row count
    // must grow, and killed imitates a program killed after its collection.
    auto run = [&](const char *what, bool expectNew, bool killed = false) {
        SCOPED_TRACE(what);
        QByteArray leftBehind;
        {
            ProgramRun p(dados, wall, true);
            for (const UnitOutcome &u : p.collect())
                EXPECT_TRUE(u.ok()) << int(u.address);
            // The next run starts where this run's virtual clock stopped, so time never moves back
            // between runs.
            wall = p.clock.wallTime();
            // Read while the program still runs, so this is the state of its last change, without
            // whatever is written as the keeper goes.
            leftBehind = readAll(p.keeper.path());
        }
        // A program killed after its collection leaves the state of its last change.
        if (killed) {
            // The file left at the end is replaced by the one read earlier, or just removed if
            // there was none.
            QFile::remove(WorkDir{dados}.simStatePath());
            if (!leftBehind.isEmpty()) {
                ASSERT_TRUE(writeAll(WorkDir{dados}.simStatePath(), leftBehind));
            }
        }
        const test::RowTally t = test::tallyRows(database);
        // No row is stored twice.
        EXPECT_EQ(t.rows, t.distinctRows);
        EXPECT_EQ(t.units, 4);
        EXPECT_EQ(t.rows > rows, expectNew) << t.rows << " rows after " << rows;
        rows = t.rows;
    };
    // The killed first run makes the second start from the state of the last change, which must
    // still store nothing twice.
    run("first run", true, true);
    // No time has passed, so nothing new may appear.
    run("right after", false);
    wall = wall.addSecs(2 * 3600);
    run("two hours later", true);
    wall = wall.addDays(3);
    run("three days later", true);

    // A fifth program computes each unit's figures over the last 30 days.
    ProgramRun p(dados, wall, true);
    for (int unit = 1; unit <= 4; ++unit) {
        SCOPED_TRACE(unit);
        QStringList notices;
        const Notices n{[&](const QString &t) { notices << t; }, [&](const QString &t) { notices << t; }};
        const UnitFigures f =
            computeUnitFigures(stationQuery(p.station, QString::number(unit), wall.addDays(-30).toString("dd/MM/yyyy"),
                                            wall.toString("dd/MM/yyyy")),
                               n);
        // Not a single notice may be raised.
        EXPECT_EQ(notices.join(QLatin1Char('\n')).toStdString(), "");
        ASSERT_TRUE(f.worked && f.stopped);
        EXPECT_GT(*f.worked, 0);
        EXPECT_GE(f.stopped->stopped, 0);
        EXPECT_GE(f.stopped->switchedOff, 0);
        // Energized time splits exactly into worked and stopped time.
        EXPECT_EQ(f.stopped->energized, *f.worked + f.stopped->stopped);
    }
}

// A save that fails (said once) is made good by the next one once the cause
// is gone: the units' memory reaches the file before the program ends.
TEST(SimState, AFailedSaveIsMadeGoodLater)
{
    QTemporaryDir tmp;
    const QString dados = tmp.filePath(QStringLiteral("dados"));
    QString error;
    ASSERT_TRUE(makeWorkDir(dados, &error)) << error.toStdString();
    QDateTime wall(QDate(2024, 6, 14), QTime(14, 0));
    int rows = 0;
    {
        ProgramRun p(dados, wall, true);
        QStringList said;
        p.keeper.report = [&](const QString &t) { said << t; };
        // A folder stands where the file goes: it cannot be written.
        ASSERT_TRUE(QDir().mkpath(p.keeper.path()));
        for (const UnitOutcome &u : p.collect())
            EXPECT_TRUE(u.ok()) << int(u.address);
        // One report for all the failed writes of the whole collection.
        EXPECT_EQ(said.join(QLatin1Char('\n')).toStdString(),
                  "Nao foi possivel gravar o estado do simulador: falha ao escrever em "
                      + p.keeper.path().toStdString());
        // With the folder gone, the state is written by the time this block ends.
        ASSERT_TRUE(QDir(p.keeper.path()).removeRecursively());
        rows = test::tallyRows(WorkDir{dados}.databasePath()).rows;
        ASSERT_GT(rows, 0);
        wall = p.clock.wallTime();
    }
    // The second program resumes from that file, with the loggers the first collection emptied, so
    // it must store no new row and no duplicate.
    ProgramRun p(dados, wall, true);
    for (const UnitOutcome &u : p.collect())
        EXPECT_TRUE(u.ok()) << int(u.address);
    const test::RowTally t = test::tallyRows(WorkDir{dados}.databasePath());
    EXPECT_EQ(t.rows, rows);
    EXPECT_EQ(t.distinctRows, rows);
}

} // namespace
} // namespace qm::sim
