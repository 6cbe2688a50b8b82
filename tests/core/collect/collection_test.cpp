/*
 * Runs collections on a simulated station and checks what reaches the units, the event database,
 * the view and the operator. The runs go through Button3Click or RunCollection. Helpers turn what
 * was sent and stored into plain words: describeFrames names each request the units received,
 * storedEvents reads a unit's rows, and describeScript formats a script's events the same way, so
 * the two can be compared. Most checks sort both sides first, because only "every event once" is
 * required, not a storage order. Restarted and the hand-built Station in CollectionFaults model a
 * program restart: a new Station on the same bus, clock and working directory.
 */
#include "core/collect/collection.h"
#include "core/collect/event_rows.h"
#include "core/collect/stored_logger.h"
#include "core/common/regional.h"
#include "core/device/logger_ops.h"
#include "core/device/registers.h"
#include "core/link/modbus_codec.h"
#include "sim/activity_script.h"
#include "support/sim_station.h"

#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <gtest/gtest.h>

namespace qm {
namespace {

using test::hex;
using test::SimStation;
using Action = sim::ExchangeFault::Action;
using Fault = sim::ExchangeFault;

// Newline-joined, so a failing EXPECT_EQ prints each row on its own line.
std::string joined(const QStringList &l)
{
    return l.join(QLatin1Char('\n')).toStdString();
}

// The frames the units received, one word each: "size 1", "read 1 50x125", "counter 1", "clock 1", "ack 1".
std::vector<std::string> describeFrames(const std::vector<QByteArray> &frames)
{
    // One word per request plus the unit address, so a whole run can be compared as one vector.
    std::vector<std::string> out;
    for (const QByteArray &f : frames) {
        // Byte 0 is the unit address, byte 1 the Modbus function, bytes 2–3 the big-endian start
        // register, and byte 5 the low byte of the register count. A 125-register read at 50 comes
        // out as "read 50x125".
        const int a = uint8_t(f[0]);
        const int start = uint8_t(f[2]) << 8 | uint8_t(f[3]);
        const int count = uint8_t(f[5]);
        std::string d;
        // The size read is one register at 4, the counter read four at 8, the clock read four at
        // 0. A nine-byte write (0x10) at register 4 is the acknowledgement. Anything else appears
        // in hex, so an unexpected request is visible in the failure.
        if (f[1] == 3 && start == 4 && count == 1)
            d = "size";
        else if (f[1] == 3 && start == 8 && count == 4)
            d = "counter";
        else if (f[1] == 3 && start == 0 && count == 4)
            d = "clock";
        else if (f[1] == 3)
            d = "read " + std::to_string(start) + "x" + std::to_string(count);
        else if (f[1] == 0x10 && start == 4 && f.size() == 9)
            d = "ack";
        else
            d = "other " + f.toHex().toStdString();
        out.push_back(d + " " + std::to_string(a));
    }
    return out;
}

// Rows of tbHorimetro of one unit as "kind date time", in table order.
std::vector<std::string> storedEvents(Station &s, int address)
{
    std::vector<std::string> out;
    // Opens the event database at its configured path on each call; if it will not open, the unit
    // reads as having no rows.
    if (!s.events.open(eventDatabasePath(s.config.databasePath, s.dir)))
        return out;
    QSqlQuery q(s.events.connection());
    // Ordering by id gives insertion order, which is how the rows were stored.
    q.prepare(QStringLiteral("SELECT Hon, Hoff, HLinOn, HLinOff, DataLin FROM tbHorimetro WHERE Endereco = ? "
                             "ORDER BY id"));
    q.addBindValue(QString::number(address));
    q.exec();
    static const char *const kinds[] = {"Hon", "Hoff", "HLinOn", "HLinOff"};
    while (q.next()) {
        // A row yields one entry per filled event column. The text "kind DataLin time" matches
        // describeScript's "kind dd/MM/yyyy hh:mm:ss" only when DataLin is written as dd/MM/yyyy.
        for (int k = 0; k < 4; ++k)
            if (!q.value(k).isNull())
                out.push_back(std::string(kinds[k]) + " " + q.value(4).toString().toStdString() + " "
                              + q.value(k).toString().toStdString());
    }
    return out;
}

std::vector<std::string> describeScript(const std::vector<sim::ActivityEvent> &events)
{
    std::vector<std::string> out;
    // kindColumn names an event by the column it is stored in, so a scripted event and its row
    // describe alike.
    for (const auto &e : events)
        out.push_back(kindColumn(e.kind).toStdString() + " " + e.at.toString("dd/MM/yyyy hh:mm:ss").toStdString());
    return out;
}

int count(const std::vector<std::string> &v, const std::string &what)
{
    return int(std::count(v.begin(), v.end(), what));
}

// The frames of a collection of `bytes` logger bytes from `address` up to the
// counter and clock reads (what precedes the acknowledgement).
std::vector<std::string> framesBeforeAck(int bytes, int address)
{
    // Built from downloadPlan itself, so these expectations hold only as far as the DownloadPlan
    // cases below prove the plan.
    const std::string a = " " + std::to_string(address);
    std::vector<std::string> v{"size" + a};
    for (const Chunk &c : downloadPlan(bytes))
        v.push_back("read " + std::to_string(c.start) + "x" + std::to_string(c.count) + a);
    v.push_back("counter" + a);
    v.push_back("clock" + a);
    return v;
}

// The program started again on the same working directory and line, with
// `entries` selected.
struct Restarted {
    // Shares the SimStation's bus, clock and working directory, but not its operator. The machine
    // list is reloaded from disk. entries must not be empty, since its first element becomes the
    // current item.
    Restarted(SimStation &t, std::initializer_list<int> entries) : station(t.bus, t.clock, op, t.station.dir)
    {
        station.machines.load(station.dir.machineListPath());
        for (int e : entries)
            station.machines.setSelected(e, true);
        station.machines.setCurrentItem(*entries.begin());
        station.BuildSelection();
    }
    // Declared before station on purpose: members are built in declaration order, and station's
    // constructor receives a reference to op.
    test::ScriptedOperator op;
    Station station;
};

// What a power cut does to the program: nothing after it runs.
struct PowerCut {};

std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// Concatenates before sorting, so a script passed twice counts each of its events twice.
std::vector<std::string> sortedScripts(std::initializer_list<const std::vector<sim::ActivityEvent> *> scripts)
{
    std::vector<std::string> all;
    for (const auto *s : scripts) {
        const auto d = describeScript(*s);
        all.insert(all.end(), d.begin(), d.end());
    }
    return sorted(all);
}

// ---- download plans -------------------------------------------------------

struct PlanCase {
    int bytes;
    // The expected read words, without the unit address that the test appends.
    std::vector<std::string> reads;
};

// Lets gtest print a case by its byte count instead of its raw bytes.
void PrintTo(const PlanCase &c, std::ostream *os)
{
    *os << c.bytes << " bytes";
}

class DownloadPlan : public testing::TestWithParam<std::tuple<PlanCase, Timing>> {};

TEST_P(DownloadPlan, AsksTheRegistersTheLoggerHolds)
{
    const auto &[c, timing] = GetParam();
    SimStation t(2, timing);
    QByteArray logger;
    for (int i = 0; i < c.bytes; ++i)
        logger.append(char(i * 7 % 128)); // no end byte: nothing becomes a row
    t.network.unit(2)->logger = logger;
    t.select({2});
    const CollectionReport r = Button3Click(t.station);
    ASSERT_EQ(r.units.size(), 1u);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.units[0].bytesDownloaded, c.bytes);

