#pragma once
// The access layer of the tables in `dados/QM7305.sqlite` other than the events:
// the machines (`Geral`), the fault records (`tbFalhas`) and the maintenance
// tables (`Manutencao`, `ManTempo`, `ManSinal`). Every call writes to the file at
// once; values travel as bound parameters only. Readers hand rows over one at a
// time, so nothing holds a whole table in memory to walk it.
//
// Use a table object on the thread that opened its Database.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <optional>

class QSqlQuery;

namespace qm {

class Database;

// Shared by the table classes: the last failure's text.
class TableAccess {
public:
    explicit TableAccess(Database &db) : db_(db) {}
    QString lastError() const { return error_; }

protected:
    // Runs `sql` with `values` bound in order; false (and lastError) on failure.
    bool exec(QSqlQuery &q, const QString &sql, const QVariantList &values = {});
    // Runs `body` inside one transaction: all of it reaches the file, or none.
    bool inTransaction(const std::function<bool()> &body);
    Database &db_;
    QString error_;
};

// The lines whose rows the database holds (machines or events), in order;
// nothing when it cannot be read. A single PC's database holds one, usually
// unnamed (""); a plant's holds one per line.
std::optional<QStringList> linesInDatabase(Database &db);

// Deletes the rows of the database's line() from `table` (one of the tables of
// the schema), the other lines' rows staying; false on failure.
bool removeLineRows(Database &db, const QString &table);

// The rows of line `from` in every table become line `to`'s, inside the
// caller's transaction; false with `error` (naming the table) on failure.
bool renameLineRows(Database &db, const QString &from, const QString &to, QString *error);

// ---- Geral -------------------------------------------------------------

struct MachineRow {
    int Endereco = 0;
    QString NomeServo;
    QVariant ParcReset; // null until the first hour-meter reset
};

class MachineTable : public TableAccess {
public:
    using TableAccess::TableAccess;

    // Rows in table order (by address); false when the table cannot be read.
    bool forEach(const std::function<void(const MachineRow &)> &visit);
    std::optional<MachineRow> find(int address);
    // The address of the first row, in table order, named exactly `name`.
    std::optional<int> findByName(const QString &name);
    // The row of `address` gets `name`: a new row, or the existing row renamed
    // (an address is one unit, whatever the list called it before).
    bool put(int address, const QString &name);
    bool rename(int address, const QString &name);
    bool remove(int address);
    bool setParcReset(int address, const QDateTime &when);
    // Every row's reset time, for a reset sent to all units.
    bool setParcResetAll(const QDateTime &when);
    int count();
};

// ---- tbFalhas ----------------------------------------------------------

struct FaultRow {
    qint64 id = 0;
    int Endereco = 0;
    QString NomeServo;
    QDateTime Data_Tx;
    QDateTime Hora_Tx;
    QString Estado_Servo;
    QVariant Motivo_Falha; // null until the operator writes a note
};

class FaultTable : public TableAccess {
public:
    using TableAccess::TableAccess;

    // One observation; returns the new row's id.
    std::optional<qint64> append(int address, const QString &name, const QDateTime &when, const QString &state);
    bool setNote(qint64 id, const QString &note);
    bool removeAll();
    int count();
    // Rows in table order from `offset`, at most `limit` of them (-1: to the end).
    bool forEach(const std::function<void(const FaultRow &)> &visit, int offset = 0, int limit = -1);
};

// ---- Manutencao, ManTempo, ManSinal -----------------------------------

struct MaintenanceUnit {
    int Endereco = 0;
    QString NomeServo;
    double TotOn = 0, TotOff = 0, TotLin = 0;
    double PrevOn = 0, PrevOff = 0, PrevLin = 0;
};

// Null figures stay null: an item typed in part, or not yet recomputed.
struct MaintenanceItem {
    qint64 id = 0;
    std::optional<int> Endereco;
    QString Manutencao;
    std::optional<double> Periodo, TempoIni, TempoRes;
};

struct DueItem {
    qint64 ID = 0;
    QString Endereco;
    QString NomeServo;
    QString Manutencao;
    double Periodo = 0, TempoRes = 0;
};

class MaintenanceTables : public TableAccess {
public:
    using TableAccess::TableAccess;

    // Manutencao
    bool forEachUnit(const std::function<void(const MaintenanceUnit &)> &visit);
    std::optional<MaintenanceUnit> unit(int address);
    bool enroll(int address, const QString &name); // all totals 0
    bool saveTotals(const MaintenanceUnit &u);
    // The readings of the last totals update go back to 0 after an hour-meter
    // reset: of the unit at `address`, or of every unit (std::nullopt).
    bool clearPrevious(std::optional<int> address);
    // The unit and its items together.
    bool removeUnit(int address);
    // The unit's items, and the unit's row, each alone (a command's steps).
    bool removeItemsOf(int address);
    bool removeUnitRow(int address);

    // ManTempo: the items of one unit (std::nullopt: the items without a unit).
    bool forEachItem(std::optional<int> address, const std::function<void(const MaintenanceItem &)> &visit);
    std::optional<qint64> addItem(const MaintenanceItem &item);
    bool saveItem(const MaintenanceItem &item);
    bool removeItem(qint64 id);

    // ManSinal: rebuilt whole, in one transaction.
    // (A command that changes several rows runs its steps through
    // inTransaction, from a class of its own built on this one.)
    bool rebuildDueList(const QVector<DueItem> &items);
    bool forEachDue(const std::function<void(const DueItem &)> &visit);
};

} // namespace qm
