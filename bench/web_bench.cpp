// The plant board on the 10-million-row event table: three lines of 32
// machines (the generated table's units 1-32, 33-64 and 65-96, each group moved
// to a line of its own in a copy kept beside it), on the last day of unit 1's
// events. What a browser pays for the plant page (served from the snapshot),
// what the refresher pays to rebuild that snapshot after a change, and a
// machine's month page (its figures, timeline, fault log and plans).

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

// A working directory that names the table, its machines in three lines.
struct Plant {
    QTemporaryDir dir;
    QDate day;
    std::unique_ptr<qm::web::BoardService> board;
    qm::web::Access open;
    std::unique_ptr<qm::web::WebServer> server;
    std::thread serving;

    bool make()
    {
        const QString events = threeLineTable();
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
        if (!ok || !day.isValid())
            return false;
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

Plant *plant()
{
    static Plant *p = [] {
        auto *made = new Plant;
        if (!made->make()) {
            std::fprintf(stderr, "the plant could not be made\n");
            std::exit(1);
        }
        return made;
    }();
    return p;
}

// A browser asking for the plant page: served from the snapshot.
void BM_PlantPage(benchmark::State &state)
{
    Plant *p = plant();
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
BENCHMARK(BM_PlantPage)->Unit(benchmark::kMillisecond);

// What one change in the database costs the refresher: the whole plant's
// figures of the day, live rows, fault marks and due lists read again.
void BM_PlantSnapshotRebuild(benchmark::State &state)
{
    Plant *p = plant();
    size_t machines = 0;
    for (auto _ : state) {
        p->board->rebuildNow();
        machines = 0;
        for (const auto &l : p->board->snapshot()->lines)
            machines += l.machines.size();
    }
    state.counters["machines"] = double(machines);
}
BENCHMARK(BM_PlantSnapshotRebuild)->Unit(benchmark::kMillisecond);

// A machine's page for the 30 days before the board's day, made afresh.
void BM_MachineMonthPage(benchmark::State &state)
{
    Plant *p = plant();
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
BENCHMARK(BM_MachineMonthPage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Plant *p = plant();
    p->server->stop();
    p->serving.join();
    p->board->stop();
    return 0;
}
