/*
 * Models a line's weekly shifts, their breaks and the days off. It lays them out as dated windows
 * of planned time, and parses and prints the forms an operator types and the semicolon CSV. Times
 * of day become offsets in seconds from the shift's start, so that shifts and breaks crossing
 * midnight are handled with plain integer arithmetic. makeShift and parseCalendarCsv reject bad
 * input with an error in Portuguese. calendarCsv writes the lines that parseCalendarCsv reads
 * back.
 */
#include "core/oee/shift_calendar.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace qm::oee {

namespace {

QDateTime at(const QDate &d, const QTime &t)
{
    // Times in UTC have no daylight saving jumps, so addSecs of a shift's length always lands on
    // its clock end.
    return QDateTime(d, t, Qt::UTC);
}

// The seconds after the shift's start at which a time of day falls, within
// the day the shift spans.
qint64 offsetInShift(const Shift &s, const QTime &t)
{
    // For example, in a shift starting at 22:00, the time 01:00 gives -75600 + 86400 = 10800.
    qint64 off = s.start.secsTo(t);
    if (off < 0)
        off += 86400;
    return off;
}

qint64 shiftLength(const Shift &s)
{
    // An end equal to the start means a 24-hour shift. For 22:00 to 06:00, the length is -57600 +
    // 86400 = 28800.
    qint64 len = s.start.secsTo(s.end);
    if (len <= 0)
        len += 86400;
    return len;
}

// A break's start and end as seconds after the shift's start.
std::pair<qint64, qint64> breakOffsets(const Shift &s, const Break &b)
{
    const qint64 from = offsetInShift(s, b.start);
    // A break may cross midnight. For example, 23:30 to 00:15 in a 22:00 shift gives 5400 to 8100.
    qint64 len = b.start.secsTo(b.end);
    if (len <= 0)
        len += 86400;
    return {from, from + len};
}

// Returns the first problem found, or an empty string.
QString problemOfBreaks(const Shift &s)
{
    std::vector<std::pair<qint64, qint64>> spans;
    for (const Break &b : s.breaks) {
        const auto span = breakOffsets(s, b);
        // A break that starts before the shift's start wraps to a large offset, so it is reported
        // as outside the shift.
        if (span.second > shiftLength(s))
            return QStringLiteral("Pausa %1 fora do turno %2 (%3 a %4)")
                .arg(breaksText({b}), s.name, clockText(s.start), clockText(s.end));
        spans.push_back(span);
    }
    std::sort(spans.begin(), spans.end());
    // The comparison is strict, so one break may end exactly where the next begins.
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second)
            return QStringLiteral("Pausas sobrepostas no turno %1").arg(s.name);
    return QString();
}

QStringList csvCells(const QString &line)
{
    QStringList cells = line.split(QLatin1Char(';'));
    for (QString &c : cells)
        c = c.trimmed();
    return cells;
}

} // namespace

qint64 ShiftWindow::plannedSeconds() const
{
    qint64 s = 0;
    for (const Interval &i : planned)
        s += i.first.secsTo(i.second);
    return s;
}

std::vector<ShiftWindow> shiftWindows(const ShiftCalendar &c, const QDate &from, const QDate &to)
{
    std::vector<ShiftWindow> windows;
    // An invalid `from` yields no windows instead of looping forever.
    for (QDate d = from; d.isValid() && d <= to; d = d.addDays(1)) {
        // A day off removes only the shifts that start on it. A night shift from the day before
        // still runs into it.
        if (c.daysOff.count(d))
            continue;
        // dayOfWeek gives 1 for Monday through 7 for Sunday, which matches the digits kept in
        // `Shift::days`.
        const QChar weekday = QChar(u'0' + d.dayOfWeek());
        for (const Shift &s : c.shifts) {
            if (!s.days.contains(weekday))
                continue;
            ShiftWindow w;
            w.shift = s.name;
            w.day = d;
            w.start = at(d, s.start);
            w.end = w.start.addSecs(shiftLength(s));
            std::vector<std::pair<qint64, qint64>> breaks;
            for (const Break &b : s.breaks)
                breaks.push_back(breakOffsets(s, b));
            std::sort(breaks.begin(), breaks.end());
            // Walks the sorted breaks, adding the stretch before each one. Taking the larger end
            // keeps overlapping breaks from opening a gap twice.
            qint64 cursor = 0;
            for (const auto &[bFrom, bTo] : breaks) {
                if (bFrom > cursor)
                    w.planned.push_back({w.start.addSecs(cursor), w.start.addSecs(bFrom)});
                cursor = std::max(cursor, bTo);
            }
            if (cursor < shiftLength(s))
                w.planned.push_back({w.start.addSecs(cursor), w.end});
            windows.push_back(std::move(w));
        }
    }
    // Each day's windows follow the calendar's order, so sorting gives time order even if the
    // shifts are not sorted.
    std::sort(windows.begin(), windows.end(),
              [](const ShiftWindow &a, const ShiftWindow &b) { return a.start < b.start; });
    return windows;
}

