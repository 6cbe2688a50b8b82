// The collection of one unit with a full logger (8190 bytes) at 9600 baud 8N2.
//
// BM_CollectFullLogger reports the line time a collection takes on the virtual
// clock (the benchmark's time, by manual timing) in both timing modes, beside
// the physical floor: every request and reply byte on the wire at 11 bits a
// character; into the working directory's SQLite file (store "file") and into
// a PostgreSQL database (store "server", the server of QM_TEST_PG_URL). The
// virtual clock leaves out what the program itself takes: "wall_s" is the wall
// time of the run (decoding and the database, the line being simulated), and
// "seen_s" the line time and that together, what the operator waits.
// BM_DecodeAndStore is the CPU time to turn 8190 logger bytes into rows and
// commit them (synchronous=FULL on the file and a server's own flush, so the
// disk's flush is in it too).
//
// BM_Lines: three lines of 8 units with full loggers, each a station on its
// own thread with its own simulated line and virtual clock, collected into one
// PostgreSQL database. Arg 1: each line alone, one after the other, the
// slowest one's wall time; arg 3: the three at once, from their common start
// to the last one's end. The line time is the virtual clock's, so the wall
// times are what the lines' stations and the database take: the ratio of the
// two is what collecting at once costs in the database (and on this machine's
// cores, which the server shares).
//
//   scripts/with-postgres.sh build/bench/collect_bench

#include "core/collect/collection.h"
#include "core/collect/event_rows.h"
#include "core/common/clock.h"
#include "core/station.h"
#include "core/store/database.h"
#include "core/settings/work_dir_setup.h"
#include "sim/activity_script.h"
#include "sim/sim_bus.h"
#include "sim/sim_network.h"

#include "server_schema.h"

#include <QCoreApplication>
#include <QMap>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <latch>
#include <thread>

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

// A station on the virtual clock with `units` simulated units, all selected,
// storing into `caminho` (empty: the working directory's file) as line `line`.
struct Bench {
    explicit Bench(Timing timing, int units = 1, const QString &caminho = QString(), const QString &line = QString())
        : network(units), bus(clock, network),
          station(bus, clock, op, WorkDir{tmp.filePath(QStringLiteral("dados"))}, timing)
    {
        makeWorkDir(station.dir.dir, nullptr);
        station.config.databasePath = caminho;
        station.setLine(line);
        station.machines.load(station.dir.machineListPath());
        for (int a = 1; a <= units; ++a)
            station.machines.setSelected(a, true);
        station.machines.setCurrentItem(1);
        station.BuildSelection();
    }
    void fill(const QByteArray &logger)
    {
        for (const auto &u : network.units())
            u->logger = logger;
    }
    // The event table opened as the collection opens it: a service keeps its
    // connection between collections.
    bool openStore() { return station.events.open(eventDatabasePath(station.config.databasePath, station.dir)); }

    QTemporaryDir tmp;
    VirtualClock clock;
    QuietOperator op;
    sim::SimNetwork network;
    sim::SimBus bus;
    Station station;
};

double secondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_CollectFullLogger(benchmark::State &state)
{
    const bool server = state.range(1) != 0;
    if (server && bench::serverUrl().isEmpty()) {
        state.SkipWithError(bench::kNoServer);
        return;
    }
    std::optional<bench::ScratchSchema> schema;
    if (server)
        schema.emplace();
    if (server && !schema->made()) {
        state.SkipWithError("cannot make a schema on the server");
        return;
    }
    Bench b(state.range(0) ? Timing::Fixed : Timing::Adaptive, 1, server ? schema->path() : QString(),
            server ? QStringLiteral("A") : QString());
    if (!b.openStore()) {
        state.SkipWithError(qPrintable(b.station.events.lastError()));
        return;
    }
    const QByteArray logger = fullLogger();
    const double bitsPerChar = b.bus.lineSettings().bitsPerChar();
    const double baud = b.bus.lineSettings().baudRate;
    double line = 0, floor = 0, wall = 0;
    bool ok = true;
    for (auto _ : state) {
        b.fill(logger);
        const size_t frames = b.network.sentFrames.size();
        const int64_t replies = b.network.replyBytes;
        const int64_t t0 = b.clock.nowUs();
        const auto w0 = std::chrono::steady_clock::now();
        const CollectionReport r = RunCollection(b.station);
        wall += secondsSince(w0);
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
    state.SetLabel(std::string(state.range(0) ? "fixed" : "adaptive") + (server ? " server" : " file"));
    wall /= double(state.iterations());
    state.counters["line_s"] = line;
    state.counters["floor_s"] = floor;
    state.counters["x_floor"] = line / floor;
    state.counters["wall_s"] = wall;
    state.counters["seen_s"] = line + wall;
}
BENCHMARK(BM_CollectFullLogger)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"fixed", "server"})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(3);

