/*
 * Computes production figures per machine and shift, and the stop lists, from the line's database.
 * For each machine, computeRows reads the timeline's spans through unitSpans, indexes them in
 * SpanIndex, and splits each shift's planned intervals into worked, stopped, off and no-data time.
 * Pieces come from the live counter's blocks or, when a machine has none in the range, from the
 * collections' counter values shared out in proportion to worked time. computeStops walks the same
 * spans for stopped or energized runs, attributes them to shifts and attaches entered reasons;
 * pareto then groups those by reason. Figures holds only additive sums, so ratios are derived
 * after rows are combined.
 */
#include "core/oee/oee.h"

#include "core/analytics/timeline.h"
#include "core/common/text_file.h"
#include "core/common/work_dir.h"
#include "core/oee/piece_series.h"
#include "core/settings/settings_file.h"
#include "core/store/database.h"
#include "core/store/oee_rows.h"
#include "core/store/sql_dialect.h"
#include "core/store/unit_rows.h"

#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <map>

namespace qm::oee {

namespace {

// Length of the intersection of [a0,a1) and [b0,b1), zero when they do not meet: 10..20 with
// 15..30 gives 20-15 = 5, while 10..20 with 25..30 gives max(0, -5) = 0.
qint64 overlap(qint64 a0, qint64 a1, qint64 b0, qint64 b1)
{
    return std::max<qint64>(0, std::min(a1, b1) - std::max(a0, b0));
}

// One state held over the half-open interval [start, end), in seconds.
struct Span {
    qint64 start;
    qint64 end;
    MachineState state;
};

// The unit's spans over the days from..to (merged where one state runs on),
// as the timeline computes them.
std::optional<std::vector<Span>> unitSpans(Database &db, const Machine &m, const QDate &from, const QDate &to,
                                           const QDateTime &now, QString *error)
{
    // The timeline is asked for whole days from..to, with the unit given as the machine's address
    // in text.
    RangeQuery q;
    q.db = db.connection();
    q.dialect = db.dialect();
    q.line = db.line();
    q.unit = QString::number(m.address);
    q.name = m.name;
    q.fromText = fixedDate(from);
    q.toText = fixedDate(to);
    q.now = now;
    const auto tl = computeTimeline(q, error);
    if (!tl)
        return std::nullopt;
    std::vector<Span> spans;
    for (const StateSpan &s : tl->spans) {
        // None is folded into NoData so that both count as unknown time and merge with each other
        // below.
        const MachineState st = s.state == MachineState::None ? MachineState::NoData : s.state;
        const qint64 a = wallSeconds(s.start), z = wallSeconds(s.end);
        // Empty or inverted spans are dropped, so every kept span has positive length and the
        // index's bisection sees strictly advancing ends.
        if (z <= a)
            continue;
        // A span continuing the previous one in the same state with no gap extends it: Working
        // 100..200 then Working 200..260 become one span 100..260.
        if (!spans.empty() && spans.back().state == st && spans.back().end == a)
            spans.back().end = z;
        else
            spans.push_back({a, z, st});
    }
    return spans;
}

// The spans in time order with running sums of worked time, so a span's
// overlap and the time worked between two moments are found by bisection.
class SpanIndex {
public:
    // workedBefore_[i] holds the worked seconds of spans 0..i-1, so it has one entry more than
    // spans: Working 0..100, Stopped 100..150, Working 150..200 give 0, 100, 100, 150.
    explicit SpanIndex(const std::vector<Span> &spans) : spans_(spans)
    {
        workedBefore_.reserve(spans.size() + 1);
        workedBefore_.push_back(0);
        for (const Span &s : spans)
            workedBefore_.push_back(workedBefore_.back() + (s.state == MachineState::Working ? s.end - s.start : 0));
    }
    // Calls `visit(span, from, to)` for each span's part inside [a, z).
    template <typename F>
    void visit(qint64 a, qint64 z, F &&visitPart) const
    {
        // Finds the first span ending after `a`, the earliest that can reach into [a, z); this
        // relies on the spans being in time order, as unitSpans returns them.
        auto it = std::upper_bound(spans_.begin(), spans_.end(), a,
                                   [](qint64 t, const Span &s) { return t < s.end; });
        for (; it != spans_.end() && it->start < z; ++it) {
            const qint64 from = std::max(a, it->start), to = std::min(z, it->end);
            // Parts clipped to nothing are skipped, so visitPart always receives a positive
            // length.
            if (to > from)
                visitPart(*it, from, to);
        }
    }
    // Worked seconds inside [a, z) as the difference of two prefix sums; an empty or inverted
    // interval gives 0.
    qint64 workedIn(qint64 a, qint64 z) const { return z > a ? workedUntil(z) - workedUntil(a) : 0; }

private:
    // Worked seconds before moment t: spans ending at or before t are summed in workedBefore_, and
    // a Working span straddling t adds its part from start to t. With the spans above, t = 170
    // finds i = 2, w = 100, and adds 170-150 = 20, giving 120.
    qint64 workedUntil(qint64 t) const
    {
        const auto it = std::upper_bound(spans_.begin(), spans_.end(), t,
                                         [](qint64 v, const Span &s) { return v < s.end; });
        const size_t i = size_t(it - spans_.begin());
        qint64 w = workedBefore_[i];
        if (it != spans_.end() && it->state == MachineState::Working && t > it->start)
            w += t - it->start;
        return w;
    }
    // Only a reference is kept: the vector given to the constructor must outlive the index.
    const std::vector<Span> &spans_;
    std::vector<qint64> workedBefore_;
};

// The collections' counter values of a unit near the range: when each
// collection was (the PC's time) and the pieces it found since the one before.
std::optional<std::vector<std::pair<qint64, qint64>>> collectionCounts(Database &db, int address, const QDate &from,
                                                                      const QDate &to, QString *error)
{
    // Forward-only, since the rows are read once, in order.
    QSqlQuery q(db.connection());
    q.setForwardOnly(true);
    const QString key = sqlDialect::dataLinKey(db.dialect());
    // One row per collection, grouped by its date and time columns and keeping the largest counter
    // value; the key expression for the day range comes from the dialect.
    q.prepare(QStringLiteral("SELECT DATATX, HORATX, MAX(Contador) FROM tbHorimetro WHERE Linha = ? AND Endereco = ? "
                             "AND %1 >= ? AND %1 <= ? GROUP BY DATATX, HORATX")
                  .arg(key));
    q.addBindValue(db.line());
    q.addBindValue(address);
    // The days are widened to one before `from` and two after `to`, so collections just outside
    // the range, which bound its first and last intervals, are read too.
    q.addBindValue(from.addDays(-1).toString(QStringLiteral("yyyyMMdd")));
    q.addBindValue(to.addDays(2).toString(QStringLiteral("yyyyMMdd")));
    if (!q.exec()) {
        *error = q.lastError().text();
        return std::nullopt;
    }
    std::vector<std::pair<qint64, qint64>> counts;
    while (q.next()) {
        const StampDate d = parseStampDate(q.value(0).toString());
        const auto t = parseStampTime(q.value(1).toString());
        // Rows whose date or time does not parse, or that carry no counter value, are skipped.
        if (!d.date || !t || q.value(2).isNull())
            continue;
        // The moment is the date at midnight UTC in seconds plus the parsed time offset.
        counts.push_back({QDateTime(*d.date, QTime(0, 0), Qt::UTC).toSecsSinceEpoch() + *t, q.value(2).toLongLong()});
    }
    // Sorted by moment, so each neighbouring pair is two consecutive collections.
    std::sort(counts.begin(), counts.end());
    return counts;
}

struct Interval64 {
    qint64 a;
    qint64 z;
};

// A shift window's planned intervals, converted to seconds.
std::vector<Interval64> plannedOf(const ShiftWindow &w)
{
    std::vector<Interval64> out;
    for (const Interval &i : w.planned)
        out.push_back({wallSeconds(i.first), wallSeconds(i.second)});
    return out;
}

// The windows of the shifts asked for.
std::vector<ShiftWindow> requestWindows(const ShiftCalendar &c, const Request &r)
{
    // An empty shift name keeps every window; otherwise only windows with exactly that name
    // remain.
    std::vector<ShiftWindow> windows = shiftWindows(c, r.from, r.to);
    if (!r.shift.isEmpty())
        windows.erase(std::remove_if(windows.begin(), windows.end(),
                                     [&](const ShiftWindow &w) { return w.shift != r.shift; }),
                      windows.end());
    return windows;
}

} // namespace

// True only when the settings file is read and its trimmed "ContadorReset" value is exactly "1"; a
// missing file or key gives false.
bool collectionsResetCounters(const WorkDir &dir)
{
    const auto lines = readTextLines(dir.settingsPath());
    return lines && settings::value(*lines, QStringLiteral("ContadorReset")).trimmed() == QLatin1String("1");
}

// Counts and times add, while the two flags are or-ed, so a sum is coarse, or has rejects entered,
// when any of its parts does.
void Figures::add(const Figures &o)
{
    scheduled += o.scheduled;
    noData += o.noData;
    worked += o.worked;
    stopped += o.stopped;
    off += o.off;
    pieces += o.pieces;
    coarse = coarse || o.coarse;
    piecesNoData += o.piecesNoData;
    workedCounted += o.workedCounted;
    idealSeconds += o.idealSeconds;
    machinesWithoutIdeal += o.machinesWithoutIdeal;
    piecesRated += o.piecesRated;
    rejects += o.rejects;
    rejectsEntered = rejectsEntered || o.rejectsEntered;
}

// For example, 6 h worked of 8 h scheduled with 1 h no data gives 6/7, about 0.857; when planned
// time is zero or less there is no ratio.
std::optional<double> Figures::availability() const
{
    if (planned() <= 0)
        return std::nullopt;
    return double(worked) / double(planned());
}

std::optional<double> Figures::performance() const
{
    if (workedCounted <= 0)
        return std::nullopt;
    // Ideal seconds over the worked seconds whose pieces are known: 300 pieces x 60 s = 18000 over
    // 20000 s gives 0.9. The ratio is not capped at 1.
    return idealSeconds / double(workedCounted);
}

std::optional<double> Figures::quality() const
{
    if (!rejectsEntered || piecesRated <= 0)
        return std::nullopt;
    // Rejects above the pieces clamp the good count to 0: 200 pieces with 10 rejects give 0.95.
    return std::max(0.0, piecesRated - double(rejects)) / piecesRated;
}

std::optional<double> Figures::oee() const
{
    const auto a = availability(), p = performance();
    if (!a || !p)
        return std::nullopt;
    const auto q = quality();
    // A missing quality counts as 1.0, so OEE is then availability x performance.
    return *a * *p * (q ? *q : 1.0);
}

std::optional<std::vector<Row>> computeRows(Database &db, const Request &r, QString *error)
{
    // Each table is read only if the one before it succeeded; the first failure leaves `rejects`
    // empty and that failure's error is returned.
    OeeTables tables(db);
    const auto calendar = tables.calendar();
    const auto ideal = calendar ? tables.idealCycles() : std::nullopt;
    const auto rejects = ideal ? tables.rejects(r.from, r.to) : std::nullopt;
    if (!rejects) {
        *error = tables.lastError();
        return std::nullopt;
    }
    const std::vector<ShiftWindow> windows = requestWindows(*calendar, r);
    std::vector<Row> rows;
    // No windows (for example, an unknown shift name) gives an empty result, not an error.
    if (windows.empty())
        return rows;
    // The range runs from the first window's start to the latest end of any window.
    const qint64 rangeFrom = wallSeconds(windows.front().start);
    qint64 rangeTo = rangeFrom;
    for (const ShiftWindow &w : windows)
        rangeTo = std::max(rangeTo, wallSeconds(w.end));
    // A night shift of the last day ends the day after.
    const QDate lastDay = QDateTime::fromSecsSinceEpoch(rangeTo - 1, Qt::UTC).date();

    for (const Machine &m : r.machines) {
        const auto spans = unitSpans(db, m, r.from, lastDay, r.now, error);
        if (!spans)
            return std::nullopt;
        const auto blocks = tables.pieceBlocks(m.address, rangeFrom, rangeTo);
        if (!blocks) {
            *error = tables.lastError();
            return std::nullopt;
        }
        const SpanIndex index(*spans);
        std::vector<std::pair<qint64, qint64>> counts;
        // Coarse when the live counter has no block in the range; pieces then come from the
        // collections.
        const bool coarse = blocks->empty();
        if (coarse) {
            const auto c = collectionCounts(db, m.address, r.from, lastDay, error);
            if (!c)
                return std::nullopt;
            counts = *c;
        }
        // Without an ideal cycle, none of this machine's time goes into workedCounted and
        // idealSeconds stays 0.
        const auto cycle = ideal->find(m.address);
        // What the counter found at collection k: the pieces since the one
        // before when collections reset it, else the increase (a drop is a
        // reset made some other way).
        auto made = [&](size_t k) {
            const qint64 now = counts[k].second, before = counts[k - 1].second;
            // Counter values 100 then 130 give 30; with resets at collection, or after a drop such
            // as 130 then 20, the value itself (20) is taken.
            return r.countersResetAtCollection || now < before ? now : now - before;
        };
        for (const ShiftWindow &w : windows) {
            Row row{db.line(), m.address, m.name, w.day, w.shift, w.start, w.end, {}};
            Figures &f = row.figures;
            for (const Interval64 &i : plannedOf(w)) {
                // All planned time is scheduled; whatever the spans leave uncovered is moved to
                // noData after the visit.
                f.scheduled += i.z - i.a;
                qint64 spanned = 0;
                index.visit(i.a, i.z, [&](const Span &sp, qint64 a, qint64 z) {
                    spanned += z - a;
                    switch (sp.state) {
                    case MachineState::Working: f.worked += z - a; break;
                    case MachineState::Stopped:
                    case MachineState::Energized: f.stopped += z - a; break;
                    case MachineState::SwitchedOff: f.off += z - a; break;
                    // NoData and any other state count as unknown time and return before pieces
                    // are counted.
                    default: f.noData += z - a; return;
                    }
                    // Pieces only where the events tell what the machine did:
                    // a series running past the last collection would
                    // otherwise be matched with worked time nobody knows yet.
                    if (coarse)
                        return;
                    // Pieces and covered seconds of the live blocks within this part. Uncovered
                    // seconds of any known state go to piecesNoData, and only covered Working time
                    // counts toward performance.
                    const PieceSum p = piecesIn(*blocks, a, z);
                    f.pieces += p.pieces;
                    f.piecesNoData += (z - a) - p.covered;
                    if (sp.state == MachineState::Working && cycle != ideal->end())
                        f.workedCounted += p.covered;
                });
                // Spans cover the days asked; what they leave out is unknown too.
                f.noData += (i.z - i.a) - spanned;
                if (!coarse)
                    continue;
                // Each collection's pieces shared out over the time worked
                // since the collection before it; known only between the
                // first collection and the last.
                for (size_t k = 1; k < counts.size(); ++k) {
                    // For the interval between collections k-1 and k, clipped to this planned
                    // interval, the pieces of collection k are shared by worked time. If 120
                    // pieces came over 40 worked minutes and 10 of them fall here, this adds 30.
                    // An interval without worked time adds no pieces.
                    const qint64 a = counts[k - 1].first, z = counts[k].first;
                    const qint64 from = std::max(a, i.a), to = std::min(z, i.z);
                    if (to <= from)
                        continue;
                    const qint64 part = index.workedIn(from, to);
                    const qint64 all = index.workedIn(a, z);
                    if (all > 0)
                        f.pieces += double(made(k)) * double(part) / double(all);
                    if (cycle != ideal->end())
                        f.workedCounted += part;
                }
            }
            // The flag is set only when there were at least two collections, which make at least
            // one interval.
            f.coarse = coarse && counts.size() > 1; // two collections make the first estimate
            if (cycle != ideal->end())
                f.idealSeconds = f.pieces * cycle->second;
            else
                f.machinesWithoutIdeal = 1;
            // Rejects are matched by machine, day and shift; if several rows match, the last one
            // wins. piecesRated takes this shift's pieces, so quality covers only shifts with
            // rejects entered.
            for (const RejectRow &rj : *rejects)
                if (rj.address == m.address && rj.day == w.day && rj.shift == w.shift) {
                    f.rejectsEntered = true;
                    f.rejects = rj.rejects;
                    f.piecesRated = f.pieces;
                }
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

std::optional<std::vector<Stop>> computeStops(Database &db, const Request &r, int minSeconds, QString *error)
{
    OeeTables tables(db);
    const auto calendar = tables.calendar();
    if (!calendar) {
        *error = tables.lastError();
        return std::nullopt;
    }
    const std::vector<ShiftWindow> windows = requestWindows(*calendar, r);
    // Without shifts in the calendar, stops are counted against the whole days instead of planned
    // intervals.
    const bool byShift = !calendar->shifts.empty();
    // Midnight of `from` to midnight after `to`, in seconds.
    const qint64 dayFrom = QDateTime(r.from, QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    const qint64 dayTo = QDateTime(r.to.addDays(1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    // Widened to the windows' own bounds, since a night shift may end after the last day.
    qint64 rangeFrom = dayFrom, rangeTo = dayTo;
    for (const ShiftWindow &w : windows) {
        rangeFrom = std::min(rangeFrom, wallSeconds(w.start));
        rangeTo = std::max(rangeTo, wallSeconds(w.end));
    }
    const QDate lastDay = QDateTime::fromSecsSinceEpoch(rangeTo - 1, Qt::UTC).date();
    // Reasons of stops that began up to a day before the range: a stop may run into it.
    const auto reasons = tables.stopReasons(QDateTime::fromSecsSinceEpoch(rangeFrom - 86400, Qt::UTC),
                                            QDateTime::fromSecsSinceEpoch(rangeTo, Qt::UTC));
    if (!reasons) {
        *error = tables.lastError();
        return std::nullopt;
    }
    std::vector<Stop> stops;
    for (const Machine &m : r.machines) {
        // Spans start a day before `from` so a stop that began earlier and runs into the range is
        // seen whole.
        const auto spans = unitSpans(db, m, r.from.addDays(-1), lastDay, r.now, error);
        if (!spans)
            return std::nullopt;
        for (const Span &sp : *spans) {
            // Only Stopped or Energized spans of at least minSeconds are kept: with 300, a
            // 4-minute stop is dropped.
            if ((sp.state != MachineState::Stopped && sp.state != MachineState::Energized)
                || sp.end - sp.start < minSeconds)
                continue;
            Stop s;
            s.line = db.line();
            s.address = m.address;
            s.machine = m.name;
            s.start = QDateTime::fromSecsSinceEpoch(sp.start, Qt::UTC);
            s.end = QDateTime::fromSecsSinceEpoch(sp.end, Qt::UTC);
            if (byShift) {
                // counted sums the overlap with every planned interval of every window; shift and
                // day come from the first window, in window order, that overlaps.
                for (const ShiftWindow &w : windows)
                    for (const Interval64 &i : plannedOf(w)) {
                        const qint64 o = overlap(sp.start, sp.end, i.a, i.z);
                        if (o && s.shift.isEmpty()) {
                            s.shift = w.shift;
                            s.day = w.day;
                        }
                        s.counted += o;
                    }
            } else {
                s.counted = overlap(sp.start, sp.end, dayFrom, dayTo);
                s.day = s.start.date();
            }
            // Stops with no counted time are dropped, such as those lying wholly in breaks or
            // outside the range.
            if (!s.counted)
                continue;
            // A reason matches by address and the exact start moment; if several match, the last
            // one wins.
            for (const StopReasonRow &rr : *reasons)
                if (rr.address == m.address && rr.start == s.start) {
                    s.reason = rr.reason;
                    s.user = rr.user;
                    s.whenUtc = rr.whenUtc;
                }
            stops.push_back(std::move(s));
        }
    }
    return stops;
}

std::vector<ParetoRow> pareto(const std::vector<Stop> &stops)
{
    // Keyed by reason, so each reason appears once, and stops without one collect under kNoReason.
    std::map<QString, ParetoRow> by;
    for (const Stop &s : stops) {
        const QString reason = s.reason.isEmpty() ? kNoReason : s.reason;
        ParetoRow &p = by[reason];
        p.reason = reason;
        p.seconds += s.counted;
        ++p.stops;
    }
    std::vector<ParetoRow> rows;
    for (auto &[k, v] : by)
        rows.push_back(v);
    // Longest stopped time first; equal times are ordered by reason text.
    std::stable_sort(rows.begin(), rows.end(), [](const ParetoRow &a, const ParetoRow &b) {
        return a.seconds != b.seconds ? a.seconds > b.seconds : a.reason < b.reason;
    });
    return rows;
}

QString percentText(std::optional<double> ratio)
{
    if (!ratio)
        return QStringLiteral("-");
    // For example, 0.8567 becomes "85,7%", and no value becomes "-".
    return QString::number(*ratio * 100.0, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')) + QLatin1Char('%');
}

} // namespace qm::oee
