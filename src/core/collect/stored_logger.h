#pragma once
// What of a unit's logger is already stored as rows. Kept per unit in the
// working directory until the unit confirms it dropped those events, so that a
// download repeated after an unconfirmed acknowledgement adds no row twice,
// across restarts too.

#include "core/common/work_dir.h"

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <optional>

namespace qm {

// While a unit's rows are being committed its record says so: the table's
// last id before the commit, how many bytes were stored before it, and the
// download. A stop between the commit and the record that follows it is then
// settled by the table itself at the next collection.
struct PendingStore {
    qint64 lastIdBefore = 0;
    int storedBefore = 0;
    QByteArray image;
};

class StoredLogger {
public:
    static QString path(const WorkDir &dir, uint8_t address);
    // The stored logger bytes of the unit; empty when none are remembered. A
    // pending record is settled by `committedAfter` (did the unit get rows above
    // that id?); nothing when it cannot tell.
    static std::optional<QByteArray> load(const WorkDir &dir, uint8_t address,
                                          const std::function<std::optional<bool>(qint64)> &committedAfter);
    static bool savePending(const WorkDir &dir, uint8_t address, const PendingStore &pending);
    // Replaces the unit's record atomically; an empty `bytes` removes it.
    static bool save(const WorkDir &dir, uint8_t address, const QByteArray &bytes);
    static bool clear(const WorkDir &dir, uint8_t address) { return save(dir, address, QByteArray()); }

    // How many leading bytes of image[0, byteCount) were stored already: the
    // whole record when the image begins with it, else 0 (the unit emptied its
    // logger since).
    static int storedPrefix(const QByteArray &record, const uint8_t *image, int byteCount);
};

} // namespace qm
