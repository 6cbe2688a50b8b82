/*
 * Reads a unit's spans from tbEstados and rewrites them for the database's line, over the
 * Database's connection. Times are written by stored as "yyyy-MM-dd HH:mm:ss" text and read back
 * by read as UTC wall times. last fetches the newest span by Inicio. replaceFrom changes
 * everything from a given time inside one transaction. Any failing step leaves its text in error_.
 */
#include "core/store/state_rows.h"

#include "core/store/database.h"

#include <QSqlError>
#include <QSqlQuery>

namespace qm {

namespace {

// Both databases read this form; SQLite keeps it as text that sorts in time order.
QString stored(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime read(const QVariant &v)
{
    // A time column may come back as a QDateTime or as text. In both cases the wall time is kept
    // as it is and only labelled UTC, with no conversion. Text is tried in the stored form first,
    // then as ISO.
    if (v.typeId() == QMetaType::QDateTime)
        return QDateTime(v.toDateTime().date(), v.toDateTime().time(), Qt::UTC);
    QDateTime t = QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!t.isValid())
        t = QDateTime::fromString(v.toString(), Qt::ISODate);
    t.setTimeSpec(Qt::UTC);
    return t;
}

} // namespace

std::optional<std::optional<StateRow>> StateRows::last(int address)
{
    QSqlQuery q(db_.connection());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT Inicio, Fim, Estado FROM tbEstados WHERE Linha = ? AND Endereco = ? "
                             "ORDER BY Inicio DESC LIMIT 1"));
    q.addBindValue(db_.line());
    q.addBindValue(address);
    if (!q.exec()) {
        error_ = q.lastError().text();
        return std::nullopt;
    }
    if (!q.next())
        return std::optional<StateRow>();
    return std::optional<StateRow>(StateRow{read(q.value(0)), read(q.value(1)), q.value(2).toString()});
}

bool StateRows::replaceFrom(int address, const QString &name, const QDateTime &from, const std::vector<StateRow> &rows)
{
    QSqlDatabase &c = db_.connection();
    if (!c.transaction()) {
        error_ = c.lastError().text();
        return false;
    }
    QSqlQuery q(c);
    // Every failing step rolls the transaction back here, so each early return below leaves no
    // transaction open.
    auto run = [&](const QString &sql, const QVariantList &values) {
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (q.exec())
            return true;
        error_ = q.lastError().text();
        c.rollback();
        return false;
    };
    // from is compared as stored text. That text sorts in time order, so >= and > act as time
    // comparisons.
    const QVariant line = db_.line(), unit = address, at = stored(from);
    // The deletion must come first: spans starting at or after from go, then any span crossing
    // from is cut to end there. Example: Run 08:00–10:00 with from 09:00 becomes Run 08:00–09:00.
    if (!run(QStringLiteral("DELETE FROM tbEstados WHERE Linha = ? AND Endereco = ? AND Inicio >= ?"),
             {line, unit, at})
        || !run(QStringLiteral("UPDATE tbEstados SET Fim = ? WHERE Linha = ? AND Endereco = ? AND Fim > ?"),
                {at, line, unit, at}))
        return false;
    size_t first = 0;
    if (!rows.empty()) {
        // The same state across `from`: one span, not two.
        if (!run(QStringLiteral("UPDATE tbEstados SET Fim = ? WHERE Linha = ? AND Endereco = ? AND Fim = ? AND "
                                "Estado = ?"),
                 {stored(rows.front().end), line, unit, at, rows.front().state}))
            return false;
        // A span was extended, so the first row is already covered. Continuing the example, a
        // first row of Run 09:00–09:30 turns the span into Run 08:00–09:30 and is not inserted.
        if (q.numRowsAffected() > 0)
            first = 1;
    }
    for (size_t i = first; i < rows.size(); ++i)
        if (!run(QStringLiteral("INSERT INTO tbEstados (Linha, Endereco, NomeServo, Estado, Inicio, Fim) "
                                "VALUES (?, ?, ?, ?, ?, ?)"),
                 {line, unit, name, rows[i].state, stored(rows[i].start), stored(rows[i].end)}))
            return false;
    // A failed commit is rolled back too, so nothing of the rewrite stays.
    if (!c.commit()) {
        error_ = c.lastError().text();
        c.rollback();
        return false;
    }
    return true;
}

} // namespace qm
