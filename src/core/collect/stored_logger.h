#pragma once
// The record files of an earlier version: which of a unit's logger bytes were
// stored as rows, one file per unit in the working directory's folder `coleta`.
// The record lives in the event database now (`tbColeta`); a folder left by an
// earlier version is taken over by the first collection that opens the
// database, then removed.

#include "core/common/work_dir.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace qm {

class EventTable;

class StoredLogger {
public:
    static QString folder(const WorkDir &dir) { return dir.file(QStringLiteral("coleta")); }
    static QString path(const WorkDir &dir, uint8_t address);

    enum class Read {
        Bytes,     // the stored bytes (empty: none)
        Corrupt,   // the file cannot be read
        Unsettled, // a pending record the table could not settle
    };
    struct FileRecord {
        Read state = Read::Bytes;
        QByteArray bytes;
    };
    // The record of one file. A pending one (written before its rows' commit)
    // is settled by `committedAfter`: did the unit get rows above the id it holds?
    static FileRecord load(const QString &path, const std::function<std::optional<bool>(qint64)> &committedAfter);
};

// Moves the records of the folder `coleta` into `events` (open), then removes
// the files and the folder once empty. Nothing is removed unless the table took
// every record. True when there was nothing to take or all was taken; `taken`
// counts the files taken over, `error` says what failed.
bool takeOverRecordFolder(const WorkDir &dir, EventTable &events, int *taken, QString *error);

} // namespace qm
