/*
 * Reads one unit's event rows from tbHorimetro and parses the day-first date and time texts those
 * rows hold. `candidates` fetches the rows of a date range and caches the id-contiguous run it
 * read in `span_`. `nextRow` answers from that cache when it can and otherwise queries the table.
 * Failures leave their text in `error_`. A process-wide counter tallies every row turned into an
 * `EventRecord`, and `eventRowsRead` reports it.
 */
#include "core/analytics/unit_rows.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <atomic>

namespace qm {

namespace {

// This is a tally only: relaxed ordering is enough, since nothing else is synchronized through it.
std::atomic<qint64> rowsRead{0};

// Accepts only ASCII digits with a length between `minDigits` and `maxDigits`. For example, "07"
// with (1,2) gives 7, while "7a" or "" gives nothing. Callers pass at most 4 digits, so `v` cannot
// overflow.
std::optional<int> number(const QString &part, int minDigits, int maxDigits)
{
    if (part.size() < minDigits || part.size() > maxDigits)
        return std::nullopt;
    int v = 0;
    for (QChar c : part) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        v = v * 10 + (c.unicode() - '0');
    }
    return v;
}

// Keeps SQL NULL apart from an empty text, so a missing column is not read as "".
std::optional<QString> nullable(const QSqlQuery &q, int i)
{
    const QVariant v = q.value(i);
    if (v.isNull())
        return std::nullopt;
    return v.toString();
}

const QString kColumns = QStringLiteral("id, DataLin, Hon, Hoff, HLinOn, HLinOff, Contador");

// The value indexes must follow the column order of `kColumns`.
EventRecord record(const QSqlQuery &q)
{
    rowsRead.fetch_add(1, std::memory_order_relaxed);
    EventRecord r;
    r.id = q.value(0).toLongLong();
    r.DataLin = nullable(q, 1);
    r.Hon = nullable(q, 2);
    r.Hoff = nullable(q, 3);
    r.HLinOn = nullable(q, 4);
    r.HLinOff = nullable(q, 5);
    r.Contador = nullable(q, 6);
    return r;
}

} // namespace

qint64 eventRowsRead()
{
    return rowsRead.load(std::memory_order_relaxed);
}

// Takes day/month/four-digit year. A day beyond the month's length fails `QDate::isValid` and
// gives nothing.
std::optional<QDate> parseDayFirstDate(const QString &text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('/'));
    if (parts.size() != 3)
        return std::nullopt;
    const auto d = number(parts[0], 1, 2);
    const auto m = number(parts[1], 1, 2);
    const auto y = number(parts[2], 4, 4);
    if (!d || !m || !y)
        return std::nullopt;
    const QDate date(*y, *m, *d);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// Returns seconds since midnight. For example, "8:05" gives 8*3600+5*60 = 29100, and "8:05:30"
// gives 29130. Hour 24 or minute 60 is refused.
std::optional<int> parseTimeOfDay(const QString &text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    const auto h = number(parts[0], 1, 2);
    const auto m = number(parts[1], 1, 2);
    const auto s = parts.size() == 3 ? number(parts[2], 1, 2) : std::optional<int>(0);
    if (!h || !m || !s || *h > 23 || *m > 59 || *s > 59)
        return std::nullopt;
    return *h * 3600 + *m * 60 + *s;
}

// The date is placed at UTC midnight, so no daylight-saving gap or overlap changes the sum. The
// result is a calendar count of seconds, not a local instant.
std::optional<qint64> parseMoment(const QString &dateText, const QString &timeText)
{
    const auto d = parseDayFirstDate(dateText);
    const auto t = parseTimeOfDay(timeText);
    if (!d || !t)
        return std::nullopt;
    return QDateTime(*d, QTime(0, 0), Qt::UTC).toSecsSinceEpoch() + *t;
}

// Builds the (Endereco, sortable date) index that the MIN/MAX query of `candidates` relies on.
bool ensureUnitDateIndex(QSqlDatabase &db, QString *error)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON tbHorimetro (Endereco, %2)")
                    .arg(kUnitDateIndexName, kDataLinKeySql))) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    return true;
}

bool UnitRows::run(QSqlQuery &q)
{
    if (!q.exec()) {
        error_ = q.lastError().text();
        return false;
    }
    return true;
}

