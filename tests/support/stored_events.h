#pragma once
// The events a test expects and the events the table holds, in one form, so
// that "every event exactly once" is a comparison of sorted lists, not of counts.

#include "core/collect/logger_decoder.h"
#include "core/station.h"
#include "core/store/event_table.h"
#include "sim/activity_script.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qm::test {

// Every event of the station's line stored, as "address kind date time", sorted.
inline std::vector<std::string> storedEvents(Station &s)
{
    std::vector<std::string> out;
    if (!s.events.open(eventDatabasePath(s.config.databasePath, s.dir)))
        return out;
    // The station's own line: a plant's database holds the others' rows too.
    QSqlQuery q(s.events.connection());
    q.prepare(QStringLiteral("SELECT Endereco, Hon, Hoff, HLinOn, HLinOff, DataLin FROM tbHorimetro WHERE Linha = ?"));
    q.addBindValue(s.line());
    if (!q.exec())
        return out;
    static const char *const kinds[] = {"Hon", "Hoff", "HLinOn", "HLinOff"};
    while (q.next())
        for (int k = 0; k < 4; ++k)
            if (!q.value(k + 1).isNull())
                out.push_back(q.value(0).toString().toStdString() + " " + kinds[k] + " "
                              + q.value(5).toString().toStdString() + " " + q.value(k + 1).toString().toStdString());
    std::sort(out.begin(), out.end());
    return out;
}

// A unit's scripted events in the same form, appended to `out` (sort it before comparing).
inline void appendScriptEvents(std::vector<std::string> &out, int address,
                               const std::vector<sim::ActivityEvent> &script)
{
    for (const auto &e : script)
        out.push_back(std::to_string(address) + " " + kindColumn(e.kind).toStdString() + " "
                      + e.at.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")).toStdString());
}

// The line's rows of the reporting view vwEstadosMaquina on `db`, as
// "unit|machine|state|start|end" in unit and time order; the times in one form
// whichever database (SQLite hands back its text, PostgreSQL a date-time).
inline std::vector<std::string> stateViewRows(const QSqlDatabase &db, const QString &line)
{
    std::vector<std::string> out;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT unidade, maquina, estado, inicio, fim FROM vwEstadosMaquina WHERE linha = ? "
                             "ORDER BY unidade, inicio"));
    q.addBindValue(line);
    if (!q.exec()) {
        ADD_FAILURE() << "vwEstadosMaquina: " << q.lastError().text().toStdString();
        return out;
    }
    auto when = [](const QVariant &v) {
        return v.typeId() == QMetaType::QDateTime ? v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                                  : v.toString();
    };
    while (q.next())
        out.push_back(QStringLiteral("%1|%2|%3|%4|%5")
                          .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), when(q.value(3)),
                               when(q.value(4)))
                          .toStdString());
    return out;
}

// What a database file written by another process holds: its rows, its
// distinct rows (address, date and the four times), and its distinct units.
struct RowTally {
    int rows = -1;
    int distinctRows = -1;
    int units = -1;
};

inline RowTally tallyRows(const QString &databasePath)
{
    RowTally t;
    const QString name = QStringLiteral("row-tally");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(databasePath);
        QSqlQuery q(db);
        if (db.open()
            && q.exec(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT Endereco || '|' || IFNULL(DataLin,'') || '|' "
                                     "|| IFNULL(Hon,'') || '|' || IFNULL(Hoff,'') || '|' || IFNULL(HLinOn,'') "
                                     "|| '|' || IFNULL(HLinOff,'')), COUNT(DISTINCT Endereco) FROM tbHorimetro"))
            && q.next())
            t = {q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt()};
    }
    QSqlDatabase::removeDatabase(name);
    return t;
}

} // namespace qm::test
