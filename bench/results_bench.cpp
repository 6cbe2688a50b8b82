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
//   scripts/with-postgres.sh build/bench/results_bench --benchmark_filter=Resultado
//
// BM_Resultado: the figures of unit 42 for November of the year given (one
// result): 2014 lies in the middle of the history of 1 million rows and near
// the start of that of 10 million, 2020 in the middle of 10 million.
// BM_ResultadoServer: the same on the PostgreSQL server of QM_TEST_PG_URL
// (scripts/with-postgres.sh), whose tables are copies of the files' rows under
// a line's name, made once for the server's life (minutes for 10 million).
// BM_SpanQuery: the first query of a result alone, as it is asked and in a
// form only the date index can answer. `results_bench --explain [ROWS]`
// prints the plans of a result's queries on both databases.
// BM_WholeRange: the figures of unit 42 over its whole history (100 000 rows
// in the table of 10 million), beside BM_WindowQuery: one window-function
// query that sums the same rows' spans by state in SQL, the floor a reading
// of the rows can be held to. "rows" is the event rows read per result.
// BM_OpenEventTable: opening the table of a file that has the range index.
// BM_OpenOlderFile: the first opening of a file made without that index, which
// builds it (one iteration).

#include "core/analytics/results.h"
#include "core/store/unit_rows.h"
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

// The figures of unit 42 for November of `year`, from the table at `path`.
void resultado(benchmark::State &state, const QString &path, const QString &line, int year)
{
    EventTable events;
    events.setLine(line);
    if (path.isEmpty() || !events.open(path)) {
        state.SkipWithError(path.isEmpty() ? "no event table" : qPrintable(events.lastError()));
        return;
    }
    RangeQuery q;
    q.db = events.connection();
    q.dialect = events.dialect();
    q.line = events.line();
    q.unit = QStringLiteral("42");
    q.fromText = QStringLiteral("01/11/%1").arg(year);
    q.toText = QStringLiteral("30/11/%1").arg(year);
    q.now = QDateTime(QDate(2030, 1, 1), QTime(12, 0));
    int messages = 0;
    const Notices n{[&](const QString &) { ++messages; }, [&](const QString &) { ++messages; }};
    qint64 worked = 0;
    const qint64 before = eventRowsRead();
    for (auto _ : state) {
        const UnitFigures u = computeUnitFigures(q, n);
        worked = u.worked.value_or(-1);
        benchmark::DoNotOptimize(worked);
    }
    if (messages > 0 || worked <= 0)
        state.SkipWithError("the walks did not give their figures");
    state.counters["rows"] = double(eventRowsRead() - before) / double(state.iterations());
    state.counters["worked_h"] = double(worked) / 3600.0;
}

void BM_Resultado(benchmark::State &state)
{
    resultado(state, table(state.range(0)), QString(), int(state.range(1)));
}
BENCHMARK(BM_Resultado)
    ->Args({1000000, 2014})
    ->Args({10000000, 2014})
    ->Args({10000000, 2020})
    ->ArgNames({"rows", "november"})
    ->Unit(benchmark::kMillisecond);

// The same on the server, whose rows carry a line's name.
void BM_ResultadoServer(benchmark::State &state)
{
    if (serverUrl().isEmpty()) {
        state.SkipWithError(kNoServer);
        return;
    }
    resultado(state, serverTable(state.range(0)), kServerLine, int(state.range(1)));
}
BENCHMARK(BM_ResultadoServer)
    ->Args({1000000, 2014})
    ->Args({10000000, 2014})
    ->Args({10000000, 2020})
    ->ArgNames({"rows", "november"})
    ->Unit(benchmark::kMillisecond);

RangeQuery unit42(EventTable &events, const char *from, const char *to)
{
    RangeQuery q;
    q.db = events.connection();
    q.unit = QStringLiteral("42");
    q.fromText = QString::fromLatin1(from);
    q.toText = QString::fromLatin1(to);
    q.now = QDateTime(QDate(2030, 1, 1), QTime(12, 0));
    return q;
}

