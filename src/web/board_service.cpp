/*
 * Runs one worker thread that owns a Station and is the only place the database is touched:
 * callers queue jobs under mutex_ and wait for the worker to run them. Between jobs the worker
 * ticks every refreshMs and rebuilds the shared PlantSnapshot only when the database stamp, the
 * day, the set of fresh live readings or a shift edge has moved. Each rebuild bumps version_,
 * which also invalidates the answer cache. start() must succeed before run(), cached(),
 * refreshNow() or rebuildNow() can do anything; stop() ends the worker.
 */
#include "web/board_service.h"

#include "core/schedule/live_readings.h"

#include "core/analytics/plant_results.h"
#include "core/common/clock.h"
#include "core/common/operator.h"
#include "core/maintenance/due_list.h"
#include "core/oee/oee.h"
#include "core/settings/line_choice.h"
#include "core/settings/line_name.h"
#include "core/settings/startup.h"
#include "core/station.h"
#include "core/store/live_board_rows.h"
#include "sim/switching_port.h"

#include <chrono>

namespace qm::web {

namespace {

// The board asks nobody anything: the walks' messages are not for a browser.
class BoardOperator final : public Operator {
public:
    // Messages are dropped, every question answers No and every input gives nothing, so a walk run
    // on the worker never waits for a person.
    void message(const QString &) override {}
    Answer question(const QString &, Buttons, DefaultButton) override { return Answer::No; }
    std::optional<QString> input(const QString &, const QString &, const QString &) override { return std::nullopt; }
};

// Line "A" with address 12 gives "A\x1f12"; the 0x1F separator makes one key for each unit of each
// line.
QString liveKey(const QString &line, int address)
{
    return line + QLatin1Char('\x1f') + QString::number(address);
}

} // namespace

BoardService::BoardService(BoardOptions options) : options_(std::move(options))
{
    // Starts with an empty snapshot, so snapshot() never returns null, even before the first
    // rebuild.
    snapshot_ = std::make_shared<PlantSnapshot>();
}

BoardService::~BoardService()
{
    stop();
}

bool BoardService::start(QString *error)
{
    // The worker sets this once, with an empty string when the database opened and the first
    // snapshot was built, or with the reason it could not be. get() blocks until then.
    std::promise<QString> started;
    std::future<QString> result = started.get_future();
    worker_ = std::thread([this, &started] { loop(&started); });
    *error = result.get();
    if (error->isEmpty())
        return true;
    // On failure loop() has already returned, so this join ends at once.
    worker_.join();
    return false;
}

void BoardService::stop()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so the worker's wait predicate sees it. stop() can be called twice,
        // since the join only happens while the thread is joinable.
        stopping_ = true;
    }
    jobsReady_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

std::shared_ptr<const PlantSnapshot> BoardService::snapshot() const
{
    std::lock_guard lock(mutex_);
    // Readers keep their copy of the pointer, so a snapshot stays alive after a rebuild replaces
    // it.
    return snapshot_;
}

quint64 BoardService::version() const
{
    std::lock_guard lock(mutex_);
    return version_;
}

quint64 BoardService::databasePasses() const
{
    std::lock_guard lock(mutex_);
    return passes_;
}

void BoardService::run(const std::function<void(Station &)> &job)
{
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    {
        std::lock_guard lock(mutex_);
        // Once stopping, the job is not run and the call returns at once.
        if (stopping_)
            return;
        // The lambda holds references to `job` and `done` on this stack; the wait below keeps them
        // alive until the worker has run it.
        jobs_.push_back([&](Station &s) {
            job(s);
            done.set_value();
        });
    }
    jobsReady_.notify_all();
    finished.wait();
}

QByteArray BoardService::cached(const QString &key, const std::function<QByteArray(Station &)> &make)
{
    {
        std::lock_guard lock(mutex_);
        // First check, off the worker, answers a current entry without queueing anything.
        const auto it = cache_.constFind(key);
        // An entry counts only when it was made at the current version_, so any rebuild turns
        // every older answer into a miss.
        if (it != cache_.cend() && it->first == version_)
            return it->second;
    }
    QByteArray answer;
    run([&](Station &s) {
        // Asked by many at once: the first one's answer serves the others.
        {
            std::lock_guard lock(mutex_);
            const auto it = cache_.constFind(key);
            if (it != cache_.cend() && it->first == version_) {
                answer = it->second;
                return;
            }
        }
        answer = make(s);
        std::lock_guard lock(mutex_);
        ++passes_;
        // Old versions' answers go as the new ones come; the map stays small.
        if (cache_.size() > 256)
            cache_.clear();
        // Jobs and rebuilds all run on this worker, so version_ cannot change between make() and
        // this insert.
        cache_.insert(key, {version_, answer});
    });
    return answer;
}

