#include "core/store/event_table.h"

#include "core/analytics/unit_rows.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>

namespace qm {

QString eventDatabasePath(const QString &caminho, const WorkDir &dir)
{
    QString p = caminho.trimmed();
    if (p.isEmpty())
        return dir.databasePath();
    // Settings written on Windows use backslashes.
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!QDir::isRelativePath(p))
        return QDir::cleanPath(p);
    const int slash = int(p.indexOf(QLatin1Char('/')));
    if (slash > 0 && p.left(slash).compare(QLatin1String("dados"), Qt::CaseInsensitive) == 0)
        return QDir::cleanPath(QDir(dir.dir).filePath(p.mid(slash + 1)));
    return QDir::cleanPath(QDir(dir.dir).filePath(QStringLiteral("../") + p));
}

bool EventTable::open(const QString &path)
{
    if (db_.isOpen() && db_.path() == path)
        return true;
    if (!db_.open(path)) {
        error_ = db_.lastError();
        return false;
    }
    QSqlQuery q(db_.connection());
    if (!q.exec(QStringLiteral("SELECT id, Endereco, NomeServo, Contador, DATATX, HORATX, DataLin, Hon, Hoff, "
                               "HLinOn, HLinOff, ContHor FROM tbHorimetro LIMIT 0"))) {
        error_ = q.lastError().text();
        db_.close();
        return false;
    }
    // A file made by an earlier version gets the index of the date-range results
    // here. Without it (a read-only file) the table still serves, only slower.
    QString indexError;
    if (!ensureUnitDateIndex(db_.connection(), &indexError))
        error_ = indexError;
    return true;
}

bool EventTable::commit(const std::vector<EventRow> &rows, const std::optional<CounterUpdate> &update, bool *updated)
{
    if (updated)
        *updated = false;
    if (!db_.isOpen()) {
        error_ = QStringLiteral("banco de dados fechado");
        return false;
    }
    QSqlDatabase &c = db_.connection();
    if (!c.transaction()) {
        error_ = c.lastError().text();
        return false;
    }
    auto fail = [&](const QSqlQuery &q) {
        error_ = q.lastError().text();
        c.rollback();
        return false;
    };

    // One prepared insert per kind: the kind decides the column of the time.
    std::optional<QSqlQuery> inserts[4];
    for (const EventRow &r : rows) {
        auto &q = inserts[int(r.kind)];
        if (!q) {
            q.emplace(c);
            const QString col = kindColumn(r.kind);
            const bool off = r.kind == EventKind::Hoff;
            const QString sql =
                QStringLiteral("INSERT INTO tbHorimetro (Endereco, NomeServo, Contador, DATATX, "
                               "HORATX, DataLin, %1%2) VALUES (?, ?, ?, ?, ?, ?, ?%3)")
                    .arg(col, off ? QStringLiteral(", ContHor") : QString(), off ? QStringLiteral(", ?") : QString());
            if (!q->prepare(sql))
                return fail(*q);
        }
        q->bindValue(0, r.Endereco);
        q->bindValue(1, r.NomeServo);
        q->bindValue(2, r.Contador);
        q->bindValue(3, r.DATATX);
        q->bindValue(4, r.HORATX);
        q->bindValue(5, r.DataLin);
        q->bindValue(6, r.time);
        if (r.kind == EventKind::Hoff)
            q->bindValue(7, r.ContHor.value_or(0));
        if (!q->exec())
            return fail(*q);
    }

    bool didUpdate = false;
    if (update) {
        QSqlQuery q(c);
        if (!q.prepare(QStringLiteral("UPDATE tbHorimetro SET NomeServo = ?, Contador = ?, DATATX = ?, HORATX = ? "
                                      "WHERE id = (SELECT MAX(id) FROM tbHorimetro WHERE Endereco = ?)")))
            return fail(q);
        q.bindValue(0, update->NomeServo);
        q.bindValue(1, update->Contador);
        q.bindValue(2, update->DATATX);
        q.bindValue(3, update->HORATX);
        q.bindValue(4, update->Endereco);
        if (!q.exec())
            return fail(q);
        didUpdate = q.numRowsAffected() > 0;
    }
    if (commitHook)
        commitHook(false);
    if (!c.commit()) {
        error_ = c.lastError().text();
        c.rollback();
        return false;
    }
    if (commitHook)
        commitHook(true);
    if (updated)
        *updated = didUpdate;
    return true;
}

int EventTable::rowCount(const QString &endereco)
{
    if (!db_.isOpen())
        return -1;
    QSqlQuery q(db_.connection());
    if (endereco.isNull()) {
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM tbHorimetro")))
            return -1;
    } else {
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM tbHorimetro WHERE Endereco = ?"));
        q.bindValue(0, endereco);
        if (!q.exec())
            return -1;
    }
    return q.next() ? q.value(0).toInt() : -1;
}

std::optional<qint64> EventTable::lastId()
{
    if (!db_.isOpen())
        return std::nullopt;
    QSqlQuery q(db_.connection());
    if (!q.exec(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM tbHorimetro")) || !q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}

std::optional<bool> EventTable::hasRowsAfter(qint64 id, const QString &endereco)
{
    if (!db_.isOpen())
        return std::nullopt;
    QSqlQuery q(db_.connection());
    q.prepare(QStringLiteral("SELECT EXISTS (SELECT 1 FROM tbHorimetro WHERE id > ? AND Endereco = ?)"));
    q.addBindValue(id);
    q.addBindValue(endereco);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return q.value(0).toBool();
}

} // namespace qm
