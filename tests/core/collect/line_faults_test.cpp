// Collections on a line as it really is: a unit that answers one chunk late, a
// converter's turnaround byte before every reply, noise between frames.

#include "core/collect/collection.h"
#include "core/common/regional.h"
#include "core/device/registers.h"
#include "sim/activity_script.h"
#include "support/sim_station.h"
#include "support/stored_events.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace qm {
namespace {

using test::SimStation;
using Action = sim::ExchangeFault::Action;
using Fault = sim::ExchangeFault;

// "read 50x125", "counter", "clock", "ack", ... for the frames one unit received.
std::vector<std::string> frameWords(const std::vector<QByteArray> &frames)
{
    std::vector<std::string> out;
    for (const QByteArray &f : frames) {
        const int start = uint8_t(f[2]) << 8 | uint8_t(f[3]);
        if (f[1] == 3 && start == reg::LoggerSize)
            out.push_back("size");
        else if (f[1] == 3 && start == reg::PieceCounter)
            out.push_back("counter");
        else if (f[1] == 3 && start == reg::Clock)
            out.push_back("clock");
        else if (f[1] == 3)
            out.push_back("read " + std::to_string(start) + "x" + std::to_string(uint8_t(f[5])));
        else if (f[1] == 0x10 && start == reg::LoggerSize)
            out.push_back("ack");
        else
            out.push_back("other");
    }
    return out;
}

// Units 1 to `units`, each with days of events: unit 1 fills two full chunks
// and a shorter last one (reads at registers 50, 175 and 300).
struct Line {
    explicit Line(int units, Timing timing = Timing::Adaptive) : t(units, timing)
    {
        const QDateTime start(QDate(2017, 3, 1), QTime(0, 0));
        for (int a = 1; a <= units; ++a) {
            int days = 1;
            auto script = sim::makeActivityScript(start, days, uint32_t(30 + a));
            while (a == 1 && sim::encodeLoggerRecords(script).size() <= 500)
                script = sim::makeActivityScript(start, ++days, uint32_t(30 + a));
            t.network.unit(uint8_t(a))->logger = sim::encodeLoggerRecords(script);
            scripts.push_back(script);
        }
    }
    std::vector<std::string> expected() const
    {
        std::vector<std::string> all;
        for (size_t i = 0; i < scripts.size(); ++i)
            test::appendScriptEvents(all, int(i + 1), scripts[i]);
        std::sort(all.begin(), all.end());
        return all;
    }
    void collectAll()
    {
        t.station.machines.clearSelection();
        for (size_t a = 1; a <= scripts.size(); ++a)
            t.station.machines.setSelected(int(a), true);
        t.station.machines.setCurrentItem(1);
        t.station.BuildSelection();
        report = Button3Click(t.station);
    }
    SimStation t;
    std::vector<std::vector<sim::ActivityEvent>> scripts;
    CollectionReport report;
};

TEST(LineFaults, TheFirstUnitFillsThreeChunks)
{
    Line l(1);
    const int size = int(l.t.network.unit(1)->logger.size());
    ASSERT_GT(size, 500);
    ASSERT_LE(size, 750);
}

// A unit busy for a moment answers one chunk read late, after the master gave up
// waiting and asked again: the late reply is dropped or carries the same chunk,
// no later chunk moves, and the unit is acknowledged in the same run.
TEST(LateChunkReply, EveryEventIsStoredOnceAndTheUnitAcknowledged)
{
    for (Timing timing : {Timing::Adaptive, Timing::Fixed}) {
        for (int chunkStart : {50, 175, 300}) {
            for (int lateMs : {200, 350, 700, 1300, 1500}) {
                SCOPED_TRACE(std::string(timing == Timing::Fixed ? "fixed" : "adaptive") + ", chunk at "
                             + std::to_string(chunkStart) + ", " + std::to_string(lateMs) + " ms late");
                Line l(2, timing);
                l.t.network.unit(1)->exchangeFaults = {Fault::lateChunk(lateMs * 1000LL, chunkStart)};
                l.collectAll();
                ASSERT_EQ(l.report.units.size(), 2u);
                EXPECT_EQ(l.report.units[0].result, UnitResult::Collected)
                    << describe(l.report.units[0].result).toStdString();
                EXPECT_TRUE(l.report.units[0].ackConfirmed);
                EXPECT_TRUE(l.report.units[1].ok());
                EXPECT_EQ(test::storedEvents(l.t.station), l.expected());
                EXPECT_TRUE(l.t.network.unit(1)->logger.isEmpty());
            }
        }
    }
}

// The piece counter answered late once: its retry waits for a quiet line and
// gets its own reply, so the unit is stored and acknowledged in the same run.
TEST(LateCounterReply, TheRetryGetsItsOwnReply)
{
    for (Timing timing : {Timing::Adaptive, Timing::Fixed}) {
        SCOPED_TRACE(timing == Timing::Fixed ? "fixed" : "adaptive");
        Line l(1, timing);
        Fault late = Fault::counterRead(Action::Late);
        late.delayUs = 300000;
        l.t.network.unit(1)->exchangeFaults = {late};
        l.collectAll();
        EXPECT_TRUE(l.report.ok()) << describe(l.report.units.at(0).result).toStdString();
        EXPECT_EQ(test::storedEvents(l.t.station), l.expected());
        EXPECT_EQ(l.t.station.link.strayBytes(), 13) << "the late counter reply was read and dropped";
    }
}

// A download that needed a retry reads back other bytes: nothing of it is
// stored or acknowledged; the whole download is read once more in the same run
// after the line is quiet. When that one is confirmed the unit is collected;
// when it fails too, the log says so, the unit keeps its events and the next
// collection stores every event once.
TEST(LateChunkReply, AnUnconfirmedDownloadIsReadOnceMoreThenKeptForTheNextRun)
{
    // Late(0) answers at once: the retry that the lost reply called for.
    Fault onTime = Fault::lateChunk(0, 50);
    struct Case {
        const char *name;
        std::vector<Fault> faults;
        std::vector<std::string> frames;
        bool collected;
    } cases[] = {
        {"the retried chunk reads back otherwise",
         {Fault::chunk(Action::ReplyLost, 1, 50), Fault::chunk(Action::WrongData, 1, 50)},
         {"size", "read 50x125", "read 50x125", "read 175x125", "read 300x%", "read 50x125", "read 50x125",
          "read 175x125", "read 300x%", "counter", "clock", "ack"},
         true},
        {"the chunk after it reads back otherwise",
         {Fault::chunk(Action::ReplyLost, 1, 50), Fault::chunk(Action::WrongData, 1, 175)},
         {"size", "read 50x125", "read 50x125", "read 175x125", "read 300x%", "read 50x125", "read 175x125",
          "read 50x125", "read 175x125", "read 300x%", "counter", "clock", "ack"},
         true},
        // A read-back that gets no good reply confirms nothing: the wrong bytes
        // of the chunk after the retried one are never stored.
        {"the read-back of the chunk after it is corrupt",
         {Fault::chunk(Action::ReplyLost, 1, 50), Fault::chunk(Action::WrongData, 1, 175),
          Fault::chunk(Action::CorruptReply, 1, 175)},
         {"size", "read 50x125", "read 50x125", "read 175x125", "read 300x%", "read 50x125", "read 175x125",
          "read 50x125", "read 175x125", "read 300x%", "counter", "clock", "ack"},
         true},
        {"both passes read back otherwise",
         {Fault::chunk(Action::ReplyLost, 1, 50), onTime, Fault::chunk(Action::WrongData, 1, 50),
          Fault::chunk(Action::ReplyLost, 1, 50), onTime, Fault::chunk(Action::WrongData, 1, 50)},
         {"size", "read 50x125", "read 50x125", "read 175x125", "read 300x%", "read 50x125", "read 50x125",
          "read 50x125", "read 175x125", "read 300x%", "read 50x125"},
         false},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        Line l(1);
        const int last = (int(l.t.network.unit(1)->logger.size()) + 1) / 2 - 250;
        for (std::string &f : c.frames)
            if (f == "read 300x%")
                f = "read 300x" + std::to_string(last);
        l.t.network.unit(1)->exchangeFaults = c.faults;
        l.collectAll();
        ASSERT_EQ(l.report.units.size(), 1u);
        EXPECT_EQ(frameWords(l.t.takeFrames()), c.frames);
        const QStringList log = l.t.logLines();
        // The line's time is the moment of the second pass.
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [](const QString &line) {
                                    return line.startsWith("Servo Prensa 1 Download nao confirmado, lido de novo ");
                                }),
                  1);
        if (c.collected) {
            EXPECT_TRUE(l.report.ok()) << describe(l.report.units[0].result).toStdString();
            EXPECT_EQ(test::storedEvents(l.t.station), l.expected());
            EXPECT_TRUE(l.t.network.unit(1)->logger.isEmpty());
            continue;
        }
        EXPECT_EQ(l.report.units[0].result, UnitResult::Unconfirmed);
        EXPECT_EQ(describe(UnitResult::Unconfirmed), "download nao confirmado");
        EXPECT_FALSE(l.report.units[0].ackConfirmed);
        EXPECT_FALSE(l.report.ok());
        EXPECT_TRUE(test::storedEvents(l.t.station).empty());
        EXPECT_FALSE(l.t.network.unit(1)->logger.isEmpty());
        EXPECT_EQ(log.last(), "Servo Prensa 1 Download nao confirmado, dados mantidos no servo "
                                  + regionalDateTime(l.t.clock.wallTime()));

