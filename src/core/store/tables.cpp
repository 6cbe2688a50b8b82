/*
 * Gives row access to the machine, fault and maintenance tables, always limited to the Database's
 * current line(). Each class inherits exec, which prepares a statement, binds values in order and
 * records failures in error_. Multi-step writes go through inTransaction, which commits only when
 * the body returns true and otherwise rolls back. Date-times cross the boundary through
 * storeDateTime and readDateTime. The free functions work on the whole database: they list its
 * lines, delete one line's rows and move rows from one line to another.
 */
#include "core/store/tables.h"

#include "core/store/database.h"

#include <QSqlError>
#include <QSqlQuery>

#include <limits>

namespace qm {

namespace {

// Date-times are stored as ISO text, which SQLite's date functions understand.
QVariant storeDateTime(const QDateTime &t)
{
    // An invalid QDateTime is stored as NULL, and readDateTime turns NULL back into an invalid
    // QDateTime.
    return t.isValid() ? QVariant(t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))) : QVariant();
}

QDateTime readDateTime(const QVariant &v)
{
    if (v.isNull())
        return {};
    // The ISO parse reads the "T" form written by storeDateTime. The space-separated form is
    // accepted as a fallback.
    QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return t;
}

// An empty optional binds as SQL NULL, which keeps partly typed maintenance figures null.
QVariant nullable(std::optional<int> v) { return v ? QVariant(*v) : QVariant(); }
QVariant nullable(std::optional<double> v) { return v ? QVariant(*v) : QVariant(); }
std::optional<double> optionalReal(const QVariant &v)
{
    return v.isNull() ? std::nullopt : std::optional<double>(v.toDouble());
}

} // namespace

bool TableAccess::exec(QSqlQuery &q, const QString &sql, const QVariantList &values)
{
    // A closed database fails before any query runs, with a fixed message instead of a driver
    // text.
    if (!db_.isOpen()) {
        error_ = QStringLiteral("banco de dados fechado");
        return false;
    }
    // Forward-only queries let the driver skip buffering for backward seeks. Callers only walk
    // forward with next().
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        error_ = q.lastError().text();
        return false;
    }
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        error_ = q.lastError().text();
        return false;
    }
    return true;
}

// The body's own exec calls set error_ when they fail. The connection's text is used only when
// error_ is empty, for example when commit itself fails.
bool TableAccess::inTransaction(const std::function<bool()> &body)
{
    QSqlDatabase &c = db_.connection();
    if (!db_.isOpen() || !c.transaction()) {
        error_ = db_.isOpen() ? c.lastError().text() : QStringLiteral("banco de dados fechado");
        return false;
    }
    if (body() && c.commit())
        return true;
    if (error_.isEmpty())
        error_ = c.lastError().text();
    c.rollback();
    return false;
}

std::optional<QStringList> linesInDatabase(Database &db)
{
    if (!db.isOpen())
        return std::nullopt;
    QSqlQuery q(db.connection());
    // The recursion steps from one line to the next-larger one until MIN returns NULL, and that
    // NULL is then filtered out. Example: rows for "", "A" and "B" yield "", "A", "B", NULL. The
    // final UNION also merges lines found in both tbHorimetro and Geral, so each line appears
    // once, sorted by ORDER BY 1.
    q.setForwardOnly(true);
    // One index step per line over the (Linha, id) index, however many rows:
    // neither database skips through an index by itself.
    if (!q.exec(QStringLiteral(
            "WITH RECURSIVE l(x) AS (SELECT MIN(Linha) FROM tbHorimetro UNION ALL "
            "SELECT (SELECT MIN(Linha) FROM tbHorimetro WHERE Linha > l.x) FROM l WHERE l.x IS NOT NULL) "
            "SELECT x FROM l WHERE x IS NOT NULL UNION SELECT Linha FROM Geral ORDER BY 1")))
        return std::nullopt;
    QStringList lines;
    while (q.next())
        lines << q.value(0).toString();
    return lines;
}