    // Every collection starts with the size read and ends with the counter read, the clock read
    // and the acknowledgement.
    std::vector<std::string> expected{"size 2"};
    for (const auto &read : c.reads)
        expected.push_back(read + " 2");
    expected.insert(expected.end(), {"counter 2", "clock 2", "ack 2"});
    EXPECT_EQ(describeFrames(t.takeFrames()), expected);
    // The downloaded image starts at index 0 of LoggerImage, whatever register the first chunk was
    // read from.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(t.station.device.LoggerImage.data()), c.bytes), logger);
    EXPECT_TRUE(t.network.unit(2)->logger.isEmpty()) << "acknowledged";
    // A clean run writes nothing to the log.
    EXPECT_TRUE(t.logLines().isEmpty());
}

std::vector<std::string> fullChunks(int n)
{
    std::vector<std::string> v;
    // Chunk i starts at register 50 + 125·i; for i = 32 that is 4050.
    for (int i = 0; i < n; ++i)
        v.push_back("read " + std::to_string(50 + 125 * i) + "x125");
    return v;
}

// Two bytes per register. 249 and 250 bytes both need 125 registers, one full chunk. 251 bytes
// need 126, so a one-register read follows at 175. 8190 bytes need 4095 = 32·125 + 95. Zero bytes
// need no read. Each size runs under both timings.
INSTANTIATE_TEST_SUITE_P(Sizes, DownloadPlan,
                         testing::Combine(testing::Values(PlanCase{0, {}}, PlanCase{249, {"read 50x125"}},
                                                          PlanCase{250, {"read 50x125"}},
                                                          PlanCase{251, {"read 50x125", "read 175x1"}},
                                                          PlanCase{8190,
                                                                   [] {
                                                                       auto v = fullChunks(32);
                                                                       v.push_back("read 4050x95");
                                                                       return v;
                                                                   }()}),
                                          testing::Values(Timing::Adaptive, Timing::Fixed)),
                         [](const auto &info) {
                             return std::to_string(std::get<0>(info.param).bytes) + "Bytes"
                                    + (std::get<1>(info.param) == Timing::Fixed ? "Fixed" : "Adaptive");
                         });

TEST(DownloadPlanning, TheLargestValidSizeTakesWholeChunksOnly)
{
    // 33 whole chunks of 125 registers, the last at 50 + 125·32 = 4050. So 8250 bytes is as much
    // as 33 chunks can carry.
    const auto plan = downloadPlan(kMaxLoggerBytes);
    ASSERT_EQ(plan.size(), 33u);
    for (const Chunk &c : plan)
        EXPECT_EQ(c.count, reg::MaxReadCount);
    EXPECT_EQ(plan.back().start, 4050);
}

// ---- a successful unit ------------------------------------------------------

TEST(Collection, StoresRowsThenAcknowledges)
{
    SimStation t;
    auto &unit = *t.network.unit(2);
    // A stop with its full date, then a start on the same date.
    unit.logger = hex("05 1E 0E 07 03 00 91  00 00 C8");
    unit.setPieceCount(77);
    t.select({2});
    // With this box checked, the unit's piece count 77 is written into Contador of the stored
    // rows.
    t.station.view.setChecked(QStringLiteral("ckbAtualizaContador"), true);
    const CollectionReport r = Button3Click(t.station);
    ASSERT_EQ(r.units.size(), 1u);
    EXPECT_EQ(r.units[0].result, UnitResult::Collected);
    EXPECT_EQ(r.units[0].rowsStored, 2);
    EXPECT_TRUE(r.units[0].ackConfirmed);

    EXPECT_EQ(t.text("Label1"), "Dados Datalogger =");
    EXPECT_EQ(t.text("Edit1"), "Recebidos OK ");
    EXPECT_EQ(t.text("Label2"), "Datalogger =");
    EXPECT_EQ(t.text("Edit2"), "Nao ha mais dados no datalogger");
    EXPECT_EQ(t.text("Label3"), "Eventos livres Datalogger");
    EXPECT_EQ(t.text("Edit3"), " ");
    // An empty colour marks success; a failed unit turns the bar red (see
    // IncompleteDownloadIsLoggedAndRetriedTwice).
    EXPECT_EQ(t.station.view.color(kProgressBar), "");
    EXPECT_TRUE(t.op.shown.empty());
    EXPECT_TRUE(unit.logger.isEmpty());
    // Once the acknowledgement is confirmed, nothing about the stored bytes is kept for the next
    // run.
    EXPECT_EQ(t.station.events.loggerRecord(2).state, StoredRecord::State::None) << "confirmed: nothing to remember";

    QSqlQuery q(t.station.events.connection());
    ASSERT_TRUE(q.exec("SELECT Endereco, NomeServo, Contador, DATATX, HORATX, DataLin, Hon, Hoff, HLinOn, HLinOff, "
                       "ContHor FROM tbHorimetro ORDER BY id"));
    QStringList rows;
    while (q.next()) {
        QStringList cols;
        for (int i = 0; i < q.record().count(); ++i)
            cols << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
        rows << cols.join(QLatin1Char('|'));
    }
    const QDateTime now = t.clock.wallTime();
    // DATATX and HORATX come from the PC's wall clock at collection time, in the regional form,
    // and are the same for every row of the collection.
    const QString stamp = regionalDate(now.date()) + "|" + regionalTime(now.time());
    // Columns run Endereco through ContHor. The stop's row gets ContHor 1; the start's row leaves
    // ContHor NULL.
    EXPECT_EQ(joined(rows), joined({"2|Prensa 2|77|" + stamp + "|07/03/2017|NULL|14:30:05|NULL|NULL|1",
                                    "2|Prensa 2|77|" + stamp + "|07/03/2017|08:00:00|NULL|NULL|NULL|NULL"}));
}

// The label under the bar names the unit in progress and, at the end, what
// became of each unit; a unit left out is named in a message as well.
TEST(Collection, TheSummaryNamesEachUnitsResult)
{
    SimStation t(4);
    const QDateTime start(QDate(2017, 3, 1), QTime(0, 0));
    const auto script = sim::makeActivityScript(start, 1, 61);
    t.network.unit(1)->logger = sim::encodeLoggerRecords(script);
    // Unit 2 never answers, unit 4's size reply fails its CRC, and unit 3 has an empty logger:
    // that counts as collected, which makes two of four.
    t.network.unit(2)->faults.silent = true;
    t.network.unit(4)->faults.badCrc = true;
    QStringList progress;
    // Every text written to the status label is kept, in order, to check the per-unit progress
    // lines before the summary.
    QObject::connect(&t.station.view, &ViewState::textChanged, [&](const QString &name, const QString &text) {
        if (name == kCollectStatus)
            progress << text;
    });
    t.select({1, 2, 3, 4});
    const CollectionReport r = Button3Click(t.station);
    const QString summary = QString("Coleta terminada: 2 de 4 servos coletados\n"
                                    "Prensa 1 (1): %1 eventos gravados\n"
                                    "Prensa 2 (2): nao respondeu\n"
                                    "Torno CNC 3 (3): nada a coletar\n"
                                    "Injetora 4 (4): erro de CRC na leitura do tamanho")
                                .arg(script.size());
    EXPECT_EQ(joined(progress), joined({"Coletando Prensa 1 (1 de 4)", "Coletando Prensa 2 (2 de 4)",
                                 "Coletando Torno CNC 3 (3 de 4)", "Coletando Injetora 4 (4 de 4)", summary}));
    EXPECT_EQ(joined(t.op.messages()), summary.toStdString());
    EXPECT_FALSE(r.ok());
    // A run with any unit not collected leaves the bar short of full.
    EXPECT_LT(t.station.view.value(kProgressBar), 100);

    // Every unit collected: the bar is full and no message interrupts.
    t.network.unit(2)->faults.silent = false;
    t.network.unit(4)->faults.badCrc = false;
    // The first run emptied unit 1, so this run finds nothing on any unit.
    t.op.clear();
    EXPECT_TRUE(Button3Click(t.station).ok());
    EXPECT_EQ(t.op.messages(), QStringList());
    EXPECT_EQ(t.station.view.value(kProgressBar), 100);
    EXPECT_EQ(t.text("lbColeta").toStdString(), "Coleta terminada: 4 de 4 servos coletados\n"
                                  "Prensa 1 (1): nada a coletar\n"
                                  "Prensa 2 (2): nada a coletar\n"
                                  "Torno CNC 3 (3): nada a coletar\n"
                                  "Injetora 4 (4): nada a coletar");
}

// "Cancelar Coleta" in the middle of a unit's download: that unit keeps every
// event, the units before it stay stored, and the next collection stores each
// event once.
TEST(Collection, ACancelledRunKeepsTheUnitInProgressAndTheFinishedOnes)
{
    SimStation t(3);
    const QDateTime start(QDate(2017, 3, 1), QTime(0, 0));
    const auto s1 = sim::makeActivityScript(start, 20, 71);
    const auto s2 = sim::makeActivityScript(start, 20, 72);
    const auto s3 = sim::makeActivityScript(start, 20, 73);
    t.network.unit(1)->logger = sim::encodeLoggerRecords(s1);
    t.network.unit(2)->logger = sim::encodeLoggerRecords(s2);
    t.network.unit(3)->logger = sim::encodeLoggerRecords(s3);
    const QByteArray logger2 = t.network.unit(2)->logger;
    // More than 500 bytes, i.e. more than two full 125-register chunks, so a cancel after the
    // second chunk falls in the middle of the download.
    ASSERT_GT(logger2.size(), 2 * 2 * reg::MaxReadCount) << "unit 2 needs several chunks";
    int chunksOf2 = 0;
    t.network.onFrame = [&](const QByteArray &f) {
        // Counts unit 2's full-chunk reads (an eight-byte function-3 request for 125 registers)
        // and raises the cancel flag on the second one.
        if (uint8_t(f[0]) == 2 && f[1] == 3 && f.size() == 8 && uint8_t(f[5]) == reg::MaxReadCount && ++chunksOf2 == 2)
            t.station.cancelRequested = true;
    };
    t.select({1, 2, 3});
    const CollectionReport r = Button3Click(t.station);
    // Cleared so the next run goes uncancelled.
    t.network.onFrame = nullptr;
    ASSERT_EQ(r.units.size(), 3u);
    EXPECT_TRUE(r.cancelled);
    EXPECT_TRUE(r.units[0].ok());
    // The unit being downloaded when the cancel came is reported Skipped and stores nothing, like
    // the units after it.
    EXPECT_EQ(r.units[1].result, UnitResult::Skipped);
    EXPECT_EQ(r.units[2].result, UnitResult::Skipped);
    // Unit 2 got no acknowledgement, so its logger still holds every byte.
    EXPECT_EQ(t.network.unit(2)->logger, logger2) << "the unit in progress keeps its events";
    EXPECT_FALSE(t.network.unit(3)->logger.isEmpty());
    EXPECT_EQ(sorted(storedEvents(t.station, 1)), sortedScripts({&s1}));
    EXPECT_TRUE(storedEvents(t.station, 2).empty());
    const QString summary = QString("Coleta cancelada: 1 de 3 servos coletados\n"
                                    "Prensa 1 (1): %1 eventos gravados\n"
                                    "Prensa 2 (2): nao coletado\n"
                                    "Torno CNC 3 (3): nao coletado")
                                .arg(s1.size());
    EXPECT_EQ(joined(t.op.messages()), summary.toStdString());

    // The next run is not cancelled by the last one's request, and stores each event once.
    t.op.clear();
    EXPECT_TRUE(Button3Click(t.station).ok());
    EXPECT_EQ(sorted(storedEvents(t.station, 1)), sortedScripts({&s1}));
    EXPECT_EQ(sorted(storedEvents(t.station, 2)), sortedScripts({&s2}));
    EXPECT_EQ(sorted(storedEvents(t.station, 3)), sortedScripts({&s3}));
}

TEST(Collection, RefusesWithoutAUnitOrOnBroadcast)
{
    SimStation t;
    // No unit selected: the run does not start.
    EXPECT_FALSE(Button3Click(t.station).started);
    t.select({0});
    EXPECT_FALSE(Button3Click(t.station).started);
    // Address 0 is refused with W049; the run before it gave kW048.
    EXPECT_EQ(t.op.messages(), (QStringList{kW048, "Endereco zero nao se aplica neste caso. Selecione uma maquina. W049"}));
    EXPECT_TRUE(t.takeFrames().empty());
}

// ---- faults per exchange, and the collection after each ---------------------

struct FaultCase {
    const char *name;
    // Faults are set on unit 1 only; unit 2 always runs clean.
    std::vector<Fault> faults; // on unit 1
    UnitResult result;
    bool stored; // unit 1's events are rows after the first run
    int acks;    // acknowledgements sent to unit 1
    // True when the run confirmed that unit 1 took the acknowledgement.
    bool confirmed;
    bool loggerKept; // unit 1 still holds its first events
};

void PrintTo(const FaultCase &c, std::ostream *os)
{
    *os << c.name;
}

class CollectionFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(CollectionFaults, EveryEventIsStoredExactlyOnce)
{
    const FaultCase &c = GetParam();
    SimStation t(2);
    const QDateTime start(QDate(2017, 3, 1), QTime(0, 0));
    // Enough events for three chunks.
    std::vector<sim::ActivityEvent> first[3], later[3];
    for (int a = 1; a <= 2; ++a) {
        first[a] = sim::makeActivityScript(start, 7, 10 + a);
        // The later events start eight days on, so they never coincide with the first ones.
        later[a] = sim::makeActivityScript(start.addDays(8), 1, 20 + a);
        t.network.unit(uint8_t(a))->logger = sim::encodeLoggerRecords(first[a]);
    }
    // A full chunk at register 50 and a last one at 175.
    ASSERT_GT(t.network.unit(1)->logger.size(), 250);
    // Between 250 and 500 bytes means exactly two reads, 50x125 and one at 175. The faults aimed
    // at 175 depend on this.
    ASSERT_LE(t.network.unit(1)->logger.size(), 500);
    t.network.unit(1)->exchangeFaults = c.faults;
    t.select({1, 2});

