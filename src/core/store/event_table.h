#pragma once
// The hour-meter event table `tbHorimetro`, in the database file the settings
// key `Caminho` names (the other tables stay in the working directory's file).
// A unit's rows of one collection reach the file in one transaction.

#include "core/collect/logger_decoder.h"
#include "core/common/work_dir.h"
#include "core/store/database.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace qm {

// One event row as the collection appends it.
struct EventRow {
    QString Endereco;
    QString NomeServo;
    qint64 Contador = 0;
    QString DATATX;
    QString HORATX;
    QString DataLin;
    EventKind kind = EventKind::Hon;
    QString time;                   // goes into the kind's column
    std::optional<int32_t> ContHor; // Hoff rows only
};

// The piece count carried into the newest row of one unit.
struct CounterUpdate {
    QString Endereco;
    QString NomeServo;
    qint64 Contador = 0;
    QString DATATX;
    QString HORATX;
};

// The file `Caminho` names. Relative paths are taken from the program directory
// (the parent of the working directory), and a leading "dados" means the
// working directory itself, so a working directory given elsewhere still finds
// its own file. An empty key means the working directory's database.
QString eventDatabasePath(const QString &caminho, const WorkDir &dir);

class EventTable {
public:
    // Opens an existing file; no action when it is open at that path already.
    bool open(const QString &path);
    void close() { db_.close(); }
    bool isOpen() const { return db_.isOpen(); }
    QString path() const { return db_.path(); }
    QString lastError() const { return error_; }

    // Appends `rows` and applies `update` to the newest row whose Endereco is the
    // update's (nothing when the unit has no row), in one transaction.
    // `updated` tells whether a row took the count. False, with nothing written, on failure.
    bool commit(const std::vector<EventRow> &rows, const std::optional<CounterUpdate> &update, bool *updated = nullptr);

    // Rows of the table, or of one unit; -1 when the table cannot be read.
    int rowCount(const QString &endereco = QString());
    // The highest id in the table (0 when empty); nothing when it cannot be read.
    std::optional<qint64> lastId();
    // Whether the unit has rows above `id`; nothing when the table cannot be read.
    std::optional<bool> hasRowsAfter(qint64 id, const QString &endereco);

    QSqlDatabase &connection() { return db_.connection(); }

    // Called just before the transaction commits (false) and just after it did
    // (true): where a test stops the program, as a power cut would.
    std::function<void(bool committed)> commitHook;

private:
    Database db_;
    QString error_;
};

} // namespace qm
