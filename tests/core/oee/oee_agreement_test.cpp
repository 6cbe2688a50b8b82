// The rows of the production figures against a plain count, second by second,
// on random calendars (breaks, night shifts, shifts of some weekdays, days off)
// and random event tables (events on the shifts' and breaks' edges, collections
// that end before the range does, units first seen inside it); and a whole-day
// shift adding up to the results' worked and stopped time.

#include "core/analytics/results.h"
#include "core/oee/oee.h"
#include "core/oee/oee_events.h"
#include "core/store/unit_rows.h"
#include "sim/activity_script.h"
#include "support/test_database.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace qm::test {
namespace {

const char *const kAgreementKinds[] = {"Hon", "Hoff", "HLinOn", "HLinOff"};

QString clockOf(int minute)
{
    return QTime(0, 0).addSecs(60 * (minute % 1440)).toString(QStringLiteral("HH:mm"));
}

// Shifts drawn until the calendar can be kept.
oee::ShiftCalendar randomCalendar(QRandomGenerator &rng, const QDate &from, const QDate &to)
{
    while (true) {
        oee::ShiftCalendar c;
        const int n = 1 + int(rng.bounded(3));
        bool ok = true;
        for (int i = 0; i < n && ok; ++i) {
            const int start = int(rng.bounded(1440));
            // Now and then a whole day from any minute.
            const int length = rng.bounded(8) == 0 ? 1440 : 30 + int(rng.bounded(12 * 60));
            QString days;
            for (int d = 1; d <= 7; ++d)
                if (rng.bounded(3) != 0)
                    days += QChar(u'0' + d);
            if (days.isEmpty())
                days = QStringLiteral("3");
            QStringList breaks;
            int cursor = 1 + int(rng.bounded(120));
            for (int b = int(rng.bounded(3)); b > 0 && cursor < length - 5; --b) {
                const int len = 1 + int(rng.bounded(std::min(60, length - cursor - 1)));
                breaks << clockOf(start + cursor) + QLatin1Char('-') + clockOf(start + cursor + len);
                cursor += len + 1 + int(rng.bounded(240));
            }
            QString error;
            const auto s = oee::makeShift(QStringLiteral("T%1").arg(i + 1), clockOf(start), clockOf(start + length),
                                          days, breaks.join(QLatin1Char(',')), &error);
            ok = s.has_value();
            if (ok)
                c.shifts.push_back(*s);
        }
        for (int k = int(rng.bounded(3)); k > 0; --k)
            c.daysOff.insert(from.addDays(rng.bounded(int(from.daysTo(to)) + 1)));
        if (ok && oee::calendarProblem(c).isEmpty())
            return c;
    }
}

QDateTime dayStart(const QDate &d)
{
    return QDateTime(d, QTime(0, 0), Qt::UTC);
}

// A unit's events in time order with their collection stamps: random kinds,
// gaps from a second to hours, a quarter of them on a shift's or break's edge
// (or a second off it); each collection some time after its last event, the
// last one maybe before the range ends. Unit 3 follows the simulator's activity script.
std::vector<OeeEvent> randomEvents(QRandomGenerator &rng, int address, const oee::ShiftCalendar &c, const QDate &from,
                                   const QDate &to)
{
    std::vector<int> edges; // seconds of the day
    for (const oee::Shift &s : c.shifts) {
        edges.push_back(s.start.msecsSinceStartOfDay() / 1000);
        edges.push_back(s.end.msecsSinceStartOfDay() / 1000);
        for (const oee::Break &b : s.breaks) {
            edges.push_back(b.start.msecsSinceStartOfDay() / 1000);
            edges.push_back(b.end.msecsSinceStartOfDay() / 1000);
        }
    }
    // Known from before the range, or first seen inside it.
    QDateTime t =
        dayStart(from).addSecs(rng.bounded(4) == 0 ? qint64(rng.bounded(86400)) : -qint64(rng.bounded(2 * 86400)));
    // A third of the units last collected inside the range.
    const QDateTime end = rng.bounded(3) == 0 ? dayStart(from).addSecs(rng.bounded((from.daysTo(to) + 1) * 86400))
                                              : dayStart(to.addDays(2));
    std::vector<std::pair<QDateTime, const char *>> events;
    if (address == 3) {
        for (const sim::ActivityEvent &e :
             sim::makeActivityScript(t, std::max(1, int(t.daysTo(end)) + 1), rng.generate()))
            if (e.at < end)
                events.push_back({e.at, kAgreementKinds[int(e.kind)]});
    } else {
        while (t < end) {
            events.push_back({t, kAgreementKinds[rng.bounded(4)]});
            const qint64 gap = rng.bounded(3) == 0 ? 1 + rng.bounded(600) : 600 + rng.bounded(6 * 3600);
            QDateTime next = t.addSecs(gap);
            if (rng.bounded(4) == 0) {
                const QDateTime edge =
                    dayStart(next.date()).addSecs(edges[rng.bounded(int(edges.size()))] + int(rng.bounded(3)) - 1);
                if (edge >= t)
                    next = edge;
            }
            t = next;
        }
    }
    // One to three collections, each stamped some time after its last event.
    std::vector<OeeEvent> out;
    const size_t batch = std::max<size_t>(1, (events.size() + 2) / (1 + rng.bounded(3)));
    QDateTime stamp;
    for (size_t i = 0; i < events.size(); ++i) {
        if (i % batch == 0) {
            const QDateTime last = events[std::min(events.size(), i + batch) - 1].first;
            stamp = last.addSecs(rng.bounded(3 * 3600));
        }
        out.push_back({address, events[i].second, events[i].first, stamp, 0});
    }
    return out;
}

// scheduled noData worked stopped off
using Sums = std::array<qint64, 5>;
using RowKey = std::tuple<int, QDate, QString>;

// Second by second: for each second of each shift of each day (days off left
// out) outside its breaks, the state the unit's newest event at or before it
// tells, unless that second is before the unit's first event or at or after
// its last collection.
std::map<RowKey, Sums> plainCount(const oee::ShiftCalendar &c, const QDate &from, const QDate &to,
                                  const std::map<int, std::vector<OeeEvent>> &units)
{
    std::map<RowKey, Sums> out;
    const qint64 origin = dayStart(from).toSecsSinceEpoch();
    const qint64 span = (from.daysTo(to) + 2) * 86400;
    for (const auto &[address, events] : units) {
        // 0 unknown, 1 working, 2 stopped (powered), 3 off.
        std::vector<uint8_t> state(size_t(span), 0);
        const qint64 known = events.empty() ? origin : events.back().collected.toSecsSinceEpoch();
        size_t k = 0;
        uint8_t st = 0;
        for (qint64 s = 0; s < span; ++s) {
            for (; k < events.size() && events[k].at.toSecsSinceEpoch() <= origin + s; ++k) {
                const QString kind = QString::fromLatin1(events[k].kind);
                st = kind == QLatin1String("Hon") ? 1 : kind == QLatin1String("HLinOff") ? 3 : 2;
            }
            state[size_t(s)] = origin + s < known ? st : 0;
        }
        for (QDate d = from; d <= to; d = d.addDays(1)) {
            if (c.daysOff.count(d))
                continue;
            for (const oee::Shift &sh : c.shifts) {
                if (!sh.days.contains(QChar(u'0' + d.dayOfWeek())))
                    continue;
                const int start = sh.start.msecsSinceStartOfDay() / 1000;
                int length = sh.end.msecsSinceStartOfDay() / 1000 - start;
                if (length <= 0)
                    length += 86400;
                Sums &sums = out[RowKey{address, d, sh.name}];
                sums = {};
                for (int i = 0; i < length; ++i) {
                    const int tod = (start + i) % 86400;
                    bool inBreak = false;
                    for (const oee::Break &b : sh.breaks) {
                        const int bs = b.start.msecsSinceStartOfDay() / 1000, be = b.end.msecsSinceStartOfDay() / 1000;
                        inBreak = inBreak || (bs < be ? tod >= bs && tod < be : tod >= bs || tod < be);
                    }
                    if (inBreak)
                        continue;
                    ++sums[0];
                    const uint8_t st = state[size_t(from.daysTo(d) * 86400 + start + i)];
                    ++sums[st == 0 ? 1 : st == 1 ? 2 : st == 2 ? 3 : 4];
                }
            }
        }
    }
    return out;
}

std::vector<std::string> sumsText(const std::map<RowKey, Sums> &rows)
{
    std::vector<std::string> out;
    for (const auto &[k, s] : rows)
        out.push_back(QStringLiteral("%1 %2 %3: %4 %5 %6 %7 %8")
                          .arg(std::get<0>(k))
                          .arg(std::get<1>(k).toString(Qt::ISODate), std::get<2>(k))
                          .arg(s[0])
                          .arg(s[1])
                          .arg(s[2])
                          .arg(s[3])
                          .arg(s[4])
                          .toStdString());
    return out;
}

TEST(OeeAgreement, RowsMatchAPlainCountOnRandomCalendarsAndTables)
{
    TestDatabase base(Backend::SQLite);
    Database db;
    ASSERT_TRUE(db.open(base.path())) << db.lastError().toStdString();
    OeeTables tables(db);
    const std::vector<oee::Machine> machines{
        {1, QStringLiteral("M1")}, {2, QStringLiteral("M2")}, {3, QStringLiteral("M3")}};
    for (quint32 seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        QRandomGenerator rng(seed);
        const QDate from = QDate(2024, 3, 4).addDays(rng.bounded(7));
        const QDate to = from.addDays(rng.bounded(5));
        const oee::ShiftCalendar c = randomCalendar(rng, from, to);
        std::map<int, std::vector<OeeEvent>> units;
        QSqlQuery q(db.connection());
        ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM tbHorimetro")));
        for (const oee::Machine &m : machines) {
            // Now and then a unit never collected.
            units[m.address] =
                rng.bounded(10) == 0 ? std::vector<OeeEvent>{} : randomEvents(rng, m.address, c, from, to);
            ASSERT_TRUE(insertOeeEvents(db, units[m.address]));
        }
        ASSERT_TRUE(tables.saveCalendar(c)) << tables.lastError().toStdString();
        SCOPED_TRACE(oee::calendarCsv(c).toStdString());
        QString error;
        const auto rows = oee::computeRows(db, {from, to, machines, dayStart(to.addDays(30)), QString()}, &error);
        ASSERT_TRUE(rows) << error.toStdString();
        std::map<RowKey, Sums> got;
        for (const oee::Row &r : *rows) {
            const oee::Figures &f = r.figures;
            got[RowKey{r.address, r.day, r.shift}] = {f.scheduled, f.noData, f.worked, f.stopped, f.off};
        }
        EXPECT_EQ(sumsText(got), sumsText(plainCount(c, from, to, units)));

        // A whole day, every day: the rows add up to the results of the range.
        oee::ShiftCalendar allDay;
        allDay.shifts = {*oee::makeShift(QStringLiteral("Dia"), QStringLiteral("00:00"), QStringLiteral("00:00"),
                                         QStringLiteral("1-7"), QString(), &error)};
        ASSERT_TRUE(tables.saveCalendar(allDay)) << tables.lastError().toStdString();
        const auto dayRows = oee::computeRows(db, {from, to, machines, dayStart(to.addDays(30)), QString()}, &error);
        ASSERT_TRUE(dayRows) << error.toStdString();
        for (const oee::Machine &m : machines) {
            qint64 worked = 0, stopped = 0;
            for (const oee::Row &r : *dayRows)
                if (r.address == m.address) {
                    worked += r.figures.worked;
                    stopped += r.figures.stopped;
                }
            RangeQuery rq;
            rq.db = db.connection();
            rq.dialect = db.dialect();
            rq.line = db.line();
            rq.unit = QString::number(m.address);
            rq.name = m.name;
            rq.fromText = fixedDate(from);
            rq.toText = fixedDate(to);
            rq.now = dayStart(to.addDays(30));
            const UnitFigures u = computeUnitFigures(rq, Notices{[](const QString &) {}, [](const QString &) {}});
            ASSERT_TRUE(u.worked && u.stopped) << m.address;
            EXPECT_EQ(worked, *u.worked) << m.address;
            EXPECT_EQ(stopped, u.stopped->stopped) << m.address;
        }
    }
}

} // namespace
} // namespace qm::test
