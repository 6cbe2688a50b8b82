#include "core/analytics/results.h"

#include "core/station.h"

#include <QLocale>

namespace qm {

namespace {

constexpr qint64 kDay = 86400;

// Moments are seconds since 1970 in UTC arithmetic (no daylight-saving jump
// enters a span), counted without building a date-time per row.
constexpr qint64 kEpochJulianDay = 2440588;

qint64 moment(const QDate &d, qint64 secs)
{
    return (d.toJulianDay() - kEpochJulianDay) * kDay + secs;
}

QDateTime dateTimeOf(qint64 m)
{
    return QDateTime::fromSecsSinceEpoch(m, Qt::UTC);
}

// The state the unit is in after an event of this kind, as the spans count it.
MachineState spanState(MachineState event)
{
    return event == MachineState::Energized ? MachineState::Stopped : event;
}

// The event a row records: its kind by the first column that is not null, in
// the order the state line reads them, and that column's time.
struct RowEvent {
    MachineState kind = MachineState::None;
    const std::optional<QString> *time = nullptr;
};
RowEvent rowEvent(const EventRecord &r)
{
    if (r.HLinOn)
        return {MachineState::Energized, &r.HLinOn};
    if (r.Hon)
        return {MachineState::Working, &r.Hon};
    if (r.Hoff)
        return {MachineState::Stopped, &r.Hoff};
    if (r.HLinOff)
        return {MachineState::SwitchedOff, &r.HLinOff};
    return {};
}

// Texts are held at most 20 characters long, as the walks keep them.
QString held(const std::optional<QString> &v)
{
    return v.value_or(QString()).left(20);
}

// The checks of one figure's dates, with that figure's codes.
struct DateCodes {
    const QString &noStart, &noEnd, &invalid;
    int width; // characters of the date texts read
};

std::optional<std::pair<QDate, QDate>> checkDates(const RangeQuery &q, const DateCodes &c, const Notices &n)
{
    const QString fromText = q.fromText.left(c.width);
    const QString toText = q.toText.left(c.width);
    if (fromText.isEmpty()) {
        n.message(c.noStart);
        return std::nullopt;
    }
    if (toText.isEmpty()) {
        n.message(c.noEnd);
        return std::nullopt;
    }
    const auto S = parseDayFirstDate(fromText);
    const auto E = parseDayFirstDate(toText);
    if (!S || !E) {
        n.message(c.invalid);
        return std::nullopt;
    }
    return std::make_pair(*S, *E);
}

// A collection stamp: the fixed form, or a regional one an earlier version
// wrote where it tells one moment. `ambiguous`: a date that does not.
std::optional<qint64> stampMoment(const NewestRow &r, bool *ambiguous)
{
    *ambiguous = false;
    if (!r.DATATX || !r.HORATX)
        return std::nullopt;
    const StampDate d = parseStampDate(*r.DATATX);
    *ambiguous = d.ambiguous;
    const std::optional<int> t = parseStampTime(*r.HORATX);
    if (!d.date || !t)
        return std::nullopt;
    return moment(*d.date, *t);
}

// The spans of a range, laid down event by event. The cursor never moves
// back, so an event before it moves the state and counts no time. The spans
// themselves are kept only when asked for: the figures need the sums alone,
// so their memory stays flat however long the range.
class Lane {
public:
    Lane(qint64 start, qint64 end, bool keepSpans) : cursor_(start), end_(end), keepSpans_(keepSpans) {}

    void setState(MachineState s) { state_ = s; }
    // Is `at` before what the lane has already counted?
    bool behind(qint64 at) const { return at < cursor_; }
    // The present state lasts until `until` (within the range).
    void runTo(qint64 until, MachineState state)
    {
        const qint64 end = std::min(until, end_);
        if (end <= cursor_)
            return;
        if (keepSpans_) {
            if (!tl.spans.empty() && tl.spans.back().state == state && lastEnd_ == cursor_)
                tl.spans.back().end = dateTimeOf(end);
            else
                tl.spans.push_back(StateSpan{dateTimeOf(cursor_), dateTimeOf(end), state});
            lastEnd_ = end;
        }
        tl.total[size_t(state)] += end - cursor_;
        cursor_ = end;
    }
    void runTo(qint64 until) { runTo(until, state_); }