    const CollectionReport r = Button3Click(t.station);
    ASSERT_EQ(r.units.size(), 2u);
    EXPECT_EQ(r.units[0].result, c.result);
    EXPECT_EQ(r.units[0].ackConfirmed, c.confirmed);
    EXPECT_TRUE(r.units[1].ok()) << "the run goes on with the next unit";
    const auto frames = describeFrames(t.takeFrames());
    // Rows are committed before the acknowledgement, so a failed acknowledgement still leaves the
    // rows stored.
    EXPECT_EQ(count(frames, "ack 1"), c.acks);
    EXPECT_EQ(r.units[0].rowsStored, c.stored ? int(first[1].size()) : 0);
    EXPECT_EQ(storedEvents(t.station, 1).size(), c.stored ? first[1].size() : 0u);
    EXPECT_EQ(t.network.unit(1)->logger.isEmpty(), !c.loggerKept);

    // The machines go on working; the program is restarted, and collects again.
    for (int a = 1; a <= 2; ++a)
        t.network.unit(uint8_t(a))->logger += sim::encodeLoggerRecords(later[a]);
    t.network.unit(1)->exchangeFaults.clear();
    test::ScriptedOperator op2;
    // A fresh Station on the same bus, clock and directory, with unit 1 current — the same as
    // Restarted builds.
    Station again(t.bus, t.clock, op2, t.station.dir);
    again.machines.load(again.dir.machineListPath());
    again.machines.setSelected(1, true);
    again.machines.setSelected(2, true);
    again.machines.setCurrentItem(1);
    again.BuildSelection();
    EXPECT_TRUE(Button3Click(again).ok());

