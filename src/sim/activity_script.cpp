/*
 * Generates a seeded, repeatable script of machine activity, reports the power and working state a
 * script leaves behind, and packs a script into logger bytes. makeActivityScript walks day by day:
 * it powers the unit, alternates runs and stops, and closes the shift. stateAfter gives the
 * ActivityState that a following script should start from. encodeLoggerRecords tracks the last
 * stamped date to choose between full, date and short records.
 */
#include "sim/activity_script.h"

#include <QRandomGenerator>

namespace qm::sim {

namespace {

// Copies `like` so that the result keeps its time zone, then sets the date before the time.
QDateTime on(const QDateTime &like, QDate date, QTime time)
{
    QDateTime at = like; // keeps the time zone of `start`
    at.setDate(date);
    at.setTime(time);
    return at;
}

// Despite its name this returns seconds: a whole number of minutes in lo..hi plus 0..59 seconds.
// For example, lo 0 and hi 40 give 0 to 2459 seconds, ready for addSecs.
int minutes(QRandomGenerator &rng, int lo, int hi)
{
    return 60 * static_cast<int>(rng.bounded(lo, hi + 1)) + static_cast<int>(rng.bounded(60));
}

// Every value leaves the low five bits clear, so it can be ORed over a year or an hour.
uint8_t kindBits(EventKind k)
{
    switch (k) {
    case EventKind::Hoff:
        return 0x80;
    case EventKind::HLinOff:
        return 0xA0;
    case EventKind::Hon:
        return 0xC0;
    case EventKind::HLinOn:
        return 0xE0;
    }
    return 0x80;
}

uint8_t year(QDate d)
{
    // Years 2000..2031 become 0..31; any other year wraps into five bits.
    return static_cast<uint8_t>((d.year() - 2000) & 0x1F);
}

} // namespace

std::vector<ActivityEvent> makeActivityScript(const QDateTime &start, int days, uint32_t seed, ActivityState at)
{
    QRandomGenerator rng(seed);
    std::vector<ActivityEvent> script;
    for (int day = 0; day < days; ++day) {
        const QDate date = start.date().addDays(day);
        const int weekday = date.dayOfWeek();
        // The first day of a script that continues another may find the unit powered.
        const bool carried = day == 0 && at.powered;
        if (weekday == Qt::Sunday && !carried)
            continue;
        QDateTime t;
        QDateTime night;
        bool running = false;
        // A carried day has no morning power-on. On a Sunday or before 06:00, night is start
        // itself, so the loop is skipped and the unit goes off a few minutes after start.
        // Otherwise the normal closing time holds, and the machine keeps running if it was.
        if (carried) {
            night = weekday == Qt::Sunday || start.time() < QTime(6, 0) ? start
                    : weekday == Qt::Saturday ? on(start, date, QTime(12, 30)).addSecs(minutes(rng, 0, 30))
                                              : on(start, date, QTime(22, 0)).addSecs(minutes(rng, 0, 60));
            t = start.addSecs(minutes(rng, 1, 10));
            running = at.working;
        } else {
            t = on(start, date, QTime(6, 30)).addSecs(minutes(rng, 0, 40));
            night = weekday == Qt::Saturday ? on(start, date, QTime(12, 30)).addSecs(minutes(rng, 0, 30))
                                            : on(start, date, QTime(22, 0)).addSecs(minutes(rng, 0, 60));
            // On the first day a later start moves power-on to 1..10 minutes after start, so that
            // nothing falls at or before it.
            if (t <= start)
                t = start.addSecs(minutes(rng, 1, 10));
            if (t.date() != date || t.secsTo(night) < 30 * 60)
                continue; // started too late for a shift that day

            script.push_back({t, EventKind::HLinOn});
            t = t.addSecs(minutes(rng, 2, 15));
        }
        // Each pass moves t forward by at least a minute, so times strictly increase: a stop
        // followed by 1..45 idle minutes, a 1-in-20 supply drop of 1..20 minutes while stopped, or
        // a run of 5..120 minutes.
        while (t < night) {
            if (running) {
                script.push_back({t, EventKind::Hoff});
                running = false;
                t = t.addSecs(minutes(rng, 1, 45));
            } else if (rng.bounded(20) == 0) {
                script.push_back({t, EventKind::HLinOff});
                t = t.addSecs(minutes(rng, 1, 20));
                script.push_back({t, EventKind::HLinOn});
                t = t.addSecs(minutes(rng, 1, 10));
            } else {
                script.push_back({t, EventKind::Hon});
                running = true;
                t = t.addSecs(minutes(rng, 5, 120));
            }
        }
        // End of shift: the last run is cut at closing time.
        t = std::max(t, night);
        if (running) {
            script.push_back({t, EventKind::Hoff});
            t = t.addSecs(minutes(rng, 1, 5));
        }
        script.push_back({t, EventKind::HLinOff});
    }
    return script;
}

ActivityState stateAfter(ActivityState before, const std::vector<ActivityEvent> &events)
{
    // Later events override earlier ones; Hoff keeps the power on, and HLinOff clears both flags.
    for (const ActivityEvent &e : events) {
        switch (e.kind) {
        case EventKind::Hon:
            before = {true, true};
            break;
        case EventKind::Hoff:
            before.working = false;
            break;
        case EventKind::HLinOn:
            before = {true, false};
            break;
        case EventKind::HLinOff:
            before = {false, false};
            break;
        }
    }
    return before;
}

QByteArray encodeLoggerRecords(const std::vector<ActivityEvent> &events)
{
    QByteArray out;
    QDate stamped;
    int dateChanges = 0;
    for (const ActivityEvent &ev : events) {
        const QDate d = ev.at.date();
        const QTime t = ev.at.time();
        const bool newDate = d != stamped;
        // The first event is stamped fully, and later date changes alternate between a date record
        // and a full record. Events on three dates give 7, 4+3 and 7 bytes. Short-circuiting means
        // dateChanges counts only date changes after the first event.
        const bool full = !stamped.isValid() || (newDate && dateChanges++ % 2 == 1);
        const auto put = [&out](int b) { out.append(static_cast<char>(b)); };
        if (full) {
            put(t.second());
            put(t.minute());
            put(t.hour());
            put(d.day());
            put(d.month());
            put(0);
            put(year(d) | kindBits(ev.kind));
        } else {
            if (newDate) {
                put(d.day());
                put(d.month());
                put(0);
                put(year(d) | 0x80);
            }
            put(t.second());
            put(t.minute());
            // The kind rides in the top bits of a short record's hour byte; hours 0..23 fit in the
            // low five bits.
            put(t.hour() | kindBits(ev.kind));
        }
        stamped = d;
    }
    return out;
}

} // namespace qm::sim
