/*
 * Stores the OEE inputs of the database's line: the shift calendar (tbTurnos and tbFolgas), ideal
 * cycle times, rejects per shift, stop reasons and the counter's piece blocks, plus settings in
 * tbAjustes keyed without a line. Single-value writes are upserts on each table's natural key, and
 * an absent, empty or non-positive value deletes the row instead of storing it. Times are written
 * as text in one fixed format and read back as UTC values, so spans computed from them avoid
 * local-time shifts. saveCalendar replaces the line's whole calendar inside inTransaction.
 */
#include "core/store/oee_rows.h"

#include "core/store/database.h"

#include <QSqlError>
#include <QSqlQuery>

namespace qm {

namespace {

const QString kOeeTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");
// Keys in tbAjustes; that table has no Linha column, so these settings are shared by every line.
const QString kReasonsKey = QStringLiteral("Motivos");
const QString kMinStopKey = QStringLiteral("ParadaMinima");

// An empty text bound as it is: a null QString would be bound as NULL, which
// the NOT NULL columns refuse (a shift without breaks, a user name unset).
QString storedText(const QString &s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

QString oeeTimeText(const QDateTime &t)
{
    // Does no zone conversion: the writers pass whenUtc.toUTC(), and span times are formatted as
    // given.
    return t.toString(kOeeTimeFormat);
}

// SQLite hands the text back, PostgreSQL a timestamp: both as the time written,
// in UTC arithmetic as the spans are.
QDateTime oeeTimeRead(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return QDateTime(v.toDateTime().date(), v.toDateTime().time(), Qt::UTC);
    QString text = v.toString();
    // The space is replaced and the text cut to 19 characters, so both "yyyy-MM-dd HH:mm:ss" and
    // the T form parse, and any fraction or zone suffix is dropped; text that still does not parse
    // gives an invalid result.
    text.replace(QLatin1Char(' '), QLatin1Char('T'));
    const QDateTime t = QDateTime::fromString(text.left(19), kOeeTimeFormat);
    return QDateTime(t.date(), t.time(), Qt::UTC);
}

} // namespace

// A failure of either query gives nullopt; days off that are not valid ISO dates are skipped, and
// the reason from makeShift is not used.
std::optional<oee::ShiftCalendar> OeeTables::calendar()
{
    oee::ShiftCalendar c;
    QSqlQuery q(db_.connection());
    if (!exec(q, QStringLiteral("SELECT Turno, Inicio, Fim, Dias, Pausas FROM tbTurnos WHERE Linha = ? ORDER BY Inicio, Turno"),
              {db_.line()}))
        return std::nullopt;
    while (q.next()) {
        QString why;
        // A row another program wrote wrongly is left out, not guessed at.
        if (const auto s = oee::makeShift(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                          q.value(3).toString(), q.value(4).toString(), &why))
            c.shifts.push_back(*s);
    }
    if (!exec(q, QStringLiteral("SELECT Data FROM tbFolgas WHERE Linha = ? ORDER BY Data"), {db_.line()}))
        return std::nullopt;
    while (q.next()) {
        const QDate d = QDate::fromString(q.value(0).toString(), Qt::ISODate);
        if (d.isValid())
            c.daysOff.insert(d);
    }
    return c;
}

bool OeeTables::saveCalendar(const oee::ShiftCalendar &c)
{
    // The line's calendar is replaced whole: both tables are cleared first, then rewritten, and
    // the lambda returns false at the first statement that fails.
    return inTransaction([&] {
        QSqlQuery q(db_.connection());
        if (!exec(q, QStringLiteral("DELETE FROM tbTurnos WHERE Linha = ?"), {db_.line()})
            || !exec(q, QStringLiteral("DELETE FROM tbFolgas WHERE Linha = ?"), {db_.line()}))
            return false;
        for (const oee::Shift &s : c.shifts)
            if (!exec(q,
                      QStringLiteral("INSERT INTO tbTurnos (Linha, Turno, Inicio, Fim, Dias, Pausas) "
                                     "VALUES (?, ?, ?, ?, ?, ?)"),
                      {db_.line(), s.name, oee::clockText(s.start), oee::clockText(s.end), s.days,
                       storedText(oee::breaksText(s.breaks))}))
                return false;
        for (const QDate &d : c.daysOff)
            if (!exec(q, QStringLiteral("INSERT INTO tbFolgas (Linha, Data) VALUES (?, ?)"),
                      {db_.line(), d.toString(Qt::ISODate)}))
                return false;
        return true;
    });
}

std::optional<std::map<int, double>> OeeTables::idealCycles()
{
    QSqlQuery q(db_.connection());
    if (!exec(q, QStringLiteral("SELECT Endereco, Segundos FROM tbCicloIdeal WHERE Linha = ?"), {db_.line()}))
        return std::nullopt;
    std::map<int, double> cycles;
    // Non-positive cycle times are skipped, which matches setIdealCycle deleting them.
    while (q.next())
        if (q.value(1).toDouble() > 0)
            cycles[q.value(0).toInt()] = q.value(1).toDouble();
    return cycles;
}

bool OeeTables::setIdealCycle(int address, std::optional<double> seconds)
{
    QSqlQuery q(db_.connection());
    // nullopt, 0 or a negative value (for example -2.5) removes the unit's ideal cycle instead of
    // storing it.
    if (!seconds || *seconds <= 0)
        return exec(q, QStringLiteral("DELETE FROM tbCicloIdeal WHERE Linha = ? AND Endereco = ?"),
                    {db_.line(), address});
    return exec(q,
                QStringLiteral("INSERT INTO tbCicloIdeal (Linha, Endereco, Segundos) VALUES (?, ?, ?) "
                               "ON CONFLICT (Linha, Endereco) DO UPDATE SET Segundos = excluded.Segundos"),
                {db_.line(), address, *seconds});
}

std::optional<std::vector<RejectRow>> OeeTables::rejects(const QDate &from, const QDate &to)
{
    QSqlQuery q(db_.connection());
    // Both ends of the date range are inclusive, and the ISO text of the dates compares in date
    // order.
    if (!exec(q,
              QStringLiteral("SELECT Endereco, Data, Turno, Refugos, Usuario, Quando FROM tbRefugos "
                             "WHERE Linha = ? AND Data >= ? AND Data <= ? ORDER BY Data, Turno, Endereco"),
              {db_.line(), from.toString(Qt::ISODate), to.toString(Qt::ISODate)}))
        return std::nullopt;
    std::vector<RejectRow> rows;
    while (q.next())
        rows.push_back({q.value(0).toInt(), QDate::fromString(q.value(1).toString(), Qt::ISODate),
                        q.value(2).toString(), q.value(3).toLongLong(), q.value(4).toString(),
                        oeeTimeRead(q.value(5))});
    return rows;
}

bool OeeTables::setRejects(int address, const QDate &day, const QString &shift, std::optional<qint64> rejects,
                           const QString &user, const QDateTime &whenUtc)
{
    QSqlQuery q(db_.connection());
    // nullopt removes the entry for this unit, day and shift; 0 is stored as a real count.
    if (!rejects)
        return exec(q, QStringLiteral("DELETE FROM tbRefugos WHERE Linha = ? AND Endereco = ? AND Data = ? AND Turno = ?"),
                    {db_.line(), address, day.toString(Qt::ISODate), shift});
    return exec(q,
                QStringLiteral("INSERT INTO tbRefugos (Linha, Endereco, Data, Turno, Refugos, Usuario, Quando) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (Linha, Endereco, Data, Turno) DO UPDATE SET "
                               "Refugos = excluded.Refugos, Usuario = excluded.Usuario, Quando = excluded.Quando"),
                {db_.line(), address, day.toString(Qt::ISODate), shift, *rejects, storedText(user),
                 oeeTimeText(whenUtc.toUTC())});
}

std::optional<std::vector<StopReasonRow>> OeeTables::stopReasons(const QDateTime &from, const QDateTime &to)
{
    QSqlQuery q(db_.connection());
    // Half-open range on the start time: a stop starting exactly at `to` belongs to the next
    // range.
    if (!exec(q,
              QStringLiteral("SELECT Endereco, Inicio, Fim, Motivo, Usuario, Quando FROM tbParadas "
                             "WHERE Linha = ? AND Inicio >= ? AND Inicio < ? ORDER BY Endereco, Inicio"),
              {db_.line(), oeeTimeText(from), oeeTimeText(to)}))
        return std::nullopt;
    std::vector<StopReasonRow> rows;
    while (q.next())
        rows.push_back({q.value(0).toInt(), oeeTimeRead(q.value(1)), oeeTimeRead(q.value(2)), q.value(3).toString(),
                        q.value(4).toString(), oeeTimeRead(q.value(5))});
    return rows;
}

bool OeeTables::setStopReason(const StopReasonRow &row)
{
    QSqlQuery q(db_.connection());
    // An empty reason clears the stop, which is keyed by its start time.
    if (row.reason.isEmpty())
        return exec(q, QStringLiteral("DELETE FROM tbParadas WHERE Linha = ? AND Endereco = ? AND Inicio = ?"),
                    {db_.line(), row.address, oeeTimeText(row.start)});
    return exec(q,
                QStringLiteral("INSERT INTO tbParadas (Linha, Endereco, Inicio, Fim, Motivo, Usuario, Quando) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (Linha, Endereco, Inicio) DO UPDATE SET "
                               "Fim = excluded.Fim, Motivo = excluded.Motivo, Usuario = excluded.Usuario, "
                               "Quando = excluded.Quando"),
                {db_.line(), row.address, oeeTimeText(row.start), oeeTimeText(row.end), row.reason,
                 storedText(row.user), oeeTimeText(row.whenUtc.toUTC())});
}

std::optional<QString> OeeTables::setting(const QString &key)
{
    QSqlQuery q(db_.connection());
    if (!exec(q, QStringLiteral("SELECT Valor FROM tbAjustes WHERE Chave = ?"), {key}))
        return std::nullopt;
    // nullopt only on failure; a missing key gives a null QString, which minStopSecs turns into
    // its default.
    return q.next() ? q.value(0).toString() : QString();
}

bool OeeTables::saveSetting(const QString &key, const QString &value)
{
    QSqlQuery q(db_.connection());
    return exec(q,
                QStringLiteral("INSERT INTO tbAjustes (Chave, Valor) VALUES (?, ?) "
                               "ON CONFLICT (Chave) DO UPDATE SET Valor = excluded.Valor"),
                {key, storedText(value)});
}

std::optional<QStringList> OeeTables::reasonList()
{
    QSqlQuery q(db_.connection());
    if (!exec(q, QStringLiteral("SELECT Valor FROM tbAjustes WHERE Chave = ?"), {kReasonsKey}))
        return std::nullopt;
    // No row at all gives the default list, but a stored empty text gives an empty list, so a user
    // who clears every reason keeps that choice: saveReasonList of an empty list stores "" and
    // reads back as no reasons.
    if (!q.next())
        return kDefaultStopReasons;
    const QString text = q.value(0).toString();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

bool OeeTables::saveReasonList(const QStringList &reasons)
{
    return saveSetting(kReasonsKey, reasons.join(QLatin1Char('\n')));
}

std::optional<int> OeeTables::minStopSecs()
{
    const auto text = setting(kMinStopKey);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const int v = text->toInt(&ok);
    // A missing, non-numeric or negative value falls back to kDefaultMinStopSecs; only a failed
    // read gives nullopt.
    return ok && v >= 0 ? v : kDefaultMinStopSecs;
}

bool OeeTables::saveMinStopSecs(int secs)
{
    return saveSetting(kMinStopKey, QString::number(secs));
}

std::optional<std::vector<oee::PieceBlock>> OeeTables::pieceBlocks(int address, qint64 from, qint64 to)
{
    QSqlQuery q(db_.connection());
    // A block spans an hour and at most one gap (under a day): the start
    // bound keeps the query on the index.
    if (!exec(q,
              QStringLiteral("SELECT Inicio, Fim, ContIni, Leituras FROM tbPecas WHERE Linha = ? AND Endereco = ? "
                             "AND Inicio >= ? AND Inicio < ? AND Fim > ? ORDER BY Inicio"),
              {db_.line(), address, from - oee::PieceSeriesWriter::kBlockSeconds - 86400, to, from}))
        return std::nullopt;
    std::vector<oee::PieceBlock> blocks;
    while (q.next())
        blocks.push_back({address, q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toLongLong(),
                          q.value(3).toByteArray()});
    return blocks;
}

bool OeeTables::writePieceBlocks(const std::vector<oee::PieceBlock> &blocks)
{
    QSqlQuery q(db_.connection());
    // Stops at the first failed block; earlier ones stay written unless the caller's transaction,
    // as in LiveRows::write, rolls back. An empty list returns true.
    for (const oee::PieceBlock &b : blocks) {
        // A block of one reading, or of a counter that stood, has no entries
        // yet: an empty value, where a null one would be refused by the column.
        const QByteArray entries = b.entries.isNull() ? QByteArray("") : b.entries;
        if (!exec(q,
                  QStringLiteral("INSERT INTO tbPecas (Linha, Endereco, Inicio, Fim, ContIni, Leituras) "
                                 "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (Linha, Endereco, Inicio) DO UPDATE SET "
                                 "Fim = excluded.Fim, ContIni = excluded.ContIni, Leituras = excluded.Leituras"),
                  {db_.line(), b.address, b.start, b.end, b.startCount, entries}))
            return false;
    }
    return true;
}

bool OeeTables::removePieces()
{
    return removeLineRows(db_, QStringLiteral("tbPecas"));
}

} // namespace qm
