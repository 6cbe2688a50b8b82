// The saved schedule without a window: `schedule run` collects each slot at its
// time (the service), `schedule show` prints the slots and when each fires next.

#include "cli_commands.h"
#include "cli_service_manager.h"
#include "core/common/command_line.h"
#include "core/common/regional.h"
#include "core/common/text_file.h"
#include "core/link/serial_port.h"
#include "core/schedule/live_readings.h"
#include "core/schedule/scheduler.h"
#include "core/settings/settings_file.h"
#include "core/station.h"
#include "sim/switching_port.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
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

// The live readings' interval as the settings give it: the key's text when it
// is not a valid value (the default is then used), and the interval.
struct LiveSetting {
    int secs = kLiveDefaultSecs;
    QString invalid;
};

LiveSetting liveSetting(const QString &settingsPath)
{
    const QStringList lines = readTextLines(settingsPath).value_or(QStringList{});
    LiveSetting l;
    if (const auto secs = liveIntervalSetting(lines))
        l.secs = *secs;
    else
        l.invalid = settings::value(lines, kLiveKey);
    return l;
}

QString liveText(const LiveSetting &l)
{
    QString t = l.secs > 0 ? QStringLiteral("a cada %1 s").arg(l.secs) : QStringLiteral("desligadas");
    if (!l.invalid.isNull())
        t += QStringLiteral(" (valor invalido de %1: \"%2\")").arg(kLiveKey, l.invalid);
    return t;
}

bool loadSchedule(Context &c, Schedule &schedule)
{
    Station &s = c.station;
    return LoadScheduleWindow(schedule, s.dir.settingsPath(), s.machines, c.op) == CreateResult::Loaded;
}

void printSchedule(Context &c, Schedule &schedule)
{
    Station &s = c.station;
    Scheduler scheduler;
    const QDateTime now = s.clock.wallTime();
    scheduler.start(schedule, now);
    if (schedule.slot(kPeriodSlot).enabled)
        ComputeNextCollection(schedule, scheduler, now, c.op);
    if (c.json()) {
        QJsonArray slotList;
        for (int n = 1; n <= kSlotCount; ++n) {
            const ScheduleSlot &slot = schedule.slot(n);
            QJsonArray units;
            for (uint8_t a : slot.SlotAddresses)
                units.append(int(a));
            const auto next = scheduler.nextFiring(schedule, n, now);
            QJsonObject o{{QStringLiteral("horario"), slotName(n)},
                          {QStringLiteral("habilitado"), slot.enabled},
                          {n == kPeriodSlot ? QStringLiteral("inicio") : QStringLiteral("hora"), slot.time},
                          {QStringLiteral("unidades"), units},
                          {QStringLiteral("proxima_coleta"),
                           next ? QJsonValue(next->toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))) : QJsonValue()}};
            if (n == kPeriodSlot) {
                o.insert(QStringLiteral("periodo"), schedule.period);
                o.insert(QStringLiteral("fim"), schedule.end);
            }
            slotList.append(o);
        }
        printJson(c, QJsonObject{{QStringLiteral("horarios"), slotList},
                                 {QStringLiteral("habilita_reset"), schedule.resetCounters},
                                 {QStringLiteral("ao_vivo_s"), liveSetting(s.dir.settingsPath()).secs}});
        return;
    }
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
    c.out << "Leituras ao vivo: " << liveText(liveSetting(s.dir.settingsPath())) << Qt::endl;
}

// Shows the live readings' interval, or writes it (0 switches them off).
bool live(Context &c)
{
    Station &s = c.station;
    if (c.args.size() > 1)
        return c.badUsage();
    if (c.args.size() == 1) {
        const auto secs = parseLiveInterval(c.args[0]);
        if (!secs)
            return c.badUsage();
        if (!SaveSetting(s.dir.settingsPath(), c.op, QString::number(*secs), kLiveKey))
            return false;
    }
    const LiveSetting l = liveSetting(s.dir.settingsPath());
    if (c.json())
        printJson(c, QJsonObject{{QStringLiteral("ao_vivo_s"), l.secs}});
    else
        c.out << "Leituras ao vivo: " << liveText(l) << Qt::endl;
    return true;
}

