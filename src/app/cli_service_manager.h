#pragma once
// The command line as a systemd service: its error stream is then the journal,
// whose lines carry their priorities, and a service of Type=notify tells
// systemd that it is ready, that it is alive and that it is stopping.

#include "core/common/heartbeat.h"
#include "core/common/log_priority.h"

#include <QString>
#include <QTextStream>
#include <memory>

namespace qm::cli {

// Whether the error stream is the journal (JOURNAL_STREAM names it): a person
// at a terminal never sees the priorities.
bool errorStreamIsJournal();

// `text` as the error stream takes it: with its priority when that is the journal.
QString logLine(LogPriority p, const QString &text);

// sd_notify(3). Nothing is sent when systemd did not ask for it (no
// NOTIFY_SOCKET; no WATCHDOG_USEC for the watchdog), nor on a system built
// without libsystemd.
class ServiceManager {
public:
    // With a watchdog, a beat at each half of its interval, taken from the
    // clock's waits (see Heartbeat) until the manager is destroyed.
    ServiceManager(Clock &clock, QTextStream &err);
    ~ServiceManager();
    ServiceManager(const ServiceManager &) = delete;
    ServiceManager &operator=(const ServiceManager &) = delete;

    void ready();    // READY=1: the run is set up
    void stopping(); // STOPPING=1: on the way out

private:
    void notify(const char *state);

    QTextStream &err_;
    std::unique_ptr<Heartbeat> heartbeat_;
    bool failureSaid_ = false;
};

} // namespace qm::cli