void BM_DecodeAndStore(benchmark::State &state)
{
    const bool server = state.range(0) != 0;
    if (server && bench::serverUrl().isEmpty()) {
        state.SkipWithError(bench::kNoServer);
        return;
    }
    std::optional<bench::ScratchSchema> schema;
    if (server)
        schema.emplace();
    Bench b(Timing::Adaptive, 1, server ? schema->path() : QString(), server ? QStringLiteral("A") : QString());
    if (!b.openStore()) {
        state.SkipWithError(qPrintable(b.station.events.lastError()));
        return;
    }
    const QByteArray logger = fullLogger();
    DeviceState &d = b.station.device;
    std::copy(logger.begin(), logger.end(), d.LoggerImage.begin());
    d.LoggerByteCount = int32_t(logger.size());
    int rows = 0;
    for (auto _ : state) {
        const DecodeResult r = DecodeLoggerImage(b.station);
        if (!r.stored) {
            state.SkipWithError("the rows were not stored");
            break;
        }
        rows = r.rows;
    }
    state.SetLabel(server ? "server" : "file");
    state.SetBytesProcessed(int64_t(state.iterations()) * logger.size());
    state.counters["rows"] = rows;
}
BENCHMARK(BM_DecodeAndStore)->Arg(0)->Arg(1)->ArgName("server")->Unit(benchmark::kMillisecond)->UseRealTime();

// What one line's station did in a run of BM_Lines.
struct LineRun {
    std::chrono::steady_clock::time_point start, end;
    double line = 0; // seconds on its virtual clock
    int rows = 0;
    bool ok = false;
    QString error;
};

constexpr int kLineUnits = 8;

