// The "Resultado" figures of one unit over one month, on event tables of 1 and
// 10 million rows, and the time to open the event table of 10 million rows.
//
// The tables hold 100 units' events of years of shop-floor activity (the
// simulator's activity script), appended as weekly collections would, unit by
// unit. Both start on the same day with the same seeds, so the month measured
// holds the same rows in both: only the size of the table differs. They are
// generated once and kept under the build directory (QM_BENCH_DATA_DIR).
//
//   build/bench/results_bench
//
// BM_Resultado: worked, stopped and piece walks of unit 42 for November 2014.
// BM_OpenEventTable: opening the table of a file that has the range index.
// BM_OpenOlderFile: the first opening of a file made without that index, which
// builds it (one iteration).

#include "core/analytics/results.h"
#include "core/analytics/unit_rows.h"
#include "core/store/database.h"
#include "core/store/event_table.h"
#include "event_table_data.h"
#include "sim/activity_script.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>

namespace {

using namespace qm;

using namespace qm::bench;

void BM_Resultado(benchmark::State &state)
{
    const QString path = table(state.range(0));
    EventTable events;
    if (path.isEmpty() || !events.open(path)) {
        state.SkipWithError("no event table");
        return;
    }
    RangeQuery q;
    q.db = events.connection();
    q.unit = QStringLiteral("42");
    q.fromText = QStringLiteral("01/11/2014");
    q.toText = QStringLiteral("30/11/2014");
    q.now = QDateTime(QDate(2030, 1, 1), QTime(12, 0));
    int messages = 0;
    const Notices n{[&](const QString &) { ++messages; }, [&](const QString &) { ++messages; }};
    qint64 worked = 0;
    for (auto _ : state) {
        const UnitFigures u = computeUnitFigures(q, n);
        worked = u.worked.value_or(-1);
        benchmark::DoNotOptimize(worked);
    }
    if (messages > 0 || worked <= 0)
        state.SkipWithError("the walks did not give their figures");
    state.counters["worked_h"] = double(worked) / 3600.0;
}
BENCHMARK(BM_Resultado)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

void BM_OpenEventTable(benchmark::State &state)
{
    const QString path = table(state.range(0));
    if (path.isEmpty()) {
        state.SkipWithError("no event table");
        return;
    }
    for (auto _ : state) {
        EventTable events;
        if (!events.open(path)) {
            state.SkipWithError("open failed");
            break;
        }
        events.close();
    }
}
BENCHMARK(BM_OpenEventTable)->Arg(10000000)->Unit(benchmark::kMillisecond);

void BM_OpenOlderFile(benchmark::State &state)
{
    const QString path = table(state.range(0));
    if (path.isEmpty()) {
        state.SkipWithError("no event table");
        return;
    }
    for (auto _ : state) {
        {
            Database db;
            QSqlQuery q(db.open(path) ? db.connection() : QSqlDatabase());
            if (!q.exec(QStringLiteral("DROP INDEX IF EXISTS ") + kUnitDateIndexName)) {
                state.SkipWithError("cannot make the file older");
                break;
            }
        }
        const auto start = std::chrono::steady_clock::now();
        EventTable events;
        const bool ok = events.open(path);
        const auto end = std::chrono::steady_clock::now();
        if (!ok || !events.lastError().isEmpty()) {
            state.SkipWithError("open failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(BM_OpenOlderFile)->Arg(10000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
