/*
 * Connects the command line to systemd. Whether stderr is the journal is decided once, and log
 * lines then carry their priorities. A ServiceManager sends the ready and stopping notices. When
 * systemd set a watchdog, its constructor also builds a Heartbeat that sends WATCHDOG=1 through
 * the same notify path. stopping() drops that heartbeat before announcing, so no beat follows
 * STOPPING=1.
 */
#include "cli_service_manager.h"

#include <QtGlobal>
#include <cstring>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef QM_HAVE_SYSTEMD
#include <systemd/sd-daemon.h>
#endif

namespace qm::cli {

bool errorStreamIsJournal()
{
#ifdef Q_OS_UNIX
    // The answer is computed on the first call and kept for the process. The device and inode of
    // stderr are checked against JOURNAL_STREAM by isJournalStream. An unset or empty variable, or
    // a failed fstat, means the stream is not the journal.
    static const bool journal = [] {
        const QByteArray stream = qgetenv("JOURNAL_STREAM");
        struct stat st = {};
        return !stream.isEmpty() && fstat(STDERR_FILENO, &st) == 0
               && isJournalStream(stream, quint64(st.st_dev), quint64(st.st_ino));
    }();
    return journal;
#else
    return false;
#endif
}

QString logLine(LogPriority p, const QString &text)
{
    return journalText(p, text, errorStreamIsJournal());
}

ServiceManager::ServiceManager(Clock &clock, QTextStream &err) : err_(err)
{
#ifdef QM_HAVE_SYSTEMD
    uint64_t us = 0;
    // The beat comes at half the interval that sd_watchdog_enabled reports in microseconds. A 30 s
    // watchdog gives a beat every 15 s. With no watchdog, or an interval of zero, there is no
    // heartbeat.
    if (sd_watchdog_enabled(0, &us) > 0 && us > 0)
        heartbeat_ = std::make_unique<Heartbeat>(clock, int64_t(us / 2), [this] { notify("WATCHDOG=1"); });
#else
    (void)clock;
#endif
}

ServiceManager::~ServiceManager() = default;

void ServiceManager::ready()
{
    notify("READY=1");
}

void ServiceManager::stopping()
{
    heartbeat_.reset();
    notify("STOPPING=1");
}

void ServiceManager::notify(const char *state)
{
#ifdef QM_HAVE_SYSTEMD
    const int r = sd_notify(0, state);
    // Said once: a socket that refused one message refuses the watchdog's next.
    if (r < 0 && !failureSaid_) {
        failureSaid_ = true;
        err_ << logLine(LogPriority::Error, QStringLiteral("Aviso ao systemd nao enviado (%1): %2")
                                                .arg(QString::fromLatin1(state), QString::fromLocal8Bit(strerror(-r))))
             << Qt::endl;
    }
#else
    (void)state;
    (void)err_;
    (void)failureSaid_;
#endif
}

} // namespace qm::cli
