/*
 * Reads one unit's event rows from tbHorimetro for a date range, and parses the fixed and older
 * date and time texts that those rows and collection stamps carry. UnitRows::open() must run
 * first: it finds the id span of rows whose sortable date key lies in the range, loads the unit's
 * rows whose key is NULL into odd_, and sets firstInRange_. forEach() then streams the span from
 * the database and merges odd_ into it by id, while rowBefore() uses firstInRange_ to bound its
 * backwards search. Every SQL failure goes through fail(), which stores the message that
 * lastError() returns.
 */
#include "core/store/unit_rows.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <atomic>
#include <limits>

namespace qm {

namespace {

// Process-wide tally of rows turned into records, bumped by record() and newestRow(); relaxed
// ordering is enough because it is only a count read by eventRowsRead().
std::atomic<qint64> rowsRead{0};

// Accepts only ASCII digits, with a length in [minDigits, maxDigits]; signs, blanks or other
// characters give nothing. Example: ("07", 1, 2) yields 7, while ("2024", 1, 2) is rejected on
// length before any digit is read. With the callers' limits of at most four digits, v cannot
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

// Maps SQL NULL to an empty optional, so an EventRecord keeps NULL apart from an empty string.
std::optional<QString> nullable(const QSqlQuery &q, int i)
{
    const QVariant v = q.value(i);
    if (v.isNull())
        return std::nullopt;
    return v.toString();
}

// record() reads these columns by position, so changing their order means changing record()'s
// indexes too.
const QString kColumns = QStringLiteral("id, DataLin, Hon, Hoff, HLinOn, HLinOff, Contador");

// Builds an EventRecord from the current row of a query that selects kColumns, and counts each
// call as one row read.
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

namespace {

int digit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9') ? c.unicode() - '0' : -1;
}

// Two digits at `at`, or -1.
int twoDigits(const QString &t, int at)
{
    // Callers check the text's length first, so at and at + 1 always fall inside t.
    const int a = digit(t[at]), b = digit(t[at + 1]);
    return a < 0 || b < 0 ? -1 : a * 10 + b;
}

} // namespace

std::optional<QDate> parseDayFirstDate(const QString &text)
{
    // The form the row building writes, read without splitting: the walks
    // convert every row's date.
    if (text.size() == 10 && text[2] == QLatin1Char('/') && text[5] == QLatin1Char('/')) {
        // Fast path for dd/MM/yyyy. The year is read as two halves, so "05/03/2024" gives d=5,
        // m=3, y1=20, y2=24 and the date 2024-03-05. QDate then rejects impossible days such as
        // 31/02.
        const int d = twoDigits(text, 0), m = twoDigits(text, 3), y1 = twoDigits(text, 6), y2 = twoDigits(text, 8);
        if (d < 0 || m < 0 || y1 < 0 || y2 < 0)
            return std::nullopt;
        const QDate date(y1 * 100 + y2, m, d);
        if (!date.isValid())
            return std::nullopt;
        return date;
    }
    // The fallback trims before splitting, so " 5/3/2024 " is accepted: one or two digits for day
    // and month, exactly four for the year.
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

std::optional<int> parseTimeOfDay(const QString &text)
{
    // Fast path for HH:mm:ss; "14:05:09" gives 14*3600 + 5*60 + 9 = 50709.
    if (text.size() == 8 && text[2] == QLatin1Char(':') && text[5] == QLatin1Char(':')) {
        const int h = twoDigits(text, 0), m = twoDigits(text, 3), s = twoDigits(text, 6);
        if (h < 0 || m < 0 || s < 0 || h > 23 || m > 59 || s > 59)
            return std::nullopt;
        return h * 3600 + m * 60 + s;
    }
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    const auto h = number(parts[0], 1, 2);
    const auto m = number(parts[1], 1, 2);
    // A missing seconds part counts as zero, so "7:30" gives 27000.
    const auto s = parts.size() == 3 ? number(parts[2], 1, 2) : std::optional<int>(0);
    if (!h || !m || !s || *h > 23 || *m > 59 || *s > 59)
        return std::nullopt;
    return *h * 3600 + *m * 60 + *s;
}

StampDate parseStampDate(const QString &text)
{
    // The current day-first form is tried first and is never ambiguous; the older forms below only
    // see texts it rejected.
    if (const auto d = parseDayFirstDate(text))
        return {d, false};
    const QString t = text.trimmed();
    auto dateOf = [](int y, int m, int d) -> StampDate {
        const QDate date(y, m, d);
        return date.isValid() ? StampDate{date, false} : StampDate{};
    };
    // Two-digit years are this century's: the units count years from 2000.
    auto year = [](const QString &part) -> std::optional<int> {
        if (const auto y = number(part, 4, 4))
            return y;
        if (const auto y = number(part, 2, 2))
            return 2000 + *y;
        return std::nullopt;
    };
    const QStringList iso = t.split(QLatin1Char('-'));
    if (iso.size() == 3) {
        // The ISO form demands exactly four, two and two digits: "2026-12-17" is accepted, while
        // "2026-1-7" gives an empty StampDate with ambiguous false.
        const auto y = number(iso[0], 4, 4), m = number(iso[1], 2, 2), d = number(iso[2], 2, 2);
        return y && m && d ? dateOf(*y, *m, *d) : StampDate{};
    }
    QStringList dots = t.split(QLatin1Char('.'));
    if (dots.size() == 4 && dots[3].isEmpty()) // "17.12.26." as some locales end it
        dots.removeLast();
    if (dots.size() == 3) {
        const auto d = number(dots[0], 1, 2), m = number(dots[1], 1, 2), y = year(dots[2]);
        return d && m && y ? dateOf(*y, *m, *d) : StampDate{};
    }
    const QStringList slash = t.split(QLatin1Char('/'));
    if (slash.size() == 3) {
        const auto a = number(slash[0], 1, 2), b = number(slash[1], 1, 2), y = year(slash[2]);
        // Only two-digit years reach the order test. A four-digit slash date has either passed
        // parseDayFirstDate above or is invalid, and gives nothing here.
        if (!a || !b || !y || slash[2].size() != 2)
            return {};
        if (*a == *b || *b > 12)
            return dateOf(*y, *a, *b); // month first, or either order
        if (*a > 12)
            return dateOf(*y, *b, *a); // day first
        // Both parts are 1 to 12 and differ, as in "05/06/26": no date, flagged ambiguous.
        // "13/06/26" instead took the day-first branch as 13 June 2026.
        return StampDate{std::nullopt, true};
    }
    return {};
}

std::optional<int> parseStampTime(const QString &text)
{
    // Plain 24-hour forms come first; only texts they reject are tried as 12-hour times.
    if (const auto t = parseTimeOfDay(text))
        return t;
    // "2:26:23 PM": the suffix after any kind of blank, narrow no-break ones included.
    QString t = text.trimmed().toUpper();
    int half = -1;
    // The suffixes are checked in order and the loop stops at the first match. "2:26:23 P.M." does
    // not end with "PM", so it reaches the dotted suffixes.
    for (const auto &[suffix, h] : {std::pair{QStringLiteral("AM"), 0}, std::pair{QStringLiteral("PM"), 1},
                                    std::pair{QStringLiteral("A.M."), 0}, std::pair{QStringLiteral("P.M."), 1}}) {
        if (t.endsWith(suffix)) {
            half = h;
            t.chop(suffix.size());
            break;
        }
    }
    if (half < 0)
        return std::nullopt;
    // Strips the blank left between the time and its suffix.
    while (!t.isEmpty() && t.back().isSpace())
        t.chop(1);
    const auto secs = parseTimeOfDay(t);
    // Example "2:26:23 PM": the suffix gives half=1, and the rest parses to 8783 s, which lies
    // inside [3600, 46800).
    if (!secs || *secs < 3600 || *secs >= 13 * 3600)
        return std::nullopt;     // 12-hour clocks run 1:00 to 12:59
    int s = *secs % (12 * 3600); // 12 AM is midnight, 12 PM noon
    // Continuing the example: 8783 % 43200 = 8783, plus 43200 for PM, gives 51983 s (14:26:23).
    // "12:10:00 AM" gives 43800 % 43200 = 600 s, ten past midnight.
    return s + half * 12 * 3600;
}

std::optional<qint64> parseMoment(const QString &dateText, const QString &timeText)
{
    const auto d = parseDayFirstDate(dateText);
    const auto t = parseTimeOfDay(timeText);
    if (!d || !t)
        return std::nullopt;
    // Midnight of the date taken as UTC, plus the seconds of the day. Both texts must be in the
    // fixed forms, or nothing is returned.
    return QDateTime(*d, QTime(0, 0), Qt::UTC).toSecsSinceEpoch() + *t;
}

bool UnitRows::run(QSqlQuery &q)
{
    if (!q.exec())
        return fail(q);
    return true;
}

bool UnitRows::fail(const QSqlQuery &q)
{
    // Keeps the driver's message for lastError(), falling back to a fixed text when it is blank.
    // Returning false lets callers write return fail(q).
    error_ = q.lastError().text();
    if (error_.trimmed().isEmpty())
        error_ = QStringLiteral("falha ao ler tbHorimetro");
    return false;
}

bool UnitRows::open(const QDate &from, const QDate &to)
{
    // Clears what an earlier open() left, so one UnitRows can be reopened for another range.
    span_.reset();
    odd_.clear();
    firstInRange_.reset();
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    // The span of ids of the dates in the range, through the index on the unit
    // and the sortable date.
    // "id + 0": PostgreSQL would otherwise walk the (Linha, Endereco, id) index
    // from either end, testing each row's date, when it guesses the range lies
    // near an end; only the date index answers this well.
    if (!q.prepare(QStringLiteral("SELECT MIN(id + 0), MAX(id + 0) FROM tbHorimetro WHERE Linha = ? AND Endereco = ? "
                                  "AND %1 BETWEEN ? AND ?")
                       .arg(key_)))
        return fail(q);
    q.addBindValue(line_);
    q.addBindValue(unit_);
    // The range bounds are bound as yyyyMMdd text, for comparison with the dialect's key_.
    q.addBindValue(from.toString(QStringLiteral("yyyyMMdd")));
    q.addBindValue(to.toString(QStringLiteral("yyyyMMdd")));
    if (!run(q))
        return false;
    // An aggregate without GROUP BY yields one row even when nothing matches, so a missing row
    // here is treated as a failure.
    if (!q.next())
        return fail(q);
    // MIN is NULL when no row with a key lies in the range; span_ then stays empty and forEach()
    // reads only odd_.
    if (!q.value(0).isNull()) {
        span_.emplace(q.value(0).toLongLong(), q.value(1).toLongLong());
        firstInRange_ = span_->first;
    }
    // Releases the result before the next query runs on the same connection.
    q.finish();

    // Dates without a sortable form, wherever they stand: few, so they are held.
    QSqlQuery odd(db_);
    odd.setForwardOnly(true);
    if (!odd.prepare(QStringLiteral("SELECT %1 FROM tbHorimetro WHERE Linha = ? AND Endereco = ? AND %2 IS NULL ORDER BY id")
                         .arg(kColumns, key_)))
        return fail(odd);
    odd.addBindValue(line_);
    odd.addBindValue(unit_);
    if (!run(odd))
        return false;
    while (odd.next()) {
        const qint64 id = odd.value(0).toLongLong();
        // forEach()'s span query returns these rows again, so holding them here as well would
        // visit them twice.
        if (span_ && id >= span_->first && id <= span_->second)
            continue; // read with the span
        EventRecord r = record(odd);
        if (r.DataLin) {
            const auto d = parseDayFirstDate(*r.DataLin);
            // An odd row is judged by parsing its DataLin day first. One inside [from, to] with a
            // lower id moves firstInRange_ back, so rowBefore() stops before it.
            if (d && *d >= from && *d <= to && (!firstInRange_ || id < *firstInRange_))
                firstInRange_ = id;
        }
        // odd_ stays in id order through ORDER BY id, and forEach()'s merge relies on that order.
        odd_.push_back(std::move(r));
    }
    // next() also returns false on a read error; lastError() tells that case apart from the end of
    // the rows.
    if (odd.lastError().isValid())
        return fail(odd);
    return true;
}

bool UnitRows::forEach(const std::function<void(const EventRecord &)> &visit)
{
    // One cursor into odd_ serves both loops. Odd rows before or between span rows are visited
    // inside the span loop; those past the span's end, or all of them when there is no span, are
    // visited in the tail loop.
    auto odd = odd_.cbegin();
    if (span_) {
        // Every row of the unit in the span, through the index on (Endereco, id),
        // with the odd rows merged in by id.
        QSqlQuery q(db_);
        q.setForwardOnly(true);
        if (!q.prepare(QStringLiteral("SELECT %1 FROM tbHorimetro WHERE Linha = ? AND Endereco = ? AND id BETWEEN ? AND ? "
                                      "ORDER BY id")
                           .arg(kColumns)))
            return fail(q);
        q.addBindValue(line_);
        q.addBindValue(unit_);
        q.addBindValue(span_->first);
        q.addBindValue(span_->second);
        if (!run(q))
            return false;
        while (q.next()) {
            const EventRecord r = record(q);
            // Odd rows lie outside the span, so their ids never tie with a span row. For example,
            // span 100..200 with odd ids 50 and 250 visits 50, then the span's rows, then 250.
            for (; odd != odd_.cend() && odd->id < r.id; ++odd)
                visit(*odd);
            visit(r);
        }
        // A failure here can come after some rows were already visited; those visits stand even
        // though false is returned.
        if (q.lastError().isValid())
            return fail(q);
    }
    for (; odd != odd_.cend(); ++odd)
        visit(*odd);
    return true;
}

// An empty outer optional means the query failed and error_ is set; an empty inner optional means
// the unit has no such row.
std::optional<std::optional<EventRecord>> UnitRows::rowBefore(const QDate &from)
{
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    // Backwards through the index on (Endereco, id): the row before the range
    // is nearly always the one just before it.
    if (!q.prepare(QStringLiteral("SELECT %1 FROM tbHorimetro WHERE Linha = ? AND Endereco = ? "
                                  "AND id < ? AND %2 < ? ORDER BY id DESC LIMIT 1")
                       .arg(kColumns, key_))) {
        fail(q);
        return std::nullopt;
    }
    q.addBindValue(line_);
    q.addBindValue(unit_);
    // With no row in range, the id bound is the largest qint64, so only the date limits the
    // search. Under SQL rules, a row whose key is NULL never passes the < test.
    q.addBindValue(firstInRange_.value_or(std::numeric_limits<qint64>::max()));
    q.addBindValue(from.toString(QStringLiteral("yyyyMMdd")));
    if (!run(q))
        return std::nullopt;
    if (!q.next()) {
        if (q.lastError().isValid()) {
            fail(q);
            return std::nullopt;
        }
        return std::optional<EventRecord>();
    }
    return std::optional<EventRecord>(record(q));
}

std::optional<std::optional<NewestRow>> UnitRows::newestRow()
{
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    // The unit's clock offset comes with its newest row: one round trip.
    if (!q.prepare(QStringLiteral("SELECT DATATX, HORATX, DataLin, (SELECT r.Defasagem FROM tbRelogio r WHERE "
                                  "r.Linha = h.Linha AND r.Endereco = h.Endereco) FROM tbHorimetro h "
                                  "WHERE h.Linha = ? AND h.Endereco = ? ORDER BY h.id DESC LIMIT 1"))) {
        fail(q);
        return std::nullopt;
    }
    q.addBindValue(line_);
    q.addBindValue(unit_);
    if (!run(q))
        return std::nullopt;
    if (!q.next()) {
        if (q.lastError().isValid()) {
            fail(q);
            return std::nullopt;
        }
        return std::optional<NewestRow>();
    }
    // Counted here by hand, because this row is not built through record().
    rowsRead.fetch_add(1, std::memory_order_relaxed);
    // The scalar subquery gives NULL when tbRelogio has no row for the unit, and clockOffset is
    // then left empty.
    const QVariant offset = q.value(3);
    return std::optional<NewestRow>(
        NewestRow{nullable(q, 0), nullable(q, 1), nullable(q, 2),
                  offset.isNull() ? std::nullopt : std::optional<qint64>(offset.toLongLong())});
}

} // namespace qm