void BM_WholeRange(benchmark::State &state)
{
    const QString path = table(state.range(0));
    EventTable events;
    if (path.isEmpty() || !events.open(path)) {
        state.SkipWithError("no event table");
        return;
    }
    const RangeQuery q = unit42(events, "01/01/2014", "31/12/2040");
    const Notices n{[](const QString &) {}, [](const QString &) {}};
    qint64 worked = 0;
    const qint64 before = eventRowsRead();
    for (auto _ : state) {
        const UnitFigures u = computeUnitFigures(q, n);
        worked = u.worked.value_or(-1);
        benchmark::DoNotOptimize(worked);
    }
    if (worked <= 0)
        state.SkipWithError("the figures were not given");
    state.counters["rows"] = double(eventRowsRead() - before) / double(state.iterations());
    state.counters["worked_h"] = double(worked) / 3600.0;
}
BENCHMARK(BM_WholeRange)->Arg(10000000)->Unit(benchmark::kMillisecond);

void BM_WindowQuery(benchmark::State &state)
{
    const QString path = table(state.range(0));
    EventTable events;
    if (path.isEmpty() || !events.open(path)) {
        state.SkipWithError("no event table");
        return;
    }
    // Each row's moment and the next row's, by the window function, summed by
    // the state the row starts.
    const QString moment = QStringLiteral("substr(DataLin, 7, 4) || '-' || substr(DataLin, 4, 2) || '-' || "
                                          "substr(DataLin, 1, 2) || ' ' || COALESCE(HLinOn, Hon, Hoff, HLinOff)");
    const QString sql =
        QStringLiteral(
            "SELECT k, SUM(unixepoch(nxt) - unixepoch(m)) FROM (SELECT CASE WHEN HLinOn IS NOT NULL "
            "THEN 1 WHEN Hon IS NOT NULL THEN 2 WHEN Hoff IS NOT NULL THEN 1 ELSE 3 END AS k, %1 AS m, "
            "LEAD(%1) OVER (ORDER BY id) AS nxt FROM tbHorimetro WHERE Linha = '' AND Endereco = '42' AND %2 BETWEEN "
            "'20140101' AND '20401231') GROUP BY k")
            .arg(moment, sqlDialect::dataLinKey(Dialect::SQLite));
    double worked = 0;
    for (auto _ : state) {
        QSqlQuery q(events.connection());
        q.setForwardOnly(true);
        if (!q.exec(sql)) {
            state.SkipWithError(qPrintable(q.lastError().text()));
            return;
        }
        while (q.next())
            if (q.value(0).toInt() == 2)
                worked = q.value(1).toDouble();
        benchmark::DoNotOptimize(worked);
    }
    state.counters["worked_h"] = worked / 3600.0;
}
BENCHMARK(BM_WindowQuery)->Arg(10000000)->Unit(benchmark::kMillisecond);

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
            // The range index missing and the version before it: opening makes both good.
            if (!q.exec(QStringLiteral("DROP INDEX IF EXISTS tbHorimetro_Linha_Data"))
                || !q.exec(QStringLiteral("PRAGMA user_version = 1"))) {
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

// The span of ids of unit 42's November of `year` on the table, as one result
// asks it first; `sealed`: with the ids summed with 0, so that only the index
// on the date can answer (PostgreSQL otherwise may walk the index on (line,
// unit, id) from either end, working out each row's date, until a row is in
// range).
QString spanQuery(const QString &key, const QString &where, int year, bool sealed)
{
    return QStringLiteral("SELECT MIN(%1), MAX(%1) FROM tbHorimetro WHERE %2 AND %3 BETWEEN '%4' AND '%5'")
        .arg(sealed ? QStringLiteral("id + 0") : QStringLiteral("id"), where, key,
             QString::number(year) + QStringLiteral("1101"), QString::number(year) + QStringLiteral("1130"));
}

// That query alone: the rows, November's year, on the server, sealed.
void BM_SpanQuery(benchmark::State &state)
{
    const bool server = state.range(2) != 0;
    if (server && serverUrl().isEmpty()) {
        state.SkipWithError(kNoServer);
        return;
    }
    const QString path = server ? serverTable(state.range(0)) : table(state.range(0));
    EventTable events;
    events.setLine(server ? kServerLine : QString());
    if (path.isEmpty() || !events.open(path)) {
        state.SkipWithError("no event table");
        return;
    }
    const QString sql = spanQuery(sqlDialect::dataLinKey(events.dialect()),
                                  QStringLiteral("Linha = '%1' AND Endereco = 42").arg(events.line()),
                                  int(state.range(1)), state.range(3) != 0);
    qint64 first = 0;
    for (auto _ : state) {
        QSqlQuery q(events.connection());
        if (!q.exec(sql) || !q.next()) {
            state.SkipWithError(qPrintable(q.lastError().text()));
            return;
        }
        first = q.value(0).toLongLong();
    }
    state.SetLabel(std::string(server ? "server" : "file") + (state.range(3) ? " sealed" : " as asked"));
    state.counters["first_id"] = double(first);
}
BENCHMARK(BM_SpanQuery)
    ->Apply([](benchmark::internal::Benchmark *b) {
        for (const auto &[rows, year] : {std::pair{1000000, 2014}, {10000000, 2014}, {10000000, 2020}})
            for (int server : {0, 1})
                for (int sealed : {0, 1})
                    b->Args({rows, year, server, sealed});
    })
    ->ArgNames({"rows", "november", "server", "sealed"})
    ->Unit(benchmark::kMillisecond);

// The plans of the queries one result runs, for unit 42 and November of `year` on
// the table of `rows` rows: EXPLAIN ANALYZE on the server, EXPLAIN QUERY PLAN
// on the file. The ids are those of the range's span on that table.
void explainPlans(qint64 rows, int year)
{
    struct Source {
        const char *name;
        QString path;
        QString line;
    };
    for (const Source &src :
         {Source{"SQLite", table(rows), QString()}, Source{"PostgreSQL", serverTable(rows), kServerLine}}) {
        if (src.path.isEmpty()) {
            std::printf("%s: no table\n", src.name);
            continue;
        }
        EventTable events;
        events.setLine(src.line);
        if (!events.open(src.path)) {
            std::printf("%s: %s\n", src.name, qPrintable(events.lastError()));
            continue;
        }
        const bool pg = events.dialect() == Dialect::PostgreSQL;
        const QString key = sqlDialect::dataLinKey(events.dialect());
        const QString where = QStringLiteral("Linha = '%1' AND Endereco = 42").arg(src.line);
        QSqlQuery q(events.connection());
        QString first = QStringLiteral("0"), last = QStringLiteral("0");
        if (q.exec(spanQuery(key, where, year, false)) && q.next()) {
            first = q.value(0).toString();
            last = q.value(1).toString();
        }
        const QString cols = QStringLiteral("id, DataLin, Hon, Hoff, HLinOn, HLinOff, Contador");
        const QStringList queries = {
            spanQuery(key, where, year, false),
            QStringLiteral("SELECT %1 FROM tbHorimetro WHERE %2 AND %3 IS NULL ORDER BY id").arg(cols, where, key),
            QStringLiteral("SELECT %1 FROM tbHorimetro WHERE %2 AND id BETWEEN %3 AND %4 ORDER BY id")
                .arg(cols, where, first, last),
            QStringLiteral("SELECT %1 FROM tbHorimetro WHERE %2 AND id < %3 AND %4 < '%5' ORDER BY id DESC LIMIT 1")
                .arg(cols, where, first, key, QString::number(year) + QStringLiteral("1101")),
            QStringLiteral("SELECT DATATX, HORATX, DataLin FROM tbHorimetro WHERE %1 ORDER BY id DESC LIMIT 1")
                .arg(where),
            // The span in a form no index on id answers, for comparison.
            spanQuery(key, where, year, true),
        };
        std::printf("== %s, %lld rows, November %d\n", src.name, static_cast<long long>(rows), year);
        for (const QString &sql : queries) {
            std::printf("\n%s\n", qPrintable(sql));
            const QString explain =
                pg ? QStringLiteral("EXPLAIN (ANALYZE, BUFFERS, COSTS OFF) ") : QStringLiteral("EXPLAIN QUERY PLAN ");
            if (!q.exec(explain + sql)) {
                std::printf("  %s\n", qPrintable(q.lastError().text()));
                continue;
            }
            while (q.next())
                std::printf("  %s\n", qPrintable(q.value(pg ? 0 : 3).toString()));
        }
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // --explain [ROWS [YEAR]]: the query plans of one result, in place of the benchmarks.
    if (argc > 1 && qstrcmp(argv[1], "--explain") == 0) {
        explainPlans(argc > 2 ? QByteArray(argv[2]).toLongLong() : 10000000, argc > 3 ? atoi(argv[3]) : 2014);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