// Collects `lines` at once into `caminho`, each station on its own thread; the
// stations are made and their connections opened before the common start.
std::vector<LineRun> collectAtOnce(const QString &caminho, const QStringList &lines, const QByteArray &logger)
{
    std::vector<LineRun> runs(size_t(lines.size()));
    std::latch ready(lines.size());
    std::vector<std::thread> threads;
    for (int i = 0; i < lines.size(); ++i) {
        threads.emplace_back([&, i] {
            LineRun &run = runs[size_t(i)];
            Bench b(Timing::Adaptive, kLineUnits, caminho, lines[i]);
            b.fill(logger);
            const bool opened = b.openStore();
            if (!opened)
                run.error = b.station.events.lastError();
            ready.arrive_and_wait();
            if (!opened)
                return;
            run.start = std::chrono::steady_clock::now();
            const int64_t t0 = b.clock.nowUs();
            const CollectionReport r = RunCollection(b.station);
            run.end = std::chrono::steady_clock::now();
            run.line = double(b.clock.nowUs() - t0) / 1e6;
            run.ok = r.units.size() == size_t(kLineUnits);
            for (const UnitOutcome &u : r.units) {
                run.ok = run.ok && u.ok() && u.bytesDownloaded == logger.size();
                run.rows += u.rowsStored;
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    return runs;
}

// Each line's rows in the database, counted behind the program's back.
std::optional<QMap<QString, qint64>> rowsByLine(const QString &caminho)
{
    Database db;
    if (!db.open(caminho))
        return std::nullopt;
    QSqlQuery q(db.connection());
    if (!q.exec(QStringLiteral("SELECT Linha, COUNT(*) FROM tbHorimetro GROUP BY Linha")))
        return std::nullopt;
    QMap<QString, qint64> rows;
    while (q.next())
        rows.insert(q.value(0).toString(), q.value(1).toLongLong());
    return rows;
}

void BM_Lines(benchmark::State &state)
{
    if (bench::serverUrl().isEmpty()) {
        state.SkipWithError(bench::kNoServer);
        return;
    }
    bench::ScratchSchema schema;
    if (!schema.made()) {
        state.SkipWithError("cannot make a schema on the server");
        return;
    }
    {
        // The tables made before any line starts, as a plant's are.
        Database db;
        if (!db.open(schema.path())) {
            state.SkipWithError(qPrintable(db.lastError()));
            return;
        }
    }
    const QStringList lines = {QStringLiteral("Linha 1"), QStringLiteral("Linha 2"), QStringLiteral("Linha 3")};
    const bool atOnce = state.range(0) > 1;
    const QByteArray logger = fullLogger();
    QMap<QString, qint64> stored;
    double line = 0, seen = 0;
    QString error;
    for (auto _ : state) {
        std::vector<LineRun> runs;
        if (atOnce) {
            runs = collectAtOnce(schema.path(), lines, logger);
        } else {
            for (const QString &l : lines)
                runs.push_back(collectAtOnce(schema.path(), {l}, logger).front());
        }
        double wall = 0;
        auto first = runs.front().start;
        auto last = runs.front().end;
        for (size_t i = 0; i < runs.size(); ++i) {
            const LineRun &r = runs[i];
            if (!r.ok && error.isEmpty())
                error = r.error.isEmpty() ? QStringLiteral("a line's collection failed") : r.error;
            stored[lines[int(i)]] += r.rows;
            first = std::min(first, r.start);
            last = std::max(last, r.end);
            const double own = std::chrono::duration<double>(r.end - r.start).count();
            // Alone: the slowest line; at once: from the common start to the last end.
            wall = std::max(wall, own);
            line = std::max(line, r.line);
            seen = std::max(seen, r.line + own);
        }
        if (atOnce)
            wall = std::chrono::duration<double>(last - first).count();
        state.SetIterationTime(wall);
    }
    // Every event once: each line's rows in the database are those its
    // collections reported stored.
    const auto counted = rowsByLine(schema.path());
    if (!error.isEmpty())
        state.SkipWithError(qPrintable(error));
    else if (!counted || *counted != stored)
        state.SkipWithError("the database does not hold each line's rows once");
    state.SetLabel(atOnce ? "three at once" : "slowest alone");
    state.counters["line_s"] = line;
    state.counters["seen_s"] = seen;
    state.counters["rows_per_line"] = double(stored.first()) / double(state.iterations());
}
BENCHMARK(BM_Lines)->Arg(1)->Arg(3)->ArgName("lines")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// One full logger's rows (2582) in one transaction, as the store writes them
// (one prepared insert a row: arg 1 = 1) and in statements of many rows each,
// into the file or onto the server: what a commit could cost in round trips.
void BM_InsertRows(benchmark::State &state)
{
    const bool server = state.range(0) != 0;
    const int perStatement = int(state.range(1));
    if (server && bench::serverUrl().isEmpty()) {
        state.SkipWithError(bench::kNoServer);
        return;
    }
    std::optional<bench::ScratchSchema> schema;
    if (server)
        schema.emplace();
    Bench b(Timing::Adaptive, 1, server ? schema->path() : QString(), QStringLiteral("A"));
    if (!b.openStore()) {
        state.SkipWithError(qPrintable(b.station.events.lastError()));
        return;
    }
    QSqlDatabase &c = b.station.events.connection();
    constexpr int kRows = 2582;
    const QString row = QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?)");
    auto statement = [&](int rows) {
        QStringList values;
        for (int i = 0; i < rows; ++i)
            values << row;
        return QStringLiteral("INSERT INTO tbHorimetro (Linha, Endereco, NomeServo, Contador, DATATX, HORATX, DataLin, "
                              "Hon) VALUES ")
               + values.join(QLatin1Char(','));
    };
    QSqlQuery full(c), rest(c);
    const int restRows = kRows % perStatement;
    bool ok = full.prepare(statement(perStatement)) && (restRows == 0 || rest.prepare(statement(restRows)));
    for (auto _ : state) {
        ok = ok && c.transaction();
        for (int done = 0; ok && done < kRows;) {
            const int n = std::min(perStatement, kRows - done);
            QSqlQuery &q = n == perStatement ? full : rest;
            for (int i = 0; i < n; ++i) {
                const int r = done + i;
                q.bindValue(8 * i + 0, QStringLiteral("A"));
                q.bindValue(8 * i + 1, 1);
                q.bindValue(8 * i + 2, QStringLiteral("Prensa 1"));
                q.bindValue(8 * i + 3, qint64(r));
                q.bindValue(8 * i + 4, QStringLiteral("15/12/2026"));
                q.bindValue(8 * i + 5, QStringLiteral("06:00:00"));
                q.bindValue(8 * i + 6, QStringLiteral("%1/11/2026").arg(1 + r % 28, 2, 10, QLatin1Char('0')));
                q.bindValue(8 * i + 7, QStringLiteral("%1:%2:00")
                                           .arg(r / 60 % 24, 2, 10, QLatin1Char('0'))
                                           .arg(r % 60, 2, 10, QLatin1Char('0')));
            }
            ok = q.exec();
            done += n;
        }
        ok = ok && c.commit();
    }
    if (!ok)
        state.SkipWithError("the rows were not stored");
    state.SetLabel(server ? "server" : "file");
}
BENCHMARK(BM_InsertRows)
    ->ArgsProduct({{0, 1}, {1, 100, 1000}})
    ->ArgNames({"server", "per_statement"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
