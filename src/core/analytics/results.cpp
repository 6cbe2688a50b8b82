#include "core/analytics/results.h"

#include "core/station.h"

#include <QLocale>

namespace qm {

namespace {

constexpr qint64 kDay = 86400;

// The general error report of a conversion no walk catches itself.
QString notADate(const QString &text)
{
    return QStringLiteral("\"%1\" nao e uma data valida").arg(text);
}
QString notATime(const QString &text)
{
    return QStringLiteral("\"%1\" nao e uma hora valida").arg(text);
}

// Texts are held at most 20 characters long, as the walks keep them.
QString held(const std::optional<QString> &v)
{
    return v.value_or(QString()).left(20);
}

// The unit's row counts when its date is known and lies in [from, to]. A date
// that does not convert is reported and the row is passed over.
bool RowInRange(const EventRecord &r, const QDate &from, const QDate &to, const Notices &n)
{
    if (!r.DataLin)
        return false;
    const auto d = parseDayFirstDate(*r.DataLin);
    if (!d) {
        n.message(kE064);
        return false;
    }
    return *d >= from && *d <= to;
}

// (date2, time2) minus (date1, time1), in seconds; a negative span is returned as
// it is. A moment that does not convert is reported and counts zero.
qint64 EventInterval(const QString &date2, const QString &time2, const QString &date1, const QString &time1,
                     const Notices &n)
{
    const auto m2 = parseMoment(date2, time2);
    const auto m1 = parseMoment(date1, time1);
    if (!m2 || !m1) {
        n.message(kE065);
        return 0;
    }
    return *m2 - *m1;
}

struct Mark {
    QString date, time;
    bool set = false;
    void take(const std::optional<QString> &d, const std::optional<QString> &t)
    {
        date = held(d);
        time = held(t);
        set = true;
    }
    void clear() { *this = Mark{}; }
};

} // namespace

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
    case MachineState::None:
        break;
    }
    return QString();
}

