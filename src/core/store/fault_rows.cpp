/*
 * Reads fault rows of the table tbFalhas by key, always through bound parameters, and turns each
 * row into the display form FaultRowText. Every read except row, remove and okBetween's non-line
 * columns is limited to the database's own line. Each query that returns full rows builds on
 * kSelect, and rowFrom reads its columns by position, so kSelect, rowFrom and faultColumnName must
 * keep the same column order. Calls share no state beyond the Database connection, so they need no
 * particular order.
 */
#include "core/store/fault_rows.h"

#include "core/common/regional.h"
#include "core/store/database.h"

#include <QDateTime>
#include <QSqlQuery>

namespace qm {

namespace {

// The trailing space lets each caller append its WHERE clause directly.
const QString kSelect =
    QStringLiteral("SELECT id, Endereco, NomeServo, Data_Tx, Hora_Tx, Estado_Servo, Motivo_Falha FROM tbFalhas ");

// Three outcomes: a null value gives an engaged but invalid QDateTime, a parsable value gives a
// valid one, and text that neither format reads gives nullopt.
std::optional<QDateTime> faultMoment(const QVariant &v)
{
    if (v.isNull())
        return QDateTime();
    QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!t.isValid())
        return std::nullopt;
    return t;
}

// Column indexes 0 to 6 follow the order of kSelect.
FaultRowText rowFrom(const QSqlQuery &q)
{
    FaultRowText r;
    r.id = q.value(0).toLongLong();
    r.Endereco = q.value(1);
    r.NomeServo = q.value(2).toString();
    const auto date = faultMoment(q.value(3));
    const auto time = faultMoment(q.value(4));
    // Only unparsable text makes the row unreadable; a null date or time still counts as readable,
    // with empty text shown.
    r.readable = date && time;
    // Text that does not parse is shown exactly as stored, so nothing is lost for the operator.
    r.Data_Tx = date && date->isValid() ? regionalDate(date->date()) : q.value(3).toString();
    r.Hora_Tx = time && time->isValid() ? regionalTime(time->time()) : q.value(4).toString();
    r.Estado_Servo = q.value(5);
    r.Motivo_Falha = q.value(6);
    // observed is set only when both parts are real values; otherwise it stays invalid.
    if (date && time && date->isValid() && time->isValid())
        r.observed = QDateTime(date->date(), time->time());
    return r;
}

} // namespace

QString faultColumnName(int column)
{
    static const char *names[kFaultColumnCount] = {"id",      "Endereco",     "NomeServo",   "Data_Tx",
                                                   "Hora_Tx", "Estado_Servo", "Motivo_Falha"};
    // Any index outside 0 to 6 gives an empty string.
    return column >= 0 && column < kFaultColumnCount ? QString::fromLatin1(names[column]) : QString();
}

bool FaultRows::latestPerUnit(std::vector<FaultRowText> *rows)
{
    QSqlQuery q(db_.connection());
    // The subquery picks the highest id of each address on this line, so the outer filter on id
    // alone already stays within the line.
    if (!exec(q,
              kSelect
                  + QStringLiteral("WHERE id IN (SELECT MAX(id) FROM tbFalhas WHERE Linha = ? GROUP BY Endereco) "
                                   "ORDER BY Endereco"),
              {db_.line()}))
        return false;
    while (q.next())
        rows->push_back(rowFrom(q));
    return true;
}

bool FaultRows::newestOfUnit(int address, int limit, std::vector<FaultRowText> *rows)
{
    QSqlQuery q(db_.connection());
    if (!exec(q, kSelect + QStringLiteral("WHERE Linha = ? AND Endereco = ? ORDER BY id DESC LIMIT ?"),
              {db_.line(), address, limit}))
        return false;
    while (q.next())
        rows->push_back(rowFrom(q));
    return true;
}

// Keyset paging: pass the last id of the previous page as afterId. For example, afterId 0 with
// limit 100 returns the first 100 rows, and the next call uses the hundredth row's id.
bool FaultRows::page(qint64 afterId, int limit, std::vector<FaultRowText> *rows)
{
    QSqlQuery q(db_.connection());
    if (!exec(q, kSelect + QStringLiteral("WHERE Linha = ? AND id > ? ORDER BY id LIMIT ?"), {db_.line(), afterId, limit}))
        return false;
    while (q.next())
        rows->push_back(rowFrom(q));
    return true;
}

std::optional<FaultRowText> FaultRows::row(qint64 id)
{
    QSqlQuery q(db_.connection());
    if (!exec(q, kSelect + QStringLiteral("WHERE id = ?"), {id}) || !q.next())
        return std::nullopt;
    return rowFrom(q);
}

