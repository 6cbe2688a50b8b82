#pragma once
// Beats for someone outside the program who must hear from it regularly: a
// service manager's watchdog restarts a service that stays silent. The beats
// come from the clock's waits, so they stop exactly when the program is stuck
// in a call that does not return (a port or a database server that hangs),
// and go on between the exchanges of a collection however long it runs.

#include "core/common/clock.h"

#include <cstdint>
#include <functional>

namespace qm {

class Heartbeat {
public:
    // `beat` runs at the first wait that ends `intervalUs` or more of the
    // clock's time after the previous beat (or after construction).
    Heartbeat(Clock &clock, int64_t intervalUs, std::function<void()> beat);
    ~Heartbeat();
    Heartbeat(const Heartbeat &) = delete;
    Heartbeat &operator=(const Heartbeat &) = delete;

private:
    void afterWait();

    Clock &clock_;
    int64_t intervalUs_ = 0;
    std::function<void()> beat_;
    int64_t lastUs_ = 0;
};

} // namespace qm
