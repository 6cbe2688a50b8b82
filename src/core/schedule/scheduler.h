#pragma once
// The scheduler: which slots fall due on a tick, the period slot's next time,
// and a slot's collection (the same run as "Coletar Dados", then the optional
// piece-counter reset of the units it stored).
//
// A slot fires when its time lies in (previous tick, this tick], so a late tick
// misses nothing; a time that passed while a collection ran fires once after it.
// A gap of several days fires each slot once, not once a day. When the wall
// clock steps back, the time up to the latest tick counts as seen: nothing fires
// twice and nothing behind it is replayed. Only a step back of more than a day
// (a clock that had been set wrong) starts the schedule afresh from the new time.

#include "core/collect/collection.h"
#include "core/common/log_priority.h"
#include "core/schedule/schedule_settings.h"

#include <QDateTime>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace qm {

class Operator;
class Station;

inline const QString kW058 = QStringLiteral("Periodo nao pode ser zero. W058");
inline const QString kW059 = QStringLiteral("Horario fora da faixa de 0 a 23 h. W059");

// "T1" to "T4", "P1".
QString slotName(int n);
// "1,2,12": the addresses for a person to read.
QString addressList(const std::vector<uint8_t> &units);

// A time text exactly as the system writes times ("07:00:00", not "7:00:00").
std::optional<QTime> parseTimeText(const QString &text);
// Whether slot n can fire at `text`: a time text as above. The period slot's
// start may stay empty (it then starts at midnight); a shift's time may not.
bool isSlotTime(int n, const QString &text);

enum class PeriodPlan {
    Planned,    // a next time exists
    NoEnd,      // "Fim" empty: the period slot does not collect
    ZeroPeriod, // W058
    BadTime,    // W059: "Inicio", "Periodo" or "Fim" is not a time
};

// The first "Inicio" + k x "Periodo" after `after`, before "Fim" of its day (an
// end at or before the start lies on the next day). An empty "Inicio" is midnight.
PeriodPlan nextPeriodTime(const Schedule &s, const QDateTime &after, QDateTime *next);

class Scheduler {
public:
    // Nothing at or before `now` fires; the period's next time is planned.
    void start(const Schedule &s, const QDateTime &now);
    bool started() const { return lastTick_.has_value(); }
    void stop() { lastTick_.reset(); }

    // The slots due on the tick at `now`, in slot order; each is then taken as fired.
    std::vector<int> tick(const Schedule &s, const QDateTime &now);
    // Whether a tick at `now` would fire a slot; nothing is taken as fired.
    // Work between ticks asks it to give the line up in time.
    bool due(const Schedule &s, const QDateTime &now) const;

    // Plans the period's next time again (its fields changed, or at start).
    PeriodPlan planPeriod(const Schedule &s, const QDateTime &now);
    std::optional<QDateTime> nextPeriod() const { return nextPeriod_; }

    // When slot n fires next, seen from `now`; nullopt when it does not (disabled,
    // no valid time, no period time).
    std::optional<QDateTime> nextFiring(const Schedule &s, int n, const QDateTime &now) const;

private:
    // The latest tick seen: what lies at or before it has had its turn.
    std::optional<QDateTime> lastTick_;
    // Each shift's first time after the latest tick, with the time it was made from.
    // Instants as milliseconds since the epoch: a tick compares numbers, and
    // converts the local time once.
    struct Pending {
        QTime time;
        qint64 atMs = 0;
        bool valid = false;
    };
    std::array<Pending, kPeriodSlot - 1> shifts_;
    std::optional<QDateTime> nextPeriod_;
    qint64 nextPeriodMs_ = 0;
};

// "Proxima Coleta" as the window shows it and `schedule show` prints it: the
// time of the period slot's next firing, empty when there is none (the slot
// disabled, no end, no valid period).
QString nextCollectionText(const Schedule &s, const Scheduler &scheduler, const QDateTime &now);

// "Proxima Coleta": plans the period and writes its time into `s.next` as
// above. Shows W058 or W059.
PeriodPlan ComputeNextCollection(Schedule &s, Scheduler &scheduler, const QDateTime &now, Operator &op);

struct CounterReset {
    uint8_t address = 0;
    bool confirmed = false; // the unit answered the write
};

struct SlotRun {
    int slot = 0;
    std::vector<uint8_t> units;
    CollectionReport report;
    std::vector<CounterReset> resets;
    bool resetPortFailed = false; // E035
    // Units whose clocks the slot set from the PC's (the settings key
    // `AcertaRelogio`), and those it could not set.
    std::vector<uint8_t> clocksSet = {}, clocksNotSet = {};
    bool ok() const;
};

// Collects slot n's units with the collection run and, when `resetCounters`,
// sets the piece counter of each unit whose rows were stored to 0 right after
// that unit's acknowledgement. The operator's target list is the same afterwards.
// With `clockLimitSecs` above 0, a unit whose clock stands off the PC's by more
// than that many seconds has its clock set right after its collection.
SlotRun CollectSlot(Station &s, int n, const std::vector<uint8_t> &units, bool resetCounters,
                    qint64 clockLimitSecs = 0);

// The settings key of that limit, in seconds; absent or 0: clocks are left alone.
inline const QString kClockLimitKey = QStringLiteral("AcertaRelogio");

// One line each for the start and the result of a scheduled slot, as the
// service prints them and the communication log keeps them.
QString slotStartLine(const SlotRun &run, const QDateTime &at);
QString slotResultLine(const Station &s, const SlotRun &run, const QDateTime &at);

// A line of the service's log with its weight: the start and the result of a
// slot are information; a unit that did not answer (or answered wrongly) is a
// warning; a failure of the PC's side (the database, the port) an error.
using ServicePrint = std::function<void(const QString &line, LogPriority priority)>;

// What the service says of each unit the slot did not serve in full, one line
// each with its weight, after the result line.
std::vector<std::pair<QString, LogPriority>> slotUnitLines(const Station &s, const SlotRun &run, const QDateTime &at);

// A scheduled slot: its start and result lines go to the communication log and
// to `print`, each as it happens; then its units' lines and the clock offsets
// found go to `print`.
SlotRun RunScheduledSlot(Station &s, const Schedule &schedule, int n, const ServicePrint &print = {});

// How long before a slot's time work between slots gives the line up: more
// than its longest exchange (a drain of the line and the hour meter's wait), so
// that it never runs into the slot's second.
constexpr int kYieldAheadMs = 600;

// Work the schedule does between its slots (the live readings): asked after
// each tick whether it has something to do now, it runs given a test it calls
// before each exchange, true when a slot fell due and the line must be given up.
struct BetweenSlots {
    std::function<bool(const QDateTime &now)> wanted;
    std::function<void(const std::function<bool()> &yieldNow)> run;
};

// Runs the schedule on the station's clock, one tick each whole second, until
// the station is asked to stop or the wall clock reaches `until` (when valid).
// Each slot's lines go to `print`; `done` hears of each slot run; `beforeTick`
// may change the schedule (a service reads the settings again when they change).
// `between` runs between ticks when it wants to, never during a slot; a slot
// that falls due while it runs starts on its second.
void RunSchedule(Station &s, Schedule &schedule, Scheduler &scheduler, const QDateTime &until,
                 const ServicePrint &print = {},
                 const std::function<void(const SlotRun &, const QDateTime &started)> &done = {},
                 const std::function<void(const QDateTime &now)> &beforeTick = {}, const BetweenSlots &between = {});

} // namespace qm
