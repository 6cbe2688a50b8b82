#pragma once
// The piece counter's values with their times, from the live readings, kept
// compact: per unit, blocks of consecutive readings (`tbPecas`, one row a
// block). A block holds its first reading in full and then one entry per
// reading whose value differs from the one before (and the unchanged reading
// just before it, so a change is never smeared over a stop); its end is the
// last reading, up to which the counter stood at its last entry. A reading
// that did not answer, or one that comes long after the one before (the line
// busy with a collection, the program closed), ends the block: the time
// between two blocks is unknown, never zero pieces. A block is closed after an
// hour, so its row stays small; the next starts at its last reading.
//
// Times are seconds of the unit's wall clock counted as UTC.

#include <QByteArray>
#include <QDateTime>
#include <QtGlobal>
#include <map>
#include <optional>
#include <vector>

namespace qm::oee {

// A wall time of the unit's clock as the series counts it.
inline qint64 wallSeconds(const QDateTime &t)
{
    return QDateTime(t.date(), t.time(), Qt::UTC).toSecsSinceEpoch();
}

struct PieceBlock {
    int address = 0;
    qint64 start = 0; // first reading
    qint64 end = 0;   // last reading
    qint64 startCount = 0;
    QByteArray entries; // varint(dt << 1 | reset), varint(reset ? count : increase)
    bool operator==(const PieceBlock &) const = default;
};

struct PiecePoint {
    qint64 at = 0;
    qint64 count = 0;
    bool reset = false; // the counter went back to zero before this reading
};

std::vector<PiecePoint> decodeBlock(const PieceBlock &b);

// Builds the units' open blocks reading by reading.
class PieceSeriesWriter {
public:
    // A reading of `address` at `at`: its counter, or nothing when it did not
    // answer. Readings further apart than `gapSeconds` are not joined. Returns
    // the block to store (the open one, changed), or nothing when there is
    // nothing to store.
    std::optional<PieceBlock> reading(int address, qint64 at, std::optional<qint64> count, qint64 gapSeconds);

    static constexpr qint64 kBlockSeconds = 3600;

private:
    struct Open {
        PieceBlock block;
        qint64 lastAt = 0;
        qint64 lastCount = 0;
        qint64 lastStoredAt = 0; // the newest reading with an entry (or the start)
    };
    std::map<int, Open> open_;
};

struct PieceSum {
    double pieces = 0;    // the counter's increase inside the span, resets counted
    qint64 covered = 0;   // seconds of the span some block covers
};

// The counter's increase over [from, to) from a unit's blocks (any order,
// chained blocks sharing a reading counted once), shared out evenly between
// two readings where a change falls between them.
PieceSum piecesIn(const std::vector<PieceBlock> &blocks, qint64 from, qint64 to);

} // namespace qm::oee