std::optional<QTime> parseClock(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,2}):([0-9]{2})$"));
    const auto m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    // QTime rejects values such as 24:00 or 7:60, which the pattern lets through.
    const QTime t(m.captured(1).toInt(), m.captured(2).toInt());
    if (!t.isValid())
        return std::nullopt;
    return t;
}

QString clockText(const QTime &t)
{
    return t.toString(QStringLiteral("HH:mm"));
}

// A range must ascend. A list may repeat digits or come in any order: "3,1,3" gives "13".
std::optional<QString> parseDays(const QString &text)
{
    const QString t = text.trimmed();
    static const QRegularExpression range(QStringLiteral("^([1-7])-([1-7])$"));
    static const QRegularExpression list(QStringLiteral("^[1-7](,?[1-7])*$"));
    QString days;
    if (const auto m = range.match(t); m.hasMatch()) {
        const int a = m.captured(1).toInt(), b = m.captured(2).toInt();
        if (a > b)
            return std::nullopt;
        for (int d = a; d <= b; ++d)
            days += QChar(u'0' + d);
        return days;
    }
    if (!list.match(t).hasMatch())
        return std::nullopt;
    for (int d = 1; d <= 7; ++d)
        if (t.contains(QChar(u'0' + d)))
            days += QChar(u'0' + d);
    return days;
}

std::optional<std::vector<Break>> parseBreaks(const QString &text)
{
    std::vector<Break> breaks;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return breaks;
    for (const QString &part : t.split(QLatin1Char(','))) {
        const QStringList ends = part.split(QLatin1Char('-'));
        if (ends.size() != 2)
            return std::nullopt;
        const auto from = parseClock(ends[0]), to = parseClock(ends[1]);
        // A break whose two ends are equal is rejected, so every break has a length.
        if (!from || !to || *from == *to)
            return std::nullopt;
        breaks.push_back({*from, *to});
    }
    return breaks;
}

QString breaksText(const std::vector<Break> &breaks)
{
    QStringList parts;
    for (const Break &b : breaks)
        parts << clockText(b.start) + QLatin1Char('-') + clockText(b.end);
    return parts.join(QLatin1Char(','));
}

// The checks run in the order of the arguments, and the first failure fills `error`.
std::optional<Shift> makeShift(const QString &name, const QString &start, const QString &end, const QString &days,
                               const QString &breaks, QString *error)
{
    Shift s;
    s.name = name.trimmed();
    // The name is a cell of the calendar's CSV: no separator, and nothing a
    // spreadsheet would take for a formula.
    static const QRegularExpression formulaLike(QStringLiteral("^[=+\\-@]"));
    if (s.name.isEmpty() || s.name.contains(QLatin1Char(';')) || s.name.contains(QLatin1Char('"'))
        || formulaLike.match(s.name).hasMatch()) {
        *error = QStringLiteral("Nome de turno invalido: ") + name;
        return std::nullopt;
    }
    const auto from = parseClock(start), to = parseClock(end);
    if (!from || !to) {
        *error = QStringLiteral("Hora invalida (HH:MM): ") + (from ? end : start);
        return std::nullopt;
    }
    s.start = *from;
    s.end = *to;
    const auto d = parseDays(days);
    if (!d) {
        *error = QStringLiteral("Dias invalidos (de 1 a 7, segunda = 1; por exemplo 1-5): ") + days;
        return std::nullopt;
    }
    s.days = *d;
    const auto b = parseBreaks(breaks);
    if (!b) {
        *error = QStringLiteral("Pausas invalidas (HH:MM-HH:MM, separadas por virgula): ") + breaks;
        return std::nullopt;
    }
    s.breaks = *b;
    if (const QString why = problemOfBreaks(s); !why.isEmpty()) {
        *error = why;
        return std::nullopt;
    }
    return s;
}