std::optional<std::vector<EventRecord>> UnitRows::candidates(const QDate &from, const QDate &to)
{
    // Cleared first, so a failed call never leaves an old span for `nextRow` to trust.
    span_.clear();
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    // The span of ids of the dates in the range, through the index on the unit
    // and the sortable date.
    if (!q.prepare(QStringLiteral("SELECT MIN(id), MAX(id) FROM tbHorimetro WHERE Endereco = ? AND %1 BETWEEN ? AND ?")
                       .arg(kDataLinKeySql))) {
        error_ = q.lastError().text();
        return std::nullopt;
    }
    q.addBindValue(unit_);
    q.addBindValue(from.toString(QStringLiteral("yyyyMMdd")));
    q.addBindValue(to.toString(QStringLiteral("yyyyMMdd")));
    if (!run(q) || !q.next()) {
        if (error_.isEmpty())
            error_ = q.lastError().text();
        return std::nullopt;
    }
    // An aggregate with no matching row still returns one row, with NULLs. A NULL minimum means no
    // row of the unit is dated in the range.
    const bool anyDated = !q.value(0).isNull();
    const qint64 first = q.value(0).toLongLong();
    const qint64 last = q.value(1).toLongLong();
    q.finish();

    std::vector<EventRecord> rows;
    // The span takes every row of the unit between the first and last ids, including rows whose
    // dates fall outside the range.
    if (anyDated) {
        // Every row of the unit in that span, through the index on (Endereco, id).
        QSqlQuery span(db_);
        span.setForwardOnly(true);
        if (!span.prepare(QStringLiteral("SELECT %1 FROM tbHorimetro WHERE Endereco = ? AND id BETWEEN ? AND ? "
                                         "ORDER BY id")
                              .arg(kColumns))) {
            error_ = span.lastError().text();
            return std::nullopt;
        }
        span.addBindValue(unit_);
        span.addBindValue(first);
        span.addBindValue(last);
        if (!run(span))
            return std::nullopt;
        while (span.next())
            span_.push_back(record(span));
        if (span.lastError().isValid()) {
            error_ = span.lastError().text();
            return std::nullopt;
        }
        rows = span_;
    }
    // Dates without a sortable form, wherever they stand.
    QSqlQuery odd(db_);
    odd.setForwardOnly(true);
    if (!odd.prepare(QStringLiteral("SELECT %1 FROM tbHorimetro WHERE Endereco = ? AND %2 IS NULL")
                         .arg(kColumns, kDataLinKeySql))) {
        error_ = odd.lastError().text();
        return std::nullopt;
    }
    odd.addBindValue(unit_);
    if (!run(odd))
        return std::nullopt;
    // Rows with no sortable date inside the id span were already read by the span query. Only
    // those outside it are added, so none appears twice.
    while (odd.next()) {
        const qint64 id = odd.value(0).toLongLong();
        if (!anyDated || id < first || id > last)
            rows.push_back(record(odd));
    }
    if (odd.lastError().isValid()) {
        error_ = odd.lastError().text();
        return std::nullopt;
    }
    // The odd rows are appended after the span, so sorting by id restores event order.
    std::sort(rows.begin(), rows.end(), [](const EventRecord &a, const EventRecord &b) { return a.id < b.id; });
    return rows;
}

// The outer nullopt means a query failed. An empty inner value means the unit has no later row.
std::optional<std::optional<EventRecord>> UnitRows::nextRow(qint64 id)
{
    // Inside the span read last, the next row of the span is the unit's next row.
    const auto it =
        std::upper_bound(span_.begin(), span_.end(), id, [](qint64 v, const EventRecord &r) { return v < r.id; });
    // This applies only when `id` is in the span and is not its last row. After the last row, the
    // next one may lie beyond the span, so the table is queried instead.
    if (it != span_.end() && it != span_.begin() && std::prev(it)->id == id)
        return std::optional<EventRecord>(*it);

    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT %1 FROM tbHorimetro WHERE Endereco = ? AND id > ? ORDER BY id LIMIT 1")
                       .arg(kColumns))) {
        error_ = q.lastError().text();
        return std::nullopt;
    }
    q.addBindValue(unit_);
    q.addBindValue(id);
    if (!run(q))
        return std::nullopt;
    if (!q.next())
        return std::optional<EventRecord>();
    return std::optional<EventRecord>(record(q));
}

} // namespace qm
