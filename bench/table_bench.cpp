// The hour-meter table window's model on the event table of 10 million rows:
// opened and counted, scrolled to the last row and back to the first (the
// pages a grid asks for when its scroll bar is dragged to either end), with the
// resident memory before and after.
//
//   build/bench/table_bench
//
// The table is the one results_bench generates (shared under QM_BENCH_DATA_DIR).

#include "core/store/event_model.h"
#include "event_table_data.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

using namespace qm;

// VmRSS or VmHWM of this process, in kB.
long statusKb(const char *key)
{
    std::ifstream f("/proc/self/status");
    std::string line;
    const std::string k = std::string(key) + ":";
    while (std::getline(f, line))
        if (line.compare(0, k.size(), k) == 0)
            return std::stol(line.substr(k.size()));
    return -1;
}

void touchRows(EventTableModel &m, int first, int count)
{
    for (int r = first; r < first + count && r < m.rowCount(); ++r)
        for (int c = 0; c < m.columnCount(); ++c)
            benchmark::DoNotOptimize(m.data(m.index(r, c)));
}

// Open (the window's creation: no rows read) and count (the window shown).
void BM_OpenAndCount(benchmark::State &state)
{
    const QString path = bench::table(state.range(0));
    if (path.isEmpty()) {
        state.SkipWithError("no event table");
        return;
    }
    for (auto _ : state) {
        EventTableModel m;
        if (!m.open(path) || !m.refresh() || m.rowCount() != state.range(0)) {
            state.SkipWithError("open failed");
            break;
        }
    }
}
BENCHMARK(BM_OpenAndCount)->Arg(10000000)->Unit(benchmark::kMillisecond);

// Open, count, show the first screen, jump to the end, jump back to the start.
void BM_ScrollToEndAndBack(benchmark::State &state)
{
    const QString path = bench::table(state.range(0));
    if (path.isEmpty()) {
        state.SkipWithError("no event table");
        return;
    }
    const long rssBefore = statusKb("VmRSS");
    int pages = 0;
    for (auto _ : state) {
        EventTableModel m;
        if (!m.open(path) || !m.refresh()) {
            state.SkipWithError("open failed");
            break;
        }
        const int n = m.rowCount();
        touchRows(m, 0, 40);
        touchRows(m, n - 40, 40);
        touchRows(m, 0, 40);
        if (m.data(m.index(n - 1, 0)).toLongLong() != m.maxId()) {
            state.SkipWithError("last row is not the newest");
            break;
        }
        pages = m.pagesRead();
    }
    state.counters["pages_read"] = pages;
    state.counters["VmRSS_before_kB"] = double(rssBefore);
    state.counters["VmRSS_after_kB"] = double(statusKb("VmRSS"));
    state.counters["VmHWM_kB"] = double(statusKb("VmHWM"));
}
BENCHMARK(BM_ScrollToEndAndBack)->Arg(10000000)->Unit(benchmark::kMillisecond);

// One page in the middle, reached from the cached pages at both ends.
void BM_MiddlePage(benchmark::State &state)
{
    const QString path = bench::table(state.range(0));
    EventTableModel m;
    if (path.isEmpty() || !m.open(path) || !m.refresh()) {
        state.SkipWithError("no event table");
        return;
    }
    const int n = m.rowCount();
    int step = 0;
    for (auto _ : state) {
        // A different page each time, so none comes from the cache.
        const int row = n / 2 + (step++ % 64) * EventTableModel::kPageRows * 9;
        benchmark::DoNotOptimize(m.data(m.index(row, 1)));
    }
}
BENCHMARK(BM_MiddlePage)->Arg(10000000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
