#pragma once
// The board's one reader of the database. A worker thread owns the connection
// (Qt's connections live on the thread that opened them): about once a second
// it reads one stamp of the database, and only when the stamp, the day or the
// freshness of a live reading changed does it rebuild the plant's snapshot.
// Requests never query the database themselves: they read the snapshot, or ask
// the worker for a page of a chosen range, kept until the data changes. So any
// number of open browsers costs the database what one costs. The one write, a
// stop's reason, is the worker's job too.

#include "core/analytics/results.h"
#include "core/oee/oee_table.h"
#include "core/store/fault_rows.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace qm {
class Station;
}

namespace qm::web {

struct BoardOptions {
    QString dados;        // the working directory whose settings name the database
    int pollSeconds = 30; // the live readings' interval: a row older than three is "sem dados"
    int refreshMs = 1000; // how often the stamp is read
    QDate day = QDate();  // the board's "today"; invalid: the PC's date (benchmarks fix one)
};

// The state word of a unit without a fresh live reading.
inline const QString kBoardNoData = QStringLiteral("sem dados");

struct MachineTile {
    QString line;
    int address = 0;
    QString name;
    QString liveState = kBoardNoData; // "Trabalhando", "Parado", "Desligado", "Sem resposta" or "sem dados"
    QDateTime since;                 // wall time of the unit's clock; invalid when not known
    std::optional<qint64> livePieces = std::nullopt;
    UnitFigures today;  // today's figures, with the timeline
    QString faultState; // the latest fault poll's word when not "ok"; empty otherwise
    QString faultReason;
    QString faultWhen;
    int dueItems = 0;     // due maintenance items (0 hours left or less)
    bool overdue = false; // one of them past its time
    // The production figures as every view shows them: the shifts that started
    // today (Period::Day) and the shift whose window holds now (Period::Shift),
    // each a table of one row, or none.
    oee::Table oeeToday;
    oee::Table oeeShift;
};

struct LineBoard {
    QString line;
    std::vector<MachineTile> machines;
    UnitFigures total;
};

struct PlantSnapshot {
    quint64 version = 0;
    QDate day;
    QDateTime builtAt; // the PC's clock
    std::vector<LineBoard> lines;
    QString error; // why the last rebuild failed (the snapshot before it is kept)
};

class BoardService {
public:
    explicit BoardService(BoardOptions options);
    ~BoardService();
    BoardService(const BoardService &) = delete;
    BoardService &operator=(const BoardService &) = delete;

    // Opens the database on the worker and builds the first snapshot; false
    // with `error` when the settings or the database cannot be read.
    bool start(QString *error);
    void stop();

    std::shared_ptr<const PlantSnapshot> snapshot() const;
    quint64 version() const;

    // Runs `job` on the worker and waits for it.
    void run(const std::function<void(Station &)> &job);
    // The answer kept for `key` at the present version, made once on the worker.
    QByteArray cached(const QString &key, const std::function<QByteArray(Station &)> &make);
    // Reads the stamp now (and rebuilds when it changed), as a tick would.
    void refreshNow();
    // Rebuilds the snapshot now, changed or not.
    void rebuildNow();
    // How many times the worker read the database: stamps, rebuilds, pages.
    quint64 databasePasses() const;

private:
    void loop(std::promise<QString> *started);
    void tick(Station &s, bool force);
    bool rebuild(Station &s, QString *error);
    QDate today() const;

    BoardOptions options_;
    std::thread worker_;
    mutable std::mutex mutex_;
    std::condition_variable jobsReady_;
    std::deque<std::function<void(Station &)>> jobs_;
    bool stopping_ = false;
    std::shared_ptr<const PlantSnapshot> snapshot_;
    quint64 version_ = 0;
    quint64 passes_ = 0;
    QHash<QString, std::pair<quint64, QByteArray>> cache_;
    // The worker's own state.
    QString stamp_;
    QDate day_;
    QString staleKey_;
    QByteArray lastContent_;
    std::vector<std::pair<QString, QDateTime>> liveTimes_; // "line/address" and its reading (UTC)
    QDateTime nextShiftEdge_; // the next start or end of a shift (wall time): the shift now moves on then
};

} // namespace qm::web
