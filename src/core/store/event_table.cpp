/*
 * Keeps the hour-meter events and each unit's logger record on the one connection `db_` holds, and
 * works out which file that connection opens. `commit` and `takeOverRecords` open a transaction,
 * and every failure inside one is rolled back, so rows, record and clock offset land together or
 * not at all. `writeRecord` and `readRecord` run inside those transactions and see their earlier,
 * uncommitted writes. Every query binds the current line, so `setLine` decides which rows are read
 * and written. Most failures leave their text in `error_`.
 */
#include "core/store/event_table.h"

#include <QDir>
#include <QMetaType>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace qm {

namespace {

// The unit's record as the open connection sees it.
StoredRecord readRecord(Database &db, uint8_t address)
{
    // The first column is the dialect's test on Gravados. A row where it reads false makes the
    // record Unreadable, and so does a second row for the same line and unit, since neither case
    // can be told apart from a lost download.
    StoredRecord r;
    QSqlQuery q(db.connection());
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT %1, Gravados FROM tbColeta WHERE Linha = ? AND Endereco = ?")
                       .arg(sqlDialect::holdsBytes(db.dialect(), QStringLiteral("Gravados"))))) {
        r.state = StoredRecord::State::Unreadable;
        r.error = q.lastError().text();
        return r;
    }
    q.addBindValue(db.line());
    q.addBindValue(int(address));
    if (!q.exec()) {
        r.state = StoredRecord::State::Unreadable;
        r.error = q.lastError().text();
        return r;
    }
    // Counting rows lets a duplicate record be refused as soon as it appears, instead of the last
    // row silently winning.
    int found = 0;
    while (q.next()) {
        if (++found > 1 || !q.value(0).toBool()) {
            r.state = StoredRecord::State::Unreadable;
            r.bytes.clear();
            r.error = found > 1 ? QStringLiteral("mais de um registro do servo")
                                : QStringLiteral("registro sem os bytes gravados");
            return r;
        }
        r.bytes = q.value(1).toByteArray();
    }
    // next() returns false both at the end and on a failed fetch, so the error is checked after
    // the loop.
    if (q.lastError().type() != QSqlError::NoError) {
        r.state = StoredRecord::State::Unreadable;
        r.error = q.lastError().text();
        return r;
    }
    // No row at all, or one row with empty bytes, both come out as None.
    r.state = r.bytes.isEmpty() ? StoredRecord::State::None : StoredRecord::State::Bytes;
    return r;
}

} // namespace

// Example with dir.dir "/app/dados": "dados\\horas.db" becomes "dados/horas.db" and resolves to
// "/app/dados/horas.db", while "horas.db" resolves to "/app/dados/../horas.db", cleaned to
// "/app/horas.db". A bare "dados" with no slash takes the second path.
QString eventDatabasePath(const QString &caminho, const WorkDir &dir)
{
    QString p = caminho.trimmed();
    if (p.isEmpty())
        return dir.databasePath();
    if (Database::isServerPath(p))
        return p;
    // Settings written on Windows use backslashes.
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!QDir::isRelativePath(p))
        return QDir::cleanPath(p);
    const int slash = int(p.indexOf(QLatin1Char('/')));
    if (slash > 0 && p.left(slash).compare(QLatin1String("dados"), Qt::CaseInsensitive) == 0)
        return QDir::cleanPath(QDir(dir.dir).filePath(p.mid(slash + 1)));
    return QDir::cleanPath(QDir(dir.dir).filePath(QStringLiteral("../") + p));
}

QString tablesDatabasePath(const QString &caminho, const WorkDir &dir)
{
    // Only a server path in `caminho` is used; any file path there still gives the working
    // directory's database.
    return Database::isServerPath(caminho) ? caminho.trimmed() : dir.databasePath();
}

bool EventTable::open(const QString &path)
{
    // Reopening the same path neither reopens the file nor checks the table again; it only
    // restores a dropped server connection.
    if (db_.isOpen() && db_.path() == path) {
        // A server that restarted since is connected to again.
        if (db_.reconnectIfLost())
            return true;
        error_ = db_.lastError();
        return false;
    }
    if (!db_.open(path)) {
        error_ = db_.lastError();
        return false;
    }
    QSqlQuery q(db_.connection());
    // LIMIT 0 reads no row, but the statement fails when the table or any of these columns is
    // missing. The file is then closed, so isOpen() stays false.
    if (!q.exec(QStringLiteral("SELECT id, Endereco, NomeServo, Contador, DATATX, HORATX, DataLin, Hon, Hoff, "
                               "HLinOn, HLinOff, ContHor FROM tbHorimetro LIMIT 0"))) {
        error_ = q.lastError().text();
        db_.close();
        return false;
    }
    return true;
}