QString FormatHoursMinutes(qint64 seconds)
{
    // Both parts are cut toward zero, as C++ division does.
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    return QString::number(hours) + QLatin1Char(':') + QString::asprintf("%.2lld", static_cast<long long>(minutes));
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

std::optional<qint64> computeWorkedTime(const RangeQuery &q, const Notices &n, ResultTotals &totals)
{
    qint64 T = 0;
    totals.SwitchedOffTotal = 0;
    const QString fromText = q.fromText.left(20);
    const QString toText = q.toText.left(20);
    if (fromText.isEmpty()) {
        n.message(kW063);
        return std::nullopt;
    }
    if (toText.isEmpty()) {
        n.message(kW064);
        return std::nullopt;
    }
    const auto S = parseDayFirstDate(fromText);
    const auto E = parseDayFirstDate(toText);
    if (!S || !E) {
        n.message(kE060);
        return std::nullopt;
    }
    if (!q.db.isOpen()) {
        n.error(q.dbError);
        return std::nullopt;
    }
    UnitRows rows(q.db, q.unit);
    const auto candidates = rows.candidates(*S, *E);
    if (!candidates) {
        n.error(rows.lastError());
        return std::nullopt;
    }

    bool open = false;
    bool offRowMet = false;
    QString onDate, onTime;
    qint64 consumedUpTo = -1; // the closing row of an on-event is not examined on its own
    for (const EventRecord &r : *candidates) {
        if (r.id <= consumedUpTo || !RowInRange(r, *S, *E, n))
            continue;
        // Up to the first stop of the range the machine is taken as working
        // since midnight. The value replaces the total, as it always has.
        if (!offRowMet && r.Hoff && !r.Hoff->isEmpty()) {
            const auto t = parseTimeOfDay(held(r.Hoff));
            if (!t) {
                n.error(notATime(held(r.Hoff)));
                return std::nullopt;
            }
            T = *t;
        }
        onDate = held(r.DataLin);
        onTime = held(r.Hon);
        if (onTime.isEmpty()) {
            offRowMet = true;
            continue;
        }
        open = true;

        // The closing row is the unit's own next row: collections append unit by
        // unit, so the next row of the table may be another machine's. The last
        // row of the unit closes itself.
        const auto next = rows.nextRow(r.id);
        if (!next) {
            n.error(rows.lastError());
            return std::nullopt;
        }
        const EventRecord &closing = next->has_value() ? **next : r;
        consumedUpTo = closing.id;
        QString offDate = held(closing.DataLin);
        const auto closingDate = parseDayFirstDate(offDate);
        if (!closingDate) {
            n.error(notADate(offDate));
            return std::nullopt;
        }
        if (*closingDate > *E)
            break;
        QString offTime = held(closing.Hoff);
        if (!offTime.isEmpty()) {
            open = false;
        } else {
            // Without a stop the span is a whole number of days between the
            // dates (zero on the same day), unless it is closed at the present.
            offTime = onTime;
            if (q.untilNow) {
                offTime = fixedTime(q.now.time());
                offDate = fixedDate(q.now.date());
                open = false;
            }
        }
        T += EventInterval(offDate, offTime, onDate, onTime, n);
    }
    if (open) {
        // An on-event left open works until the end of its day.
        const auto t = parseTimeOfDay(onTime);
        if (!t) {
            n.message(kE060A);
            return std::nullopt;
        }
        T += kDay - *t;
    }
    totals.EnergizedTotal = T;
    return T;
}

std::optional<StoppedFigures> computeStoppedTime(const RangeQuery &q, const Notices &n, ResultTotals &totals)
{
    const QString fromText = q.fromText.left(20);
    const QString toText = q.toText.left(20);
    if (fromText.isEmpty()) {
        n.message(kW065);
        return std::nullopt;
    }
    if (toText.isEmpty()) {
        n.message(kW066);
        return std::nullopt;
    }
    const auto S = parseDayFirstDate(fromText);
    const auto E = parseDayFirstDate(toText);
    if (!S || !E) {
        n.message(kE061);
        return std::nullopt;
    }
    if (!q.db.isOpen()) {
        n.message(kE062);
        return std::nullopt;
    }
    UnitRows rows(q.db, q.unit);
    const auto candidates = rows.candidates(*S, *E);
    if (!candidates) {
        n.message(kE062);
        return std::nullopt;
    }

    StoppedFigures f;
    qint64 stopped = 0;
    int matched = 0;
    Mark lineOn, on, off, lineOff;
    for (const EventRecord &r : *candidates) {
        if (!RowInRange(r, *S, *E, n))
            continue;
        if (r.HLinOn) {
            lineOn.take(r.DataLin, r.HLinOn);
            f.last = MachineState::Energized;
            f.lastDate = lineOn.date;
            f.lastTime = lineOn.time;
        } else if (r.Hon) {
            on.take(r.DataLin, r.Hon);
            f.last = MachineState::Working;
            f.lastDate = on.date;
            f.lastTime = on.time;
            if (matched == 0) {
                // Stopped from midnight up to the first start of the range.
                const auto t = parseTimeOfDay(on.time);
                if (!t) {
                    n.message(kE062);
                    return std::nullopt;
                }
                stopped += *t;
            }
            if (lineOn.set) {
                stopped += EventInterval(on.date, on.time, lineOn.date, lineOn.time, n);
                lineOn.clear();
            } else if (off.set) {
                stopped += EventInterval(on.date, on.time, off.date, off.time, n);
                off.clear();
            }
        } else if (r.Hoff) {
            off.take(r.DataLin, r.Hoff);
            f.last = MachineState::Stopped;
            f.lastDate = off.date;
            f.lastTime = off.time;
        } else if (r.HLinOff) {
            lineOff.take(r.DataLin, r.HLinOff);
            f.last = MachineState::SwitchedOff;
            f.lastDate = lineOff.date;
            f.lastTime = lineOff.time;
            if (off.set) {
                stopped += EventInterval(lineOff.date, lineOff.time, off.date, off.time, n);
                off.clear();
            }
        }
        ++matched;
    }
    if (f.last == MachineState::Stopped) {
        // A stop left open lasts until the end of its day.
        const auto t = parseTimeOfDay(off.time);
        if (!t) {
            n.error(notATime(off.time));
            return std::nullopt;
        }
        stopped += kDay - *t;
    }
    totals.EnergizedTotal += stopped;
    // The calendar days of the range, both ends included, less the energized time.
    totals.SwitchedOffTotal += (1 + S->daysTo(*E)) * kDay - totals.EnergizedTotal;
    f.stopped = stopped;
    f.energized = totals.EnergizedTotal;
    f.switchedOff = totals.SwitchedOffTotal;
    return f;
}

std::optional<PieceFigures> computePieceTotal(const RangeQuery &q, const Notices &n)
{
    const QString fromText = q.fromText.left(10);
    const QString toText = q.toText.left(10);
    if (fromText.isEmpty()) {
        n.message(kW061);
        return std::nullopt;
    }
    if (toText.isEmpty()) {
        n.message(kW062);
        return std::nullopt;
    }
    if (!q.db.isOpen()) {
        n.message(kE056);
        return std::nullopt;
    }
    const auto S = parseDayFirstDate(fromText);
    const auto E = parseDayFirstDate(toText);
    if (!S || !E) {
        n.message(kE058);
        return std::nullopt;
    }
    UnitRows rows(q.db, q.unit);
    const auto candidates = rows.candidates(*S, *E);
    if (!candidates) {
        n.message(kE059);
        return std::nullopt;
    }
    // The count the unit reported at its last event of the range, not a
    // difference between the ends of the range.
    PieceFigures f;
    for (const EventRecord &r : *candidates) {
        if (!RowInRange(r, *S, *E, n))
            continue;
        f.current = r.Contador.value_or(QString()).left(255);
        if (!f.current.isEmpty())
            f.last = f.current;
    }
    return f;
}

std::optional<double> UnitFigures::workedShare() const
{
    if (!worked || !stopped || stopped->energized <= 0)
        return std::nullopt;
    return 100.0 * double(*worked) / double(stopped->energized);
}

UnitFigures computeUnitFigures(RangeQuery q, const Notices &n)
{
    UnitFigures u;
    u.unit = q.unit;
    ResultTotals totals;
    q.untilNow = false; // "Resultado" clears the until-now switch first
    u.worked = computeWorkedTime(q, n, totals);
    u.stopped = computeStoppedTime(q, n, totals);
    u.pieces = computePieceTotal(q, n);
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
    }

    const QString energized = formatThousandths(f.energized);
    s.view.setText(kTeEnergizadoSexa, FormatHoursMinutes(f.energized));
    s.view.setText(kTeEnergizado, energized);
    s.view.setText(kEdit2, energized + QStringLiteral("horas"));
    s.view.setText(kTeTDesligado, formatThousandths(f.switchedOff));
    s.view.setText(kTeTDesligadoSexa, FormatHoursMinutes(f.switchedOff));
}

