/*
 * SystemClock reads one process-wide monotonic timer and really sleeps. VirtualClock keeps a
 * counter, guarded by a mutex, that moves only through wait. Its wall time is derived from that
 * counter.
 */
#include "core/common/clock.h"

#include <QElapsedTimer>
#include <QThread>

namespace qm {

namespace {
const QElapsedTimer &processTimer()
{
    // This is a function-local static, started on first use, so every nowUs counts from the first
    // call.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer;
}
} // namespace

int64_t SystemClock::nowUs() const { return processTimer().nsecsElapsed() / 1000; }

void SystemClock::wait(int64_t us)
{
    if (us > 0)
        QThread::usleep(static_cast<unsigned long>(us));
}

QDateTime SystemClock::wallTime() const { return QDateTime::currentDateTime(); }

VirtualClock::VirtualClock(QDateTime start) : start_(std::move(start)) {}

int64_t VirtualClock::nowUs() const
{
    QMutexLocker lock(&mutex_);
    return now_;
}

void VirtualClock::wait(int64_t us)
{
    if (us <= 0)
        return;
    QMutexLocker lock(&mutex_);
    now_ += us;
}

QDateTime VirtualClock::wallTime() const
{
    QMutexLocker lock(&mutex_);
    // The wall time is the base plus the microseconds slept since the last setWallTime, in whole
    // milliseconds. For example, with a rebase at now_ 5000000 and now_ 7500000 later, the result
    // is t + 2500 ms.
    return start_.addMSecs((now_ - startAt_) / 1000);
}

void VirtualClock::setWallTime(const QDateTime &t)
{
    QMutexLocker lock(&mutex_);
    start_ = t;
    startAt_ = now_;
}

} // namespace qm
