#pragma once
// The station thread: the Station (port, link, database, machine list,
// selection) lives on a thread of its own and runs one operation at a time.
// The GUI posts operations and is told when each one has finished, with a
// snapshot of what the window shows besides the view state.

#include "core/common/work_dir.h"
#include "core/link/link.h"

#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVector>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>

namespace qm {
class Clock;
class Port;
class Station;
} // namespace qm

namespace qm::gui {

class Dialogs;
class GuiOperator;

// What the window shows of the station besides the view state.
struct StationSnapshot {
    QStringList machines;
    QVector<bool> selected;
    int currentItem = -1;
    QStringList portList;
    bool portListEnabled = false;
    int portIndex = 0;
};

class StationHost : public QObject {
    Q_OBJECT
public:
    StationHost(Port &port, Clock &clock, WorkDir dir, Timing timing = Timing::Adaptive, QObject *parent = nullptr);
    ~StationHost() override;

    // The station; touch it only from operations posted with run(), except its
    // view state, which any thread may read.
    Station &station() { return *station_; }
    Dialogs &dialogs() { return *dialogs_; }

    // Runs `op` on the station thread after those posted before it.
    void run(std::function<void(Station &)> op);
    // The same for work whose result a window shows: the step `op` returns (if
    // any) runs on this thread afterwards, and only while `context` is alive. A
    // window may be deleted while its work runs: the station thread never calls
    // into it, nor reads a pointer to it.
    using GuiStep = std::function<void()>;
    void run(QObject *context, std::function<GuiStep(Station &)> op);
    // From an operation on the station thread: runs `f` on this thread and waits
    // for it. `f` checks that what it touches is still there.
    void callOnGui(const std::function<void()> &f);
    // True from run() until that operation (and every one queued behind it) ended.
    bool busy() const { return pending_ > 0; }
    // Runs `op` on the station thread as work of its own (the live readings): the
    // window stays as it is, not busy. `op` watches operationWaiting() and gives
    // the line up within one exchange when the operator asks for something.
    void runInBackground(std::function<void(Station &)> op);
    // True while an operation posted with run() has not started. Any thread.
    bool operationWaiting() const { return waiting_ > 0; }
    // True while work posted with runInBackground() is queued or running. Any thread.
    bool backgroundBusy() const { return background_ > 0; }
    // True once shutdown() has stopped the station thread.
    bool stopped() const { return stopped_; }
    // When the window's schedule fires next (milliseconds since 1970; the
    // largest value: not at all). Set on this thread, read by work on the
    // station thread that must give the line up before a slot's second.
    std::atomic<qint64> slotDueMs{std::numeric_limits<qint64>::max()};

    // True while the units are not to be talked to: no port on an office PC, or
    // another line than this working directory's shown (its rows would carry
    // that line's name). Timers that start device work skip their ticks then.
    bool unitsOff() const { return unitsOff_; }
    void setUnitsOff(bool off)
    {
        if (off == unitsOff_)
            return;
        unitsOff_ = off;
        emit unitsOffChanged(off);
    }

    // Asks a running walk to stop after its exchange under way, answers any
    // further dialog as abandoned, waits for the station to be idle and stops the
    // thread. Bounded: every exchange's waits are. May be called again from a
    // handler the wait runs (a window that closes when the operation ends).
    void shutdown();

signals:
    void busyChanged(bool busy);
    void finished(const qm::gui::StationSnapshot &snapshot);
    void unitsOffChanged(bool off);
    // The station shows `line` now, its tables in `tablesPath`: the windows read
    // that line's rows.
    void lineShown(const QString &line, const QString &tablesPath);

private:
    void operationDone(const StationSnapshot &snapshot);

    QThread thread_;
    QObject *worker_ = nullptr; // lives on thread_, deleted when it finishes; null from then on
    std::unique_ptr<Dialogs> dialogs_;
    std::unique_ptr<GuiOperator> operator_;
    std::unique_ptr<Station> station_;
    int pending_ = 0;
    std::atomic<int> waiting_{0};
    std::atomic<int> background_{0};
    bool stopped_ = false;
    bool unitsOff_ = false;
};

} // namespace qm::gui

Q_DECLARE_METATYPE(qm::gui::StationSnapshot)