    UnitTimeline tl;

private:
    qint64 cursor_;
    qint64 end_;
    bool keepSpans_;
    qint64 lastEnd_ = 0;
    // Until a row tells the state, nothing is known.
    MachineState state_ = MachineState::NoData;
};

} // namespace

QString backInTimeNotice(const QString &unit, const QString &name, qint64 rowId)
{
    const QString who = name.isEmpty() ? unit : unit + QStringLiteral(" (") + name + QLatin1Char(')');
    return QStringLiteral("Servo %1: registro %2 volta no tempo, intervalo ignorado").arg(who).arg(rowId);
}

QString ambiguousStampNotice(const QString &unit, const QString &name, const QString &date)
{
    const QString who = name.isEmpty() ? unit : unit + QStringLiteral(" (") + name + QLatin1Char(')');
    return QStringLiteral("Servo %1: data da ultima coleta \"%2\" ambigua (dia/mes ou mes/dia), "
                          "conhecido ate o fim do dia do ultimo evento")
        .arg(who, date);
}

QString stateWord(MachineState s)
{
    switch (s) {
    case MachineState::Energized:
        return QStringLiteral("Energizado");
    case MachineState::Working:
        return QStringLiteral("Trabalhando");
    case MachineState::Stopped:
        return QStringLiteral("Parado");
    case MachineState::SwitchedOff:
        return QStringLiteral("Desligado");
    case MachineState::NoData:
        return QStringLiteral("sem dados");
    case MachineState::None:
        break;
    }
    return QString();
}

QString stateColor(MachineState s)
{
    switch (s) {
    case MachineState::Energized:
        return QStringLiteral("#ffff00");
    case MachineState::Working:
        return QStringLiteral("#00ff00");
    case MachineState::Stopped:
        return QStringLiteral("#ff0000");
    case MachineState::SwitchedOff:
        return QStringLiteral("#808080");
    case MachineState::NoData:
        return QStringLiteral("#ffffff");
    case MachineState::None:
        break;
    }
    return QString();
}

QString FormatHoursMinutes(qint64 seconds)
{
    // Both parts are cut toward zero; the sign stands once, in front.
    const qint64 magnitude = seconds < 0 ? -seconds : seconds;
    const qint64 hours = magnitude / 3600;
    const qint64 minutes = (magnitude % 3600) / 60;
    return (seconds < 0 && magnitude >= 60 ? QStringLiteral("-") : QString()) + QString::number(hours)
           + QLatin1Char(':') + QString::asprintf("%.2lld", static_cast<long long>(minutes));
}

QString formatThousandths(qint64 seconds)
{
    QString t = QString::number(double(seconds) / 3600.0, 'f', 3);
    t.replace(QLatin1Char('.'), QLocale().decimalPoint());
    return t;
}

QString dateTimeText(const QDateTime &moment)
{
    if (moment.time() == QTime(0, 0))
        return fixedDate(moment.date());
    return fixedDate(moment.date()) + QLatin1Char(' ') + fixedTime(moment.time());
}

std::optional<double> UnitFigures::workedShare() const
{
    if (!worked || !stopped || stopped->energized <= 0)
        return std::nullopt;
    return 100.0 * double(*worked) / double(stopped->energized);
}

UnitFigures computeUnitFigures(RangeQuery q, const Notices &n, int parts)
{
    UnitFigures u;
    u.unit = q.unit;
    u.name = q.name;
    std::optional<std::pair<QDate, QDate>> times, pieces;
    if (parts & kWorkedPart)
        times = checkDates(q, {kW063, kW064, kE060, 20}, n);
    if (parts & kStoppedPart) {
        const auto stopped = checkDates(q, {kW065, kW066, kE061, 20}, n);
        if (!(parts & kWorkedPart))
            times = stopped;
    }
    // The piece total looks for the table before it converts the dates; its
    // message follows those of the times, as its walk ran last.
    bool piecesWithoutTable = false;
    if (parts & kPiecesPart) {
        if (q.fromText.left(10).isEmpty())
            n.message(kW061);
        else if (q.toText.left(10).isEmpty())
            n.message(kW062);
        else if (!q.db.isOpen())
            piecesWithoutTable = true;
        else
            pieces = checkDates(q, {kW061, kW062, kE058, 10}, n);
    }
    const auto &range = times ? times : pieces;
    if (!range) {
        if (piecesWithoutTable)
            n.message(kE056);
        return u;
    }
    const QDate S = range->first;
    const QDate E = range->second;
    if (E < S || (times && pieces && pieces->second < pieces->first)) {
        n.message(kRangeReversed);
        return u;
    }
    if (!q.db.isOpen()) {
        if (times) {
            n.error(q.dbError);
            if (parts & kStoppedPart)
                n.message(kE062);
        }
        if (piecesWithoutTable)
            n.message(kE056);
        return u;
    }
    auto readFailed = [&](const QString &why) {
        if (times) {
            n.error(why);
            if (parts & kStoppedPart)
                n.message(kE062);
        }
        if (pieces)
            n.message(kE059);
        return u;
    };

    UnitRows rows(q.db, q.dialect, q.line, q.unit);
    if (!rows.open(S, E))
        return readFailed(rows.lastError());
    const auto before = rows.rowBefore(S);
    if (!before)
        return readFailed(rows.lastError());
    const auto newest = rows.newestRow();
    if (!newest)
        return readFailed(rows.lastError());

    const qint64 rangeStart = moment(S, 0);
    const qint64 rangeEnd = moment(E.addDays(1), 0);
    Lane lane(rangeStart, rangeEnd, parts & kTimelinePart);
    lane.tl.unit = q.unit;
    lane.tl.name = q.name;
    if (*before) {
        const RowEvent e = rowEvent(**before);
        if (e.kind != MachineState::None)
            lane.setState(spanState(e.kind));
    }

    StoppedFigures f;
    PieceFigures p;
    std::optional<qint64> highWater;
    bool backNamed = false;
    QString lastDateText;
    QDate lastDate;
    const bool ok = rows.forEach([&](const EventRecord &r) {
        if (!r.DataLin)
            return;
        // Neighbouring rows share their date: convert it once.
        if (*r.DataLin != lastDateText || !lastDate.isValid()) {
            lastDateText = *r.DataLin;
            lastDate = parseDayFirstDate(*r.DataLin).value_or(QDate());
        }
        if (!lastDate.isValid()) {
            n.message(kE064);
            return;
        }
        if (lastDate < S || lastDate > E)
            return;
        p.current = r.Contador.value_or(QString()).left(255);
        if (!p.current.isEmpty())
            p.last = p.current;
        const RowEvent e = rowEvent(r);
        if (e.kind == MachineState::None)
            return;
        f.last = e.kind;
        f.lastDate = held(r.DataLin);
        f.lastTime = held(*e.time);
        const auto t = parseTimeOfDay(held(*e.time));
        if (!t) {
            n.message(kE065);
            return;
        }
        const qint64 at = moment(lastDate, *t);
        // Before the unit's first known event the lane stays without data.
        if (lane.behind(at)) {
            if (!backNamed) {
                n.message(backInTimeNotice(q.unit, q.name, r.id));
                backNamed = true;
            }
        } else {
            lane.runTo(at);
        }
        if (!highWater || at > *highWater)
            highWater = at;
        lane.setState(spanState(e.kind));
    });
    if (!ok)
        return readFailed(rows.lastError());

    // What is known ends at the last collection, or at the present when asked,
    // both on the unit's own clock: its events carry it, the stamp and the
    // present are the PC's. A unit without rows has no state to run on.
    const qint64 offset = *newest ? (*newest)->clockOffset.value_or(0) : 0;
    qint64 knownUntil = rangeEnd;
    bool stamped = false;
    if (q.untilNow) {
        knownUntil = moment(q.now.date(), q.now.time().msecsSinceStartOfDay() / 1000) + offset;
    } else if (*newest) {
        bool ambiguous = false;
        if (const auto stamp = stampMoment(**newest, &ambiguous)) {
            knownUntil = *stamp + offset;
            stamped = true;
        } else if (const auto d = parseDayFirstDate(held((*newest)->DataLin)))
            knownUntil = moment(d->addDays(1), 0);
        if (ambiguous)
            n.message(ambiguousStampNotice(q.unit, q.name, *(*newest)->DATATX));
    }
    // Events stamped after it (a unit's clock ahead of the PC) are known all
    // the same; without a stamp, the newest event's day is known to its end.
    if (highWater && *highWater > knownUntil)
        knownUntil = q.untilNow || stamped ? *highWater : *highWater - *highWater % kDay + kDay;
    lane.runTo(knownUntil);
    lane.runTo(rangeEnd, MachineState::NoData);
    // No event in the range, but a state carried into it and known there: that
    // is the state the range shows, with the event that began it.
    if (f.last == MachineState::None && *before && knownUntil > rangeStart) {
        const RowEvent e = rowEvent(**before);
        if (e.kind != MachineState::None) {
            f.last = e.kind;
            f.lastDate = held((*before)->DataLin);
            f.lastTime = held(*e.time);
        }
    }

    const auto &total = lane.tl.total;
    if (times) {
        if (parts & kWorkedPart)
            u.worked = total[size_t(MachineState::Working)];
        if (parts & kStoppedPart) {
            f.stopped = total[size_t(MachineState::Stopped)];
            f.energized = total[size_t(MachineState::Working)] + f.stopped;
            f.switchedOff = total[size_t(MachineState::SwitchedOff)];
            f.noData = total[size_t(MachineState::NoData)];
            u.stopped = f;
        }
        if (parts & kTimelinePart)
            u.timeline = std::move(lane.tl);
    }
    if (pieces)
        u.pieces = p;
    return u;
}

// ---- the station ---------------------------------------------------------------

namespace {

Notices stationNotices(Station &s)
{
    return Notices{[&s](const QString &t) { s.op.message(t); }, [&s](const QString &t) { s.op.error(t); }};
}

Notices silentNotices()
{
    return Notices{[](const QString &) {}, [](const QString &) {}};
}

QString untilNowCaption(Station &s)
{
    return s.view.checked(kCheckBox3) ? QStringLiteral("Ate ") + dateTimeText(s.clock.wallTime()) : kUntilNow;
}

void showWorked(Station &s, qint64 T)
{
    const QString thousandths = formatThousandths(T);
    s.view.setText(kTeTrabalhoSexa, FormatHoursMinutes(T));
    s.view.setText(kTeTrabalhado, thousandths);
    s.view.setText(kEdit2, thousandths + QStringLiteral("horas"));
    s.view.setText(kLabel3, QStringLiteral("Endereco do Servo"));
    s.view.setText(kLabel2, QStringLiteral("Total Trabalhado 1/1000 h"));
    s.view.setText(kLabel20, untilNowCaption(s));
}

void showStopped(Station &s, const StoppedFigures &f)
{
    const QString stopped = formatThousandths(f.stopped);
    s.view.setText(kLabel2, QStringLiteral("Tempo Parado 1/1000h"));
    s.view.setText(kTeParadoSexa, FormatHoursMinutes(f.stopped));
    s.view.setText(kTeParado, stopped);
    s.view.setText(kEdit2, stopped + QStringLiteral("horas"));

    s.view.setText(kLabel1, QStringLiteral("Estado do Servo em:"));
    s.view.setText(kLabel3, QStringLiteral("Endereco do Servo"));
    if (f.last != MachineState::None) {
        s.view.setText(kEdit1, f.lastDate + QStringLiteral("  ") + f.lastTime + QLatin1Char(' ') + stateWord(f.last));
        s.view.setColor(kEdit1, stateColor(f.last));
    } else {
        // No state known in the range: no colour of an earlier result stands beside its notice.
        s.view.setColor(kEdit1, QString());
    }

    const QString energized = formatThousandths(f.energized);
    s.view.setText(kTeEnergizadoSexa, FormatHoursMinutes(f.energized));
    s.view.setText(kTeEnergizado, energized);
    s.view.setText(kEdit2, energized + QStringLiteral("horas"));
    s.view.setText(kTeTDesligado, formatThousandths(f.switchedOff));
    s.view.setText(kTeTDesligadoSexa, FormatHoursMinutes(f.switchedOff));
    s.view.setText(kTeSemDados, formatThousandths(f.noData));
    s.view.setText(kTeSemDadosSexa, FormatHoursMinutes(f.noData));
}

// `stateShown`: the time figures showed a state in the range, so a range
// without rows is not called one the machine did not work in.
void showPieces(Station &s, const PieceFigures &f, bool stateShown)
{
    s.view.setText(kEdit2, f.current);
    s.view.setText(kLabel2, QStringLiteral(" Total Pecas"));
    s.view.setText(kTePecas, f.last);
    s.view.setText(kLabel3, QStringLiteral("Endereco do Servo"));
    if (f.current.isEmpty() && !stateShown) {
        s.view.setText(kEdit1, kNoMachineOrRange);
        s.view.setText(kEdit2, kNotOperated);
    }
}

// The fields a computation of `parts` fills are cleared first, as each
// figure's routine always cleared its field.
void clearFields(Station &s, int parts)
{
    if (parts & kWorkedPart)
        s.view.setText(kTeTrabalhado, QString());
    if (parts & kStoppedPart)
        s.view.setText(kTeParado, QString());
    if (parts & kPiecesPart)
        s.view.setText(kTePecas, QString());
}

// The figures of the first selected unit, computed and shown.
UnitFigures showUnit(Station &s, const QString &from, const QString &to, int parts)
{
    const QStringList units = selectedUnits(s);
    clearFields(s, parts);
    if (!units.isEmpty()) {
        const QString name = s.machines.name(units.first().toInt());
        s.view.setText(kLbCampos, units.size() == 1 ? kFieldsOfOne.arg(name, units.first())
                                                    : kFieldsOfFirst.arg(name, units.first()).arg(units.size()));
    }
    UnitFigures u = computeUnitFigures(stationQuery(s, units.value(0), from, to), stationNotices(s), parts);
    if (u.worked)
        showWorked(s, *u.worked);
    if (u.stopped)
        showStopped(s, *u.stopped);
    if (u.pieces)
        showPieces(s, *u.pieces, u.stopped && u.stopped->last != MachineState::None);
    return u;
}

// A range that ends before it starts was refused: it clears every figure it
// would have shown, so no earlier result stands beside the message.
bool refusedRange(Station &s, const QString &from, const QString &to, int parts)
{
    const int width = parts & (kWorkedPart | kStoppedPart) ? 20 : 10;
    const auto S = parseDayFirstDate(from.left(width));
    const auto E = parseDayFirstDate(to.left(width));
    if (!S || !E || !(*E < *S))
        return false;
    if (parts & kWorkedPart)
        s.view.setText(kTeTrabalhoSexa, QString());
    if (parts & kStoppedPart) {
        for (const QString &name : {kTeParadoSexa, kTeEnergizado, kTeEnergizadoSexa, kTeTDesligado, kTeTDesligadoSexa,
                                    kTeSemDados, kTeSemDadosSexa})
            s.view.setText(name, QString());
    }
    return true;
}

} // namespace

QStringList selectedUnits(const Station &s)
{
    QStringList units;
    for (int i = 1; i <= s.selection.SelectedCount; ++i)
        units << QString::number(s.selection.SelectedAddresses[i]);
    return units;
}

RangeQuery stationQuery(Station &s, const QString &unit, const QString &from, const QString &to)
{
    RangeQuery q;
    if (s.events.open(eventDatabasePath(s.config.databasePath, s.dir)))
        q.db = s.events.connection();
    else
        q.dbError = s.events.lastError();
    q.dialect = s.events.dialect();
    q.line = s.events.line();
    q.unit = unit;
    q.name = s.machines.name(unit.toInt());
    q.fromText = from;
    q.toText = to;
    q.now = s.clock.wallTime();
    q.untilNow = s.view.checked(kCheckBox3);
    return q;
}

void Button19Click(Station &s, const QString &from, const QString &to)
{
    if (s.selection.SelectedText.isEmpty()) {
        s.op.message(kW047Pieces);
        return;
    }
    showUnit(s, from, to, kPiecesPart);
}

void CheckBox3Change(Station &s, const QString &from, const QString &to)
{
    s.view.setText(kLabel20, untilNowCaption(s));
    showUnit(s, from, to, kWorkedPart | kStoppedPart);
    refusedRange(s, from, to, kWorkedPart | kStoppedPart);
}

std::vector<UnitFigures> btResultFaixaClick(Station &s, const QString &from, const QString &to)
{
    if (s.selection.SelectedText.isEmpty()) {
        s.op.message(kW005);
        return {};
    }
    // The press computes without the until-now switch; clearing it only
    // restores its caption, since every figure is computed right after.
    if (s.view.checked(kCheckBox3)) {
        s.view.setChecked(kCheckBox3, false);
        s.view.setText(kLabel20, kUntilNow);
    }
    // The window draws the timeline of every unit from the same reading.
    UnitFigures first = showUnit(s, from, to, kAllParts | kTimelinePart);
    if (refusedRange(s, from, to, kAllParts))
        return {};

    // The comparison table: the first unit as computed for the fields, the
    // others by the same reading, without repeating its messages.
    const QStringList units = selectedUnits(s);
    std::vector<UnitFigures> table;
    for (const QString &unit : units) {
        if (table.empty()) {
            table.push_back(std::move(first));
            continue;
        }
        table.push_back(
            computeUnitFigures(stationQuery(s, unit, from, to), silentNotices(), kAllParts | kTimelinePart));
    }
    if (units.size() > 1)
        s.view.setText(kEdit3, units.first());
    return table;
}

} // namespace qm