    for (int a = 1; a <= 2; ++a) {
        // Whatever the first run did, the two runs together must hold first and later exactly once
        // each: nothing dropped, nothing stored twice.
        auto expected = describeScript(first[a]);
        const auto more = describeScript(later[a]);
        expected.insert(expected.end(), more.begin(), more.end());
        auto stored = storedEvents(again, a);
        // Same events, each once; "kind dd/MM/yyyy hh:mm:ss" either way.
        std::sort(expected.begin(), expected.end());
        std::sort(stored.begin(), stored.end());
        EXPECT_EQ(stored, expected) << "unit " << a;
    }
}

// A fault the retries get past ends Collected. A persistent one leaves unit 1 with its logger and
// no rows. Acknowledgement faults still store the rows; confirmation then rests on whether the
// unit shows its logger emptied.
INSTANTIATE_TEST_SUITE_P(
    PerExchange, CollectionFaults,
    testing::Values(
        FaultCase{"none", {}, UnitResult::Collected, true, 1, true, false},
        FaultCase{"silent size read", {Fault::sizeRead(Action::NotHeard)}, UnitResult::NoSize, false, 0, false, true},
        FaultCase{
            "size exception", {Fault::sizeRead(Action::Exception)}, UnitResult::InvalidSize, false, 0, false, true},
        FaultCase{
            "chunk lost once", {Fault::chunk(Action::ReplyLost, 1, 175)}, UnitResult::Collected, true, 1, true, false},
        FaultCase{"chunk corrupt twice",
                  {Fault::chunk(Action::CorruptReply, 2)},
                  UnitResult::Collected,
                  true,
                  1,
                  true,
                  false},
        FaultCase{"chunk lost always",
                  {Fault::chunk(Action::ReplyLost, -1, 50)},
                  UnitResult::Incomplete,
                  false,
                  0,
                  false,
                  true},
        FaultCase{"last chunk corrupt always",
                  {Fault::chunk(Action::CorruptReply, -1, 175)},
                  UnitResult::Incomplete,
                  false,
                  0,
                  false,
                  true},
        FaultCase{"silent counter read once",
                  {Fault::counterRead(Action::NotHeard)},
                  UnitResult::Collected,
                  true,
                  1,
                  true,
                  false},
        FaultCase{"silent counter read",
                  {Fault::counterRead(Action::NotHeard, -1)},
                  UnitResult::NoCounter,
                  false,
                  0,
                  false,
                  true},
        FaultCase{"ack not received",
                  {Fault::acknowledgement(Action::NotHeard)},
                  UnitResult::Collected,
                  true,
                  1,
                  false,
                  true},
        // The size read again at once shows the logger emptied: confirmed so.
        FaultCase{
            "ack reply lost", {Fault::acknowledgement(Action::ReplyLost)}, UnitResult::Collected, true, 1, true, false},
        // The unit refused the acknowledgement and kept its events: that is no confirmation.
        FaultCase{
            "ack refused", {Fault::acknowledgement(Action::Exception)}, UnitResult::Collected, true, 1, false, true},
        FaultCase{"ack refused every time",
                  {Fault::acknowledgement(Action::Exception, 3)},
                  UnitResult::Collected,
                  true,
                  1,
                  false,
                  true}),
    [](const auto &info) {
        std::string n = info.param.name;
        // Spaces replaced because gtest parameter names may hold only letters, digits and
        // underscores.
        std::replace(n.begin(), n.end(), ' ', '_');
        return n;
    });

// The program stops just before or just after a unit's rows are committed: the
// next collection stores every event once all the same. Also when the newest
// row of the table is the same unit's already (one unit on the line, collected
// before), where the rows alone cannot tell the new ones.
TEST(Collection, AStopAroundTheCommitStoresEveryEventOnce)
{
    // Four runs: with or without an earlier collection of the same unit, crossed with a stop
    // before or after the commit.
    for (bool collectedBefore : {false, true}) {
        for (bool committed : {false, true}) {
            SCOPED_TRACE(std::string(collectedBefore ? "unit collected before, " : "empty table, ")
                         + (committed ? "stopped after the commit" : "stopped before the commit"));
            SimStation t(1);
            const QDateTime start(QDate(2017, 3, 1), QTime(0, 0));
            const auto earlier = sim::makeActivityScript(start, 1, 4);
            // Two days after the earlier script, so its events are new.
            const auto script = sim::makeActivityScript(start.addDays(2), 2, 5);
            t.select({1});
            if (collectedBefore) {
                t.network.unit(1)->logger = sim::encodeLoggerRecords(earlier);
                ASSERT_TRUE(Button3Click(t.station).ok());
                t.takeFrames();
            }
            t.network.unit(1)->logger = sim::encodeLoggerRecords(script);
            // The hook is called before the commit with false and after it with true. Throwing on
            // the matching call ends the run at that point.
            t.station.events.commitHook = [&](bool done) {
                if (done == committed)
                    throw PowerCut{};
            };
            EXPECT_THROW(Button3Click(t.station), PowerCut);
            t.station.events.close(); // an uncommitted transaction dies with the program
            // The run never got to acknowledge, so the logger still holds the whole script.
            EXPECT_EQ(describeFrames(t.takeFrames()), framesBeforeAck(int(t.network.unit(1)->logger.size()), 1))
                << "no acknowledgement before the stop";

            Restarted again(t, {1});
            const CollectionReport r = Button3Click(again.station);
            EXPECT_TRUE(r.ok());
            // If the stopped run had already committed, the restart recognises those rows and
            // stores none; otherwise it stores the whole script.
            EXPECT_EQ(r.units.at(0).rowsStored, committed ? 0 : int(script.size()));
            EXPECT_EQ(describeFrames(t.takeFrames()).back(), "ack 1");
            if (collectedBefore)
                EXPECT_EQ(sorted(storedEvents(again.station, 1)), sortedScripts({&earlier, &script}));
            else
                EXPECT_EQ(sorted(storedEvents(again.station, 1)), sortedScripts({&script}));
            EXPECT_EQ(again.station.events.loggerRecord(1).state, StoredRecord::State::None)
                << "confirmed: nothing to remember";
        }
    }
}

// A unit stopped before its commit; another unit's rows committed since then
// say nothing about it.
TEST(Collection, AStoppedUnitIsNotTakenForStoredByAnotherUnitsRows)
{
    SimStation t(2);
    const QDateTime start(QDate(2017, 3, 1), QTime(0, 0));
    const auto script1 = sim::makeActivityScript(start, 1, 31);
    const auto script2 = sim::makeActivityScript(start, 1, 32);
    t.network.unit(1)->logger = sim::encodeLoggerRecords(script1);
    t.network.unit(2)->logger = sim::encodeLoggerRecords(script2);
    t.select({1});
    // Unit 1 stops before its commit. Unit 2's rows, committed by the second program, must not
    // make the third take unit 1's download as stored.
    t.station.events.commitHook = [](bool done) {
        if (!done)
            throw PowerCut{};
    };
    EXPECT_THROW(Button3Click(t.station), PowerCut);
    t.station.events.close();

    Restarted second(t, {2});
    EXPECT_TRUE(Button3Click(second.station).ok());
    Restarted third(t, {1});
    const CollectionReport r = Button3Click(third.station);
    EXPECT_TRUE(r.ok());
    // Every event of unit 1 is stored by the third program, none by the first.
    EXPECT_EQ(r.units.at(0).rowsStored, int(script1.size()));
    EXPECT_EQ(sorted(storedEvents(third.station, 1)), sortedScripts({&script1}));
    EXPECT_EQ(sorted(storedEvents(third.station, 2)), sortedScripts({&script2}));
}

// The unit emptied its logger but its confirmation was lost. Later it logs
// records with the very bytes of the stored ones (its clock restarted at the
// same moment after a power cut): they are new events, and must be stored.
TEST(Collection, ALostConfirmationIsSettledByTheSizeAndLaterTwinRecordsAreStored)
{
    SimStation t(1);
    const QDateTime start(QDate(2017, 3, 1), QTime(0, 0));
    const auto first = sim::makeActivityScript(start, 1, 41);
    t.network.unit(1)->logger = sim::encodeLoggerRecords(first);
    // The unit empties its logger, but the reply to the acknowledgement never arrives.
    t.network.unit(1)->exchangeFaults = {Fault::acknowledgement(Action::ReplyLost)};
    t.select({1});
    const CollectionReport lost = Button3Click(t.station);
    EXPECT_TRUE(lost.units.at(0).ackConfirmed);
    ASSERT_TRUE(t.network.unit(1)->logger.isEmpty());
    EXPECT_EQ(t.station.events.loggerRecord(1).state, StoredRecord::State::None);
    const auto frames = describeFrames(t.takeFrames());
    ASSERT_GE(frames.size(), 2u);
    // After the lost reply the size is read once more; an empty logger settles the confirmation.
    EXPECT_EQ((std::vector<std::string>(frames.end() - 2, frames.end())),
              (std::vector<std::string>{"ack 1", "size 1"}));
    const QStringList log = t.logLines();
    EXPECT_TRUE(!log.isEmpty()
                && log.last().startsWith(QStringLiteral(
                    "Servo Prensa 1 Confirmacao perdida; datalogger esvaziado, conferido pelo tamanho ")))
        << log.join(QLatin1Char('\n')).toStdString();

    // The same bytes again, as new events.
    t.network.unit(1)->logger = sim::encodeLoggerRecords(first);
    const CollectionReport r = Button3Click(t.station);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.units.at(0).rowsStored, int(first.size()));
    // first is passed twice, so each of its events must now be stored twice.
    EXPECT_EQ(sorted(storedEvents(t.station, 1)), sortedScripts({&first, &first}));
}