QString calendarProblem(const ShiftCalendar &c)
{
    // Each shift is checked for a repeated name and for problems with its breaks before any
    // overlap test.
    for (size_t i = 0; i < c.shifts.size(); ++i) {
        for (size_t j = i + 1; j < c.shifts.size(); ++j)
            if (c.shifts[i].name == c.shifts[j].name)
                return QStringLiteral("Turno repetido: ") + c.shifts[i].name;
        if (const QString why = problemOfBreaks(c.shifts[i]); !why.isEmpty())
            return why;
    }
    // Two weeks without days off hold every way two shifts can meet.
    ShiftCalendar every = c;
    every.daysOff.clear();
    // The fixed day is a Monday, so the fourteen days cover each weekday twice, including the
    // week's wrap from Sunday to Monday.
    const QDate monday(2024, 1, 1);
    const auto windows = shiftWindows(every, monday, monday.addDays(13));
    // The windows are sorted by start, so any later window that starts before this one ends
    // overlaps it. The first such pair is reported.
    for (size_t i = 0; i < windows.size(); ++i)
        for (size_t j = i + 1; j < windows.size() && windows[j].start < windows[i].end; ++j)
            return QStringLiteral("Turnos sobrepostos: %1 e %2").arg(windows[i].shift, windows[j].shift);
    return QString();
}

std::optional<ShiftCalendar> parseCalendarCsv(const QString &text, QString *error)
{
    ShiftCalendar c;
    int n = 0;
    for (QString line : text.split(QLatin1Char('\n'))) {
        ++n;
        line = line.trimmed();
        // A byte order mark can only begin the first line.
        if (n == 1 && line.startsWith(QChar(0xFEFF)))
            line = line.mid(1);
        // The header line, or any line starting with "tipo;", is skipped.
        if (line.isEmpty() || line.startsWith(QLatin1String("tipo;"), Qt::CaseInsensitive))
            continue;
        const QStringList cells = csvCells(line);
        // Splitting always gives at least one cell, so this is valid on any line.
        const QString kind = cells[0].toLower();
        auto fail = [&](const QString &why) {
            *error = QStringLiteral("Linha %1: %2").arg(n).arg(why);
            return std::nullopt;
        };
        if (kind == QLatin1String("turno")) {
            if (cells.size() < 5 || cells.size() > 6)
                return fail(QStringLiteral("esperado turno;NOME;INICIO;FIM;DIAS;PAUSAS"));
            QString why;
            // With five cells, `value(5)` is empty, which means no breaks.
            const auto s = makeShift(cells[1], cells[2], cells[3], cells[4], cells.value(5), &why);
            if (!s)
                return fail(why);
            c.shifts.push_back(*s);
        } else if (kind == QLatin1String("folga")) {
            const QDate d = cells.size() == 2 ? QDate::fromString(cells[1], QStringLiteral("dd/MM/yyyy")) : QDate();
            if (!d.isValid())
                return fail(QStringLiteral("esperado folga;DD/MM/AAAA"));
            c.daysOff.insert(d);
        } else {
            return fail(QStringLiteral("tipo desconhecido (turno ou folga): ") + cells[0]);
        }
    }
    // A stable sort keeps the file's order for shifts with equal starts.
    std::stable_sort(c.shifts.begin(), c.shifts.end(), [](const Shift &a, const Shift &b) { return a.start < b.start; });
    if (const QString why = calendarProblem(c); !why.isEmpty()) {
        *error = why;
        return std::nullopt;
    }
    return c;
}

QString calendarCsv(const ShiftCalendar &c)
{
    // The header written here is the line that parseCalendarCsv skips, so the output can be read
    // back in.
    QString out = QStringLiteral("tipo;nome;inicio;fim;dias;pausas\n");
    for (const Shift &s : c.shifts)
        out += QStringLiteral("turno;%1;%2;%3;%4;%5\n")
                   .arg(s.name, clockText(s.start), clockText(s.end), s.days, breaksText(s.breaks));
    // The set gives the days off in ascending order.
    for (const QDate &d : c.daysOff)
        out += QStringLiteral("folga;") + d.toString(QStringLiteral("dd/MM/yyyy")) + QLatin1Char('\n');
    return out;
}

} // namespace qm::oee