bool show(Context &c)
{
    if (!c.args.isEmpty())
        return c.badUsage();
    Schedule schedule;
    if (!loadSchedule(c, schedule))
        return false;
    printSchedule(c, schedule);
    return true;
}

// A value the window would have refused: the command line was wrong.
bool refusedValue(Context &c, const QString &message)
{
    c.op.message(message);
    c.exitCode = kExitUsage;
    return false;
}

// The slot named on the command line: T1 to T4, P1, or its number 1 to 5.
std::optional<int> slotNumber(const QString &text)
{
    for (int n = 1; n <= kSlotCount; ++n)
        if (text.compare(slotName(n), Qt::CaseInsensitive) == 0 || text == QString::number(n))
            return n;
    return std::nullopt;
}

// What the schedule window writes, from the command line: the slot's units (as
// "Salvar Selecao"), its time and enable box, the period's fields and "Habilita
// Reset", checked as the window checks them before anything is written.
bool set(Context &c)
{
    const std::optional<int> slotGiven = c.args.size() == 1 ? slotNumber(c.args[0]) : std::nullopt;
    if (!slotGiven)
        return c.badUsage();
    const int n = *slotGiven;
    const bool enable = c.isSet(QStringLiteral("enable")), disable = c.isSet(QStringLiteral("disable"));
    const QString reset = c.value(QStringLiteral("reset"));
    if ((enable && disable) || (!reset.isEmpty() && reset != QLatin1String("on") && reset != QLatin1String("off"))
        || (n != kPeriodSlot && (c.isSet(QStringLiteral("period")) || c.isSet(QStringLiteral("end")))))
        return c.badUsage();
    Station &s = c.station;
    Schedule schedule;
    if (!loadSchedule(c, schedule))
        return false;
    ScheduleSlot &slot = schedule.slot(n);
    s.machines.clearSelection();
    if (c.isSet(QStringLiteral("units"))) {
        const auto addresses = parseSelectionText(c.value(QStringLiteral("units")));
        if (addresses && std::find(addresses->begin(), addresses->end(), 0) != addresses->end())
            return refusedValue(c, kW056);
        if (!selectAddresses(c, c.value(QStringLiteral("units"))))
            return false;
    }
    if (c.isSet(QStringLiteral("time"))) {
        const QString time = c.value(QStringLiteral("time"));
        if (!isSlotTime(n, time))
            return refusedValue(c, kW059);
        slot.time = time;
    }
    if (c.isSet(QStringLiteral("period"))) {
        const QString period = c.value(QStringLiteral("period"));
        if (!parseTimeText(period))
            return refusedValue(c, kW059);
        if (period == QLatin1String("00:00:00"))
            return refusedValue(c, kW058);
        schedule.period = period;
    }
    if (c.isSet(QStringLiteral("end"))) {
        const QString end = c.value(QStringLiteral("end"));
        if (!end.isEmpty() && !parseTimeText(end))
            return refusedValue(c, kW059);
        schedule.end = end;
    }
    // Enabled at a time it can never fire at: refused, as the window refuses it.
    if (enable && !isSlotTime(n, slot.time)) {
        c.op.message(kW059);
        return false;
    }
    if (enable || disable)
        slot.enabled = enable;
    const Schedule before = schedule;
    if (!reset.isEmpty())
        schedule.resetCounters = reset == QLatin1String("on");
    if (!SaveSlot(schedule, n, s.machines, s.dir.settingsPath(), c.op))
        return false;
    // "Habilita Reset" keeps its box's state in a key of its own, written as a click on it.
    if (schedule.resetCounters != before.resetCounters
        && !ckbHabilitaResetMouseDown(before, s.dir.settingsPath(), c.op))
        return false;
    s.machines.clearSelection();
    Schedule saved;
    if (!loadSchedule(c, saved))
        return false;
    printSchedule(c, saved);
    return true;
}

