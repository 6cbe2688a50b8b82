#pragma once
// Event rows and counter series as the collections and the live readings leave
// them, written straight into a database for the production figures' tests.

#include "core/oee/piece_series.h"
#include "core/store/database.h"
#include "core/store/oee_rows.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <map>

namespace qm::test {

// One event of a unit as its collection stores it: `kind` is the column
// (Hon, Hoff, HLinOn, HLinOff), `at` the unit's clock, `collected` the
// collection's stamp, `count` the counter that collection read.
struct OeeEvent {
    int address;
    const char *kind;
    QDateTime at;
    QDateTime collected;
    qint64 count = 0;
};

inline bool insertOeeEvents(Database &db, const std::vector<OeeEvent> &events)
{
    QSqlQuery q(db.connection());
    if (!db.connection().transaction())
        return false;
    for (const OeeEvent &e : events) {
        q.prepare(
            QStringLiteral("INSERT INTO tbHorimetro (Linha, Endereco, NomeServo, Contador, DATATX, HORATX, DataLin, "
                           "%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                .arg(QString::fromLatin1(e.kind)));
        q.addBindValue(db.line());
        q.addBindValue(e.address);
        q.addBindValue(QStringLiteral("Maquina %1").arg(e.address));
        q.addBindValue(e.count);
        q.addBindValue(e.collected.toString(QStringLiteral("dd/MM/yyyy")));
        q.addBindValue(e.collected.toString(QStringLiteral("HH:mm:ss")));
        q.addBindValue(e.at.toString(QStringLiteral("dd/MM/yyyy")));
        q.addBindValue(e.at.toString(QStringLiteral("HH:mm:ss")));
        if (!q.exec()) {
            ADD_FAILURE() << q.lastError().text().toStdString();
            db.connection().rollback();
            return false;
        }
    }
    return db.connection().commit();
}

// A unit's counter readings (time, count; nothing: no answer) through the
// series' writer into `tbPecas`, each block as its last write left it.
inline bool writeOeeSeries(Database &db, int address,
                           const std::vector<std::pair<QDateTime, std::optional<qint64>>> &readings, qint64 gapSeconds)
{
    oee::PieceSeriesWriter w;
    std::map<qint64, oee::PieceBlock> stored;
    for (const auto &[at, count] : readings)
        if (auto b = w.reading(address, at.toSecsSinceEpoch(), count, gapSeconds))
            stored[b->start] = *b;
    std::vector<oee::PieceBlock> blocks;
    for (auto &[start, b] : stored)
        blocks.push_back(b);
    OeeTables t(db);
    if (!db.connection().transaction() || !t.writePieceBlocks(blocks) || !db.connection().commit()) {
        ADD_FAILURE() << t.lastError().toStdString();
        return false;
    }
    return true;
}

} // namespace qm::test
