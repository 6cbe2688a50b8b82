#include "core/store/live_board_rows.h"

#include "core/store/database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimeZone>

namespace qm {

namespace {

// The drivers give a DATETIME column back as text (SQLite) or as a local
// QDateTime (PostgreSQL); either way its wall time is what was written.
QDateTime wallTimeOf(const QVariant &v, Qt::TimeSpec zone)
{
    if (v.isNull())
        return QDateTime();
    QString text = v.typeId() == QMetaType::QDateTime ? v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
                                                      : v.toString().left(19);
    text.replace(QLatin1Char(' '), QLatin1Char('T'));
    QDateTime t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (t.isValid())
        t = QDateTime(t.date(), t.time(), zone);
    return t;
}

} // namespace

void LiveBoardRows::probeLiveTable()
{
    // A database made before live readings gets the table when a line starts
    // polling: asked again now and then, not at every stamp.
    if (liveTable_ && (*liveTable_ || ++probeSkips_ < 60))
        return;
    probeSkips_ = 0;
    QSqlQuery q(db_.connection());
    liveTable_ = q.exec(QStringLiteral("SELECT 1 FROM tbAoVivo WHERE 1 = 0"));
}

bool LiveBoardRows::readAll(std::vector<LiveReading> *rows)
{
    if (!db_.isOpen()) {
        error_ = QStringLiteral("banco de dados fechado");
        return false;
    }
    probeLiveTable();
    if (!*liveTable_)
        return true;
    QSqlQuery q(db_.connection());
    if (!exec(q, QStringLiteral("SELECT Linha, Endereco, NomeServo, Estado, Desde, Leitura, LeituraUtc, Pecas "
                                "FROM tbAoVivo ORDER BY Linha, Endereco")))
        return false;
    while (q.next()) {
        LiveReading r;
        r.line = q.value(0).toString();
        r.address = q.value(1).toInt();
        r.name = q.value(2).toString();
        r.state = q.value(3).toString();
        r.since = wallTimeOf(q.value(4), Qt::UTC);
        r.reading = wallTimeOf(q.value(5), Qt::UTC);
        r.readingUtc = wallTimeOf(q.value(6), Qt::UTC);
        if (!q.value(7).isNull())
            r.pieces = q.value(7).toLongLong();
        rows->push_back(r);
    }
    return true;
}

std::optional<QString> LiveBoardRows::stamp(Database &events)
{
    if (!db_.isOpen() || !events.isOpen()) {
        error_ = QStringLiteral("banco de dados fechado");
        return std::nullopt;
    }
    probeLiveTable();
    const bool sameDatabase = events.path() == db_.path();
    // Totals that change in place (a refresh of the hour totals) are summed:
    // the maintenance table has a row per enrolled unit only.
    QString sql = QStringLiteral("SELECT (SELECT MAX(id) FROM tbFalhas), (SELECT COUNT(*) FROM tbFalhas), "
                                 "(SELECT SUM(TotOn) + SUM(TotOff) + SUM(TotLin) + COUNT(*) FROM Manutencao), "
                                 "(SELECT MAX(id) FROM ManTempo), (SELECT COUNT(*) FROM ManTempo), "
                                 "(SELECT SUM(Periodo) + SUM(TempoIni) FROM ManTempo), "
                                 "(SELECT COUNT(*) FROM Geral)");
    if (sameDatabase)
        sql += QStringLiteral(", (SELECT MAX(id) FROM tbHorimetro), (SELECT MIN(id) FROM tbHorimetro)");
    // The production figures' tables: the small ones whole (a shift's hours
    // change in place), the others by their newest write and their count.
    const QString concat = db_.dialect() == Dialect::PostgreSQL ? QStringLiteral("string_agg(k, '/')")
                                                                : QStringLiteral("group_concat(k, '/')");
    auto whole = [&](const QString &key, const QString &table, const QString &order) {
        return QStringLiteral(", (SELECT %1 FROM (SELECT %2 AS k FROM %3 ORDER BY %4) t)")
            .arg(concat, key, table, order);
    };
    sql += whole(QStringLiteral("Linha || ';' || Turno || ';' || Inicio || ';' || Fim || ';' || Dias || ';' || Pausas"),
                 QStringLiteral("tbTurnos"), QStringLiteral("Linha, Turno"));
    sql += whole(QStringLiteral("Linha || ';' || Data"), QStringLiteral("tbFolgas"), QStringLiteral("Linha, Data"));
    sql += whole(QStringLiteral("Linha || ';' || CAST(Endereco AS TEXT) || ';' || CAST(Segundos AS TEXT)"),
                 QStringLiteral("tbCicloIdeal"), QStringLiteral("Linha, Endereco"));
    sql += whole(QStringLiteral("Chave || ';' || Valor"), QStringLiteral("tbAjustes"), QStringLiteral("Chave"));
    // The counter's series is written only with the live rows below, in one
    // transaction: their stamp is its stamp, and the series, grown to years,
    // is never read whole each second.
    sql += QStringLiteral(", (SELECT COUNT(*) FROM tbRefugos), (SELECT MAX(Quando) FROM tbRefugos), "
                          "(SELECT SUM(Refugos) FROM tbRefugos), (SELECT COUNT(*) FROM tbParadas), "
                          "(SELECT MAX(Quando) FROM tbParadas)");
    if (*liveTable_)
        sql += QStringLiteral(", (SELECT MAX(LeituraUtc) FROM tbAoVivo), (SELECT MAX(Desde) FROM tbAoVivo), "
                              "(SELECT COUNT(*) FROM tbAoVivo), (SELECT SUM(Pecas) FROM tbAoVivo)");
    QStringList parts;
    auto run = [&](Database &db, const QString &text) {
        QSqlQuery q(db.connection());
        q.setForwardOnly(true);
        if (!q.exec(text) || !q.next()) {
            error_ = q.lastError().text();
            return false;
        }
        for (int i = 0; i < q.record().count(); ++i)
            parts << q.value(i).toString();
        return true;
    };
    if (!run(db_, sql))
        return std::nullopt;
    if (!sameDatabase
        && !run(events, QStringLiteral("SELECT (SELECT MAX(id) FROM tbHorimetro), (SELECT MIN(id) FROM tbHorimetro)")))
        return std::nullopt;
    return parts.join(QLatin1Char('/'));
}

} // namespace qm
