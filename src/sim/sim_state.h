#pragma once
// A simulated network kept in a file between runs of the programs, as real
// units keep their memory while the PC is off: what was collected stays
// collected (an acknowledged logger stays empty), and the time the program was
// closed brings new machine activity into the loggers.
//
// The file is JSON with a version; it holds per unit its address, line
// settings, clock offset, logger bytes, registers, hour meter, watchdog and
// fault state, and the wall time it was saved.

#include "sim/sim_network.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <mutex>

namespace qm::sim {

inline constexpr int kSimStateVersion = 1;

// Writes every unit of `net` and the network's wall time to `path` in one
// step (a failure leaves the old file as it was); false with `error` set.
bool saveSimState(const SimNetwork &net, const QString &path, QString *error);

enum class SimStateLoad { Missing, Loaded, Unreadable };
// Puts the units saved in `path` on `net` in place of its own, as they were
// when saved (`*savedAt`). Nothing changes unless the whole file is good.
SimStateLoad loadSimState(SimNetwork &net, const QString &path, QDateTime *savedAt, QString *error);

// Keeps a network in its state file while a program runs: brings it back at
// the start, saves it after every frame that writes to the units and at the
// end. An empty path keeps nothing: the units are prepared as a demo.
class SimStateKeeper {
public:
    SimStateKeeper(SimNetwork &net, QString path);
    ~SimStateKeeper();
    SimStateKeeper(const SimStateKeeper &) = delete;
    SimStateKeeper &operator=(const SimStateKeeper &) = delete;

    // Brings the units back from the file, as many as the network holds now:
    // the saved ones first, in their order; more are prepared as a demo, the
    // ones beyond are dropped. The time since the save brings new activity. With
    // no file the network is prepared as a demo; an unreadable file is said on
    // stderr and moved aside to `path`.bad, and the demo starts instead. True
    // when the units came from the file.
    bool resume();
    // Saves now; a failure is said on stderr (once until a save succeeds again).
    bool save();

    QString path() const { return path_; }
    // Where the keeper's troubles are said (standard error by default).
    std::function<void(const QString &)> report;

private:
    SimNetwork &net_;
    QString path_;
    std::mutex mutex_;
    bool failing_ = false;
};

} // namespace qm::sim
