#pragma once
// How much a line of a service's log matters, as the journal files it: the
// syslog levels, given to each line the program writes to a stream systemd
// connected to the journal as "<N>" in front of it (sd-daemon(3)). So
// `journalctl -p err` lists the failures alone, `-p warning` adds the units
// that did not answer, and the rest is the service's account of its work.

#include <QByteArray>
#include <QString>

namespace qm {

enum class LogPriority { Error = 3, Warning = 4, Notice = 5, Info = 6 };

// A message box's text by its code: an E code is an error, a W code a
// warning, a text without a code a notice.
LogPriority messagePriority(const QString &text);

// `text` with "<N>" in front of each of its lines when `journal` is set (a
// message of several lines is several lines of the journal), else as it is.
QString journalText(LogPriority p, const QString &text, bool journal);

// Whether JOURNAL_STREAM ("DEVICE:INODE", which systemd sets for a service
// whose output goes to the journal) names the file of that device and inode:
// a stream redirected elsewhere by the service, or inherited by a program it
// started with its own output, is not the journal.
bool isJournalStream(const QByteArray &journalStream, quint64 device, quint64 inode);

} // namespace qm
