#include "core/schedule/scheduler.h"

#include "core/common/operator.h"
#include "core/common/regional.h"
#include "core/common/text_file.h"
#include "core/device/clock_ops.h"
#include "core/device/registers.h"
#include "core/settings/settings_file.h"
#include "core/station.h"

#include <QHash>
#include <cstdlib>

namespace qm {

namespace {

constexpr qint64 kDayMs = 24 * 3600 * 1000;

QDateTime firstAfter(const QTime &t, const QDateTime &now)
{
    QDateTime at(now.date(), t);
    if (at <= now)
        at = QDateTime(now.date().addDays(1), t);
    return at;
}

} // namespace

QString addressList(const std::vector<uint8_t> &units)
{
    QStringList parts;
    for (uint8_t a : units)
        parts << QString::number(a);
    return parts.join(QLatin1Char(','));
}

QString slotName(int n)
{
    return n == kPeriodSlot ? QStringLiteral("P1") : QStringLiteral("T%1").arg(n);
}

namespace {
std::optional<QTime> readTimeText(const QString &text)
{
    // Read the numbers, then accept only the text the system itself writes for
    // that time: "7:00:00" never equals a time the clock shows as 07:00:00.
    const QString h = text.section(QLatin1Char(':'), 0, 0);
    bool okH = false, okM = false, okS = false;
    const int hh = h.toInt(&okH);
    const int mm = text.section(QLatin1Char(':'), 1, 1).toInt(&okM);
    const int ss = text.section(QLatin1Char(':'), 2, 2).section(QLatin1Char(' '), 0, 0).toInt(&okS);
    if (okH && okM && okS) {
        for (int hour : {hh, hh % 12, hh % 12 + 12}) {
            const QTime t(hour, mm, ss);
            if (t.isValid() && regionalTime(t) == text)
                return t;
        }
    }
    return std::nullopt;
}
} // namespace

std::optional<QTime> parseTimeText(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // Each tick reads every slot's time: keep what the locale made of a text.
    thread_local QHash<QString, std::optional<QTime>> known;
    const auto it = known.constFind(text);
    if (it != known.constEnd())
        return *it;
    if (known.size() > 64)
        known.clear();
    return *known.insert(text, readTimeText(text));
}

bool isSlotTime(int n, const QString &text)
{
    if (text.isEmpty())
        return n == kPeriodSlot;
    return parseTimeText(text).has_value();
}

PeriodPlan nextPeriodTime(const Schedule &s, const QDateTime &after, QDateTime *next)
{
    if (s.period == QLatin1String("00:00:00"))
        return PeriodPlan::ZeroPeriod;
    const auto period = parseTimeText(s.period);
    const auto start = s.slot(kPeriodSlot).time.isEmpty() ? std::optional<QTime>(QTime(0, 0))
                                                          : parseTimeText(s.slot(kPeriodSlot).time);
    const auto end = s.end.isEmpty() ? std::optional<QTime>() : parseTimeText(s.end);
    if (!period || !start || (!s.end.isEmpty() && !end))
        return PeriodPlan::BadTime;
    const qint64 periodMs = period->msecsSinceStartOfDay();
    if (periodMs == 0)
        return PeriodPlan::ZeroPeriod;
    if (!end)
        return PeriodPlan::NoEnd;
    // The window that began yesterday may still be open (an end past midnight).
    for (int day = -1; day <= 1; ++day) {
        const QDate d = after.date().addDays(day);
        const QDateTime from(d, *start);
        const QDateTime until(*end > *start ? d : d.addDays(1), *end);
        qint64 k = 0;
        const qint64 since = from.msecsTo(after);
        if (since >= 0)
            k = since / periodMs + 1;
        const QDateTime t = from.addMSecs(k * periodMs);
        if (t < until) {
            *next = t;
            return PeriodPlan::Planned;
        }
    }
    // Not reached: the next day's start always lies before its end.
    return PeriodPlan::NoEnd;
}

void Scheduler::start(const Schedule &s, const QDateTime &now)
{
    lastTick_ = now;
    shifts_ = {};
    planPeriod(s, now);
}

PeriodPlan Scheduler::planPeriod(const Schedule &s, const QDateTime &now)
{
    // Never a time at or before the latest tick: it had its turn.
    const QDateTime after = lastTick_ && *lastTick_ > now ? *lastTick_ : now;
    QDateTime next;
    const PeriodPlan plan = nextPeriodTime(s, after, &next);
    if (plan == PeriodPlan::Planned) {
        nextPeriod_ = next;
        nextPeriodMs_ = next.toMSecsSinceEpoch();
    } else if (plan == PeriodPlan::NoEnd || !nextPeriod_ || *nextPeriod_ <= after) {
        nextPeriod_.reset();
    }
    // A period or start that does not read (W058, W059) leaves a time still
    // ahead as it was, as "Proxima Coleta" shows it.
    return plan;
}

std::vector<int> Scheduler::tick(const Schedule &s, const QDateTime &now)
{
    std::vector<int> due;
    if (!lastTick_) {
        start(s, now);
        return due;
    }
    const qint64 nowMs = now.toMSecsSinceEpoch();
    const qint64 lastMs = lastTick_->toMSecsSinceEpoch();
    if (nowMs <= lastMs) {
        // The wall clock stepped back (or stands): the latest tick stays the mark.
        if (lastMs - nowMs > kDayMs)
            start(s, now);
        return due;
    }
    for (int n = 1; n < kPeriodSlot; ++n) {
        const ScheduleSlot &slot = s.slot(n);
        const auto t = slot.enabled ? parseTimeText(slot.time) : std::nullopt;
        Pending &p = shifts_[size_t(n - 1)];
        if (!t) {
            p = {};
            continue;
        }
        // Kept from tick to tick: most ticks only compare two numbers.
        if (!p.valid || p.time != *t)
            p = {*t, firstAfter(*t, *lastTick_).toMSecsSinceEpoch(), true};
        if (p.atMs <= nowMs) {
            due.push_back(n);
            p.atMs = firstAfter(*t, now).toMSecsSinceEpoch();
        }
    }
    if (s.slot(kPeriodSlot).enabled) {
        // A time planned while the slot was off may lie behind the last tick.
        if (nextPeriod_ && nextPeriodMs_ <= lastMs)
            planPeriod(s, *lastTick_);
        if (nextPeriod_ && nextPeriodMs_ > lastMs && nextPeriodMs_ <= nowMs) {
            due.push_back(kPeriodSlot);
            lastTick_ = now;
            planPeriod(s, now);
        }
    }
    lastTick_ = now;
    return due;
}

bool Scheduler::due(const Schedule &s, const QDateTime &now) const
{
    if (!lastTick_)
        return false;
    const qint64 nowMs = now.toMSecsSinceEpoch();
    const qint64 lastMs = lastTick_->toMSecsSinceEpoch();
    if (nowMs <= lastMs)
        return false;
    // As tick() decides, without taking anything as fired.
    for (int n = 1; n < kPeriodSlot; ++n) {
        const ScheduleSlot &slot = s.slot(n);
        const auto t = slot.enabled ? parseTimeText(slot.time) : std::nullopt;
        if (!t)
            continue;
        const Pending &p = shifts_[size_t(n - 1)];
        const qint64 atMs = p.valid && p.time == *t ? p.atMs : firstAfter(*t, *lastTick_).toMSecsSinceEpoch();
        if (atMs <= nowMs)
            return true;
    }
    if (!s.slot(kPeriodSlot).enabled)
        return false;
    std::optional<qint64> periodMs;
    if (nextPeriod_ && nextPeriodMs_ > lastMs) {
        periodMs = nextPeriodMs_;
    } else if (nextPeriod_) {
        QDateTime next;
        if (nextPeriodTime(s, *lastTick_, &next) == PeriodPlan::Planned)
            periodMs = next.toMSecsSinceEpoch();
    }
    return periodMs && *periodMs > lastMs && *periodMs <= nowMs;
}

std::optional<QDateTime> Scheduler::nextFiring(const Schedule &s, int n, const QDateTime &now) const
{
    const ScheduleSlot &slot = s.slot(n);
    if (!slot.enabled)
        return std::nullopt;
    if (n == kPeriodSlot) {
        if (nextPeriod_)
            return nextPeriod_;
        QDateTime next;
        if (nextPeriodTime(s, now, &next) == PeriodPlan::Planned)
            return next;
        return std::nullopt;
    }
    const auto t = parseTimeText(slot.time);
    if (!t)
        return std::nullopt;
    return firstAfter(*t, now);
}

QString nextCollectionText(const Schedule &s, const Scheduler &scheduler, const QDateTime &now)
{
    const auto next = scheduler.nextFiring(s, kPeriodSlot, now);
    return next ? regionalTime(next->time()) : QString();
}

PeriodPlan ComputeNextCollection(Schedule &s, Scheduler &scheduler, const QDateTime &now, Operator &op)
{
    const PeriodPlan plan = scheduler.planPeriod(s, now);
    if (plan == PeriodPlan::ZeroPeriod)
        op.message(kW058);
    else if (plan == PeriodPlan::BadTime)
        op.message(kW059);
    // A slot that is off collects nothing: no time is shown for it.
    s.next = nextCollectionText(s, scheduler, now);
    return plan;
}

bool SlotRun::ok() const
{
    if (units.empty())
        return true;
    if (!report.ok() || resetPortFailed)
        return false;
    for (const CounterReset &r : resets)
        if (!r.confirmed)
            return false;
    return true;
}

SlotRun CollectSlot(Station &s, int n, const std::vector<uint8_t> &units, bool resetCounters, qint64 clockLimitSecs)
{
    SlotRun run;
    run.slot = n;
    run.units = units;
    // A slot without units collects nothing, and says nothing to an empty room.
    if (units.empty())
        return run;

    // The operation's own target list; the operator's comes back afterwards.
    const Selection saved = s.selection;
    Selection &sel = s.selection;
    sel.clear();
    for (size_t i = 0; i < units.size() && i < 256; ++i) {
        sel.SelectedAddresses[i + 1] = units[i];
        sel.SelectedText += QString::number(units[i]);
    }
    sel.SelectedCount = int(std::min<size_t>(units.size(), 256));
    // The slot never holds the broadcast address: where the list's focus
    // happens to rest must not stop an unattended collection (W049).
    const int focus = s.machines.currentItem();
    if (focus == 0)
        s.machines.setCurrentItem(-1);
    // Each unit's counter goes to 0 right after its own acknowledgement, not
    // after the whole run: the pieces a unit makes while the later units are
    // downloaded stay on its counter for the next collection.
    auto reset = [&](const UnitOutcome &u) {
        // A clock set moves the unit's time stamps from here on: the step shows
        // in the timeline, which the figures handle, and nothing stored changes.
        if (clockLimitSecs > 0 && u.result == UnitResult::Collected && u.clockOffset
            && std::abs(*u.clockOffset) > clockLimitSecs && !s.stopRequested) {
            const bool set = SetUnitClock(s, kE017);
            (set ? run.clocksSet : run.clocksNotSet).push_back(u.address);
            if (!appendTextLine(s.dir.logPath(), QStringLiteral("Servo ") + s.machines.name(u.address)
                                                     + (set ? QStringLiteral(" relogio acertado pelo PC (")
                                                            : QStringLiteral(" relogio nao acertado ("))
                                                     + clockOffsetNotice(u, s.machines.name(u.address))
                                                     + QStringLiteral(") ") + regionalDateTime(s.clock.wallTime())))
                s.op.message(kE031);
        }
        // Only units whose rows are stored: their counts went with them.
        if (!resetCounters || run.resetPortFailed || u.result != UnitResult::Collected || s.stopRequested)
            return;
        Link &l = s.link;
        if (!l.WriteRegisterPair(0, uint8_t(reg::PieceCounter))) {
            run.resetPortFailed = true; // E035 shown
            return;
        }
        // The write is answered; wait for it within the counter write's limit.
        l.awaitReply(70);
        l.readWaiting();
        const bool confirmed = l.RxCount >= 4 && l.rxCrcOk();
        if (!confirmed)
            l.AppendLogLine(QStringLiteral("Servo ") + s.machines.name(u.address)
                            + QStringLiteral(" Contador nao zerado ") + regionalDateTime(s.clock.wallTime()));
        run.resets.push_back({u.address, confirmed});
    };
    run.report = RunCollection(s, reset);
    if (focus == 0)
        s.machines.setCurrentItem(0);

    s.selection = saved;
    return run;
}

QString slotStartLine(const SlotRun &run, const QDateTime &at)
{
    return QStringLiteral("Coleta automatica %1 iniciada, unidades %2 %3")
        .arg(slotName(run.slot), run.units.empty() ? QStringLiteral("(nenhuma)") : addressList(run.units),
             regionalDateTime(at));
}

QString slotResultLine(const Station &s, const SlotRun &run, const QDateTime &at)
{
    int collected = 0, rows = 0;
    QStringList failures;
    for (const UnitOutcome &u : run.report.units) {
        rows += u.rowsStored;
        if (u.ok())
            ++collected;
        else if (u.result == UnitResult::Collected)
            failures
                << QStringLiteral("%1 (%2: confirmacao nao recebida)").arg(u.address).arg(s.machines.name(u.address));
        else
            failures
                << QStringLiteral("%1 (%2: %3)").arg(u.address).arg(s.machines.name(u.address), describe(u.result));
    }
    QString line = QStringLiteral("Coleta automatica %1 terminada: %2 unidades, %3 coletadas, %4 linhas gravadas, "
                                  "falhas: %5")
                       .arg(slotName(run.slot))
                       .arg(run.units.size())
                       .arg(collected)
                       .arg(rows)
                       .arg(failures.isEmpty() ? QStringLiteral("nenhuma") : failures.join(QStringLiteral(", ")));
    if (!run.resets.empty() || run.resetPortFailed) {
        std::vector<uint8_t> done, notDone;
        for (const CounterReset &r : run.resets)
            (r.confirmed ? done : notDone).push_back(r.address);
        line +=
            QStringLiteral("; contadores zerados: %1").arg(done.empty() ? QStringLiteral("nenhum") : addressList(done));
        if (!notDone.empty())
            line += QStringLiteral("; contadores nao confirmados: %1").arg(addressList(notDone));
        if (run.resetPortFailed)
            line += QStringLiteral("; porta nao abriu para zerar contadores");
    }
    if (!run.clocksSet.empty())
        line += QStringLiteral("; relogios acertados: %1").arg(addressList(run.clocksSet));
    if (!run.clocksNotSet.empty())
        line += QStringLiteral("; relogios nao acertados: %1").arg(addressList(run.clocksNotSet));
    return line + QLatin1Char(' ') + regionalDateTime(at);
}

std::vector<std::pair<QString, LogPriority>> slotUnitLines(const Station &s, const SlotRun &run, const QDateTime &at)
{
    std::vector<std::pair<QString, LogPriority>> lines;
    const QString head = QStringLiteral("Coleta automatica %1: ").arg(slotName(run.slot));
    const QString stamp = QLatin1Char(' ') + regionalDateTime(at);
    for (const UnitOutcome &u : run.report.units) {
        if (u.ok())
            continue;
        // The events stay in a unit that did not answer, for the next slot; a
        // database or a port that fails needs someone at the PC.
        const bool pcSide = u.result == UnitResult::NotStored || u.result == UnitResult::PortLost;
        lines.emplace_back(head + outcomeText(u, s.machines.name(u.address)) + stamp,
                           pcSide ? LogPriority::Error : LogPriority::Warning);
    }
    auto unitLine = [&](uint8_t address, const QString &what) {
        lines.emplace_back(head + QStringLiteral("%1 (%2): ").arg(s.machines.name(address)).arg(address) + what + stamp,
                           LogPriority::Warning);
    };
    for (const CounterReset &r : run.resets)
        if (!r.confirmed)
            unitLine(r.address, QStringLiteral("contador nao zerado"));
    for (const uint8_t a : run.clocksNotSet)
        unitLine(a, QStringLiteral("relogio nao acertado"));
    return lines;
}

SlotRun RunScheduledSlot(Station &s, const Schedule &schedule, int n, const ServicePrint &print)
{
    const ScheduleSlot &slot = schedule.slot(n);
    SlotRun started;
    started.slot = n;
    started.units = slot.SlotAddresses;
    auto say = [&](const QString &line) {
        // A record of the run, not a failure: the status lines stay as the run left them.
        if (!appendTextLine(s.dir.logPath(), line))
            s.op.message(kE031);
        if (print)
            print(line, LogPriority::Info);
    };
    say(slotStartLine(started, s.clock.wallTime()));
    const QStringList settingsLines = readTextLines(s.dir.settingsPath()).value_or(QStringList{});
    const qint64 clockLimit =
        std::max<qint64>(0, settings::toWholeNumber(settings::value(settingsLines, kClockLimitKey)).value_or(0));
    SlotRun run = CollectSlot(s, n, slot.SlotAddresses, schedule.resetCounters, clockLimit);
    const QDateTime ended = s.clock.wallTime();
    say(slotResultLine(s, run, ended));
    // The communication log has each unit's failure in its own words already.
    if (print)
        for (const auto &[line, priority] : slotUnitLines(s, run, ended))
            print(line, priority);
    for (const UnitOutcome &u : run.report.units) {
        if (const QString notice = clockOffsetNotice(u, s.machines.name(u.address)); !notice.isEmpty()) {
            // The unit's events carry its clock: its figures are off until it is set.
            const QString line = notice + QLatin1Char(' ') + regionalDateTime(s.clock.wallTime());
            if (!appendTextLine(s.dir.logPath(), line))
                s.op.message(kE031);
            if (print)
                print(line, LogPriority::Warning);
        }
    }
    return run;
}

void RunSchedule(Station &s, Schedule &schedule, Scheduler &scheduler, const QDateTime &until,
                 const ServicePrint &print, const std::function<void(const SlotRun &, const QDateTime &)> &done,
                 const std::function<void(const QDateTime &)> &beforeTick, const BetweenSlots &between)
{
    if (!scheduler.started())
        scheduler.start(schedule, s.clock.wallTime());
    std::optional<QDateTime> shownNext;
    while (!s.stopRequested) {
        const QDateTime now = s.clock.wallTime();
        if (until.isValid() && now >= until)
            break;
        if (beforeTick)
            beforeTick(now);
        const std::vector<int> due = scheduler.tick(schedule, now);
        for (int n : due) {
            if (s.stopRequested)
                break;
            const QDateTime started = s.clock.wallTime();
            const SlotRun run = RunScheduledSlot(s, schedule, n, print);
            if (done)
                done(run, started);
        }
        if (const auto next = scheduler.nextPeriod(); next != shownNext) {
            shownNext = next;
            schedule.next = next ? regionalTime(next->time()) : QString();
        }
        if (between.run && !s.stopRequested) {
            const QDateTime after = s.clock.wallTime();
            auto slotNear = [&](const QDateTime &t) { return scheduler.due(schedule, t.addMSecs(kYieldAheadMs)); };
            if ((!until.isValid() || after < until) && !slotNear(after) && (!between.wanted || between.wanted(after))) {
                between.run([&] { return s.stopRequested || slotNear(s.clock.wallTime()); });
                // Ticked at once: a slot due by now starts in its own second.
                continue;
            }
        }
        // To the next whole second of the wall clock.
        s.clock.sleepMs(1000 - (due.empty() ? now : s.clock.wallTime()).time().msec());
    }
}

} // namespace qm
