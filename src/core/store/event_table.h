#pragma once
// The hour-meter event table `tbHorimetro`, in the database file the settings
// key `Caminho` names (the other tables stay in the working directory's file).
// A unit's rows of one collection reach the file in one transaction, together
// with the unit's record in `tbColeta`: which of its logger's bytes are stored
// as rows, kept until the unit confirms it dropped them. Beside the rows, every
// station whose `Caminho` names this file sees the record, so a download
// repeated after an unconfirmed acknowledgement adds no row twice, whichever
// station repeats it.

#include "core/common/work_dir.h"
#include "core/store/database.h"
#include "core/store/event_kind.h"

#include <QByteArray>
#include <QVariantList>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QSqlQuery;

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

// The record a commit writes: the unit's downloaded logger bytes, all of them
// stored as rows once the commit is through. Empty bytes remove the record.
struct LoggerRecord {
    uint8_t address = 0;
    QByteArray bytes;
    // The unit's clock minus the PC's, in seconds, read in this collection.
    std::optional<qint64> clockOffset = std::nullopt;
};

// What the table remembers of a unit's logger.
struct StoredRecord {
    enum class State {
        None,       // nothing: the unit's logger holds no stored bytes
        Bytes,      // the stored bytes
        Unreadable, // a record is there but cannot be read: the unit's rows must decide
    };
    State state = State::None;
    QByteArray bytes;
    QString error; // why it cannot be read
};

// A record taken over from elsewhere (the files of an earlier version); no
// bytes when its file could not be read.
struct TakenRecord {
    uint8_t address = 0;
    std::optional<QByteArray> bytes;
};

// An event as a unit's row holds it, for comparing rows with a download.
struct StoredEvent {
    EventKind kind = EventKind::Hon;
    QString DataLin;
    QString time;
};

// The file `Caminho` names. Relative paths are taken from the program directory
// (the parent of the working directory), and a leading "dados" means the
// working directory itself, so a working directory given elsewhere still finds
// its own file. An empty key means the working directory's database.
// A server URL (postgresql://...) is taken as it is.
QString eventDatabasePath(const QString &caminho, const WorkDir &dir);
// The database of the machines, faults and maintenance tables: the working
// directory's file, or the server `Caminho` names, where a plant keeps every
// line's tables together.
QString tablesDatabasePath(const QString &caminho, const WorkDir &dir);

class EventTable {
public:
    // Opens an existing file; no action when it is open at that path already.
    bool open(const QString &path);
    void close() { db_.close(); }
    bool isOpen() const { return db_.isOpen(); }
    QString path() const { return db_.path(); }
    QString lastError() const { return error_; }
    // The line whose rows this table reads and writes.
    const QString &line() const { return db_.line(); }
    void setLine(const QString &line) { db_.setLine(line); }
    Dialect dialect() const { return db_.dialect(); }
    Database &database() { return db_; }

    // Appends `rows`, applies `update` to the newest row whose Endereco is the
    // update's (nothing when the unit has no row) and replaces the unit's
    // `record`, in one transaction: the record never tells of rows that are not
    // there. `updated` tells whether a row took the count. False, with nothing
    // written, on failure.
    bool commit(const std::vector<EventRow> &rows, const std::optional<CounterUpdate> &update,
                const std::optional<LoggerRecord> &record = std::nullopt, bool *updated = nullptr);

    // The unit's record of stored logger bytes.
    StoredRecord loggerRecord(uint8_t address);
    // Forgets the unit's record (it confirmed it dropped those bytes).
    bool clearLoggerRecord(uint8_t address);
    // Puts records taken over from elsewhere into the table, in one transaction.
    // A unit that has a record already keeps the longer of the two when one
    // begins with the other (the later download of the same logger); records
    // that disagree, or one that could not be read, leave the unit's record
    // unreadable, so that its rows decide at the next collection.
    bool takeOverRecords(const std::vector<TakenRecord> &records);

    // Rows of the table, or of one unit; -1 when the table cannot be read.
    int rowCount(const QString &endereco = QString());
    // The unit's newest `limit` event rows, oldest first; nothing when they cannot be read.
    std::optional<std::vector<StoredEvent>> newestEvents(const QString &endereco, int limit);
    // The listing of the line's rows in table order, every column but the
    // line, of the `units` (every unit when empty) and of the dates from
    // `fromKey` to `toKey` (yyyyMMdd; every date when empty); with `allLines`,
    // every line's rows, the line first. `head` gets the columns' names (in the
    // schema's case), then `visit` each row as it is read (a NULL as a null
    // value), so that a table of any size lists in constant memory. False, with
    // lastError(), when the table cannot be read.
    bool forEachListed(const QVariantList &units, const QString &fromKey, const QString &toKey, bool allLines,
                       const std::function<void(const QStringList &)> &head,
                       const std::function<void(const QVariantList &)> &visit);
    // The first and the last date (yyyyMMdd) of the unit's rows with a real
    // dd/MM/yyyy date; empty texts when it has none, nothing when unreadable.
    std::optional<std::pair<QString, QString>> dateSpan(const QString &endereco);
    // Whether the unit has rows above `id`; nothing when the table cannot be read.
    std::optional<bool> hasRowsAfter(qint64 id, const QString &endereco);

    QSqlDatabase &connection() { return db_.connection(); }

    // Called just before the transaction commits (false) and just after it did
    // (true): where a test stops the program, as a power cut would.
    std::function<void(bool committed)> commitHook;

private:
    // Replaces the unit's record; no bytes leave it unreadable, empty bytes remove it.
    bool writeRecord(uint8_t address, const std::optional<QByteArray> &bytes);

    Database db_;
    QString error_;
};

} // namespace qm
