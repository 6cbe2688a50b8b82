#pragma once
// The command line as a systemd service: its error stream is then the journal,
// whose lines carry their priorities.

#include "core/common/log_priority.h"

#include <QString>

namespace qm::cli {

// Whether the error stream is the journal (JOURNAL_STREAM names it): a person
// at a terminal never sees the priorities.
bool errorStreamIsJournal();

// `text` as the error stream takes it: with its priority when that is the journal.
QString logLine(LogPriority p, const QString &text);

} // namespace qm::cli