void showPieces(Station &s, const PieceFigures &f)
{
    s.view.setText(kEdit2, f.current);
    s.view.setText(kLabel2, QStringLiteral(" Total Pecas"));
    s.view.setText(kTePecas, f.last);
    s.view.setText(kLabel3, QStringLiteral("Endereco do Servo"));
    if (f.current.isEmpty()) {
        s.view.setText(kEdit1, kNoMachineOrRange);
        s.view.setText(kEdit2, kNotOperated);
    }
}

// The unit the fields show: the first selected one.
QString firstUnit(const Station &s)
{
    const QStringList units = selectedUnits(s);
    return units.isEmpty() ? QString() : units.first();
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
    q.unit = unit;
    q.fromText = from;
    q.toText = to;
    q.now = s.clock.wallTime();
    q.untilNow = s.view.checked(kCheckBox3);
    return q;
}

void WorkedTime(Station &s, const QString &from, const QString &to, ResultTotals &totals)
{
    s.view.setText(kTeTrabalhado, QString());
    const RangeQuery q = stationQuery(s, firstUnit(s), from, to);
    if (const auto T = computeWorkedTime(q, stationNotices(s), totals))
        showWorked(s, *T);
}

void StoppedTime(Station &s, const QString &from, const QString &to, ResultTotals &totals)
{
    s.view.setText(kTeParado, QString());
    const RangeQuery q = stationQuery(s, firstUnit(s), from, to);
    if (const auto f = computeStoppedTime(q, stationNotices(s), totals))
        showStopped(s, *f);
}

void PieceTotal(Station &s, const QString &from, const QString &to)
{
    s.view.setText(kTePecas, QString());
    const RangeQuery q = stationQuery(s, firstUnit(s), from, to);
    if (const auto f = computePieceTotal(q, stationNotices(s)))
        showPieces(s, *f);
}

void Button19Click(Station &s, const QString &from, const QString &to)
{
    if (s.selection.SelectedText.isEmpty()) {
        s.op.message(kW047Pieces);
        return;
    }
    PieceTotal(s, from, to);
}

void CheckBox3Change(Station &s, const QString &from, const QString &to)
{
    s.view.setText(kLabel20, untilNowCaption(s));
    // Only the worked time is refreshed; the other figures stay as they were.
    ResultTotals totals;
    WorkedTime(s, from, to, totals);
}

std::vector<UnitFigures> btResultFaixaClick(Station &s, const QString &from, const QString &to)
{
    if (s.selection.SelectedText.isEmpty()) {
        s.op.message(kW005);
        return {};
    }
    if (s.view.checked(kCheckBox3)) {
        s.view.setChecked(kCheckBox3, false);
        CheckBox3Change(s, from, to);
    }
    ResultTotals totals;
    WorkedTime(s, from, to, totals);
    StoppedTime(s, from, to, totals);
    PieceTotal(s, from, to);

    // The comparison table: every selected unit by the same walks, without
    // repeating the first unit's messages for the others.
    const QStringList units = selectedUnits(s);
    std::vector<UnitFigures> table;
    for (const QString &unit : units) {
        UnitFigures u = computeUnitFigures(stationQuery(s, unit, from, to), silentNotices());
        u.name = s.machines.name(unit.toInt());
        table.push_back(std::move(u));
    }
    if (units.size() > 1)
        s.view.setText(kEdit3, units.first());
    return table;
}

} // namespace qm