bool removeLineRows(Database &db, const QString &table)
{
    if (!db.isOpen())
        return false;
    QSqlQuery q(db.connection());
    // The table name is pasted into the SQL text, and only the line is bound. This function sets
    // no error text on failure.
    q.prepare(QStringLiteral("DELETE FROM %1 WHERE Linha = ?").arg(table));
    q.addBindValue(db.line());
    return q.exec();
}

bool renameLineRows(Database &db, const QString &from, const QString &to, QString *error)
{
    // Every table with the line's column.
    static const char *const tables[] = {"Geral",      "tbHorimetro",  "tbColeta",  "tbRelogio", "tbFalhas",
                                         "Manutencao", "ManTempo",     "ManSinal",  "tbEstados", "tbAoVivo",
                                         "tbTurnos",   "tbFolgas",     "tbCicloIdeal", "tbRefugos", "tbParadas",
                                         "tbPecas"};
    // The tables are updated one at a time and the first failure stops the loop. Tables updated
    // before it stay changed unless the caller's transaction is rolled back. error must point to a
    // QString, because it is written on failure.
    QSqlQuery q(db.connection());
    for (const char *table : tables) {
        q.prepare(QStringLiteral("UPDATE %1 SET Linha = ? WHERE Linha = ?").arg(QLatin1String(table)));
        q.addBindValue(to);
        q.addBindValue(from);
        if (!q.exec()) {
            *error = QStringLiteral("Falha ao mudar a linha das linhas de %1 em %2: %3")
                         .arg(QLatin1String(table), db.path(), q.lastError().text());
            return false;
        }
    }
    return true;
}

// ---- Geral -------------------------------------------------------------

bool MachineTable::forEach(const std::function<void(const MachineRow &)> &visit)
{
    QSqlQuery q(db_.connection());
    // ParcReset is passed on as the raw QVariant, so a NULL reset time stays null in MachineRow.
    if (!exec(q, QStringLiteral("SELECT Endereco, NomeServo, ParcReset FROM Geral WHERE Linha = ? ORDER BY Endereco"), {db_.line()}))
        return false;
    while (q.next())
        visit({q.value(0).toInt(), q.value(1).toString(), q.value(2)});
    return true;
}

std::optional<MachineRow> MachineTable::find(int address)
{
    QSqlQuery q(db_.connection());
    // A failed query and a missing row both give nothing; error_ changes only in the first case.
    if (!exec(q, QStringLiteral("SELECT Endereco, NomeServo, ParcReset FROM Geral WHERE Linha = ? AND Endereco = ?"),
              {db_.line(), address})
        || !q.next())
        return std::nullopt;
    return MachineRow{q.value(0).toInt(), q.value(1).toString(), q.value(2)};
}

std::optional<int> MachineTable::findByName(const QString &name)
{
    QSqlQuery q(db_.connection());
    // SQLite compares text exactly (letter case counts).
    if (!exec(q, QStringLiteral("SELECT Endereco FROM Geral WHERE Linha = ? AND NomeServo = ? ORDER BY Endereco LIMIT 1"),
              {db_.line(), name})
        || !q.next())
        return std::nullopt;
    return q.value(0).toInt();
}

bool MachineTable::put(int address, const QString &name)
{
    QSqlQuery q(db_.connection());
    // The upsert relies on a unique key over (Linha, Endereco). On conflict only the name changes,
    // and ParcReset keeps its value.
    return exec(q,
                QStringLiteral("INSERT INTO Geral (Linha, Endereco, NomeServo) VALUES (?, ?, ?) "
                               "ON CONFLICT(Linha, Endereco) DO UPDATE SET NomeServo = excluded.NomeServo"),
                {db_.line(), address, name});
}

bool MachineTable::rename(int address, const QString &name)
{
    QSqlQuery q(db_.connection());
    // An address with no row still returns true, because zero rows updated is not a failure.
    return exec(q, QStringLiteral("UPDATE Geral SET NomeServo = ? WHERE Linha = ? AND Endereco = ?"),
                {name, db_.line(), address});
}