// When the size cannot tell (the unit did not take the acknowledgement), the
// record stays and the next download skips exactly the stored bytes.
TEST(Collection, AnAcknowledgementNotTakenKeepsTheRecord)
{
    SimStation t(1);
    const QDateTime start(QDate(2017, 3, 1), QTime(0, 0));
    const auto first = sim::makeActivityScript(start, 1, 41);
    const auto later = sim::makeActivityScript(start.addDays(3), 3, 42);
    t.network.unit(1)->logger = sim::encodeLoggerRecords(first);
    t.network.unit(1)->exchangeFaults = {Fault::acknowledgement(Action::NotHeard)};
    t.select({1});
    EXPECT_FALSE(Button3Click(t.station).units.at(0).ackConfirmed);
    ASSERT_FALSE(t.network.unit(1)->logger.isEmpty());
    // Not confirmed: the record keeps the stored bytes so the next download can skip them.
    ASSERT_EQ(t.station.events.loggerRecord(1).state, StoredRecord::State::Bytes);

    t.network.unit(1)->logger += sim::encodeLoggerRecords(later);
    const CollectionReport r = Button3Click(t.station);
    EXPECT_TRUE(r.ok());
    // Only the later events are new rows; the first ones, still in the logger, are recognised and
    // skipped.
    EXPECT_EQ(r.units.at(0).rowsStored, int(later.size()));
    EXPECT_EQ(sorted(storedEvents(t.station, 1)), sortedScripts({&first, &later}));
}

// Unit 2 answers its size read so late that the reply arrives while unit 3 is
// asked: it must not be taken for unit 3's size.
TEST(Collection, ALateReplyIsNeverTakenForTheNextUnits)
{
    // Late enough to miss unit 2's own wait and arrive inside unit 3's.
    const std::pair<Timing, int> cases[] = {{Timing::Adaptive, 50}, {Timing::Fixed, 105}};
    for (const auto &[timing, lateMs] : cases) {
        SCOPED_TRACE(timing == Timing::Fixed ? "fixed waits" : "adaptive waits");
        SimStation t(3, timing);
        const QDateTime start(QDate(2017, 3, 1), QTime(0, 0));
        const auto script2 = sim::makeActivityScript(start, 1, 51);
        const auto script3 = sim::makeActivityScript(start, 4, 52);
        t.network.unit(2)->logger = sim::encodeLoggerRecords(script2);
        t.network.unit(3)->logger = sim::encodeLoggerRecords(script3);
        const int size3 = int(t.network.unit(3)->logger.size());
        // Sizes differ, so if unit 2's late size reply were taken for unit 3's, bytesDownloaded
        // would show it.
        ASSERT_NE(t.network.unit(2)->logger.size(), size3);
        // The delay is given in microseconds.
        t.network.unit(2)->faults.extraDelayUs = lateMs * 1000;
        t.select({2, 3});

        const CollectionReport r = Button3Click(t.station);
        ASSERT_EQ(r.units.size(), 2u);
        EXPECT_EQ(r.units[0].result, UnitResult::NoSize);
        EXPECT_TRUE(r.units[1].ok()) << describe(r.units[1].result).toStdString();
        EXPECT_EQ(r.units[1].bytesDownloaded, size3);
        EXPECT_EQ(sorted(storedEvents(t.station, 3)), sortedScripts({&script3}));
        EXPECT_TRUE(storedEvents(t.station, 2).empty());
        EXPECT_FALSE(t.network.unit(2)->logger.isEmpty()) << "unit 2 keeps its events";
        // The discarded late reply shows up as stray bytes on the link.
        EXPECT_GT(t.station.link.strayBytes(), 0) << "the late reply did arrive, and was discarded";
    }
}

// The database refuses the unit's rows, or its record (a full disk, a lost
// permission): nothing is committed and nothing acknowledged. Once mended, the
// next collection stores every event once, and only then acknowledges.
TEST(Collection, ARefusedCommitStoresNothingUntilMended)
{
    for (const char *table : {"tbHorimetro", "tbColeta"}) {
        SCOPED_TRACE(table);
        SimStation t(2);
        const QDateTime start(QDate(2017, 3, 1), QTime(0, 0));
        const auto script1 = sim::makeActivityScript(start, 1, 61);
        const auto script2 = sim::makeActivityScript(start, 1, 62);
        t.network.unit(1)->logger = sim::encodeLoggerRecords(script1);
        t.network.unit(2)->logger = sim::encodeLoggerRecords(script2);
        ASSERT_TRUE(t.station.events.open(eventDatabasePath(t.station.config.databasePath, t.station.dir)));
        QSqlQuery q(t.station.events.connection());
        // The trigger makes every insert into the named table fail. With tbColeta, only the unit's
        // record is refused, yet the outcome must be the same.
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON %1 BEGIN "
                                          "SELECT RAISE(ABORT, 'disco cheio'); END")
                               .arg(QLatin1String(table))));
        t.select({1, 2});

        const CollectionReport r = Button3Click(t.station);
        ASSERT_EQ(r.units.size(), 2u);
        EXPECT_EQ(r.units[0].result, UnitResult::NotStored);
        EXPECT_EQ(r.units[1].result, UnitResult::Skipped) << "the next unit would fail the same way";
        // The download completed and was refused only at storage; no acknowledgement followed.
        EXPECT_EQ(describeFrames(t.takeFrames()), framesBeforeAck(int(t.network.unit(1)->logger.size()), 1));
        EXPECT_EQ(t.op.messages(), (QStringList{kE047, "Coleta interrompida. Colete novamente os servos: 1, 2"}));
        const QString when = regionalDateTime(t.clock.wallTime());
        EXPECT_EQ(t.logLines(),
                  (QStringList{"Servo Prensa 1 Falha ao gravar no banco de dados, dados mantidos no servo " + when,
                               "Servo Prensa 2 Coleta interrompida, dados mantidos no servo " + when}));
        // Even when only tbColeta refused, no tbHorimetro row remains, so a unit's rows and its
        // record stand or fall together.
        EXPECT_EQ(t.station.events.rowCount(), 0);
        // Nothing committed, so no record of stored bytes either.
        EXPECT_EQ(t.station.events.loggerRecord(1).state, StoredRecord::State::None);

        ASSERT_TRUE(q.exec(QStringLiteral("DROP TRIGGER refuse")));
        Restarted again(t, {1, 2});
        EXPECT_TRUE(Button3Click(again.station).ok());
        const auto frames = describeFrames(t.takeFrames());
        // Unit 1 is downloaded in full again, since its logger was never acknowledged, and then
        // both units are acknowledged.
        EXPECT_EQ(frames, [&] {
            auto v = framesBeforeAck(int(sim::encodeLoggerRecords(script1).size()), 1);
            v.push_back("ack 1");
            const auto second = framesBeforeAck(int(sim::encodeLoggerRecords(script2).size()), 2);
            v.insert(v.end(), second.begin(), second.end());
            v.push_back("ack 2");
            return v;
        }());
        EXPECT_EQ(sorted(storedEvents(again.station, 1)), sortedScripts({&script1}));
        EXPECT_EQ(sorted(storedEvents(again.station, 2)), sortedScripts({&script2}));
    }
}

