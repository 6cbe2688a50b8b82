#pragma once
// The machine states kept for reporting tools (`tbEstados`, read through the
// view vwEstadosMaquina): per unit of the database's line, spans of one state
// each, in time order, written after each collection.

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace qm {

class Database;

struct StateRow {
    QDateTime start; // wall time of the unit's clock
    QDateTime end;
    QString state;
};

class StateRows {
public:
    explicit StateRows(Database &db) : db_(db) {}

    // The unit's latest span; nothing inside when it has none, nothing at all
    // when the table cannot be read.
    std::optional<std::optional<StateRow>> last(int address);
    // From `from` on, the unit's spans become `rows` (which start at `from`),
    // in one transaction: spans after it go, the one across it ends there, and
    // a first row in the same state as the span ending at `from` continues it.
    bool replaceFrom(int address, const QString &name, const QDateTime &from, const std::vector<StateRow> &rows);
    QString lastError() const { return error_; }

private:
    Database &db_;
    QString error_;
};

} // namespace qm
