// The saved schedule without a window: `schedule run` collects each slot at its
// time (the service), `schedule show` prints the slots and when each fires next.

#include "cli_commands.h"
#include "core/common/regional.h"
#include "core/link/serial_port.h"
#include "core/schedule/scheduler.h"
#include "core/station.h"
#include "sim/switching_port.h"

#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <csignal>

namespace qm::cli {
namespace {

// SIGTERM and SIGINT only set the station's stop flag (a lock-free atomic, safe in
// a handler): the walk ends after the exchange under way and the loop returns.
std::atomic<Station *> stationToStop{nullptr};
void onStopSignal(int)
{
    if (Station *s = stationToStop.load())
        s->stopRequested = true;
}

class StopSignals {
public:
    explicit StopSignals(Station &s)
    {
        stationToStop = &s;
#ifdef Q_OS_UNIX
        struct sigaction sa = {};
        sa.sa_handler = onStopSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGTERM, &sa, &oldTerm_);
        sigaction(SIGINT, &sa, &oldInt_);
#else
        // Ctrl-C (and Ctrl-Break) in the console that runs the service.
        oldTerm_ = std::signal(SIGTERM, onStopSignal);
        oldInt_ = std::signal(SIGINT, onStopSignal);
        oldBreak_ = std::signal(SIGBREAK, onStopSignal);
#endif
    }
    ~StopSignals()
    {
#ifdef Q_OS_UNIX
        sigaction(SIGTERM, &oldTerm_, nullptr);
        sigaction(SIGINT, &oldInt_, nullptr);
#else
        std::signal(SIGTERM, oldTerm_);
        std::signal(SIGINT, oldInt_);
        std::signal(SIGBREAK, oldBreak_);
#endif
        stationToStop = nullptr;
    }

private:
#ifdef Q_OS_UNIX
    struct sigaction oldTerm_ = {};
    struct sigaction oldInt_ = {};
#else
    using Handler = void (*)(int);
    Handler oldTerm_ = nullptr;
    Handler oldInt_ = nullptr;
    Handler oldBreak_ = nullptr;
#endif
};

// The service's refusals: %1 the port's name, %2 the device node another
// program holds, or why the port could not be opened.
const QString kServiceLineInUse =
    QStringLiteral("A porta %1 esta em uso por outro programa (%2). Coleta automatica nao iniciada.");
const QString kServiceLineNotOpened =
    QStringLiteral("A porta %1 nao pode ser aberta: %2. Coleta automatica nao iniciada.");

bool loadSchedule(Context &c, Schedule &schedule)
{
    Station &s = c.station;
    return LoadScheduleWindow(schedule, s.dir.settingsPath(), s.machines, c.op) == CreateResult::Loaded;
}

bool show(Context &c)
{
    if (!c.args.isEmpty()) {
        c.out << "Uso: schedule show" << Qt::endl;
        return false;
    }
    Station &s = c.station;
    Schedule schedule;
    if (!loadSchedule(c, schedule))
        return false;
    Scheduler scheduler;
    const QDateTime now = s.clock.wallTime();
    scheduler.start(schedule, now);
    if (schedule.slot(kPeriodSlot).enabled)
        ComputeNextCollection(schedule, scheduler, now, c.op);
    for (int n = 1; n <= kSlotCount; ++n) {
        const ScheduleSlot &slot = schedule.slot(n);
        c.out << slotName(n) << ": " << (slot.enabled ? "habilitado" : "desabilitado") << ", "
              << (n == kPeriodSlot ? "inicio " : "horario ") << slot.time;
        if (n == kPeriodSlot)
            c.out << ", periodo " << schedule.period << ", fim " << schedule.end;
        c.out << ", unidades "
              << (slot.SlotAddresses.empty() ? QStringLiteral("(nenhuma)") : addressList(slot.SlotAddresses))
              << ", proxima coleta ";
        const auto next = scheduler.nextFiring(schedule, n, now);
        c.out << (next ? regionalDateTime(*next) : QStringLiteral("nenhuma")) << Qt::endl;
    }
    c.out << "Habilita Reset: " << (schedule.resetCounters ? "sim" : "nao") << Qt::endl;
    return true;
}

bool run(Context &c)
{
    Station &s = c.station;
    // On the simulator's virtual clock a day passes in moments: it runs for a
    // span of that clock, a day unless told otherwise.
    const bool simulated = s.port.portName() == sim::kSimPortName;
    int hours = simulated ? 24 : 0;
    if (c.args.size() == 2 && c.args[0] == QLatin1String("--horas")) {
        bool ok = false;
        hours = c.args[1].toInt(&ok);
        if (!ok || hours < 1) {
            c.out << "Uso: schedule run [--horas N]" << Qt::endl;
            return false;
        }
    } else if (!c.args.isEmpty()) {
        c.out << "Uso: schedule run [--horas N]" << Qt::endl;
        return false;
    }
    Schedule schedule;
    if (!loadSchedule(c, schedule))
        return false;
    // Refuse a line another program holds, before the first slot and not in the
    // middle of a collection. The device stays held for the whole run, also
    // while the port is closed between slots, so that no other master slips in.
    const QString device = s.port.portName();
    const DeviceHold hold(device);
    if (!hold.held() || !s.port.open()) {
        // Windows has no device node behind a COM name: the name stands for it.
        const QString node = deviceNode(device);
        if (hold.inUse() || s.port.inUse())
            c.out << kServiceLineInUse.arg(device, node.isEmpty() ? device : node) << Qt::endl;
        else
            c.out << kServiceLineNotOpened.arg(device, hold.held() ? s.port.errorString() : hold.errorString())
                  << Qt::endl;
        return false;
    }

    StopSignals stopSignals(s);
    Scheduler scheduler;
    const QDateTime now = s.clock.wallTime();
    scheduler.start(schedule, now);
    if (schedule.slot(kPeriodSlot).enabled)
        ComputeNextCollection(schedule, scheduler, now, c.op);
    c.out << "Coleta automatica ativada " << regionalDateTime(now) << Qt::endl;
    for (int n = 1; n <= kSlotCount; ++n)
        if (const auto next = scheduler.nextFiring(schedule, n, now))
            c.out << slotName(n) << ": proxima coleta " << regionalDateTime(*next) << Qt::endl;

    if (!schedule.anyEnabled())
        c.out << "Nenhum horario habilitado: aguardando alteracao dos horarios" << Qt::endl;

    // The window may change the schedule while the service runs: a settings file
    // that changed is read again (a file that no longer loads leaves the schedule as it was).
    const QString path = s.dir.settingsPath();
    QDateTime seen = QFileInfo(path).lastModified();
    auto reload = [&](const QDateTime &at) {
        const QDateTime modified = QFileInfo(path).lastModified();
        if (modified == seen)
            return;
        seen = modified;
        Schedule fresh;
        if (!loadSchedule(c, fresh))
            return;
        fresh.next = schedule.next;
        schedule = fresh;
        if (schedule.slot(kPeriodSlot).enabled)
            ComputeNextCollection(schedule, scheduler, at, c.op);
        else
            scheduler.planPeriod(schedule, at);
        c.out << "Horarios recarregados " << regionalDateTime(at) << Qt::endl;
        for (int n = 1; n <= kSlotCount; ++n)
            if (const auto next = scheduler.nextFiring(schedule, n, at))
                c.out << slotName(n) << ": proxima coleta " << regionalDateTime(*next) << Qt::endl;
    };
    RunSchedule(
        s, schedule, scheduler, hours > 0 ? now.addSecs(qint64(hours) * 3600) : QDateTime(),
        [&](const QString &line) { c.out << line << Qt::endl; }, {}, reload);
    c.out << "Coleta automatica encerrada " << regionalDateTime(s.clock.wallTime()) << Qt::endl;
    s.port.close();
    // Stopping on request is the normal end of a service.
    return true;
}

const CommandRegistration showCommand(QStringLiteral("schedule show"),
                                      QStringLiteral("schedule show          mostra os horarios de coleta automatica e "
                                                     "a proxima coleta de cada um"),
                                      show);
const CommandRegistration runCommand(QStringLiteral("schedule run"),
                                     QStringLiteral("schedule run [--horas N] executa a coleta automatica salva "
                                                    "ate SIGTERM ou por N horas (servico; com --port SIM, 24 h "
                                                    "do relogio virtual); recusa uma porta em uso"),
                                     run);

} // namespace
} // namespace qm::cli
