// Opening the fault log's grid on a table of a million fault rows.
//
// BM_OpenFaultModel times opening the lazy model (its connection and the first
// page the grid shows) and reports the rows it read and the growth of the
// process's resident memory (VmRSS of /proc/self/status) from before the first
// opening to after the last one, and the resident memory then (a model that
// read every row would show in it). BM_FetchPage is one more page as the grid
// scrolls. The table is built once, in one transaction, before the runs.
//
// BM_FaultRunStart and BM_FaultRunGoesOn time what the fault alert reads for a
// unit in fault: where its present run of fault rows began. Unit 40 has never
// been "ok" in the table (its two rows are the last ones), the worst case: the
// first alert reads the run from the table; at the next poll the alert checks
// only the rows written since the previous poll and that the run's first row
// is still there.

#include "core/store/fault_rows.h"
#include "core/store/database.h"
#include "core/settings/work_dir_setup.h"
#include "gui/fault_table_model.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace qm;

constexpr int kRows = 1000000;

// Resident memory in KiB, or -1 where it cannot be read.
long residentKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    for (QByteArray line = f.readLine(); !line.isEmpty(); line = f.readLine())
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

struct Table {
    Table()
    {
        QString error;
        path = QDir(tmp.path()).filePath(QStringLiteral("dados"));
        if (!makeWorkDir(path, &error))
            qFatal("%s", qPrintable(error));
        path = QDir(path).filePath(QStringLiteral("QM7305.sqlite"));
        Database db;
        if (!db.open(path))
            qFatal("%s", qPrintable(db.lastError()));
        QSqlQuery q(db.connection());
        db.connection().transaction();
        q.prepare(QStringLiteral("INSERT INTO tbFalhas (Endereco, NomeServo, Data_Tx, Hora_Tx, Estado_Servo) "
                                 "VALUES (?, ?, ?, ?, ?)"));
        const char *states[] = {"ok", "ok", "ok", "Contador", "Horimetro", "Off/ErroRx"};
        for (int i = 0; i < kRows; ++i) {
            const QString at = QDateTime(QDate(2017, 3, 7), QTime(0, 0)).addSecs(i * 60).toString(Qt::ISODate);
            q.addBindValue(i % 32 + 1);
            q.addBindValue(QStringLiteral("Maquina %1").arg(i % 32 + 1));
            q.addBindValue(at);
            q.addBindValue(at);
            q.addBindValue(QString::fromLatin1(states[i % 6]));
            if (!q.exec())
                qFatal("insert failed");
        }
        if (!db.connection().commit())
            qFatal("commit failed");
    }
    QTemporaryDir tmp;
    QString path;
};

Table &table()
{
    static Table t;
    return t;
}

void BM_OpenFaultModel(benchmark::State &state)
{
    const QString path = table().path;
    const long before = residentKiB();
    int loaded = 0;
    for (auto _ : state) {
        gui::FaultTableModel model;
        if (!model.open(path))
            state.SkipWithError("open failed");
        loaded = model.rowCount();
        benchmark::DoNotOptimize(model.data(model.index(0, 2)));
    }
    state.counters["table_rows"] = kRows;
    state.counters["rows_read"] = loaded;
    state.counters["rss_growth_KiB"] = double(residentKiB() - before);
    state.counters["rss_KiB"] = double(residentKiB());
}
BENCHMARK(BM_OpenFaultModel)->Unit(benchmark::kMillisecond);

void BM_FetchPage(benchmark::State &state)
{
    gui::FaultTableModel model;
    model.open(table().path);
    for (auto _ : state) {
        if (!model.canFetchMore({})) {
            state.PauseTiming();
            model.reload();
            state.ResumeTiming();
        }
        model.fetchMore({});
    }
    state.counters["rows_per_page"] = gui::FaultTableModel::kPageRows;
}
BENCHMARK(BM_FetchPage)->Unit(benchmark::kMicrosecond);

// Unit 40's two rows, appended once; the key of the first.
qint64 offUnitFirstRow(Database &db)
{
    static qint64 first = [&] {
        FaultTable t(db);
        const QDateTime at(QDate(2019, 1, 1), QTime(0, 0));
        const auto a = t.append(40, QStringLiteral("Maquina 40"), at, QStringLiteral("Off/ErroRx"));
        const auto b = t.append(40, QStringLiteral("Maquina 40"), at.addSecs(60), QStringLiteral("Off/ErroRx"));
        if (!a || !b)
            qFatal("append failed");
        return *a;
    }();
    return first;
}

void BM_FaultRunStart(benchmark::State &state)
{
    Database db;
    if (!db.open(table().path))
        state.SkipWithError("open failed");
    const qint64 first = offUnitFirstRow(db);
    FaultRows rows(db);
    for (auto _ : state) {
        const auto run = rows.faultRunStart(40);
        if (!run || run->id != first)
            state.SkipWithError("wrong run");
    }
    state.counters["table_rows"] = kRows + 2;
}
BENCHMARK(BM_FaultRunStart)->Unit(benchmark::kMillisecond);

void BM_FaultRunGoesOn(benchmark::State &state)
{
    Database db;
    if (!db.open(table().path))
        state.SkipWithError("open failed");
    const qint64 first = offUnitFirstRow(db);
    FaultRows rows(db);
    for (auto _ : state) {
        bool failed = false;
        // The rows of one poll of 32 units lie between the two alerts.
        if (rows.okBetween(40, first - 32, first + 1, &failed) || failed || !rows.row(first))
            state.SkipWithError("run broken");
    }
}
BENCHMARK(BM_FaultRunGoesOn)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    table(); // built before any timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