TEST(Collection, IncompleteDownloadIsLoggedAndRetriedTwice)
{
    SimStation t(1);
    // 300 bytes are 150 registers: 50x125, then 175x25.
    t.network.unit(1)->logger = QByteArray(300, '\x01');
    t.network.unit(1)->exchangeFaults = {Fault::chunk(Action::NotHeard, -1, 175)};
    t.select({1});
    Button3Click(t.station);
    EXPECT_EQ(describeFrames(t.takeFrames()),
              (std::vector<std::string>{"size 1", "read 50x125 1", "read 175x25 1", "read 175x25 1", "read 175x25 1"}));
    const QStringList log = t.logLines();
    ASSERT_EQ(log.size(), 10) << "three lines per silent attempt, then the outcome";
    EXPECT_EQ(log.last(),
              "Servo Prensa 1 Download incompleto, dados mantidos no servo " + regionalDateTime(t.clock.wallTime()));
    EXPECT_EQ(t.station.view.color(kProgressBar), "red");
    // Reopened to count rows: the download was incomplete, so nothing was stored.
    ASSERT_TRUE(t.station.events.open(eventDatabasePath(t.station.config.databasePath, t.station.dir)));
    EXPECT_EQ(t.station.events.rowCount(), 0);
}

TEST(Collection, LostPortEndsTheUnitWithE017)
{
    SimStation t(2);
    t.network.unit(1)->logger = QByteArray(300, '\x01');
    t.network.unit(2)->logger = QByteArray(300, '\x01');
    t.network.onFrame = [&](const QByteArray &f) {
        // Low byte 50 of the start register marks the first chunk's read; unplugging then leaves
        // that read unanswered.
        if (f[1] == 3 && f[3] == 50)
            t.bus.unplug();
    };
    t.select({1, 2});
    const CollectionReport r = Button3Click(t.station);
    ASSERT_EQ(r.units.size(), 2u);
    EXPECT_EQ(r.units[0].result, UnitResult::PortLost);
    EXPECT_EQ(r.units[1].result, UnitResult::Skipped) << "the port is gone: the run ends";
    EXPECT_EQ(t.op.messages(),
              (QStringList{kE017, "Coleta interrompida. Colete novamente os servos: 1, 2"}));
    // No acknowledgement reached unit 1, so its 300 bytes remain.
    EXPECT_EQ(t.network.unit(1)->logger.size(), 300);
    EXPECT_EQ(describeFrames(t.takeFrames()), (std::vector<std::string>{"size 1", "read 50x125 1"}));
    EXPECT_FALSE(t.bus.isOpen()) << "the next operation opens it afresh";
}

// The converter refuses to write the first chunk's request: the same message
// and the same end as a port that vanished.
TEST(Collection, AChunkThatCannotBeWrittenEndsTheRunWithE017)
{
    SimStation t(2);
    t.network.unit(1)->logger = QByteArray(300, '\x01');
    t.network.onFrame = [&](const QByteArray &f) {
        // Start register 4 marks the size read. Failing writes from then on makes the next
        // request, the first chunk, the one that cannot be written.
        if (f[1] == 3 && f[3] == 4)
            t.bus.failWrite = true;
    };
    t.select({1, 2});
    const CollectionReport r = Button3Click(t.station);
    ASSERT_EQ(r.units.size(), 2u);
    EXPECT_EQ(r.units[0].result, UnitResult::PortLost);
    EXPECT_EQ(r.units[1].result, UnitResult::Skipped);
    EXPECT_EQ(t.op.messages(), (QStringList{kE017, "Coleta interrompida. Colete novamente os servos: 1, 2"}));
    EXPECT_EQ(t.network.unit(1)->logger.size(), 300);
}

TEST(Collection, SizeBeyondTheLoggerIsNotDownloaded)
{
    SimStation t(1);
    // 8251 bytes need 4126 registers, more than the 33 chunks shown above; only the size is asked.
    t.network.unit(1)->logger = QByteArray(8251, '\x01');
    t.select({1});
    const CollectionReport r = Button3Click(t.station);
    EXPECT_EQ(r.units[0].result, UnitResult::InvalidSize);
    EXPECT_EQ(describeFrames(t.takeFrames()), std::vector<std::string>{"size 1"});
    EXPECT_EQ(t.logLines(),
              QStringList{"Servo Prensa 1 Tamanho do datalogger invalido " + regionalDateTime(t.clock.wallTime())});
}

TEST(Collection, UnwritableDatabaseKeepsTheEventsInTheUnitsAndEndsTheRun)
{
    SimStation t(2);
    // One event of each kind, and a second start: each message once.
    t.network.unit(1)->logger = hex("05 1E 0E 07 03 00 91  00 00 C8  00 00 E8  00 00 A8  00 01 C8");
    t.network.unit(2)->logger = hex("05 1E 0E 07 03 00 91  00 00 C8");
    // A path whose directory does not exist, so the database cannot be written.
    t.station.config.databasePath = QStringLiteral("dados/nao_existe.sqlite");
    t.station.view.setChecked(QStringLiteral("ckbAtualizaContador"), true);
    t.select({1, 2});
    const CollectionReport r = Button3Click(t.station);
    ASSERT_EQ(r.units.size(), 2u);
    EXPECT_EQ(r.units[0].result, UnitResult::NotStored);
    EXPECT_EQ(r.units[1].result, UnitResult::Skipped);
    // The warnings come in this order, then the storage failure and the closing request to collect
    // again.
    EXPECT_EQ(t.op.messages(), (QStringList{kE049, kE048, kE050, kE051, kE047,
                                            "Coleta interrompida. Colete novamente os servos: 1, 2"}));
    const auto frames = describeFrames(t.takeFrames());
    EXPECT_EQ(count(frames, "ack 1"), 0);
    EXPECT_EQ(count(frames, "size 2"), 0) << "the run ended with the first unit";
    // Both loggers keep their bytes, 19 and 10 as written above; unit 2 was never asked.
    EXPECT_EQ(t.network.unit(1)->logger.size(), 19);
    EXPECT_EQ(t.network.unit(2)->logger.size(), 10);
    const QString when = regionalDateTime(t.clock.wallTime());
    EXPECT_EQ(t.logLines(),
              (QStringList{"Servo Prensa 1 Falha ao gravar no banco de dados, dados mantidos no servo " + when,
                           "Servo Prensa 2 Coleta interrompida, dados mantidos no servo " + when}));
}

