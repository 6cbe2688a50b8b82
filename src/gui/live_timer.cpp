#include "gui/live_timer.h"

#include "core/common/clock.h"
#include "core/common/text_file.h"
#include "core/schedule/live_readings.h"
#include "core/schedule/scheduler.h"
#include "core/station.h"
#include "gui/station_host.h"

#include <QTimer>

namespace qm::gui {

LiveTimer::LiveTimer(StationHost &host, Clock &clock, WorkDir dir, QObject *parent)
    : QObject(parent), host_(host), clock_(clock), dir_(std::move(dir)), timer_(new QTimer(this)),
      poller_(std::make_shared<LivePoller>())
{
    timer_->setObjectName(QStringLiteral("TimerAoVivo"));
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &LiveTimer::tick);
}

LiveTimer::~LiveTimer() = default;

void LiveTimer::start()
{
    timer_->start();
}

bool LiveTimer::tick()
{
    // An operation holds the line, or the units are not to be talked to.
    if (host_.stopped() || host_.busy() || host_.backgroundBusy() || host_.unitsOff())
        return false;
    // A key that does not read keeps the default, as the service does.
    const int secs =
        liveIntervalSetting(readTextLines(dir_.settingsPath()).value_or(QStringList{})).value_or(kLiveDefaultSecs);
    if (secs <= 0)
        return false;
    const int64_t now = clock_.nowUs();
    if (lastRoundUs_ && now - *lastRoundUs_ < int64_t(secs) * 1000000)
        return false;
    const std::atomic<qint64> *dueMs = &host_.slotDueMs;
    auto slotNear = [dueMs](const Clock &c) {
        return c.wallTime().addMSecs(kYieldAheadMs).toMSecsSinceEpoch() >= dueMs->load();
    };
    if (slotNear(clock_))
        return false;
    lastRoundUs_ = now;
    // Not an operation of the window's: its buttons stay as they are, and one
    // the operator presses meanwhile has the line after the exchange under way.
    StationHost *host = &host_;
    host_.runInBackground([poller = poller_, slotNear, host](Station &s) {
        // Only while the program holds the port: it never opens it for the readings.
        if (s.port.isOpen())
            poller->round(s, [&] { return slotNear(s.clock) || host->operationWaiting(); });
    });
    return true;
}

} // namespace qm::gui