void BoardService::refreshNow()
{
    // Not forced: the snapshot is rebuilt only if something has changed.
    run([this](Station &s) { tick(s, false); });
}

void BoardService::rebuildNow()
{
    // Always rebuilds. A failure is discarded and leaves the previous snapshot as it was, without
    // an error mark.
    run([this](Station &s) {
        QString error;
        rebuild(s, &error);
    });
}

QDate BoardService::today() const
{
    // A valid options_.day pins the board to that date instead of the calendar.
    return options_.day.isValid() ? options_.day : QDate::currentDate();
}

void BoardService::loop(std::promise<QString> *started)
{
    SystemClock clock;
    BoardOperator op;
    sim::SwitchingPort port(nullptr);
    Station s(port, clock, op, WorkDir{options_.dados});
    QString error;
    // A missing or unreadable machine list leaves the station with no named machines rather than
    // failing.
    if (!s.machines.load(s.dir.machineListPath()))
        s.machines.setNames({});
    // Order matters: settings give the database paths, both databases must open before the stamp
    // is read, and stamp_ is kept only after the first rebuild succeeds.
    if (!readSettingsFile(s))
        error = QStringLiteral("Arquivo de configuracao ilegivel: ") + s.dir.settingsPath();
    else if (!s.db.open(tablesDatabasePath(s.config.databasePath, s.dir)))
        error = QStringLiteral("Banco de dados inacessivel: ") + Database::hidePasswords(s.db.lastError());
    else if (!s.events.open(eventDatabasePath(s.config.databasePath, s.dir)))
        error = QStringLiteral("Tabela de eventos inacessivel: ") + Database::hidePasswords(s.events.lastError());
    else {
        LiveBoardRows rows(s.db);
        const auto stamp = rows.stamp(s.events.database());
        if (!stamp)
            error = QStringLiteral("Banco de dados ilegivel: ") + rows.lastError();
        else if (!rebuild(s, &error))
            error = QStringLiteral("Banco de dados ilegivel: ") + error;
        else
            stamp_ = *stamp;
    }
    started->set_value(error);
    if (!error.isEmpty())
        return;

    auto nextTick = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.refreshMs);
    for (;;) {
        std::unique_lock lock(mutex_);
        // Wakes for a queued job, for stop, or at the tick deadline. Jobs go first, and running
        // one does not move nextTick.
        jobsReady_.wait_until(lock, nextTick, [&] { return stopping_ || !jobs_.empty(); });
        if (stopping_)
            break;
        if (!jobs_.empty()) {
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            // Unlocked while the job runs, so other callers can queue theirs.
            lock.unlock();
            job(s);
            continue;
        }
        lock.unlock();
        tick(s, false);
        // The next tick is timed from the end of this one, so slow ticks do not queue up.
        nextTick = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.refreshMs);
    }
    // Anyone still waiting on a job is let go.
    std::lock_guard lock(mutex_);
    // Each job still queued is run here, so every caller waiting in run() returns.
    for (auto &job : jobs_)
        job(s);
    jobs_.clear();
}

