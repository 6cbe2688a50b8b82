#pragma once
// A line's production shifts and days off: what time was planned for
// production. The collection schedule's times are not shifts and never enter
// here. Times are wall times of the units' clocks, as the events are.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace qm::oee {

struct Break {
    QTime start;
    QTime end;
    bool operator==(const Break &) const = default;
};

struct Shift {
    QString name;
    QTime start;
    QTime end;   // at or before `start`: the next day
    QString days; // the weekdays it starts on, digits 1 (Monday) to 7, ascending
    std::vector<Break> breaks;
    bool operator==(const Shift &) const = default;
};

struct ShiftCalendar {
    std::vector<Shift> shifts; // in the order they start in the day
    std::set<QDate> daysOff;
    bool operator==(const ShiftCalendar &) const = default;
};

using Interval = std::pair<QDateTime, QDateTime>; // [first, second), Qt::UTC arithmetic

// One shift as it falls on one day.
struct ShiftWindow {
    QString shift;
    QDate day; // the day it starts on
    QDateTime start;
    QDateTime end;
    std::vector<Interval> planned; // the window without its breaks, in order
    qint64 plannedSeconds() const;
};

// The windows of the shifts that start on the days `from`..`to`, days off
// left out, in time order.
std::vector<ShiftWindow> shiftWindows(const ShiftCalendar &c, const QDate &from, const QDate &to);

// "HH:mm"
std::optional<QTime> parseClock(const QString &text);
QString clockText(const QTime &t);
// "1-5", "12345", "1,3,5" or "1-7": the weekdays as `Shift::days` keeps them.
std::optional<QString> parseDays(const QString &text);
// "12:00-13:00,15:00-15:10" (empty: none).
std::optional<std::vector<Break>> parseBreaks(const QString &text);
QString breaksText(const std::vector<Break> &breaks);

// A shift from the words of the command line and of the CSV; nothing, with
// `error` in the operator's words, when a word is wrong or a break lies
// outside the shift.
std::optional<Shift> makeShift(const QString &name, const QString &start, const QString &end, const QString &days,
                               const QString &breaks, QString *error);
// Nothing, or why the calendar cannot be kept: two shifts of one name, or two
// that overlap on some day.
QString calendarProblem(const ShiftCalendar &c);

// The CSV the calendar is imported from and shown as (separator ";", a header
// line): "turno;NOME;INICIO;FIM;DIAS;PAUSAS" and "folga;DD/MM/AAAA" lines.
std::optional<ShiftCalendar> parseCalendarCsv(const QString &text, QString *error);
QString calendarCsv(const ShiftCalendar &c);

} // namespace qm::oee