        l.collectAll();
        EXPECT_TRUE(l.report.ok());
        EXPECT_EQ(test::storedEvents(l.t.station), l.expected());
    }
}

// A converter that puts 0x00 or 0xFF on the line before every reply (its own, or
// one unit's), and noise bursts between frames: every unit is collected.
TEST(TurnaroundByte, EveryUnitIsCollectedBehindTheStrayBytes)
{
    struct Case {
        const char *name;
        std::optional<uint8_t> converter;
        std::optional<uint8_t> unit2;
        int noisePercent;
    } cases[] = {
        {"converter 00", 0x00, {}, 0},
        {"converter FF", 0xFF, {}, 0},
        {"unit 2 FF", {}, 0xFF, 0},
        {"noise before every reply", {}, {}, 100},
        {"noise and a turnaround byte", 0x00, {}, 50},
    };
    for (const Case &c : cases) {
        for (Timing timing : {Timing::Adaptive, Timing::Fixed}) {
            SCOPED_TRACE(std::string(c.name) + (timing == Timing::Fixed ? ", fixed" : ", adaptive"));
            Line l(3, timing);
            l.t.network.turnaroundByte = c.converter;
            l.t.network.unit(2)->turnaroundByte = c.unit2;
            l.t.network.noisePercent = c.noisePercent;
            l.collectAll();
            EXPECT_TRUE(l.report.ok());
            EXPECT_EQ(test::storedEvents(l.t.station), l.expected());
            EXPECT_TRUE(l.t.logLines().isEmpty());
        }
    }
}

} // namespace
} // namespace qm
