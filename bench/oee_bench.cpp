// The production figures by shift on the 10-million-row event table: a line
// of 32 machines (the generated units 1-32 of the unnamed line) with three
// 8-hour shifts with breaks, Monday to Saturday, and ideal cycles, over a
// month; and what a year of the live readings' counter series of 32 units
// takes on disk.

#include "event_table_data.h"

#include "core/oee/oee.h"
#include "core/oee/piece_series.h"
#include "core/store/oee_rows.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <random>

namespace {

constexpr qint64 kRows = 10000000;
constexpr int kLineUnits = 32;

qm::oee::Shift benchShift(const char *name, const char *start, const char *end, const char *breaks)
{
    QString error;
    return qm::oee::makeShift(QString::fromLatin1(name), QString::fromLatin1(start), QString::fromLatin1(end),
                              QStringLiteral("1-6"), QString::fromLatin1(breaks), &error)
        .value_or(qm::oee::Shift{});
}

// A copy of the table with the line's calendar and ideal cycles; made once and kept.
QString calendarTable()
{
    const QString source = qm::bench::table(kRows);
    const QString path = QDir(QStringLiteral(QM_BENCH_DATA_DIR)).filePath(QStringLiteral("oee_%1.sqlite").arg(kRows));
    if (source.isEmpty() || QFile::exists(path))
        return source.isEmpty() ? QString() : path;
    std::fprintf(stderr, "copying into %s with a shift calendar ...\n", qPrintable(path));
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    if (!QFile::copy(source, part))
        return QString();
    bool ok = false;
    {
        qm::Database db;
        ok = db.open(part);
        qm::OeeTables t(db);
        qm::oee::ShiftCalendar c;
        c.shifts = {benchShift("1", "06:00", "14:00", "09:00-09:15,12:00-12:30"),
                    benchShift("2", "14:00", "22:00", "17:00-17:15,19:00-19:30"),
                    benchShift("3", "22:00", "06:00", "02:00-02:30")};
        ok = ok && qm::oee::calendarProblem(c).isEmpty() && t.saveCalendar(c);
        for (int a = 1; a <= kLineUnits && ok; ++a)
            ok = t.setIdealCycle(a, 20 + 5 * (a % 5));
        if (!ok)
            std::fprintf(stderr, "%s %s\n", qPrintable(db.lastError()), qPrintable(t.lastError()));
    }
    return ok && QFile::rename(part, path) ? path : QString();
}

// The last whole month of the line's events.
QDate lastWholeMonth(qm::Database &db)
{
    QSqlQuery q(db.connection());
    if (!q.exec(QStringLiteral("SELECT DataLin FROM tbHorimetro WHERE Linha = '' AND Endereco = %1 ORDER BY id DESC "
                               "LIMIT 1")
                    .arg(kLineUnits))
        || !q.next())
        return QDate();
    const QDate last = QDate::fromString(q.value(0).toString(), QStringLiteral("dd/MM/yyyy"));
    return QDate(last.year(), last.month(), 1).addMonths(-1);
}

void BM_OeeLineMonth(benchmark::State &state)
{
    const QString path = calendarTable();
    qm::Database db;
    if (path.isEmpty() || !db.open(path)) {
        state.SkipWithError("no table");
        return;
    }
    const QDate first = lastWholeMonth(db);
    if (!first.isValid()) {
        state.SkipWithError("no month");
        return;
    }
    qm::oee::Request r;
    r.from = first;
    r.to = first.addMonths(1).addDays(-1);
    r.now = QDateTime(r.to.addDays(60), QTime(12, 0), Qt::UTC);
    for (int a = 1; a <= kLineUnits; ++a)
        r.machines.push_back({a, QStringLiteral("Maquina %1").arg(a)});
    size_t rows = 0;
    qm::oee::Figures all;
    for (auto _ : state) {
        QString error;
        const auto out = qm::oee::computeRows(db, r, &error);
        if (!out) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        rows = out->size();
        all = {};
        for (const qm::oee::Row &row : *out)
            all.add(row.figures);
        benchmark::DoNotOptimize(all);
    }
    state.counters["rows"] = double(rows);
    state.counters["planned_h"] = double(all.planned()) / 3600.0;
    state.counters["availability_pct"] = all.availability().value_or(0) * 100.0;
    state.SetLabel(qPrintable(first.toString(QStringLiteral("MM/yyyy"))));
}
BENCHMARK(BM_OeeLineMonth)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A year of 30 s readings of 32 units: each machine works about half the time
// in runs of minutes to hours, making a piece every cycle (20 to 60 s) while
// it works; the counter is reset now and then, a unit misses a reading now and
// then, and the program is closed for a few hours once a week. The blocks are
// written as the rounds give them, one transaction an hour (the last state of
// each block changed in it).
void BM_PieceSeriesYearOnDisk(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pecas.sqlite"));
        qm::Database db;
        if (!qm::Database::createFromSchema(path, qm::schemaScript()) || !db.open(path)) {
            state.SkipWithError("no database");
            return;
        }
        qm::OeeTables t(db);
        qm::oee::PieceSeriesWriter writer;
        std::mt19937 rng(7);
        struct Unit {
            bool working = false;
            qint64 until = 0;
            double cycle = 30;
            double made = 0;
            qint64 count = 0;
        };
        std::vector<Unit> units(kLineUnits + 1);
        for (int a = 1; a <= kLineUnits; ++a)
            units[size_t(a)].cycle = 20 + double(rng() % 41);
        const qint64 start = QDateTime(QDate(2025, 1, 6), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
        const qint64 year = 365 * 86400;
        qint64 readings = 0, blocksWritten = 0;
        std::map<std::pair<int, qint64>, qm::oee::PieceBlock> hour;
        bool ok = true;
        for (qint64 at = start; at < start + year && ok; at += 30) {
            // Closed for four hours every Sunday morning.
            const qint64 inWeek = (at - start) % (7 * 86400);
            const bool closed = inWeek >= 6 * 86400 + 2 * 3600 && inWeek < 6 * 86400 + 6 * 3600;
            for (int a = 1; a <= kLineUnits && !closed; ++a) {
                Unit &u = units[size_t(a)];
                if (at >= u.until) {
                    u.working = !u.working;
                    u.until = at + 60 + qint64(rng() % 7200); // runs of 1 to 121 min, either way
                }
                if (u.working) {
                    u.made += 30.0 / u.cycle;
                    const qint64 whole = qint64(u.made);
                    u.count += whole;
                    u.made -= double(whole);
                }
                if (rng() % 20000 == 0)
                    u.count = 0; // reset by someone at the machine
                const bool answered = rng() % 2000 != 0;
                ++readings;
                if (auto b = writer.reading(a, at, answered ? std::optional<qint64>(u.count) : std::nullopt, 90))
                    hour[{a, b->start}] = std::move(*b);
            }
            if ((at - start + 30) % 3600 == 0 && !hour.empty()) {
                std::vector<qm::oee::PieceBlock> blocks;
                for (auto &[key, b] : hour)
                    blocks.push_back(std::move(b));
                hour.clear();
                blocksWritten += qint64(blocks.size());
                ok = db.connection().transaction() && t.writePieceBlocks(blocks) && db.connection().commit();
            }
        }
        if (!ok) {
            state.SkipWithError(qPrintable(t.lastError()));
            return;
        }
        QSqlQuery q(db.connection());
        q.exec(QStringLiteral("SELECT COUNT(*), SUM(length(Leituras)) FROM tbPecas"));
        q.next();
        state.counters["readings"] = double(readings);
        state.counters["rows"] = q.value(0).toDouble();
        state.counters["entry_MB"] = q.value(1).toDouble() / 1e6;
        state.counters["upserts"] = double(blocksWritten);
        q.finish();
        db.close();
        state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
    }
}
BENCHMARK(BM_PieceSeriesYearOnDisk)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
