#pragma once
// The event tables the benchmarks read: 100 units' events of years of
// shop-floor activity (the simulator's activity script), appended as weekly
// collections would, unit by unit, from the same day with the same seeds. Each
// size is generated once and kept under QM_BENCH_DATA_DIR.

#include "core/analytics/unit_rows.h"
#include "core/store/database.h"
#include "core/store/event_table.h"
#include "core/store/work_dir_setup.h"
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

inline bool exec(QSqlQuery &q, const QString &sql)
{
    if (!q.exec(sql)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
        return false;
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
        std::vector<qint64> pieces(kUnits + 1, 0);
        std::vector<int> stops(kUnits + 1, 0);
        qint64 written = 0;
        for (int week = 0; ok && written < rows; ++week) {
            const QDate from = kFirstDay.addDays(7 * week);
            // The collection at the end of the week stamps every row it writes.
            const QString datatx = from.addDays(7).toString(QStringLiteral("dd/MM/yyyy"));
            for (int unit = 1; ok && unit <= kUnits && written < rows; ++unit) {
                const auto events =
                    sim::makeActivityScript(QDateTime(from, QTime(0, 0), Qt::UTC), 7, uint32_t(unit * 100003 + week));
                const QString endereco = QString::number(unit);
                const QString nome = QStringLiteral("Maquina ") + endereco;
                const QString horatx = QStringLiteral("06:%1:00").arg(twoDigits(unit % 60));
                for (const sim::ActivityEvent &e : events) {
                    if (written >= rows)
                        break;
                    QSqlQuery &q = ins[int(e.kind)];
                    const QDate d = e.at.date();
                    const QTime t = e.at.time();
                    if (e.kind == EventKind::Hoff)
                        pieces[size_t(unit)] += 1 + (t.minute() % 7);
                    q.bindValue(0, endereco);
                    q.bindValue(1, nome);
                    q.bindValue(2, pieces[size_t(unit)]);
                    q.bindValue(3, datatx);
                    q.bindValue(4, horatx);
                    q.bindValue(5, twoDigits(d.day()) + QLatin1Char('/') + twoDigits(d.month()) + QLatin1Char('/')
                                       + QString::number(d.year()));
                    q.bindValue(6, twoDigits(t.hour()) + QLatin1Char(':') + twoDigits(t.minute()) + QLatin1Char(':')
                                       + twoDigits(t.second()));
                    if (e.kind == EventKind::Hoff)
                        q.bindValue(7, ++stops[size_t(unit)]);
                    if (!q.exec()) {
                        std::fprintf(stderr, "insert: %s\n", qPrintable(q.lastError().text()));
                        ok = false;
                        break;
                    }
                    ++written;
                }
            }
        }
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

} // namespace qm::bench
