#pragma once
// Every wait of the link goes through a Clock, so that device work can run on a
// virtual time line in tests and in the built-in simulator.

#include <QDateTime>
#include <QMutex>
#include <cstdint>
#include <functional>

namespace qm {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic time in microseconds.
    virtual int64_t nowUs() const = 0;
    // Wall-clock date and time (the PC clock the operations stamp and send).
    virtual QDateTime wallTime() const = 0;

    void sleepUs(int64_t us)
    {
        wait(us);
        if (afterWait_)
            afterWait_();
    }
    void sleepMs(int64_t ms) { sleepUs(ms * 1000); }
    int64_t nowMs() const { return nowUs() / 1000; }

    // Called after every wait, on the thread that waited. Every wait of device
    // work and of the schedule goes through the clock, so whoever must hear
    // that the program is alive (a service manager's watchdog) hears it between
    // two exchanges of a long collection too. One observer; empty removes it.
    void setAfterWait(std::function<void()> f) { afterWait_ = std::move(f); }

protected:
    virtual void wait(int64_t us) = 0;

private:
    std::function<void()> afterWait_;
};

class SystemClock final : public Clock {
public:
    int64_t nowUs() const override;
    QDateTime wallTime() const override;

protected:
    void wait(int64_t us) override;
};

// Time that moves only when someone sleeps (or advances it). Its wall time starts
// at a chosen moment and moves with it.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(QDateTime start = QDateTime(QDate(2017, 3, 7), QTime(14, 30, 9)));
    int64_t nowUs() const override;
    QDateTime wallTime() const override;

    void advanceUs(int64_t us) { sleepUs(us); }
    void setWallTime(const QDateTime &t);

protected:
    void wait(int64_t us) override;

private:
    mutable QMutex mutex_;
    int64_t now_ = 0;
    QDateTime start_;
    int64_t startAt_ = 0;
};

} // namespace qm
