#pragma once
// The live readings' table `tbAoVivo`: per unit of the database's line, what it
// is doing now, replaced at every reading. Kept apart from the collected
// events, which alone make the figures of a range.

#include "core/oee/piece_series.h"

#include <QDateTime>
#include <QString>
#include <map>
#include <optional>
#include <vector>

namespace qm {

class Database;

// One unit's row. Times as the table keeps them: `since` and `read` are the
// unit's wall time, `readUtc` the PC's clock in UTC.
struct LiveRow {
    int address = 0;
    QString name;
    QString state;
    QDateTime since;
    QDateTime read;
    QDateTime readUtc;
    std::optional<qint64> pieces = std::nullopt;
    std::optional<qint64> worked = std::nullopt; // seconds
    std::optional<qint64> stopped = std::nullopt;
    std::optional<qint64> energized = std::nullopt;
    bool operator==(const LiveRow &) const = default;
};

class LiveRows {
public:
    explicit LiveRows(Database &db) : db_(db) {}

    // Replaces the rows of `rows`' units and writes the counter's blocks, all
    // in one transaction; false, with nothing written, on failure.
    bool write(const std::vector<LiveRow> &rows, const std::vector<oee::PieceBlock> &blocks = {});
    // The line's rows by address; nothing when the table cannot be read.
    std::optional<std::vector<LiveRow>> read();
    // The line's clock offsets (the unit's clock minus the PC's, seconds) by
    // address, as its collections last read them; nothing when unreadable.
    std::optional<std::map<int, qint64>> clockOffsets();
    // A collection's span of the unit's machine in `state` from `start` to
    // `end` refines the live row's start: when the row is in that state, and
    // the span reaches the first reading that found it and began before the
    // last reading, the state began when the unit logged it. False on failure.
    bool refineSince(int address, const QString &state, const QDateTime &start, const QDateTime &end);
    QString lastError() const { return error_; }

private:
    Database &db_;
    QString error_;
};

// The stored form of the table's times, whatever the PC's locale.
QString liveTimeText(const QDateTime &t);

} // namespace qm