void BoardService::tick(Station &s, bool force)
{
    {
        std::lock_guard lock(mutex_);
        ++passes_;
    }
    LiveBoardRows rows(s.db);
    auto stamp = rows.stamp(s.events.database());
    if (!stamp) {
        // A server that restarted, or a network that came back: connect again
        // once, only after a failure, so that a tick stays one statement.
        s.db.reconnectIfLost();
        s.events.database().reconnectIfLost();
        stamp = rows.stamp(s.events.database());
    }
    // A live reading goes stale with time alone, the day turns at midnight:
    // neither changes the database.
    const QDateTime oldest = QDateTime::currentDateTimeUtc().addSecs(-3 * qint64(options_.pollSeconds));
    QStringList fresh;
    for (const auto &[key, at] : liveTimes_)
        if (at.isValid() && at >= oldest)
            fresh << key;
    // Joins the keys of the fresh units. When a unit's reading ages out or a new one arrives, this
    // string differs from the one saved by the last rebuild.
    const QString staleKey = fresh.join(QLatin1Char(';'));
    const QDateTime wall = QDateTime::currentDateTime();
    // The wall time is relabelled UTC, the same way rebuild() computes shift edges, before it is
    // compared with the next edge.
    const bool shiftMoved =
        nextShiftEdge_.isValid() && QDateTime(wall.date(), wall.time(), Qt::UTC) >= nextShiftEdge_;
    const bool changed = !stamp || *stamp != stamp_ || today() != day_ || staleKey != staleKey_ || shiftMoved;
    if (!force && !changed)
        return;
    QString error;
    if (!stamp) {
        error = rows.lastError();
    } else if (rebuild(s, &error)) {
        // The stamp is kept only after a successful rebuild, so a failed one is retried on the
        // next tick.
        stamp_ = *stamp;
        return;
    }
    // The snapshot before stays shown, with why it is not current.
    std::lock_guard lock(mutex_);
    // The same failure again changes nothing, so the version and the cache stay put.
    if (snapshot_->error == error)
        return;
    // Publishes a copy of the last good snapshot carrying the error text, under a new version.
    auto copy = std::make_shared<PlantSnapshot>(*snapshot_);
    copy->error = error;
    copy->version = ++version_;
    snapshot_ = copy;
}