// There is no transaction here; callers wrap it in theirs. The delete keeps at most one record per
// line and unit. Present but empty bytes stop after the delete, which removes the record. Absent
// bytes go on to insert a null byte array.
bool EventTable::writeRecord(uint8_t address, const std::optional<QByteArray> &bytes)
{
    QSqlQuery q(db_.connection());
    q.prepare(QStringLiteral("DELETE FROM tbColeta WHERE Linha = ? AND Endereco = ?"));
    q.addBindValue(db_.line());
    q.addBindValue(int(address));
    if (!q.exec()) {
        error_ = q.lastError().text();
        return false;
    }
    if (bytes && bytes->isEmpty())
        return true;
    q.prepare(QStringLiteral("INSERT INTO tbColeta (Linha, Endereco, Gravados) VALUES (?, ?, ?)"));
    q.addBindValue(db_.line());
    q.addBindValue(int(address));
    // No bytes: a record that cannot be read, so that the unit's rows decide.
    q.addBindValue(bytes ? QVariant(*bytes) : QVariant(QMetaType(QMetaType::QByteArray)));
    if (!q.exec()) {
        error_ = q.lastError().text();
        return false;
    }
    return true;
}

bool EventTable::commit(const std::vector<EventRow> &rows, const std::optional<CounterUpdate> &update,
                        const std::optional<LoggerRecord> &record, bool *updated)
{
    // Cleared first, so every failing return leaves it false.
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

    // Many rows per statement: over a network each statement is a round trip.
    // The kind decides which of the four time columns holds the row's time;
    // the others stay NULL, as ContHor does but for stops.
    constexpr size_t kRowsPerInsert = 100;
    // Twelve placeholders, one for each column in the INSERT list below.
    const QString tuple = QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    auto insertSql = [&](size_t n) {
        QStringList tuples;
        for (size_t i = 0; i < n; ++i)
            tuples << tuple;
        return QStringLiteral("INSERT INTO tbHorimetro (Linha, Endereco, NomeServo, Contador, DATATX, HORATX, DataLin, "
                              "Hon, Hoff, HLinOn, HLinOff, ContHor) VALUES ")
               + tuples.join(QStringLiteral(", "));
    };
    // Example with 250 rows: the batches at 0 and 100 reuse `full`, prepared once, and the batch
    // at 200 (n = 50) prepares its own `partial`.
    std::optional<QSqlQuery> full; // prepared once for every whole batch
    for (size_t at = 0; at < rows.size(); at += kRowsPerInsert) {
        const size_t n = std::min(kRowsPerInsert, rows.size() - at);
        std::optional<QSqlQuery> partial;
        std::optional<QSqlQuery> &q = n == kRowsPerInsert ? full : partial;
        if (!q) {
            q.emplace(c);
            if (!q->prepare(insertSql(n)))
                return fail(*q);
        }
        // `v` runs on across the tuples, so row i's values start at placeholder 12 * (i - at).
        int v = 0;
        for (size_t i = at; i < at + n; ++i) {
            const EventRow &r = rows[i];
            q->bindValue(v++, db_.line());
            q->bindValue(v++, r.Endereco);
            q->bindValue(v++, r.NomeServo);
            q->bindValue(v++, r.Contador);
            q->bindValue(v++, r.DATATX);
            q->bindValue(v++, r.HORATX);
            q->bindValue(v++, r.DataLin);
            // The loop follows the column order Hon, Hoff, HLinOn, HLinOff, so only the kind's own
            // column gets the time.
            for (EventKind k : {EventKind::Hon, EventKind::Hoff, EventKind::HLinOn, EventKind::HLinOff})
                q->bindValue(v++, r.kind == k ? QVariant(r.time) : QVariant());
            // ContHor is written only on Hoff rows, as 0 when the row carries none.
            q->bindValue(v++, r.kind == EventKind::Hoff ? QVariant(qint64(r.ContHor.value_or(0))) : QVariant());
        }
        if (!q->exec())
            return fail(*q);
    }

    bool didUpdate = false;
    if (update) {
        QSqlQuery q(c);
        // MAX(id) also sees the rows inserted above in this transaction, so the count can land on
        // a row of this very commit. No row for the unit affects nothing, and `didUpdate` stays
        // false.
        if (!q.prepare(QStringLiteral("UPDATE tbHorimetro SET NomeServo = ?, Contador = ?, DATATX = ?, HORATX = ? "
                                      "WHERE id = (SELECT MAX(id) FROM tbHorimetro WHERE Linha = ? AND Endereco = ?)")))
            return fail(q);
        q.bindValue(0, update->NomeServo);
        q.bindValue(1, update->Contador);
        q.bindValue(2, update->DATATX);
        q.bindValue(3, update->HORATX);
        q.bindValue(4, db_.line());
        q.bindValue(5, update->Endereco);
        if (!q.exec())
            return fail(q);
        didUpdate = q.numRowsAffected() > 0;
    }
    // writeRecord has already set error_, so only the rollback is left.
    if (record && !writeRecord(record->address, record->bytes)) {
        c.rollback();
        return false;
    }
    if (record && record->clockOffset) {
        QSqlQuery q(c);
        // ON CONFLICT needs a unique key on (Linha, Endereco), so each unit keeps one offset and
        // the newest one replaces it.
        if (!q.prepare(QStringLiteral("INSERT INTO tbRelogio (Linha, Endereco, Defasagem) VALUES (?, ?, ?) "
                                      "ON CONFLICT (Linha, Endereco) DO UPDATE SET Defasagem = excluded.Defasagem")))
            return fail(q);
        q.addBindValue(db_.line());
        q.addBindValue(int(record->address));
        q.addBindValue(*record->clockOffset);
        if (!q.exec())
            return fail(q);
    }
    // The hook runs with false before the commit and with true only after a commit that succeeded.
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

// A null `endereco` counts the whole line, while an empty but non-null one filters on Endereco =
// ''. A closed table or a failed query returns -1 without setting error_.
int EventTable::rowCount(const QString &endereco)
{
    if (!db_.isOpen())
        return -1;
    QSqlQuery q(db_.connection());
    if (endereco.isNull()) {
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM tbHorimetro WHERE Linha = ?"));
        q.bindValue(0, db_.line());
    } else {
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM tbHorimetro WHERE Linha = ? AND Endereco = ?"));
        q.bindValue(0, db_.line());
        q.bindValue(1, endereco);
    }
    if (!q.exec())
        return -1;
    return q.next() ? q.value(0).toInt() : -1;
}

StoredRecord EventTable::loggerRecord(uint8_t address)
{
    if (!db_.isOpen()) {
        StoredRecord r;
        r.state = StoredRecord::State::Unreadable;
        r.error = QStringLiteral("banco de dados fechado");
        return r;
    }
    StoredRecord r = readRecord(db_, address);
    if (r.state == StoredRecord::State::Unreadable)
        error_ = r.error;
    return r;
}

bool EventTable::clearLoggerRecord(uint8_t address)
{
    if (!db_.isOpen()) {
        error_ = QStringLiteral("banco de dados fechado");
        return false;
    }
    QSqlQuery q(db_.connection());
    q.prepare(QStringLiteral("DELETE FROM tbColeta WHERE Linha = ? AND Endereco = ?"));
    q.addBindValue(db_.line());
    q.addBindValue(int(address));
    if (!q.exec()) {
        error_ = q.lastError().text();
        return false;
    }
    return true;
}

bool EventTable::takeOverRecords(const std::vector<TakenRecord> &records)
{
    if (!db_.isOpen()) {
        error_ = QStringLiteral("banco de dados fechado");
        return false;
    }
    QSqlDatabase &c = db_.connection();
    if (!c.transaction()) {
        error_ = c.lastError().text();
        return false;
    }
    for (const TakenRecord &t : records) {
        std::optional<QByteArray> merged = t.bytes;
        // Read inside the transaction, so a later entry for the same address merges with the one
        // just written. Example: stored "ABCD" and taken "AB" keep "ABCD"; stored "AB" and taken
        // "ABCD" keep "ABCD"; stored "ABXY" and taken "ABCD" become unreadable.
        const StoredRecord there = readRecord(db_, t.address);
        if (there.state == StoredRecord::State::Unreadable)
            merged.reset();
        else if (there.state == StoredRecord::State::Bytes && merged) {
            if (there.bytes.startsWith(*merged))
                merged = there.bytes;
            else if (!merged->startsWith(there.bytes))
                merged.reset(); // two downloads that disagree: which one the unit still holds is unknown
        }
        if (!writeRecord(t.address, merged)) {
            c.rollback();
            return false;
        }
    }
    if (!c.commit()) {
        error_ = c.lastError().text();
        c.rollback();
        return false;
    }
    return true;
}

std::optional<std::vector<StoredEvent>> EventTable::newestEvents(const QString &endereco, int limit)
{
    if (!db_.isOpen())
        return std::nullopt;
    QSqlQuery q(db_.connection());
    q.setForwardOnly(true);
    // Taking the newest rows in descending order and reversing them after gives the last `limit`
    // rows, oldest first.
    q.prepare(QStringLiteral("SELECT Hon, Hoff, HLinOn, HLinOff, DataLin FROM tbHorimetro WHERE Linha = ? AND Endereco = ? "
                             "ORDER BY id DESC LIMIT ?"));
    q.addBindValue(db_.line());
    q.addBindValue(endereco);
    q.addBindValue(limit);
    if (!q.exec()) {
        error_ = q.lastError().text();
        return std::nullopt;
    }
    std::vector<StoredEvent> out;
    while (q.next()) {
        // The first non-null of the four time columns gives the kind, and EventKind(k) assumes the
        // enum follows the column order. A row with all four null is skipped, so the result can be
        // shorter than `limit`.
        for (int k = 0; k < 4; ++k) {
            if (!q.value(k).isNull()) {
                out.push_back({EventKind(k), q.value(4).toString(), q.value(k).toString()});
                break;
            }
        }
    }
    std::reverse(out.begin(), out.end());
    return out;
}

bool EventTable::forEachListed(const QVariantList &units, const QString &fromKey, const QString &toKey, bool allLines,
                               const std::function<void(const QStringList &)> &head,
                               const std::function<void(const QVariantList &)> &visit)
{
    if (!db_.isOpen()) {
        error_ = QStringLiteral("banco de dados fechado");
        return false;
    }
    // The columns by name: a file of an earlier version has the line's column last.
    QString sql = QStringLiteral("SELECT %1id, Endereco, NomeServo, Contador, DATATX, HORATX, DataLin, Hon, Hoff, "
                                 "HLinOn, HLinOff, ContHor FROM tbHorimetro")
                      .arg(allLines ? QStringLiteral("Linha, ") : QString());
    QStringList where;
    QVariantList values;
    // Conditions and values are appended in the same order, so the positional binds line up with
    // the placeholders.
    if (!allLines) {
        where << QStringLiteral("Linha = ?");
        values << db_.line();
    }
    if (!units.isEmpty()) {
        QStringList marks;
        // One placeholder per unit. Example: three units give "Endereco IN (?,?,?)".
        for (qsizetype i = 0; i < units.size(); ++i)
            marks << QStringLiteral("?");
        where << QStringLiteral("Endereco IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
        values << units;
    }
    if (!fromKey.isEmpty()) {
        where << sqlDialect::dataLinKey(db_.dialect()) + QStringLiteral(" BETWEEN ? AND ?");
        values << fromKey << toKey;
    }
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY id");
    QSqlQuery q(db_.connection());
    q.setForwardOnly(true);
    // A failed prepare still gets its binds, but `ok` then skips exec and reports the prepare
    // error.
    bool ok = q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    ok = ok && q.exec();
    if (!ok) {
        error_ = q.lastError().text();
        return false;
    }
    const QSqlRecord rec = q.record();
    QStringList names;
    for (int i = 0; i < rec.count(); ++i)
        names << sqlDialect::columnName(rec.fieldName(i));
    head(names);
    QVariantList row;
    while (q.next()) {
        row.clear();
        // A server's NULL number reads as 0 through value(): null, as SQLite's.
        for (int i = 0; i < rec.count(); ++i)
            row << (q.isNull(i) ? QVariant() : q.value(i));
        visit(row);
    }
    // Checked after the loop, because a fetch that fails midway also ends it.
    if (q.lastError().isValid()) {
        error_ = q.lastError().text();
        return false;
    }
    return true;
}

std::optional<std::pair<QString, QString>> EventTable::dateSpan(const QString &endereco)
{
    if (!db_.isOpen())
        return std::nullopt;
    // Both ends from the index on the line, the unit and the sortable date.
    QSqlQuery q(db_.connection());
    const QString key = sqlDialect::dataLinKey(db_.dialect());
    // With no rows MIN and MAX are NULL, and toString turns them into the empty texts the header
    // promises.
    q.prepare(QStringLiteral("SELECT MIN(%1), MAX(%1) FROM tbHorimetro WHERE Linha = ? AND Endereco = ?").arg(key));
    q.addBindValue(db_.line());
    q.addBindValue(endereco);
    if (!q.exec() || !q.next()) {
        error_ = q.lastError().text();
        return std::nullopt;
    }
    return std::make_pair(q.value(0).toString(), q.value(1).toString());
}

std::optional<bool> EventTable::hasRowsAfter(qint64 id, const QString &endereco)
{
    if (!db_.isOpen())
        return std::nullopt;
    QSqlQuery q(db_.connection());
    // EXISTS yields exactly one row, so a failed next() means the query failed; here nothing is
    // recorded in error_.
    q.prepare(QStringLiteral("SELECT EXISTS (SELECT 1 FROM tbHorimetro WHERE id > ? AND Linha = ? AND Endereco = ?)"));
    q.addBindValue(id);
    q.addBindValue(db_.line());
    q.addBindValue(endereco);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return q.value(0).toBool();
}

} // namespace qm
