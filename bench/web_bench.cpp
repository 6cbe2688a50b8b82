// The plant board on the 10-million-row event table: three lines of 32
// machines (the generated table's units 1-32, 33-64 and 65-96, each group moved
// to a line of its own in a copy kept beside it), on the last day of unit 1's
// events. What a browser pays for the plant page (served from the snapshot),
// what the refresher pays to rebuild that snapshot after a change, and a
// machine's month page (its figures, timeline, fault log and plans).
//
// The *Server benchmarks measure the same on the PostgreSQL server of
// QM_TEST_PG_URL (scripts/with-postgres.sh): a copy of the server's table of 10
// million rows with the same three lines, in a schema of its own made once for
// the server's life, read from an office's working directory as a plant's
// board is.

#include "event_table_data.h"
#include "web/board_pages.h"
#include "web/board_service.h"
#include "web/web_server.h"

#include "core/settings/work_dir_setup.h"
#include "core/station.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr qint64 kRows = 10000000;

bool run(QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (q.exec())
        return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
    return false;
}

// The copy of the table with three lines; made once and kept.
QString threeLineTable()
{
    const QString source = qm::bench::table(kRows);
    const QString path =
        QDir(QStringLiteral(QM_BENCH_DATA_DIR)).filePath(QStringLiteral("quadro_%1.sqlite").arg(kRows));
    if (QFile::exists(path))
        return path;
    std::fprintf(stderr, "copying into %s with three lines ...\n", qPrintable(path));
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    if (!QFile::copy(source, part))
        return QString();
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-lines"));
        db.setDatabaseName(part);
        ok = db.open() && run(db, QStringLiteral("PRAGMA synchronous=OFF"))
             && run(db, QStringLiteral("UPDATE tbHorimetro SET Linha = CASE WHEN Endereco <= 64 THEN 'linha2' "
                                       "ELSE 'linha3' END WHERE Endereco > 32 AND Endereco <= 96"))
             && run(db, QStringLiteral("ANALYZE"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-lines"));
    return ok && QFile::rename(part, path) ? path : QString();
}

// The server's copy of the table with the same three lines (units 97-100 stay
// on kServerLine, as they stay on '' in the file), and the three lines'
// machines in its machine table; made once for the server's life, under
// another name until whole. Empty without a server or when it fails.
QString threeLineServerTable()
{
    using namespace qm::bench;
    const QString source = serverTable(kRows);
    if (source.isEmpty())
        return QString();
    const QString name = QStringLiteral("qmb_quadro_%1").arg(kRows);
    ServerAdmin admin;
    if (!admin.isOpen())
        return QString();
    if (admin.schemaExists(name))
        return schemaPath(name);
    std::fprintf(stderr, "copying into the server's schema %s with three lines ...\n", qPrintable(name));
    const QString part = name + QStringLiteral("_part");
    if (!admin.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(part))
        || !admin.exec(QStringLiteral("CREATE SCHEMA %1").arg(part)))
        return QString();
    bool ok = false;
    {
        qm::Database db;
        if (!db.open(schemaPath(part))) {
            std::fprintf(stderr, "%s\n", qPrintable(db.lastError()));
            return QString();
        }
        QSqlDatabase &c = db.connection();
        QSqlQuery q(c);
        // Generation only, as generateOnServer: the indexes are made after the rows.
        ok = exec(q, QStringLiteral("SET synchronous_commit = off"))
             && exec(q, QStringLiteral("SET maintenance_work_mem = '1GB'"))
             && exec(q, QStringLiteral("SET client_min_messages = warning"));
        for (const char *index : {"tbHorimetro_Linha_Endereco", "tbHorimetro_Linha_Data", "tbHorimetro_Linha"})
            ok = ok && exec(q, QStringLiteral("DROP INDEX ") + QLatin1String(index));
        const QString columns = QStringLiteral(
            "Endereco, NomeServo, Contador, DATATX, HORATX, DataLin, Hon, Hoff, HLinOn, HLinOff, ContHor");
        ok = ok
             && exec(q, QStringLiteral("INSERT INTO tbHorimetro (id, Linha, %1) SELECT id, CASE WHEN Endereco BETWEEN "
                                       "33 AND 64 THEN 'linha2' WHEN Endereco BETWEEN 65 AND 96 THEN 'linha3' ELSE "
                                       "Linha END, %1 FROM qmb_%2.tbHorimetro ORDER BY id")
                            .arg(columns)
                            .arg(kRows));
        QString error;
        ok = ok && qm::Database::runSchema(c, qm::Dialect::PostgreSQL, qm::schemaScript(), &error);
        if (!error.isEmpty())
            std::fprintf(stderr, "schema: %s\n", qPrintable(error));
        ok = ok
             && exec(q, QStringLiteral("SELECT setval(pg_get_serial_sequence('tbhorimetro', 'id'), "
                                       "(SELECT MAX(id) FROM tbHorimetro))"))
             && exec(q, QStringLiteral("VACUUM ANALYZE tbHorimetro"));
        for (int a = 1; ok && a <= 96; ++a)
            ok = run(c, QStringLiteral("INSERT INTO Geral (Linha, Endereco, NomeServo) VALUES (?, ?, ?)"),
                     {a <= 32   ? kServerLine
                      : a <= 64 ? QStringLiteral("linha2")
                                : QStringLiteral("linha3"),
                      a, QStringLiteral("Maquina %1").arg(a)});
    }
    return ok && admin.exec(QStringLiteral("ALTER SCHEMA %1 RENAME TO %2").arg(part, name)) ? schemaPath(name)
                                                                                            : QString();
}

// A working directory that names the table, its machines in three lines.
struct Plant {
    QTemporaryDir dir;
    QDate day;
    std::unique_ptr<qm::web::BoardService> board;
    qm::web::Access open;
    std::unique_ptr<qm::web::WebServer> server;
    std::thread serving;

    // On the server the directory is an office's: no line of its own, every
    // line's machines from the machine table.
    bool make(bool onServer)
    {
        const QString events = onServer ? threeLineServerTable() : threeLineTable();
        QString error;
        if (events.isEmpty() || !qm::makeWorkDir(dir.path(), &error))
            return false;
        QFile settings(QDir(dir.path()).filePath(QStringLiteral("QM7305Konfg.txt")));
        if (!settings.open(QIODevice::ReadOnly))
            return false;
        QString text = QString::fromUtf8(settings.readAll());
        settings.close();
        text.replace(QStringLiteral("Caminho=dados/QM7305.sqlite"), QStringLiteral("Caminho=") + events);
        if (!settings.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        settings.write(text.toUtf8());
        settings.close();
        if (onServer ? !serverDay(events) : !fileLines(events))
            return false;
        return serve();
    }

    // The file's three lines: the first is the directory's own, its machines
    // in the list file, the other two in the directory's machine table.
    bool fileLines(const QString &events)
    {
        QStringList names{QStringLiteral("Tx_Todas")};
        for (int a = 1; a <= 32; ++a)
            names << QStringLiteral("Maquina %1").arg(a);
        QFile list(QDir(dir.path()).filePath(QStringLiteral("QM7305makina.txt")));
        if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        list.write(names.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
        list.close();
        bool ok = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-plant"));
            db.setDatabaseName(QDir(dir.path()).filePath(QStringLiteral("QM7305.sqlite")));
            ok = db.open() && run(db, QStringLiteral("DELETE FROM Geral"));
            for (int a = 33; ok && a <= 96; ++a)
                ok = run(db, QStringLiteral("INSERT INTO Geral (Linha, Endereco, NomeServo) VALUES (?, ?, ?)"),
                         {a <= 64 ? QStringLiteral("linha2") : QStringLiteral("linha3"), a,
                          QStringLiteral("Maquina %1").arg(a)});
            db.close();
            QSqlDatabase ev = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-day"));
            ev.setDatabaseName(events);
            QSqlQuery q(ev);
            ok = ok && ev.open()
                 && q.exec(QStringLiteral("SELECT DataLin FROM tbHorimetro WHERE Linha = '' AND Endereco = 1 "
                                          "ORDER BY id DESC LIMIT 1"))
                 && q.next();
            if (ok)
                day = QDate::fromString(q.value(0).toString(), QStringLiteral("dd/MM/yyyy"));
            q.finish();
            ev.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench-plant"));
        QSqlDatabase::removeDatabase(QStringLiteral("bench-day"));
        return ok && day.isValid();
    }

    // The server's lines are all in its machine table, made with the copy.
    bool serverDay(const QString &events)
    {
        qm::Database db;
        if (!db.open(events)) {
            std::fprintf(stderr, "%s\n", qPrintable(db.lastError()));
            return false;
        }
        QSqlQuery q(db.connection());
        q.prepare(QStringLiteral(
            "SELECT DataLin FROM tbHorimetro WHERE Linha = ? AND Endereco = 1 ORDER BY id DESC LIMIT 1"));
        q.addBindValue(qm::bench::kServerLine);
        if (!q.exec() || !q.next())
            return false;
        day = QDate::fromString(q.value(0).toString(), QStringLiteral("dd/MM/yyyy"));
        return day.isValid();
    }

    bool serve()
    {
        QString error;
        board = std::make_unique<qm::web::BoardService>(qm::web::BoardOptions{dir.path(), 30, 3600 * 1000, day});
        if (!board->start(&error)) {
            std::fprintf(stderr, "board: %s\n", qPrintable(error));
            return false;
        }
        server = std::make_unique<qm::web::WebServer>(*board, open);
        if (!server->bind(QStringLiteral("127.0.0.1"), 0, &error))
            return false;
        serving = std::thread([this] { server->serve(); });
        std::fprintf(stderr, "day %s, %zu lines\n", qPrintable(day.toString(Qt::ISODate)),
                     board->snapshot()->lines.size());
        return true;
    }
};

// The plants made, stopped at the end; one not asked for is never made.
std::vector<Plant *> &madePlants()
{
    static std::vector<Plant *> plants;
    return plants;
}

Plant *plant()
{
    static Plant *p = [] {
        auto *made = new Plant;
        if (!made->make(false)) {
            std::fprintf(stderr, "the plant could not be made\n");
            std::exit(1);
        }
        madePlants().push_back(made);
        return made;
    }();
    return p;
}

// The same plant on the server; nothing without one.
Plant *serverPlant()
{
    static Plant *p = []() -> Plant * {
        if (qm::bench::serverUrl().isEmpty())
            return nullptr;
        auto *made = new Plant;
        if (!made->make(true)) {
            std::fprintf(stderr, "the plant could not be made on the server\n");
            std::exit(1);
        }
        madePlants().push_back(made);
        return made;
    }();
    return p;
}

// A browser asking for the plant page: served from the snapshot.
void plantPage(benchmark::State &state, Plant *p)
{
    httplib::Client c("127.0.0.1", p->server->port());
    c.set_keep_alive(true);
    size_t bytes = 0;
    for (auto _ : state) {
        const auto r = c.Get("/");
        if (!r || r->status != 200)
            state.SkipWithError("no page");
        else
            bytes = r->body.size();
    }
    state.counters["bytes"] = double(bytes);
}

// What one change in the database costs the refresher: the whole plant's
// figures of the day, live rows, fault marks and due lists read again.
void snapshotRebuild(benchmark::State &state, Plant *p)
{
    size_t machines = 0;
    for (auto _ : state) {
        p->board->rebuildNow();
        machines = 0;
        for (const auto &l : p->board->snapshot()->lines)
            machines += l.machines.size();
    }
    state.counters["machines"] = double(machines);
}

// A machine's page for the 30 days before the board's day, made afresh.
void machineMonthPage(benchmark::State &state, Plant *p)
{
    const auto snap = p->board->snapshot();
    const qm::web::LineBoard &line = snap->lines.at(1);
    const qm::web::MachineTile &tile = line.machines.at(4);
    qm::web::RangeRequest r;
    r.line = tile.line;
    r.units = {QString::number(tile.address)};
    r.from = p->day.addDays(-29);
    r.to = p->day;
    size_t bytes = 0;
    for (auto _ : state) {
        p->board->run([&](qm::Station &s) {
            QString error;
            const auto rows = qm::web::rangeFigures(s, r, &error);
            if (rows && !rows->empty())
                bytes = size_t(qm::web::machinePage(s, *snap, tile, r, rows->front()).size());
        });
    }
    state.counters["bytes"] = double(bytes);
}

void BM_PlantPage(benchmark::State &state)
{
    plantPage(state, plant());
}
BENCHMARK(BM_PlantPage)->Unit(benchmark::kMillisecond);

void BM_PlantSnapshotRebuild(benchmark::State &state)
{
    snapshotRebuild(state, plant());
}
BENCHMARK(BM_PlantSnapshotRebuild)->Unit(benchmark::kMillisecond);

void BM_MachineMonthPage(benchmark::State &state)
{
    machineMonthPage(state, plant());
}
BENCHMARK(BM_MachineMonthPage)->Unit(benchmark::kMillisecond);

// The same three on the server.
template <void (*measure)(benchmark::State &, Plant *)> void onServer(benchmark::State &state)
{
    if (Plant *p = serverPlant())
        measure(state, p);
    else
        state.SkipWithError(qm::bench::kNoServer);
}

void BM_PlantPageServer(benchmark::State &state)
{
    onServer<plantPage>(state);
}
BENCHMARK(BM_PlantPageServer)->Unit(benchmark::kMillisecond);

void BM_PlantSnapshotRebuildServer(benchmark::State &state)
{
    onServer<snapshotRebuild>(state);
}
BENCHMARK(BM_PlantSnapshotRebuildServer)->Unit(benchmark::kMillisecond);

void BM_MachineMonthPageServer(benchmark::State &state)
{
    onServer<machineMonthPage>(state);
}
BENCHMARK(BM_MachineMonthPageServer)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (Plant *p : madePlants()) {
        p->server->stop();
        p->serving.join();
        p->board->stop();
    }
    return 0;
}
