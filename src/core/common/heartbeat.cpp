/*
 * Installs itself as the clock's single after-wait observer for its lifetime, and calls beat once
 * at least intervalUs of clock time has passed.
 */
#include "core/common/heartbeat.h"

namespace qm {

Heartbeat::Heartbeat(Clock &clock, int64_t intervalUs, std::function<void()> beat)
    : clock_(clock), intervalUs_(intervalUs), beat_(std::move(beat)), lastUs_(clock.nowUs())
{
    clock_.setAfterWait([this] { afterWait(); });
}

Heartbeat::~Heartbeat()
{
    // Removes the observer so the clock never calls into a destroyed object.
    clock_.setAfterWait({});
}

void Heartbeat::afterWait()
{
    const int64_t now = clock_.nowUs();
    if (now - lastUs_ < intervalUs_)
        return;
    lastUs_ = now;
    beat_();
}

} // namespace qm