std::optional<FaultRowText> FaultRows::nextFault(qint64 fromId, bool *failed)
{
    QSqlQuery q(db_.connection());
    // The explicit IS NULL test is needed because in SQL `NULL <> 'ok'` is not true, so rows with
    // no state would otherwise be skipped.
    const bool ok = exec(q,
                         kSelect
                             + QStringLiteral("WHERE Linha = ? AND id >= ? AND (Estado_Servo IS NULL OR Estado_Servo <> 'ok') "
                                              "ORDER BY id LIMIT 1"),
                         {db_.line(), fromId});
    if (failed)
        *failed = !ok;
    // When failed is false and the result is nullopt, no fault row exists at or after fromId.
    if (!ok || !q.next())
        return std::nullopt;
    return rowFrom(q);
}

std::optional<FaultRowText> FaultRows::faultRunStart(int address, bool *failed)
{
    // When the unit has no "ok" row, COALESCE falls back to 0, so the result is the unit's first
    // row with an id above 0.
    QSqlQuery q(db_.connection());
    // The last "ok" row is looked for from the newest row back, so a unit that
    // was ok a little while ago costs a short walk whatever the table's size.
    const bool ok =
        exec(q,
             kSelect
                 + QStringLiteral("WHERE Linha = ? AND Endereco = ? AND id > COALESCE((SELECT id FROM tbFalhas "
                                  "WHERE Linha = ? AND Endereco = ? AND Estado_Servo = 'ok' "
                                  "ORDER BY id DESC LIMIT 1), 0) ORDER BY id LIMIT 1"),
             {db_.line(), address, db_.line(), address});
    if (failed)
        *failed = !ok;
    if (!ok || !q.next())
        return std::nullopt;
    return rowFrom(q);
}

// Both bounds are exclusive, so "ok" rows at afterId or beforeId themselves do not count.
bool FaultRows::okBetween(int address, qint64 afterId, qint64 beforeId, bool *failed)
{
    QSqlQuery q(db_.connection());
    const bool ok = exec(q,
                         QStringLiteral("SELECT id FROM tbFalhas WHERE id > ? AND id < ? AND Linha = ? AND Endereco = ? "
                                        "AND Estado_Servo = 'ok' LIMIT 1"),
                         {afterId, beforeId, db_.line(), address});
    if (failed)
        *failed = !ok;
    return ok && q.next();
}

namespace {
// Returns the first row's id, or nullopt when the result is empty.
std::optional<qint64> oneId(QSqlQuery &q)
{
    if (!q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}
} // namespace

// A failed query and a missing neighbour both give nullopt, so callers cannot tell them apart.
std::optional<qint64> FaultRows::nextId(qint64 id)
{
    QSqlQuery q(db_.connection());
    if (!exec(q, QStringLiteral("SELECT id FROM tbFalhas WHERE Linha = ? AND id > ? ORDER BY id LIMIT 1"), {db_.line(), id}))
        return std::nullopt;
    return oneId(q);
}

std::optional<qint64> FaultRows::previousId(qint64 id)
{
    QSqlQuery q(db_.connection());
    if (!exec(q, QStringLiteral("SELECT id FROM tbFalhas WHERE Linha = ? AND id < ? ORDER BY id DESC LIMIT 1"),
                 {db_.line(), id}))
        return std::nullopt;
    return oneId(q);
}

std::optional<qint64> FaultRows::firstId()
{
    QSqlQuery q(db_.connection());
    if (!exec(q, QStringLiteral("SELECT id FROM tbFalhas WHERE Linha = ? ORDER BY id LIMIT 1"), {db_.line()}))
        return std::nullopt;
    return oneId(q);
}

bool FaultRows::remove(qint64 id)
{
    QSqlQuery q(db_.connection());
    // Only the key is matched; Linha is not checked.
    return exec(q, QStringLiteral("DELETE FROM tbFalhas WHERE id = ?"), {id});
}

// Returns false only when the query fails; visit is called once per row, in id order, while the
// result is read.
bool FaultRows::forEachSince(const QDate &since, const std::function<void(const FaultRowText &)> &visit)
{
    QSqlQuery q(db_.connection());
    // Dates are stored as ISO text: they compare as text.
    const bool ok = since.isValid() ? exec(q, kSelect + QStringLiteral("WHERE Linha = ? AND Data_Tx >= ? ORDER BY id"),
                                           {db_.line(), since.toString(QStringLiteral("yyyy-MM-dd"))})
                                    : exec(q, kSelect + QStringLiteral("WHERE Linha = ? ORDER BY id"), {db_.line()});
    if (!ok)
        return false;
    while (q.next())
        visit(rowFrom(q));
    return true;
}

} // namespace qm