TEST(Collection, CounterUpdateTouchesOnlyTheUnitsOwnNewestRow)
{
    SimStation t(2);
    t.station.view.setChecked(QStringLiteral("ckbAtualizaContador"), true);
    t.network.unit(1)->logger = hex("05 1E 0E 07 03 00 91  00 00 C8");
    t.network.unit(1)->setPieceCount(10);
    t.network.unit(2)->setPieceCount(99);
    t.select({1, 2});
    ASSERT_TRUE(Button3Click(t.station).ok());

    auto counts = [&] {
        QSqlQuery q(t.station.events.connection());
        q.exec("SELECT Endereco, Contador FROM tbHorimetro ORDER BY id");
        QStringList out;
        while (q.next())
            out << q.value(0).toString() + ":" + q.value(1).toString();
        return joined(out);
    };
    // Unit 1's two rows take its count 10.
    EXPECT_EQ(counts(), joined({"1:10", "1:10"})) << "unit 2 has no row: nothing is written for it";

    t.network.unit(1)->setPieceCount(555);
    t.select({1});
    ASSERT_TRUE(Button3Click(t.station).ok());
    // The second run finds unit 1's logger empty and stores no row, yet it writes 555 into the
    // unit's newest row; the older row keeps 10.
    EXPECT_EQ(counts(), joined({"1:10", "1:555"}));
}

TEST(Collection, StopNumberingGoesOnForTheSameUnitAndRestartsForAnother)
{
    SimStation t(2);
    auto contHor = [&] {
        QSqlQuery q(t.station.events.connection());
        q.exec("SELECT ContHor FROM tbHorimetro WHERE Hoff IS NOT NULL ORDER BY id");
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return joined(out);
    };
    const QByteArray stops = hex("05 1E 0E 07 03 00 91  00 1F 8E");
    t.network.unit(1)->logger = stops;
    t.select({1});
    Button3Click(t.station);
    t.network.unit(1)->logger = stops;
    Button3Click(t.station);
    // Each collection of these bytes stores two stops, numbered on from the unit's earlier ones:
    // 1, 2, then 3, 4.
    EXPECT_EQ(contHor(), joined({"1", "2", "3", "4"}));
    t.select({2});
    Button3Click(t.station);
    t.network.unit(1)->logger = stops;
    t.select({1});
    Button3Click(t.station);
    // After unit 2's collection in between, unit 1's next stops are numbered from 1 again.
    EXPECT_EQ(contHor(), joined({"1", "2", "3", "4", "1", "2"}));
}

// The collection stamps are written in one form whatever the PC's locale, so
// every PC of a plant reads the same history the same way.
TEST(Collection, StampsAreWrittenAlikeUnderEveryLocale)
{
    for (const QLocale &locale :
         {QLocale::c(), QLocale(QLocale::Portuguese, QLocale::Brazil), QLocale(QLocale::English, QLocale::UnitedStates),
          QLocale(QLocale::German, QLocale::Germany)}) {
        SCOPED_TRACE(locale.name().toStdString());
        // Changes the process default, which later tests would inherit; useRegionalLocale at the
        // end sets it back.
        QLocale::setDefault(locale);
        SimStation t(1);
        t.clock.setWallTime(QDateTime(QDate(2026, 12, 17), QTime(14, 26, 23)));
        t.network.unit(1)->logger =
            sim::encodeLoggerRecords(sim::makeActivityScript(QDateTime(QDate(2026, 12, 16), QTime(0, 0)), 1, 61));
        t.select({1});
        ASSERT_TRUE(Button3Click(t.station).ok());
        QSqlQuery q(t.station.events.connection());
        // DISTINCT leaves a single row, because all rows of one collection carry the same stamp.
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT DISTINCT DATATX, HORATX FROM tbHorimetro")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("17/12/2026"));
        // Only hours and minutes are fixed; the seconds may move while the run goes on, so the
        // rest is checked by length.
        EXPECT_EQ(q.value(1).toString().left(6), QStringLiteral("14:26:"));
        EXPECT_EQ(q.value(1).toString().size(), 8);
        EXPECT_FALSE(q.next());
    }
    useRegionalLocale();
}

// Each collection reads the unit's clock after the download and keeps its
// offset to the PC's clock with the unit's rows; an offset over two minutes is
// told in the summary with the machine's name, one within it is not.
TEST(Collection, TheUnitsClockIsReadAndAnOffsetOverTwoMinutesIsTold)
{
    SimStation t(3);
    const QDateTime pc(QDate(2017, 3, 10), QTime(12, 0, 0));
    t.clock.setWallTime(pc);
    t.network.unit(1)->setClock(pc.addDays(-3), pc);
    t.network.unit(2)->setClock(pc.addSecs(90), pc);
    // 3·3600 + 25·60 + 7 = 12307 seconds ahead; unit 1 is 3·86400 = 259200 behind, and unit 2's 90
    // seconds is within two minutes.
    t.network.unit(3)->setClock(pc.addSecs(3 * 3600 + 25 * 60 + 7), pc);
    for (int a = 1; a <= 3; ++a)
        t.network.unit(uint8_t(a))->logger =
            sim::encodeLoggerRecords(sim::makeActivityScript(QDateTime(QDate(2017, 3, 1), QTime(0, 0)), 2, 70 + a));
    t.select({1, 2, 3});
    const CollectionReport r = Button3Click(t.station);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.units[0].clockOffset, -3 * 86400);
    EXPECT_EQ(r.units[1].clockOffset, 90);
    EXPECT_EQ(r.units[2].clockOffset, 3 * 3600 + 25 * 60 + 7);

    const QStringList summary = t.station.view.text(kCollectStatus).split(QLatin1Char('\n'));
    // One summary line, three unit lines, then one clock line for each of units 1 and 3; unit 2 is
    // not named.
    ASSERT_EQ(summary.size(), 6);
    // The offset is told in hours, so three days read 72:00:00.
    EXPECT_EQ(summary[4], QStringLiteral("Prensa 1 (1): relogio do servo atrasado 72:00:00 em relacao ao PC"));
    EXPECT_EQ(summary[5], QStringLiteral("Torno CNC 3 (3): relogio do servo adiantado 3:25:07 em relacao ao PC"));

    QSqlQuery q(t.station.events.connection());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT Endereco, Defasagem FROM tbRelogio ORDER BY Endereco")));
    QStringList kept;
    while (q.next())
        kept << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString();
    EXPECT_EQ(kept, (QStringList{"1=-259200", "2=90", "3=12307"}));

    // The window offers to set the two clocks; the question defaults to "Nao".
    t.op.answers.push_back(Answer::No);
    // Declining sets no clock.
    EXPECT_TRUE(offerClockSet(t.station, r).empty());
    ASSERT_EQ(t.op.shown.size(), 1u);
    const QString question = kSetClocksQuestion.arg(summary[4] + QLatin1Char('\n') + summary[5]);
    EXPECT_EQ(t.op.shown[0], (test::ScriptedOperator::Shown{"question", question, true}));
    t.op.clear();
    t.op.answers.push_back(Answer::Yes);
    // Accepting sets only the two clocks named in the question, each answered with its own "Tx-Rx
    // -> Ok" message.
    EXPECT_EQ(offerClockSet(t.station, r), (std::vector<uint8_t>{1, 3}));
    EXPECT_EQ(t.op.shown, (std::vector<test::ScriptedOperator::Shown>{
                              {"question", question, true}, {"message", "Tx-Rx -> Ok"}, {"message", "Tx-Rx -> Ok"}}));
    for (int a : {1, 3})
        EXPECT_EQ(t.network.unit(uint8_t(a))->clockOffsetSecs(), 0) << a;
    // Unit 2 keeps its 90 seconds.
    EXPECT_EQ(t.network.unit(2)->clockOffsetSecs(), 90);
}

