#pragma once
// The rows of one unit that a date range needs, read through the index on the
// unit and the sortable form of `DataLin`, so the cost follows the range and not
// the table. Also the fixed forms the analytics read: event dates day first
// (as the row building writes them) and times of day as hours:minutes:seconds.

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <optional>
#include <vector>

namespace qm {

// `DataLin` as a sortable text yyyyMMdd, NULL unless it is a real calendar date
// written dd/MM/yyyy. The same text stands in schema.sql's index: SQLite uses an
// expression index only for the identical expression.
inline const QString kDataLinKeySql =
    QStringLiteral("(CASE WHEN length(DataLin) = 10 AND substr(DataLin, 3, 1) = '/' AND substr(DataLin, 6, 1) = '/' "
                   "AND date(substr(DataLin, 7, 4) || '-' || substr(DataLin, 4, 2) || '-' || substr(DataLin, 1, 2)) "
                   "= substr(DataLin, 7, 4) || '-' || substr(DataLin, 4, 2) || '-' || substr(DataLin, 1, 2) "
                   "THEN substr(DataLin, 7, 4) || substr(DataLin, 4, 2) || substr(DataLin, 1, 2) END)");
inline const QString kUnitDateIndexName = QStringLiteral("tbHorimetro_Unidade_Data");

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

class UnitRows {
public:
    UnitRows(QSqlDatabase db, QString unit) : db_(std::move(db)), unit_(std::move(unit)) {}

    // The unit's rows that can lie in [from, to], in table order: those whose
    // sortable date is in the range, the unit's rows between them in the table
    // (a clock set back puts other dates there), and those whose date is not
    // in the stored form (null or typed otherwise), which the walks judge
    // themselves. The rows after them are looked up by nextRow().
    std::optional<std::vector<EventRecord>> candidates(const QDate &from, const QDate &to);
    // The unit's next row after `id` in table order: nothing inside when there is none.
    std::optional<std::optional<EventRecord>> nextRow(qint64 id);
    QString lastError() const { return error_; }

private:
    bool run(QSqlQuery &q);

    QSqlDatabase db_;
    QString unit_;
    QString error_;
    // The unit's consecutive rows read last (every row of the unit with an id
    // in their span), so that a row's successor inside it needs no query.
    std::vector<EventRecord> span_;
};

// A date written day/month/year (one or two digits for day and month, four for
// the year), whatever the system's regional order.
std::optional<QDate> parseDayFirstDate(const QString &text);
// A time of day hours:minutes[:seconds], in seconds since midnight.
std::optional<int> parseTimeOfDay(const QString &text);
// A date and a time joined by one blank, in seconds since 1970 (UTC arithmetic,
// so no daylight-saving jump enters a span).
std::optional<qint64> parseMoment(const QString &dateText, const QString &timeText);

inline QString fixedDate(const QDate &d)
{
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}
inline QString fixedTime(const QTime &t)
{
    return t.toString(QStringLiteral("HH:mm:ss"));
}

// Creates the index on (Endereco, sortable DataLin) when it is missing: a
// database made by an earlier version gets it on opening. False with `error`
// when the statement fails (a read-only file, say); the table is usable anyway.
bool ensureUnitDateIndex(QSqlDatabase &db, QString *error = nullptr);

} // namespace qm
