#include "cli_service_manager.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qm::cli {

bool errorStreamIsJournal()
{
#ifdef Q_OS_UNIX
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

} // namespace qm::cli