bool MachineTable::remove(int address)
{
    QSqlQuery q(db_.connection());
    return exec(q, QStringLiteral("DELETE FROM Geral WHERE Linha = ? AND Endereco = ?"), {db_.line(), address});
}

bool MachineTable::setParcReset(int address, const QDateTime &when)
{
    QSqlQuery q(db_.connection());
    // An invalid when stores NULL, which clears the reset time.
    return exec(q, QStringLiteral("UPDATE Geral SET ParcReset = ? WHERE Linha = ? AND Endereco = ?"),
                {storeDateTime(when), db_.line(), address});
}

bool MachineTable::setParcResetAll(const QDateTime &when)
{
    QSqlQuery q(db_.connection());
    return exec(q, QStringLiteral("UPDATE Geral SET ParcReset = ? WHERE Linha = ?"), {storeDateTime(when), db_.line()});
}

int MachineTable::count()
{
    QSqlQuery q(db_.connection());
    // -1 means the count could not be read, so it is not confused with an empty table's 0.
    return exec(q, QStringLiteral("SELECT COUNT(*) FROM Geral WHERE Linha = ?"), {db_.line()}) && q.next() ? q.value(0).toInt() : -1;
}

// ---- tbFalhas ----------------------------------------------------------

std::optional<qint64> FaultTable::append(int address, const QString &name, const QDateTime &when,
                                         const QString &state)
{
    QSqlQuery q(db_.connection());
    // The same instant fills both Data_Tx and Hora_Tx. RETURNING hands the new id back as a result
    // row, which q.next() then reads.
    if (!exec(q,
              QStringLiteral("INSERT INTO tbFalhas (Linha, Endereco, NomeServo, Data_Tx, Hora_Tx, Estado_Servo) "
                             "VALUES (?, ?, ?, ?, ?, ?) RETURNING id"),
              {db_.line(), address, name, storeDateTime(when), storeDateTime(when), state})
        || !q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}

bool FaultTable::setNote(qint64 id, const QString &note)
{
    QSqlQuery q(db_.connection());
    // The note is matched by id alone, without the line filter the other statements use.
    return exec(q, QStringLiteral("UPDATE tbFalhas SET Motivo_Falha = ? WHERE id = ?"), {note, id});
}

bool FaultTable::removeAll()
{
    QSqlQuery q(db_.connection());
    return exec(q, QStringLiteral("DELETE FROM tbFalhas WHERE Linha = ?"), {db_.line()});
}

int FaultTable::count()
{
    QSqlQuery q(db_.connection());
    return exec(q, QStringLiteral("SELECT COUNT(*) FROM tbFalhas WHERE Linha = ?"), {db_.line()}) && q.next() ? q.value(0).toInt() : -1;
}

bool FaultTable::forEach(const std::function<void(const FaultRow &)> &visit, int offset, int limit)
{
    QSqlQuery q(db_.connection());
    // A negative limit binds as the largest qint64, so the query still gets a number for LIMIT and
    // the rows run to the end. Example: offset 20 with limit -1 returns everything from the 21st
    // row on. Values are bound in the order of LIMIT then OFFSET.
    if (!exec(q,
              QStringLiteral("SELECT id, Endereco, NomeServo, Data_Tx, Hora_Tx, Estado_Servo, Motivo_Falha "
                             "FROM tbFalhas WHERE Linha = ? ORDER BY id LIMIT ? OFFSET ?"),
              {db_.line(), limit < 0 ? std::numeric_limits<qint64>::max() : qint64(limit), offset}))
        return false;
    while (q.next())
        visit({q.value(0).toLongLong(), q.value(1).toInt(), q.value(2).toString(), readDateTime(q.value(3)),
               readDateTime(q.value(4)), q.value(5).toString(), q.value(6)});
    return true;
}

// ---- Manutencao, ManTempo, ManSinal -----------------------------------

namespace {
MaintenanceUnit unitFrom(const QSqlQuery &q)
{
    // The value indexes follow the column order of kUnitColumns.
    return {q.value(0).toInt(),    q.value(1).toString(), q.value(2).toDouble(), q.value(3).toDouble(),
            q.value(4).toDouble(), q.value(5).toDouble(), q.value(6).toDouble(), q.value(7).toDouble()};
}
// The trailing space lets each caller append its WHERE clause directly.
const QString kUnitColumns =
    QStringLiteral("SELECT Endereco, NomeServo, TotOn, TotOff, TotLin, PrevOn, PrevOff, PrevLin FROM Manutencao ");
} // namespace

bool MaintenanceTables::forEachUnit(const std::function<void(const MaintenanceUnit &)> &visit)
{
    QSqlQuery q(db_.connection());
    if (!exec(q, kUnitColumns + QStringLiteral("WHERE Linha = ? ORDER BY Endereco"), {db_.line()}))
        return false;
    while (q.next())
        visit(unitFrom(q));
    return true;
}

std::optional<MaintenanceUnit> MaintenanceTables::unit(int address)
{
    QSqlQuery q(db_.connection());
    if (!exec(q, kUnitColumns + QStringLiteral("WHERE Linha = ? AND Endereco = ?"), {db_.line(), address}) || !q.next())
        return std::nullopt;
    return unitFrom(q);
}

bool MaintenanceTables::enroll(int address, const QString &name)
{
    QSqlQuery q(db_.connection());
    // All six figures start at zero.
    return exec(q,
                QStringLiteral("INSERT INTO Manutencao (Linha, Endereco, NomeServo, TotOn, TotOff, TotLin, PrevOn, "
                               "PrevOff, PrevLin) VALUES (?, ?, ?, 0, 0, 0, 0, 0, 0)"),
                {db_.line(), address, name});
}

bool MaintenanceTables::saveTotals(const MaintenanceUnit &u)
{
    QSqlQuery q(db_.connection());
    // The name is rewritten along with the totals. A unit with no row returns true and changes
    // nothing.
    return exec(q,
                QStringLiteral("UPDATE Manutencao SET NomeServo = ?, TotOn = ?, TotOff = ?, TotLin = ?, PrevOn = ?, "
                               "PrevOff = ?, PrevLin = ? WHERE Linha = ? AND Endereco = ?"),
                {u.NomeServo, u.TotOn, u.TotOff, u.TotLin, u.PrevOn, u.PrevOff, u.PrevLin, db_.line(), u.Endereco});
}

bool MaintenanceTables::clearPrevious(std::optional<int> address)
{
    QSqlQuery q(db_.connection());
    const QString sql = QStringLiteral("UPDATE Manutencao SET PrevOn = 0, PrevOff = 0, PrevLin = 0 WHERE Linha = ?");
    // With no address, the previous readings of every unit of the line are cleared.
    return address ? exec(q, sql + QStringLiteral(" AND Endereco = ?"), {db_.line(), *address})
                   : exec(q, sql, {db_.line()});
}

bool MaintenanceTables::removeUnit(int address)
{
    // The && runs the steps in order, so the unit's row goes only after its items are deleted. A
    // failure in either step rolls both back.
    return inTransaction([&] { return removeItemsOf(address) && removeUnitRow(address); });
}

bool MaintenanceTables::removeItemsOf(int address)
{
    QSqlQuery q(db_.connection());
    return exec(q, QStringLiteral("DELETE FROM ManTempo WHERE Linha = ? AND Endereco = ?"), {db_.line(), address});
}

bool MaintenanceTables::removeUnitRow(int address)
{
    QSqlQuery q(db_.connection());
    return exec(q, QStringLiteral("DELETE FROM Manutencao WHERE Linha = ? AND Endereco = ?"), {db_.line(), address});
}

bool MaintenanceTables::forEachItem(std::optional<int> address,
                                    const std::function<void(const MaintenanceItem &)> &visit)
{
    QSqlQuery q(db_.connection());
    const QString select = QStringLiteral("SELECT id, Endereco, Manutencao, Periodo, TempoIni, TempoRes FROM ManTempo ");
    // Comparing with = NULL would match no row, so the items without a unit are selected with IS
    // NULL.
    const bool ok = address ? exec(q, select + QStringLiteral("WHERE Linha = ? AND Endereco = ? ORDER BY id"),
                                   {db_.line(), *address})
                            : exec(q, select + QStringLiteral("WHERE Linha = ? AND Endereco IS NULL ORDER BY id"),
                                   {db_.line()});
    if (!ok)
        return false;
    while (q.next()) {
        MaintenanceItem item{q.value(0).toLongLong(), std::nullopt, q.value(2).toString(),
                             optionalReal(q.value(3)), optionalReal(q.value(4)), optionalReal(q.value(5))};
        // A NULL address leaves Endereco empty, and addItem and saveItem bind it back as NULL.
        if (!q.value(1).isNull())
            item.Endereco = q.value(1).toInt();
        visit(item);
    }
    return true;
}

std::optional<qint64> MaintenanceTables::addItem(const MaintenanceItem &item)
{
    QSqlQuery q(db_.connection());
    if (!exec(q,
              QStringLiteral("INSERT INTO ManTempo (Linha, Endereco, Manutencao, Periodo, TempoIni, TempoRes) "
                             "VALUES (?, ?, ?, ?, ?, ?) RETURNING id"),
              {db_.line(), nullable(item.Endereco), item.Manutencao, nullable(item.Periodo), nullable(item.TempoIni),
               nullable(item.TempoRes)})
        || !q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}

bool MaintenanceTables::saveItem(const MaintenanceItem &item)
{
    QSqlQuery q(db_.connection());
    // The row is matched by id alone, and every figure is overwritten, empty optionals becoming
    // NULL.
    return exec(q,
                QStringLiteral("UPDATE ManTempo SET Endereco = ?, Manutencao = ?, Periodo = ?, TempoIni = ?, "
                               "TempoRes = ? WHERE id = ?"),
                {nullable(item.Endereco), item.Manutencao, nullable(item.Periodo), nullable(item.TempoIni),
                 nullable(item.TempoRes), item.id});
}

bool MaintenanceTables::removeItem(qint64 id)
{
    QSqlQuery q(db_.connection());
    return exec(q, QStringLiteral("DELETE FROM ManTempo WHERE id = ?"), {id});
}

bool MaintenanceTables::rebuildDueList(const QVector<DueItem> &items)
{
    return inTransaction([&] {
        // One query serves the delete and every insert, each re-prepared by exec.
        QSqlQuery q(db_.connection());
        // The line's whole list is cleared first, so an empty items leaves it empty. A failing
        // insert returns false, and inTransaction then restores the old list.
        if (!exec(q, QStringLiteral("DELETE FROM ManSinal WHERE Linha = ?"), {db_.line()}))
            return false;
        for (const DueItem &d : items) {
            if (!exec(q,
                      QStringLiteral("INSERT INTO ManSinal (Linha, Endereco, NomeServo, Manutencao, Periodo, TempoRes) "
                                     "VALUES (?, ?, ?, ?, ?, ?)"),
                      {db_.line(), d.Endereco, d.NomeServo, d.Manutencao, d.Periodo, d.TempoRes}))
                return false;
        }
        return true;
    });
}

bool MaintenanceTables::forEachDue(const std::function<void(const DueItem &)> &visit)
{
    QSqlQuery q(db_.connection());
    if (!exec(q, QStringLiteral("SELECT ID, Endereco, NomeServo, Manutencao, Periodo, TempoRes FROM ManSinal "
                                "WHERE Linha = ? ORDER BY ID"),
              {db_.line()}))
        return false;
    while (q.next())
        visit({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
               q.value(4).toDouble(), q.value(5).toDouble()});
    return true;
}

} // namespace qm
