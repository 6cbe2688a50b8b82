#pragma once
// The event tables the benchmarks read: 100 units' events of years of
// shop-floor activity (the simulator's activity script), appended as weekly
// collections would, unit by unit, from the same day with the same seeds. Each
// size is generated once and kept under QM_BENCH_DATA_DIR. The PostgreSQL
// server's tables are copies of those files' rows (serverTable), made once
// for the server's life.

#include "core/store/unit_rows.h"
#include "core/store/database.h"
#include "core/store/event_table.h"
#include "core/settings/work_dir_setup.h"
#include "server_schema.h"
#include "sim/activity_script.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>

namespace qm::bench {

constexpr int kUnits = 100;
inline const QDate kFirstDay(2014, 1, 6);

inline QString schema()
{
    QFile f(QStringLiteral(":/src/core/store/schema.sql"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

inline QString twoDigits(int v)
{
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

// One generated event row, as a weekly collection would have appended it.
struct GeneratedRow {
    int unit = 0;
    QString nome;
    qint64 contador = 0;
    QString datatx;
    QString horatx;
    QString dataLin;
    EventKind kind = EventKind::Hon;
    QString time;
    int contHor = 0; // Hoff rows only
};

// Visits the first `rows` rows of the tables in table order; stops, false, when
// `visit` returns false.
template <typename Visit> bool generateRows(qint64 rows, Visit &&visit)
{
    std::vector<qint64> pieces(kUnits + 1, 0);
    std::vector<int> stops(kUnits + 1, 0);
    qint64 written = 0;
    GeneratedRow r;
    for (int week = 0; written < rows; ++week) {
        const QDate from = kFirstDay.addDays(7 * week);
        // The collection at the end of the week stamps every row it writes.
        r.datatx = from.addDays(7).toString(QStringLiteral("dd/MM/yyyy"));
        for (int unit = 1; unit <= kUnits && written < rows; ++unit) {
            const auto events =
                sim::makeActivityScript(QDateTime(from, QTime(0, 0), Qt::UTC), 7, uint32_t(unit * 100003 + week));
            r.unit = unit;
            r.nome = QStringLiteral("Maquina ") + QString::number(unit);
            r.horatx = QStringLiteral("06:%1:00").arg(twoDigits(unit % 60));
            for (const sim::ActivityEvent &e : events) {
                if (written >= rows)
                    break;
                const QDate d = e.at.date();
                const QTime t = e.at.time();
                if (e.kind == EventKind::Hoff) {
                    pieces[size_t(unit)] += 1 + (t.minute() % 7);
                    r.contHor = ++stops[size_t(unit)];
                }
                r.kind = e.kind;
                r.contador = pieces[size_t(unit)];
                r.dataLin = twoDigits(d.day()) + QLatin1Char('/') + twoDigits(d.month()) + QLatin1Char('/')
                            + QString::number(d.year());
                r.time = twoDigits(t.hour()) + QLatin1Char(':') + twoDigits(t.minute()) + QLatin1Char(':')
                         + twoDigits(t.second());
                if (!visit(r))
                    return false;
                ++written;
            }
        }
    }
    return true;
}

// Writes `rows` event rows to `path`; false on any failure.
inline bool generate(const QString &path, qint64 rows)
{
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    if (!Database::createFromSchema(part, schema()))
        return false;
    const QString name = QStringLiteral("bench-gen");
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(part);
        ok = db.open();
        QSqlQuery q(db);
        // Generation only: nothing here needs to survive a crash.
        ok = ok && exec(q, QStringLiteral("PRAGMA synchronous=OFF"))
             && exec(q, QStringLiteral("PRAGMA journal_mode=OFF"));
        // Indexes are built after the rows, which is faster than keeping them up.
        for (const char *index : {"tbHorimetro_Linha_Endereco", "tbHorimetro_Linha_Data", "tbHorimetro_Linha"})
            ok = ok && exec(q, QStringLiteral("DROP INDEX ") + QLatin1String(index));
        ok = ok && db.transaction();
        QSqlQuery ins[4] = {QSqlQuery(db), QSqlQuery(db), QSqlQuery(db), QSqlQuery(db)};
        for (EventKind k : {EventKind::Hon, EventKind::Hoff, EventKind::HLinOn, EventKind::HLinOff}) {
            const bool off = k == EventKind::Hoff;
            ok =
                ok
                && ins[int(k)].prepare(QStringLiteral("INSERT INTO tbHorimetro (Endereco, NomeServo, Contador, DATATX, "
                                                      "HORATX, DataLin, %1%2) VALUES (?, ?, ?, ?, ?, ?, ?%3)")
                                           .arg(kindColumn(k), off ? QStringLiteral(", ContHor") : QString(),
                                                off ? QStringLiteral(", ?") : QString()));
        }
        ok = ok && generateRows(rows, [&](const GeneratedRow &r) {
                 QSqlQuery &q = ins[int(r.kind)];
                 q.bindValue(0, QString::number(r.unit));
                 q.bindValue(1, r.nome);
                 q.bindValue(2, r.contador);
                 q.bindValue(3, r.datatx);
                 q.bindValue(4, r.horatx);
                 q.bindValue(5, r.dataLin);
                 q.bindValue(6, r.time);
                 if (r.kind == EventKind::Hoff)
                     q.bindValue(7, r.contHor);
                 if (!q.exec()) {
                     std::fprintf(stderr, "insert: %s\n", qPrintable(q.lastError().text()));
                     return false;
                 }
                 return true;
             });
        ok = ok && db.commit();
        // The schema again: its indexes, made over the rows.
        QString error;
        ok = ok && Database::runSchema(db, Dialect::SQLite, schemaScript(), &error);
        ok = ok && exec(q, QStringLiteral("ANALYZE"));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok && QFile::rename(part, path);
}

// The cached table of `rows` rows, generated when missing.
inline QString table(qint64 rows)
{
    QDir().mkpath(QStringLiteral(QM_BENCH_DATA_DIR));
    const QString path =
        QDir(QStringLiteral(QM_BENCH_DATA_DIR)).filePath(QStringLiteral("eventos_%1.sqlite").arg(rows));
    if (!QFile::exists(path)) {
        std::fprintf(stderr, "generating %lld rows into %s ...\n", static_cast<long long>(rows), qPrintable(path));
        QElapsedTimer t;
        t.start();
        if (!generate(path, rows)) {
            std::fprintf(stderr, "generation failed\n");
            return QString();
        }
        std::fprintf(stderr, "generated in %.1f s\n", double(t.elapsed()) / 1000.0);
    }
    return path;
}

// The same tables on the PostgreSQL server of QM_TEST_PG_URL, each in a schema
// named by its size (qmb_<rows>), kept for the server's life. Their rows carry
// the line kServerLine, as a plant's would.

inline const QString kServerLine = QStringLiteral("A");

// Copies the cached file's rows of the table of `rows` rows into the fresh
// schema `schemaName`, under the line kServerLine: the same rows with the same
// ids, so both databases answer the same. Arrays of 50 000 rows a statement,
// unnested by the server, in one transaction; the indexes made after the rows.
inline bool generateOnServer(const QString &schemaName, qint64 rows)
{
    const QString file = table(rows);
    if (file.isEmpty())
        return false;
    Database db;
    db.setLine(kServerLine);
    if (!db.open(schemaPath(schemaName))) {
        std::fprintf(stderr, "%s\n", qPrintable(db.lastError()));
        return false;
    }
    QSqlDatabase &c = db.connection();
    QSqlQuery q(c);
    // Generation only: a commit lost to a crash of the server is made again.
    bool ok = exec(q, QStringLiteral("SET synchronous_commit = off"))
              && exec(q, QStringLiteral("SET maintenance_work_mem = '1GB'"))
              // The schema script is run again below, over tables that are there.
              && exec(q, QStringLiteral("SET client_min_messages = warning"));
    for (const char *index : {"tbHorimetro_Linha_Endereco", "tbHorimetro_Linha_Data", "tbHorimetro_Linha"})
        ok = ok && exec(q, QStringLiteral("DROP INDEX ") + QLatin1String(index));
    ok = ok && c.transaction();

    const QString sourceName = QStringLiteral("bench-source");
    {
        QSqlDatabase source = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), sourceName);
        source.setDatabaseName(file);
        ok = ok && source.open();
        QSqlQuery read(source);
        read.setForwardOnly(true);
        constexpr int kColumns = 12;
        ok = ok
             && exec(read,
                     QStringLiteral("SELECT id, Endereco, NomeServo, Contador, DATATX, HORATX, DataLin, Hon, Hoff, "
                                    "HLinOn, HLinOff, ContHor FROM tbHorimetro ORDER BY id"));
        // Array literals: numbers as they are, texts quoted (the generated
        // texts hold no quote nor backslash), NULL for a missing value.
        const bool number[kColumns] = {true, true, false, true, false, false, false, false, false, false, false, true};
        const char *types[kColumns] = {"bigint", "integer", "text", "bigint", "text", "text",
                                       "text",   "text",    "text", "text",   "text", "bigint"};
        QString arrays[kColumns];
        int pending = 0;
        auto flush = [&] {
            QString sql = QStringLiteral("INSERT INTO tbHorimetro (id, Linha, Endereco, NomeServo, Contador, DATATX, "
                                         "HORATX, DataLin, Hon, Hoff, HLinOn, HLinOff, ContHor) SELECT c0, %1, c1, c2, "
                                         "c3, c4, c5, c6, c7, c8, c9, c10, c11 FROM unnest(")
                              .arg(QLatin1Char('\'') + kServerLine + QLatin1Char('\''));
            for (int i = 0; i < kColumns; ++i) {
                sql += (i ? QStringLiteral(", '{") : QStringLiteral("'{")) + arrays[i] + QStringLiteral("}'::")
                       + QLatin1String(types[i]) + QStringLiteral("[]");
                arrays[i].clear();
            }
            sql += QStringLiteral(") AS t(c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11)");
            pending = 0;
            return exec(q, sql);
        };
        while (ok && read.next()) {
            for (int i = 0; i < kColumns; ++i) {
                const QVariant v = read.value(i);
                if (pending)
                    arrays[i] += QLatin1Char(',');
                if (v.isNull())
                    arrays[i] += QStringLiteral("NULL");
                else if (number[i])
                    arrays[i] += QString::number(v.toLongLong());
                else
                    arrays[i] += QLatin1Char('"') + v.toString() + QLatin1Char('"');
            }
            if (++pending == 50000)
                ok = flush();
        }
        ok = ok && !read.lastError().isValid() && (pending == 0 || flush());
        source.close();
    }
    QSqlDatabase::removeDatabase(sourceName);
    ok = ok && c.commit();
    // The schema again: its indexes, made over the rows.
    QString error;
    ok = ok && Database::runSchema(c, Dialect::PostgreSQL, schemaScript(), &error);
    if (!error.isEmpty())
        std::fprintf(stderr, "schema: %s\n", qPrintable(error));
    ok = ok
         && exec(q, QStringLiteral("SELECT setval(pg_get_serial_sequence('tbhorimetro', 'id'), "
                                   "(SELECT MAX(id) FROM tbHorimetro))"))
         // What autovacuum does on a server that runs it (the test server does not).
         && exec(q, QStringLiteral("VACUUM ANALYZE tbHorimetro"));
    return ok;
}

// `Caminho` of the server's table of `rows` rows, generated when missing;
// empty without a server or when generation fails.
inline QString serverTable(qint64 rows)
{
    if (serverUrl().isEmpty())
        return QString();
    const QString name = QStringLiteral("qmb_%1").arg(rows);
    ServerAdmin admin;
    if (!admin.isOpen())
        return QString();
    if (!admin.schemaExists(name)) {
        // Made under another name and renamed when whole, so a generation cut
        // short is never taken for a table.
        const QString part = name + QStringLiteral("_part");
        std::fprintf(stderr, "generating %lld rows into the server's schema %s ...\n", static_cast<long long>(rows),
                     qPrintable(name));
        QElapsedTimer t;
        t.start();
        if (!admin.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(part))
            || !admin.exec(QStringLiteral("CREATE SCHEMA %1").arg(part)) || !generateOnServer(part, rows)
            || !admin.exec(QStringLiteral("ALTER SCHEMA %1 RENAME TO %2").arg(part, name))) {
            std::fprintf(stderr, "generation failed\n");
            return QString();
        }
        std::fprintf(stderr, "generated in %.1f s\n", double(t.elapsed()) / 1000.0);
    }
    return schemaPath(name);
}

} // namespace qm::bench
