// The live readings' cost on the line, at 9600 baud 8N2 on the simulated line.
//
// BM_LiveRound: one round over 32 units (the hour-meter block and the piece
// counter of each) on the virtual clock, the benchmark's time by manual
// timing, beside two floors: "bytes_s", every request and reply character on
// the wire at 11 bits; and "wire_s", that plus what Modbus RTU itself asks of
// every exchange (3.5 characters of silence after the request and after the
// reply, and the units' turnaround of the simulated line), the least any
// master can take for these exchanges. "wall_s" is the program's own time
// (the round's database transaction included).
//
// BM_CollectWithLive: the service's loop with live readings every second over
// 32 units (arg 1; arg 0: none), and two slots that collect a full logger
// (8190 bytes) of unit 1: the second collection's line time against its floor
// (every character on the wire, as collect_bench counts it), and how late
// either slot started after its second.
//
//   build/bench/live_bench

#include "core/common/clock.h"
#include "core/schedule/live_readings.h"
#include "core/schedule/scheduler.h"
#include "core/settings/work_dir_setup.h"
#include "core/station.h"
#include "sim/activity_script.h"
#include "sim/sim_bus.h"
#include "sim/sim_network.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

using namespace qm;

class SilentOperator final : public Operator {
public:
    void message(const QString &) override { ++shown; }
    Answer question(const QString &, Buttons, DefaultButton) override { return Answer::Yes; }
    std::optional<QString> input(const QString &, const QString &, const QString &) override { return std::nullopt; }
    int shown = 0;
};

// A line of `units` simulated units, every one on the machine list, all working.
struct LiveLine {
    explicit LiveLine(int units)
        : network(units), bus(clock, network), station(bus, clock, op, WorkDir{tmp.filePath(QStringLiteral("dados"))})
    {
        makeWorkDir(station.dir.dir, nullptr);
        QStringList names{QStringLiteral("Tx_Todas")};
        for (int a = 1; a <= units; ++a)
            names << QStringLiteral("Maquina %1").arg(a);
        station.machines.setNames(names);
        clock.setWallTime(QDateTime(QDate(2026, 12, 14), QTime(9, 0, 0)));
        for (const auto &u : network.units())
            u->holdMachine(sim::ActivityState{true, true}, clock.wallTime());
    }
    int64_t wireBytes(size_t framesFrom, int64_t repliesFrom) const
    {
        int64_t wire = network.replyBytes - repliesFrom;
        for (size_t i = framesFrom; i < network.sentFrames.size(); ++i)
            wire += network.sentFrames[i].size();
        return wire;
    }

    QTemporaryDir tmp;
    VirtualClock clock;
    SilentOperator op;
    sim::SimNetwork network;
    sim::SimBus bus;
    Station station;
};

double secondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_LiveRound(benchmark::State &state)
{
    const int units = int(state.range(0));
    LiveLine l(units);
    LivePoller poller;
    // The first round opens the port, which drains the line once.
    poller.round(l.station);
    const LineSettings line = l.bus.lineSettings();
    const double charS = double(line.bitsPerChar()) / line.baudRate;
    double elapsed = 0, bytes = 0, wire = 0, wall = 0;
    bool ok = true;
    for (auto _ : state) {
        l.clock.advanceUs(30'000'000);
        const size_t frames = l.network.sentFrames.size();
        const int64_t replies = l.network.replyBytes;
        const int64_t t0 = l.clock.nowUs();
        const auto w0 = std::chrono::steady_clock::now();
        const LiveRound r = poller.round(l.station);
        wall += secondsSince(w0);
        elapsed = double(l.clock.nowUs() - t0) / 1e6;
        ok = ok && r.stored && r.answered == units && !r.yielded && !r.portLost;
        const size_t exchanges = l.network.sentFrames.size() - frames;
        bytes = double(l.wireBytes(frames, replies)) * charS;
        wire = bytes + double(exchanges) * (7 * charS + double(l.network.turnaroundUs) / 1e6);
        state.SetIterationTime(elapsed);
    }
    if (!ok)
        state.SkipWithError("a round failed");
    state.counters["line_s"] = elapsed;
    state.counters["wire_s"] = wire;
    state.counters["bytes_s"] = bytes;
    state.counters["x_wire"] = elapsed / wire;
    state.counters["x_bytes"] = elapsed / bytes;
    state.counters["wall_s"] = wall / double(state.iterations());
}
BENCHMARK(BM_LiveRound)->Arg(32)->ArgName("units")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_CollectWithLive(benchmark::State &state)
{
    const auto script = sim::makeActivityScript(QDateTime(QDate(2016, 1, 4), QTime(0, 0)), 200, 7305);
    QByteArray full = sim::encodeLoggerRecords(script);
    full.truncate(8190);
    double line = 0, floor = 0, late = 0;
    bool ok = true;
    for (auto _ : state) {
        LiveLine l(32);
        l.network.unit(1)->logger = full;
        Schedule schedule;
        const QDateTime slotAt = l.clock.wallTime().addSecs(10);
        // The same collection twice, the second one measured: the first one
        // also meets what a unit's first collection does once.
        const QDateTime secondAt = slotAt.addSecs(30);
        for (int n : {1, 2}) {
            schedule.slot(n).time = (n == 1 ? slotAt : secondAt).time().toString(QStringLiteral("HH:mm:ss"));
            schedule.slot(n).SlotAddresses = {1};
            schedule.slot(n).enabled = true;
        }
        Scheduler scheduler;
        LivePoller poller;
        poller.setInterval(int(state.range(0)));
        BetweenSlots between;
        between.wanted = [&](const QDateTime &) { return poller.wanted(l.station); };
        between.run = [&](const std::function<bool()> &yieldNow) { poller.round(l.station, yieldNow); };
        size_t frames = 0;
        int64_t replies = 0, t0 = 0;
        RunSchedule(
            l.station, schedule, scheduler, secondAt.addSecs(30),
            [&](const QString &text, LogPriority) {
                if (text.contains(QStringLiteral(" iniciada"))) {
                    frames = l.network.sentFrames.size();
                    replies = l.network.replyBytes;
                    t0 = l.clock.nowUs();
                } else if (text.contains(QStringLiteral(" terminada"))) {
                    line = double(l.clock.nowUs() - t0) / 1e6;
                    const LineSettings s = l.bus.lineSettings();
                    floor = double(l.wireBytes(frames, replies)) * s.bitsPerChar() / s.baudRate;
                }
            },
            [&](const SlotRun &r, const QDateTime &started) {
                ok = ok && r.ok() && r.report.units.front().bytesDownloaded == 8190;
                late = std::max(late, double((r.slot == 1 ? slotAt : secondAt).msecsTo(started)) / 1000);
                l.network.unit(1)->logger = full;
            });
        state.SetIterationTime(line);
    }
    if (!ok)
        state.SkipWithError("the collection failed");
    state.counters["line_s"] = line;
    state.counters["floor_s"] = floor;
    state.counters["x_floor"] = line / floor;
    state.counters["start_late_s"] = late;
}
BENCHMARK(BM_CollectWithLive)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("live_s")
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
