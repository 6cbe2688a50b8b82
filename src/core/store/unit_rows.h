#pragma once
// The rows of one unit that a date range needs, read through the index on the
// unit and the sortable form of `DataLin`, so the cost follows the range and not
// the table. Also the fixed forms the analytics read: event dates day first
// (as the row building writes them) and times of day as hours:minutes:seconds.

#include "core/store/sql_dialect.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace qm {

// One event row; a missing value (SQL NULL) is an empty optional.
struct EventRecord {
    qint64 id = 0;
    std::optional<QString> DataLin;
    std::optional<QString> Hon;
    std::optional<QString> Hoff;
    std::optional<QString> HLinOn;
    std::optional<QString> HLinOff;
    std::optional<QString> Contador;
};

// Event rows the analytics have read since the program started: what a result
// costs, for the benchmarks and the tests that hold it to one reading.
qint64 eventRowsRead();

// The unit's newest row: what its last collection stamped.
struct NewestRow {
    std::optional<QString> DATATX;
    std::optional<QString> HORATX;
    std::optional<QString> DataLin;
    // The unit's clock minus the PC's at its last collection that read it.
    std::optional<qint64> clockOffset = std::nullopt;
};

// One reading of a unit's rows for a date range. open() asks the index where
// the range lies; forEach() then streams the rows in table order, so memory
// stays flat however long the range, and each row is read once.
class UnitRows {
public:
    // The rows of the unit at address `unit` of the line `line`.
    UnitRows(QSqlDatabase db, Dialect dialect, QString line, QString unit)
        : db_(std::move(db)), key_(sqlDialect::dataLinKey(dialect)), line_(std::move(line)), unit_(std::move(unit))
    {
    }

    // Finds the rows that can lie in [from, to]: those whose sortable date is in
    // the range, the unit's rows between them in the table (a clock set back
    // puts other dates there), and those whose date is not in the stored form
    // (null or typed otherwise), which the caller judges itself.
    bool open(const QDate &from, const QDate &to);
    // The id of the first row in table order that lies in the range; nothing
    // when no row does.
    std::optional<qint64> firstInRange() const { return firstInRange_; }
    // Visits the rows found by open() in table order; false when reading fails.
    bool forEach(const std::function<void(const EventRecord &)> &visit);
    // The unit's last row stored with a date before `from`, among those before
    // the range's first row in table order: the state the range starts in.
    std::optional<std::optional<EventRecord>> rowBefore(const QDate &from);
    // The unit's newest row; nothing inside when the unit has no rows.
    std::optional<std::optional<NewestRow>> newestRow();
    QString lastError() const { return error_; }

private:
    bool run(QSqlQuery &q);
    bool fail(const QSqlQuery &q);

    QSqlDatabase db_;
    QString key_; // the sortable DataLin of the dialect
    QString line_;
    QString unit_;
    QString error_;
    std::optional<std::pair<qint64, qint64>> span_; // ids of the first and last sortable date in range
    std::vector<EventRecord> odd_;                  // rows without a sortable date, outside that span
    std::optional<qint64> firstInRange_;
};

// A date written day/month/year (one or two digits for day and month, four for
// the year), whatever the system's regional order.
std::optional<QDate> parseDayFirstDate(const QString &text);
// A time of day hours:minutes[:seconds], in seconds since midnight.
std::optional<int> parseTimeOfDay(const QString &text);
// A date and a time joined by one blank, in seconds since 1970 (UTC arithmetic,
// so no daylight-saving jump enters a span).
std::optional<qint64> parseMoment(const QString &dateText, const QString &timeText);

// A collection stamp's date (`DATATX`). Stamps are written dd/MM/yyyy; earlier
// versions wrote them in the PC's short date format, so those forms are read
// too where they tell one day: d/M/yyyy, d.M.yy(yy), yyyy-MM-dd, and x/y/yy
// when the order shows (a part above 12, or both parts equal). Any other x/y/yy
// (05/06/26: May or June?) is ambiguous: no date, and `ambiguous` set.
struct StampDate {
    std::optional<QDate> date;
    bool ambiguous = false;
};
StampDate parseStampDate(const QString &text);
// A collection stamp's time (`HORATX`): H:mm[:ss], also with AM/PM as some
// regional formats wrote it; in seconds since midnight.
std::optional<int> parseStampTime(const QString &text);

inline QString fixedDate(const QDate &d)
{
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}
inline QString fixedTime(const QTime &t)
{
    return t.toString(QStringLiteral("HH:mm:ss"));
}

} // namespace qm
