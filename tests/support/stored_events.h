#pragma once
// The events a test expects and the events the table holds, in one form, so
// that "every event exactly once" is a comparison of sorted lists, not of counts.

#include "core/collect/logger_decoder.h"
#include "core/station.h"
#include "core/store/event_table.h"
#include "sim/activity_script.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <algorithm>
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