// A unit that does not tell its clock is still collected; it keeps the offset
// its last collection read.
TEST(Collection, AUnitThatDoesNotTellItsClockIsCollectedAndKeepsItsOffset)
{
    SimStation t(1);
    const QDateTime pc = t.clock.wallTime();
    // The first collection reads and keeps an offset of -600 seconds.
    t.network.unit(1)->setClock(pc.addSecs(-600), pc);
    t.select({1});
    ASSERT_TRUE(Button3Click(t.station).ok());
    t.network.unit(1)->exchangeFaults = {Fault{3, 0, 0, Action::NotHeard, -1}};
    t.network.unit(1)->logger =
        sim::encodeLoggerRecords(sim::makeActivityScript(QDateTime(QDate(2017, 3, 1), QTime(0, 0)), 1, 80));
    const CollectionReport r = Button3Click(t.station);
    EXPECT_TRUE(r.ok());
    // No offset is reported for this run, while tbRelogio below still holds the earlier -600.
    EXPECT_FALSE(r.units[0].clockOffset);
    const QStringList log = t.logLines();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString &line) {
        return line.startsWith(QStringLiteral("Servo Prensa 1 Relogio nao respondeu "));
    })) << log.join(QLatin1Char('\n')).toStdString();
    QSqlQuery q(t.station.events.connection());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT Defasagem FROM tbRelogio")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toLongLong(), -600);
}

// One bar for the whole run: it never goes back, is full only when every unit
// was collected, and a cancelled run stops where it was.
TEST(Collection, OneProgressBarForTheWholeRun)
{
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled after the second unit" : "every unit");
        SimStation t(4);
        for (int a = 1; a <= 4; ++a)
            t.network.unit(uint8_t(a))->logger =
                sim::encodeLoggerRecords(sim::makeActivityScript(QDateTime(QDate(2017, 3, 1), QTime(0, 0)), 2, 90 + a));
        std::vector<int> values;
        QObject::connect(&t.station.view, &ViewState::valueChanged, [&](const QString &name, int v) {
            if (name == kProgressBar)
                values.push_back(v);
        });
        t.select({1, 2, 3, 4});
        // The callback runs after each unit's outcome; requesting a cancel after unit 2 stops the
        // run at 2 of 4, which is 50.
        const CollectionReport r = RunCollection(t.station, [&](const UnitOutcome &u) {
            if (cancel && u.address == 2)
                t.station.cancelRequested = true;
        });
        ASSERT_FALSE(values.empty());
        // Never decreasing: the bar moves forward only, across all units.
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
        EXPECT_EQ(values.back(), cancel ? 50 : 100);
        EXPECT_EQ(t.station.view.value(kProgressBar), cancel ? 50 : 100);
        EXPECT_EQ(r.cancelled, cancel);
    }
}

// A master killed mid-exchange leaves a unit still sending its reply; it takes
// no request until it has sent it. The next master waits for a quiet line
// before its first request, so every unit answers.
TEST(Collection, ANewMasterWaitsForTheLineADeadOneLeftBusy)
{
    SimStation t(2);
    for (int a = 1; a <= 2; ++a)
        t.network.unit(uint8_t(a))->logger =
            sim::encodeLoggerRecords(sim::makeActivityScript(QDateTime(QDate(2017, 3, 1), QTime(0, 0)), 3, 100 + a));
    // The dead master's last request: a full chunk, 292 ms of reply.
    ASSERT_TRUE(t.bus.open());
    // The dead master's request goes straight onto the bus, and only 20 ms pass before the new
    // program starts, well within the reply's 292 ms.
    const QByteArray chunk = readRequest(1, reg::LoggerData, reg::MaxReadCount);
    ASSERT_EQ(t.bus.write(reinterpret_cast<const uint8_t *>(chunk.constData()), int(chunk.size())), chunk.size());
    t.clock.advanceUs(20000);
    // Drops the dead master's frame, so the check below sees only the new program's requests.
    t.takeFrames();

    Restarted next(t, {1, 2});
    const CollectionReport r = Button3Click(next.station);
    EXPECT_TRUE(r.ok()) << collectionSummary(r, [](uint8_t a) { return QString::number(a); }).toStdString();
    // The first request is unit 1's size read, answered despite the line being busy when the
    // program started.
    EXPECT_EQ(describeFrames(t.takeFrames()).front(), "size 1");
}

// Every event is stored but the machine states cannot be kept (the database
// failed right after the acknowledgement): the summary says so as what it is,
// and the unit's next collection brings its states up to date.
TEST(Collection, StatesNotKeptAreToldAndMadeGoodByTheNextCollection)
{
    SimStation t(2);
    for (int a = 1; a <= 2; ++a)
        t.network.unit(uint8_t(a))->logger =
            sim::encodeLoggerRecords(sim::makeActivityScript(QDateTime(QDate(2017, 3, 1), QTime(0, 0)), 2, 110 + a));
    t.select({1, 2});
    ASSERT_TRUE(t.station.events.open(eventDatabasePath(t.station.config.databasePath, t.station.dir)));
    QSqlQuery q(t.station.events.connection());
    // With the states table renamed away, the states cannot be written, while the events still
    // can.
    ASSERT_TRUE(q.exec(QStringLiteral("ALTER TABLE tbEstados RENAME TO tbEstados_fora")));
    const CollectionReport r = Button3Click(t.station);
    EXPECT_TRUE(r.ok()) << "every unit stored and acknowledged";
    EXPECT_EQ(r.statesNotKept, (std::vector<uint8_t>{1, 2}));
    const QString told = QStringLiteral("Estados das maquinas 1, 2 nao atualizados (%1): serao atualizados na "
                                        "proxima coleta")
                             .arg(r.statesError);
    EXPECT_FALSE(r.statesError.isEmpty());
    // The reason is given in the last summary line, with the machines' addresses.
    EXPECT_EQ(t.station.view.text(kCollectStatus).split(QLatin1Char('\n')).last(), told);

    ASSERT_TRUE(q.exec(QStringLiteral("ALTER TABLE tbEstados_fora RENAME TO tbEstados")));
    const CollectionReport again = Button3Click(t.station);
    EXPECT_TRUE(again.ok());
    EXPECT_TRUE(again.statesNotKept.empty());
    ASSERT_TRUE(
        q.exec(QStringLiteral("SELECT Endereco, MIN(Inicio) FROM tbEstados GROUP BY Endereco ORDER BY Endereco")));
    for (int a = 1; a <= 2; ++a) {
        ASSERT_TRUE(q.next()) << a;
        EXPECT_EQ(q.value(0).toInt(), a);
        EXPECT_TRUE(q.value(1).toString().startsWith(QStringLiteral("2017-03-01")))
            << q.value(1).toString().toStdString();
    }
}

TEST(EventDatabasePath, FollowsCaminho)
{
    const WorkDir dir{QStringLiteral("/prog/dados")};
    // An empty path gives QM7305.sqlite in the working directory itself.
    EXPECT_EQ(eventDatabasePath("", dir), "/prog/dados/QM7305.sqlite");
    // A relative path starting with "dados" resolves inside the working directory, with a
    // backslash taken as a separator too. Any other relative path resolves from its parent,
    // "outro/…" giving /prog/outro; an absolute path is kept.
    EXPECT_EQ(eventDatabasePath("dados/QM7305.sqlite", dir), "/prog/dados/QM7305.sqlite");
    EXPECT_EQ(eventDatabasePath("dados\\eventos.sqlite", dir), "/prog/dados/eventos.sqlite");
    EXPECT_EQ(eventDatabasePath("outro/eventos.sqlite", dir), "/prog/outro/eventos.sqlite");
    EXPECT_EQ(eventDatabasePath("/srv/eventos.sqlite", dir), "/srv/eventos.sqlite");
    const WorkDir elsewhere{QStringLiteral("/tmp/trabalho")};
    // The "dados" prefix maps to the working directory whatever that directory is called.
    EXPECT_EQ(eventDatabasePath("dados/QM7305.sqlite", elsewhere), "/tmp/trabalho/QM7305.sqlite");
}

} // namespace
} // namespace qm