bool run(Context &c)
{
    Station &s = c.station;
    // On the simulator's virtual clock a day passes in moments: it runs for a
    // span of that clock, a day unless told otherwise.
    const bool simulated = s.port.portName() == sim::kSimPortName;
    int hours = simulated ? 24 : 0;
    if (!c.args.isEmpty())
        return c.badUsage();
    if (c.isSet(QStringLiteral("horas"))) {
        bool ok = false;
        hours = c.value(QStringLiteral("horas")).toInt(&ok);
        if (!ok || hours < 1)
            return c.badUsage();
    }
    // The run's own lines are its log (the journal of a service): the error stream.
    auto say = [&c](LogPriority p, const QString &line) { c.err << logLine(p, line) << Qt::endl; };
    Schedule schedule;
    if (!loadSchedule(c, schedule))
        return false;
    // Refuse a line another program holds, before the first slot and not in the
    // middle of a collection. The device stays held for the whole run, also
    // while the port is closed between slots, so that no other master slips in.
    const QString device = s.port.portName();
    const DeviceHold hold(device);
    if (hold.held() && s.port.open())
        s.link.portOpened();
    if (!hold.held() || !s.port.isOpen()) {
        // Windows has no device node behind a COM name: the name stands for it.
        const QString node = deviceNode(device);
        if (hold.inUse() || s.port.inUse())
            say(LogPriority::Error, kServiceLineInUse.arg(device, node.isEmpty() ? device : node));
        else
            say(LogPriority::Error,
                kServiceLineNotOpened.arg(device, hold.held() ? s.port.errorString() : hold.errorString()));
        return false;
    }

    // Under systemd (Type=notify) the watchdog hears from every wait from here
    // on: a run stuck in a call that never returns is restarted.
    ServiceManager manager(s.clock, c.err);
    StopSignals stopSignals(s);
    Scheduler scheduler;
    const QDateTime now = s.clock.wallTime();
    scheduler.start(schedule, now);
    if (schedule.slot(kPeriodSlot).enabled)
        ComputeNextCollection(schedule, scheduler, now, c.op);
    say(LogPriority::Notice, QStringLiteral("Coleta automatica ativada ") + regionalDateTime(now));
    for (int n = 1; n <= kSlotCount; ++n)
        if (const auto next = scheduler.nextFiring(schedule, n, now))
            say(LogPriority::Info, slotName(n) + QStringLiteral(": proxima coleta ") + regionalDateTime(*next));

    // A service that collects nothing is worth a look.
    if (!schedule.anyEnabled())
        say(LogPriority::Warning, QStringLiteral("Nenhum horario habilitado: aguardando alteracao dos horarios"));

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
        say(LogPriority::Notice, QStringLiteral("Horarios recarregados ") + regionalDateTime(at));
        for (int n = 1; n <= kSlotCount; ++n)
            if (const auto next = scheduler.nextFiring(schedule, n, at))
                say(LogPriority::Info, slotName(n) + QStringLiteral(": proxima coleta ") + regionalDateTime(*next));
    };
    // The live readings between the slots: their interval is read with the
    // schedule, and the service says when they stop or start reaching the port
    // or the database.
    LivePoller poller;
    auto sayLive = [&](const LiveSetting &l) {
        say(l.invalid.isNull() ? LogPriority::Info : LogPriority::Warning,
            QStringLiteral("Leituras ao vivo: ") + liveText(l));
    };
    {
        const LiveSetting l = liveSetting(path);
        sayLive(l);
        poller.setInterval(l.secs);
    }
    bool portWasLost = false, storeFailed = false;
    BetweenSlots between;
    between.wanted = [&](const QDateTime &) { return poller.wanted(s); };
    between.run = [&](const std::function<bool()> &yieldNow) {
        const LiveRound r = poller.round(s, yieldNow);
        const QString at = regionalDateTime(s.clock.wallTime());
        if (r.portLost != portWasLost)
            say(r.portLost ? LogPriority::Error : LogPriority::Notice,
                (r.portLost ? QStringLiteral("Leitura ao vivo interrompida: porta %1 indisponivel: %2 ")
                                  .arg(s.port.portName(), s.port.errorString())
                            : QStringLiteral("Leitura ao vivo retomada: porta %1 ").arg(s.port.portName()))
                    + at);
        portWasLost = r.portLost;
        // As the communication log has it: once when the rows stop reaching
        // the database, once when they reach it again.
        if (!r.stored && !storeFailed)
            say(LogPriority::Error,
                QStringLiteral("Leitura ao vivo nao gravada (") + r.dbError + QStringLiteral(") ") + at);
        else if (r.stored && storeFailed && r.read > 0)
            say(LogPriority::Notice, QStringLiteral("Leitura ao vivo gravada novamente ") + at);
        if (r.read > 0)
            storeFailed = !r.stored;
    };
    manager.ready();
    RunSchedule(
        s, schedule, scheduler, hours > 0 ? now.addSecs(qint64(hours) * 3600) : QDateTime(),
        [&](const QString &line, LogPriority p) { say(p, line); }, {},
        [&](const QDateTime &at) {
            const QDateTime before = seen;
            reload(at);
            if (seen == before)
                return;
            const LiveSetting l = liveSetting(path);
            if (l.secs != poller.interval() || !l.invalid.isNull())
                sayLive(l);
            poller.setInterval(l.secs);
        },
        between);
    manager.stopping();
    say(LogPriority::Notice, QStringLiteral("Coleta automatica encerrada ") + regionalDateTime(s.clock.wallTime()));
    s.port.close();
    // Stopping on request is the normal end of a service.
    return true;
}

