#pragma once
// The live readings of the desktop program: while it holds the port (an
// operation opened it) and may talk to the units, a round over the machine
// list is posted to the station every N seconds (the
// settings key `AoVivo`, read again at each tick), when no other operation
// holds the line. A round gives the line up before the window's next scheduled
// slot, which StationHost::slotDueMs tells across the threads.

#include "core/common/work_dir.h"

#include <QObject>
#include <cstdint>
#include <memory>
#include <optional>

class QTimer;

namespace qm {
class Clock;
class LivePoller;
} // namespace qm

namespace qm::gui {

class StationHost;

class LiveTimer : public QObject {
    Q_OBJECT
public:
    LiveTimer(StationHost &host, Clock &clock, WorkDir dir, QObject *parent = nullptr);
    ~LiveTimer() override;

    // Starts the one-second tick.
    void start();
    // One tick: posts a round when one is due. True when it posted one.
    bool tick();

private:
    StationHost &host_;
    Clock &clock_;
    WorkDir dir_;
    QTimer *timer_;
    // Touched on the station thread only, by the rounds posted.
    std::shared_ptr<LivePoller> poller_;
    std::optional<int64_t> lastRoundUs_;
};

} // namespace qm::gui
