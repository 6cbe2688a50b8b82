// The collection of one unit with a full logger (8190 bytes) at 9600 baud 8N2.
//
// BM_CollectFullLogger reports the line time a collection takes on the virtual
// clock (the benchmark's time, by manual timing) in both timing modes, beside
// the physical floor: every request and reply byte on the wire at 11 bits a
// character. BM_DecodeAndStore is the CPU time to turn 8190 logger bytes into
// rows and commit them (synchronous=FULL, so the disk's flush is in it too).

#include "core/collect/collection.h"
#include "core/collect/event_rows.h"
#include "core/common/clock.h"
#include "core/station.h"
#include "core/store/work_dir_setup.h"
#include "sim/activity_script.h"
#include "sim/sim_bus.h"
#include "sim/sim_network.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace qm;

class QuietOperator final : public Operator {
public:
    void message(const QString &) override { ++shown; }
    Answer question(const QString &, Buttons, DefaultButton) override { return Answer::Yes; }
    std::optional<QString> input(const QString &, const QString &, const QString &) override { return std::nullopt; }
    int shown = 0;
};

// Months of machine activity, cut to exactly the logger's capacity.
QByteArray fullLogger()
{
    const auto script = sim::makeActivityScript(QDateTime(QDate(2016, 1, 4), QTime(0, 0)), 200, 7305);
    QByteArray bytes = sim::encodeLoggerRecords(script);
    bytes.truncate(8190);
    return bytes;
}

struct Bench {
    explicit Bench(Timing timing)
        : network(1), bus(clock, network),
          station(bus, clock, op, WorkDir{tmp.filePath(QStringLiteral("dados"))}, timing)
    {
        makeWorkDir(station.dir.dir, nullptr);
        station.machines.load(station.dir.machineListPath());
        station.machines.setSelected(1, true);
        station.machines.setCurrentItem(1);
        station.BuildSelection();
    }
    QTemporaryDir tmp;
    VirtualClock clock;
    QuietOperator op;
    sim::SimNetwork network;
    sim::SimBus bus;
    Station station;
};

void BM_CollectFullLogger(benchmark::State &state)
{
    Bench b(state.range(0) ? Timing::Fixed : Timing::Adaptive);
    const QByteArray logger = fullLogger();
    const double bitsPerChar = b.bus.lineSettings().bitsPerChar();
    const double baud = b.bus.lineSettings().baudRate;
    double line = 0, floor = 0;
    bool ok = true;
    for (auto _ : state) {
        b.network.unit(1)->logger = logger;
        const size_t frames = b.network.sentFrames.size();
        const int64_t replies = b.network.replyBytes;
        const int64_t t0 = b.clock.nowUs();
        const CollectionReport r = RunCollection(b.station);
        const int64_t elapsed = b.clock.nowUs() - t0;
        ok = ok && r.ok() && r.units.front().bytesDownloaded == 8190;

        int64_t wire = b.network.replyBytes - replies;
        for (size_t i = frames; i < b.network.sentFrames.size(); ++i)
            wire += b.network.sentFrames[i].size();
        line = double(elapsed) / 1e6;
        floor = double(wire) * bitsPerChar / baud;
        state.SetIterationTime(line);
    }
    if (!ok)
        state.SkipWithError("the collection failed");
    state.SetLabel(state.range(0) ? "fixed" : "adaptive");
    state.counters["line_s"] = line;
    state.counters["floor_s"] = floor;
    state.counters["x_floor"] = line / floor;
}
BENCHMARK(BM_CollectFullLogger)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);

void BM_DecodeAndStore(benchmark::State &state)
{
    Bench b(Timing::Adaptive);
    const QByteArray logger = fullLogger();
    DeviceState &d = b.station.device;
    std::copy(logger.begin(), logger.end(), d.LoggerImage.begin());
    d.LoggerByteCount = int32_t(logger.size());
    int rows = 0;
    for (auto _ : state) {
        const DecodeResult r = DecodeLoggerImage(b.station);
        if (!r.stored)
            state.SkipWithError("the rows were not stored");
        rows = r.rows;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * logger.size());
    state.counters["rows"] = rows;
}
BENCHMARK(BM_DecodeAndStore)->Unit(benchmark::kMillisecond);

void BM_DecodeOnly(benchmark::State &state)
{
    const QByteArray logger = fullLogger();
    DecoderState s;
    for (auto _ : state) {
        auto events = DecodeLoggerImage(s, reinterpret_cast<const uint8_t *>(logger.constData()), int(logger.size()));
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * logger.size());
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