const CommandRegistration showCommand(QStringLiteral("schedule show"),
                                      QStringLiteral("schedule show [--format json]  mostra os horarios de coleta "
                                                     "automatica e a proxima coleta de cada um"),
                                      show, {}, Prints::Data);
const CommandRegistration setCommand(
    QStringLiteral("schedule set"),
    QStringLiteral("schedule set T1|T2|T3|T4|P1 [--units 1,2,5] [--time HH:MM:SS] [--period HH:MM:SS] [--end HH:MM:SS] "
                   "[--enable|--disable] [--reset on|off]  grava um horario de coleta automatica como a janela "
                   "(P1: --time e o Inicio)"),
    set,
    {valueOption(QStringLiteral("units"), QStringLiteral("ENDERECOS")),
     valueOption(QStringLiteral("time"), QStringLiteral("HH:MM:SS")),
     valueOption(QStringLiteral("period"), QStringLiteral("HH:MM:SS")),
     valueOption(QStringLiteral("end"), QStringLiteral("HH:MM:SS")), QCommandLineOption(QStringLiteral("enable")),
     QCommandLineOption(QStringLiteral("disable")), valueOption(QStringLiteral("reset"), QStringLiteral("on|off"))},
    Prints::Data);
const CommandRegistration liveCommand(QStringLiteral("schedule live"),
                                      QStringLiteral("schedule live [SEGUNDOS]  mostra ou grava o intervalo das "
                                                     "leituras ao vivo entre as coletas (chave AoVivo; 0 desliga)"),
                                      live, {}, Prints::Data);
const CommandRegistration runCommand(QStringLiteral("schedule run"),
                                     QStringLiteral("schedule run [--horas N]  executa a coleta automatica salva "
                                                    "ate SIGTERM ou por N horas (servico; com --port SIM, 24 h "
                                                    "do relogio virtual); recusa uma porta em uso"),
                                     run, {valueOption(QStringLiteral("horas"), QStringLiteral("N"))});

} // namespace
} // namespace qm::cli