bool BoardService::rebuild(Station &s, QString *error)
{
    {
        std::lock_guard lock(mutex_);
        ++passes_;
    }
    std::vector<LiveReading> live;
    LiveBoardRows liveRows(s.db);
    if (!liveRows.readAll(&live)) {
        *error = liveRows.lastError();
        return false;
    }
    // After this line the local `today` is the dd/MM/yyyy string that the station queries take,
    // not the member function.
    const auto lines = plantLines(s);
    if (!lines) {
        *error = QStringLiteral("Falha ao ler as linhas do banco: ") + s.db.lastError();
        return false;
    }
    const QDate day = today();
    const QString today = day.toString(QStringLiteral("dd/MM/yyyy"));
    const QDateTime oldest = QDateTime::currentDateTimeUtc().addSecs(-3 * qint64(options_.pollSeconds));
    // `own` is passed to chooseLine for each line; `shown` is the station's line, restored after
    // the walk.
    const QString own = savedLineName(s).value_or(s.line());
    const QString shown = s.line();
    // Swallows the messages of computeUnitFigures, which no browser reads.
    const Notices silent{[](const QString &) {}, [](const QString &) {}};
    const QDateTime wallNow = s.clock.wallTime();
    // Shift windows are wall times of the units' clocks, kept in UTC arithmetic.
    const QDateTime shiftNow(wallNow.date(), wallNow.time(), Qt::UTC);
    QDateTime nextEdge;

    auto snap = std::make_shared<PlantSnapshot>();
    snap->day = day;
    snap->builtAt = QDateTime::currentDateTime();
    std::vector<std::pair<QString, QDateTime>> liveTimes;
    QHash<QString, const LiveReading *> liveByUnit;
    // The pointers point into `live` and are valid only within this call.
    for (const LiveReading &r : live) {
        liveByUnit.insert(liveKey(r.line, r.address), &r);
        liveTimes.push_back({liveKey(r.line, r.address), r.readingUtc});
    }
    bool ok = true;
    for (const QString &line : *lines) {
        // Any failure on a line stops the whole rebuild. The station's line is still restored
        // below, and the old snapshot stays current.
        if (!chooseLine(s, line, own)) {
            *error = QStringLiteral("Falha ao ler as maquinas da linha ") + line;
            ok = false;
            break;
        }
        std::vector<FaultRowText> faults;
        FaultRows faultRows(s.db);
        if (!faultRows.latestPerUnit(&faults)) {
            *error = faultRows.lastError();
            ok = false;
            break;
        }
        const DueListRun due = dueListFromTotals(s);
        // One pass over the line for the production figures: yesterday too,
        // for a night shift still running.
        oee::Request oeeRequest;
        oeeRequest.from = day.addDays(-1);
        oeeRequest.to = day;
        oeeRequest.now = wallNow;
        oeeRequest.countersResetAtCollection = oee::collectionsResetCounters(s.dir);
        // Address 0 and unnamed addresses are skipped here and in the tiles below.
        for (int a = 1; a < s.machines.count(); ++a)
            if (!s.machines.name(a).isEmpty())
                oeeRequest.machines.push_back({a, s.machines.name(a)});
        QString oeeError;
        const auto oeeRows = oee::computeRows(s.db, oeeRequest, &oeeError);
        if (!oeeRows) {
            *error = QStringLiteral("Falha ao calcular o OEE da linha %1: %2").arg(line.isEmpty() ? kUnnamedLine : line, oeeError);
            ok = false;
            break;
        }
        // Finds the earliest row start or end after now, across every line. tick() rebuilds once
        // the wall time reaches it.
        for (const oee::Row &r : *oeeRows)
            for (const QDateTime &edge : {r.start, r.end})
                if (edge > shiftNow && (!nextEdge.isValid() || edge < nextEdge))
                    nextEdge = edge;
        LineBoard board;
        board.line = line;
        std::vector<LineUnitFigures> figures;
        for (int a = 1; a < s.machines.count(); ++a) {
            const QString name = s.machines.name(a);
            if (name.isEmpty())
                continue;
            MachineTile tile;
            tile.line = line;
            tile.address = a;
            tile.name = name;
            RangeQuery q = stationQuery(s, QString::number(a), today, today);
            q.name = name;
            q.untilNow = false;
            tile.today = computeUnitFigures(std::move(q), silent, kAllParts | kTimelinePart);
            // A unit the readings cannot judge yet ("Sem dados") shows as time nobody knows about.
            if (const LiveReading *r = liveByUnit.value(liveKey(line, a));
                r && r->readingUtc.isValid() && r->readingUtc >= oldest && r->state != kLiveNoData) {
                tile.liveState = r->state;
                tile.since = r->since;
                tile.livePieces = r->pieces;
            }
            // Every fault row of the unit is checked: a non-ok row sets the fault fields, a later
            // non-ok row overwrites them, and an "ok" row clears nothing. The time is the observed
            // time, or Data_Tx and Hora_Tx when that is invalid.
            for (const FaultRowText &f : faults) {
                if (f.Endereco.toInt() != a)
                    continue;
                const QString word = f.Estado_Servo.toString();
                if (word.compare(QLatin1String("ok"), Qt::CaseInsensitive) != 0) {
                    tile.faultState = word.isEmpty() ? QStringLiteral("sem estado") : word;
                    tile.faultReason = f.Motivo_Falha.toString();
                    tile.faultWhen = f.observed.isValid() ? f.observed.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))
                                                          : f.Data_Tx + QLatin1Char(' ') + f.Hora_Tx;
                }
            }
            if (due.made) {
                for (const DueItem &d : due.items) {
                    // Due items are matched on the trimmed address text. A single item with
                    // negative TempoRes marks the tile overdue.
                    if (d.Endereco.trimmed() != QString::number(a))
                        continue;
                    ++tile.dueItems;
                    tile.overdue = tile.overdue || d.TempoRes < 0;
                }
            }
            std::vector<oee::Row> todayRows;
            std::vector<oee::Row> shiftRows;
            for (const oee::Row &r : *oeeRows) {
                if (r.address != a)
                    continue;
                if (r.day == day)
                    todayRows.push_back(r);
                // The shift rows are those whose window contains now, so a night shift begun
                // yesterday still fills oeeShift.
                if (r.start <= shiftNow && shiftNow < r.end)
                    shiftRows.push_back(r);
            }
            tile.oeeToday = oee::oeeTable(todayRows, {oee::Period::Day, true});
            tile.oeeShift = oee::oeeTable(shiftRows, {oee::Period::Shift, true});
            figures.push_back({line, tile.today});
            board.machines.push_back(std::move(tile));
        }
        board.total = lineTotal(figures, line);
        // A line with no named machine is left out of the snapshot.
        if (!board.machines.empty())
            snap->lines.push_back(std::move(board));
    }
    QString ignored;
    showLine(s, shown, &ignored);
    // On failure, liveTimes_, staleKey_, day_ and nextShiftEdge_ keep the values of the last good
    // rebuild.
    if (!ok)
        return false;

    liveTimes_ = std::move(liveTimes);
    // Built exactly as tick() builds its key, so the next tick compares equal unless a reading has
    // changed or aged.
    QStringList fresh;
    for (const auto &[key, at] : liveTimes_)
        if (at.isValid() && at >= oldest)
            fresh << key;
    staleKey_ = fresh.join(QLatin1Char(';'));
    day_ = day;
    nextShiftEdge_ = nextEdge;
    std::lock_guard lock(mutex_);
    // The version bump and the snapshot swap happen under one lock, so a reader never sees a new
    // version with the old snapshot.
    snap->version = ++version_;
    snapshot_ = snap;
    return true;
}

} // namespace qm::web
