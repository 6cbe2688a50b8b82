/*
 * Keeps the per-unit live rows of the table tbAoVivo for the database's line, and reads them back
 * along with the clock offsets stored in tbRelogio. Times are stored as text in one fixed format,
 * and missing numbers are stored as typed NULLs. write places the row upserts and the
 * piece-counter blocks, written through OeeTables on the same Database, inside one transaction on
 * the shared connection. refineSince later moves a row's start time back once a collection shows
 * when a state began.
 */
#include "core/store/live_rows.h"

#include "core/store/database.h"
#include "core/store/oee_rows.h"

#include <QSqlError>
#include <QSqlQuery>

namespace qm {

namespace {

const QString kLiveTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

// A nullopt value is bound as a NULL of integer type, so the column gets NULL and not zero.
QVariant liveNumber(const std::optional<qint64> &v)
{
    return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::LongLong));
}

// SQLite hands the text back, PostgreSQL a timestamp: both as the time written.
QDateTime liveTimeRead(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return QDateTime(v.toDateTime().date(), v.toDateTime().time());
    // Text that is not in the fixed format gives an invalid QDateTime.
    return QDateTime::fromString(v.toString(), kLiveTimeFormat);
}

std::optional<qint64> liveNumberRead(const QVariant &v)
{
    return v.isNull() ? std::nullopt : std::optional<qint64>(v.toLongLong());
}

} // namespace

QString liveTimeText(const QDateTime &t)
{
    return t.toString(kLiveTimeFormat);
}

// The conflict key (Linha, Endereco) keeps one row per unit; units left out of `rows` keep their
// earlier rows.
bool LiveRows::write(const std::vector<LiveRow> &rows, const std::vector<oee::PieceBlock> &blocks)
{
    QSqlDatabase &c = db_.connection();
    if (!c.transaction()) {
        error_ = c.lastError().text();
        return false;
    }
    QSqlQuery q(c);
    if (!q.prepare(QStringLiteral(
            "INSERT INTO tbAoVivo (Linha, Endereco, NomeServo, Estado, Desde, Leitura, LeituraUtc, Pecas, Trabalhado, "
            "Parado, Energizado) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (Linha, Endereco) DO UPDATE SET "
            "NomeServo = excluded.NomeServo, Estado = excluded.Estado, Desde = excluded.Desde, "
            "Leitura = excluded.Leitura, LeituraUtc = excluded.LeituraUtc, Pecas = excluded.Pecas, "
            "Trabalhado = excluded.Trabalhado, Parado = excluded.Parado, Energizado = excluded.Energizado"))) {
        error_ = q.lastError().text();
        c.rollback();
        return false;
    }
    for (const LiveRow &r : rows) {
        for (const QVariant &v :
             {QVariant(db_.line()), QVariant(r.address), QVariant(r.name), QVariant(r.state),
              QVariant(liveTimeText(r.since)), QVariant(liveTimeText(r.read)), QVariant(liveTimeText(r.readUtc)),
              liveNumber(r.pieces), liveNumber(r.worked), liveNumber(r.stopped), liveNumber(r.energized)})
            q.addBindValue(v);
        if (!q.exec()) {
            error_ = q.lastError().text();
            c.rollback();
            return false;
        }
    }
    // OeeTables works on db_.connection(), the connection that opened the transaction, so the
    // piece blocks commit or roll back together with the live rows.
    if (OeeTables pieces(db_); !pieces.writePieceBlocks(blocks)) {
        error_ = pieces.lastError();
        c.rollback();
        return false;
    }
    if (!c.commit()) {
        error_ = c.lastError().text();
        c.rollback();
        return false;
    }
    return true;
}

std::optional<std::vector<LiveRow>> LiveRows::read()
{
    QSqlQuery q(db_.connection());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT Endereco, NomeServo, Estado, Desde, Leitura, LeituraUtc, Pecas, Trabalhado, "
                             "Parado, Energizado FROM tbAoVivo WHERE Linha = ? ORDER BY Endereco"));
    q.addBindValue(db_.line());
    if (!q.exec()) {
        error_ = q.lastError().text();
        return std::nullopt;
    }
    std::vector<LiveRow> rows;
    while (q.next())
        rows.push_back({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), liveTimeRead(q.value(3)),
                        liveTimeRead(q.value(4)), liveTimeRead(q.value(5)), liveNumberRead(q.value(6)),
                        liveNumberRead(q.value(7)), liveNumberRead(q.value(8)), liveNumberRead(q.value(9))});
    // Checked after the loop so that a fetch error partway through gives nothing instead of a
    // partial list.
    if (q.lastError().isValid()) {
        error_ = q.lastError().text();
        return std::nullopt;
    }
    return rows;
}

// Compares the text form of the times, which the fixed format orders like time. Example: a row
// with Desde 10:05 and Leitura 10:07, and a span from 10:00 to 10:06; 10:05 <= 10:06 and 10:07 >=
// 10:00, so Desde becomes 10:00.
bool LiveRows::refineSince(int address, const QString &state, const QDateTime &start, const QDateTime &end)
{
    QSqlQuery q(db_.connection());
    q.prepare(QStringLiteral("UPDATE tbAoVivo SET Desde = ? WHERE Linha = ? AND Endereco = ? AND Estado = ? "
                             "AND Desde <= ? AND Leitura >= ?"));
    for (const QVariant &v : {QVariant(liveTimeText(start)), QVariant(db_.line()), QVariant(address), QVariant(state),
                              QVariant(liveTimeText(end)), QVariant(liveTimeText(start))})
        q.addBindValue(v);
    if (!q.exec()) {
        error_ = q.lastError().text();
        return false;
    }
    return true;
}

std::optional<std::map<int, qint64>> LiveRows::clockOffsets()
{
    QSqlQuery q(db_.connection());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT Endereco, Defasagem FROM tbRelogio WHERE Linha = ?"));
    q.addBindValue(db_.line());
    if (!q.exec()) {
        error_ = q.lastError().text();
        return std::nullopt;
    }
    std::map<int, qint64> offsets;
    // An address that appears more than once keeps the value of its last row read.
    while (q.next())
        offsets[q.value(0).toInt()] = q.value(1).toLongLong();
    return offsets;
}

} // namespace qm
