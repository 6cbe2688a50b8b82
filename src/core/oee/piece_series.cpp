/*
 * Turns a unit's piece counter readings into compact blocks and reads them back. Each block holds
 * its first reading in full, then, for each later reading whose count changed, a pair of varints:
 * the seconds since the previous stored point with a reset flag in the low bit, then either the
 * increase or, on a reset, the new count. PieceSeriesWriter keeps one open block per address and
 * returns the changed block after each reading. decodeBlock turns a block back into points, and
 * piecesIn spreads each increase evenly over the seconds between its two points and clips the
 * result to a span.
 */
#include "core/oee/piece_series.h"

#include <algorithm>

namespace qm::oee {

namespace {

// Writes 7 bits a byte, low bits first, with the high bit set on every byte but the last; for
// example, 300 becomes 0xAC 0x02.
void putVarint(QByteArray &out, quint64 v)
{
    while (v >= 0x80) {
        out.append(char(0x80 | (v & 0x7f)));
        v >>= 7;
    }
    out.append(char(v));
}

// Advances `pos` past the bytes it reads. It returns false when the input ends before a byte
// without the high bit, or after ten bytes.
bool getVarint(const QByteArray &in, qsizetype &pos, quint64 &v)
{
    v = 0;
    for (int shift = 0; pos < in.size() && shift < 64; shift += 7) {
        const quint8 b = quint8(in[pos++]);
        v |= quint64(b & 0x7f) << shift;
        if (!(b & 0x80))
            return true;
    }
    return false;
}

void putEntry(PieceBlock &b, qint64 dt, qint64 count, qint64 before)
{
    // A count lower than the one before is taken as a counter reset. The entry then stores the new
    // count itself, since a difference would be negative.
    const bool reset = count < before;
    putVarint(b.entries, quint64(dt) << 1 | (reset ? 1 : 0));
    putVarint(b.entries, quint64(reset ? count : count - before));
}

PieceBlock freshBlock(int address, qint64 at, qint64 count)
{
    return {address, at, at, count, {}};
}

} // namespace

std::vector<PiecePoint> decodeBlock(const PieceBlock &b)
{
    std::vector<PiecePoint> points{{b.start, b.startCount, false}};
    qsizetype pos = 0;
    while (pos < b.entries.size()) {
        quint64 head = 0, value = 0;
        if (!getVarint(b.entries, pos, head) || !getVarint(b.entries, pos, value))
            break; // a damaged tail: what came before stands
        PiecePoint p;
        // Each entry's seconds are relative to the previous point, so the times build up from the
        // block's start.
        p.at = points.back().at + qint64(head >> 1);
        p.reset = head & 1;
        p.count = p.reset ? qint64(value) : points.back().count + qint64(value);
        points.push_back(p);
    }
    return points;
}

std::optional<PieceBlock> PieceSeriesWriter::reading(int address, qint64 at, std::optional<qint64> count,
                                                     qint64 gapSeconds)
{
    auto it = open_.find(address);
    // A unit that did not answer drops its open block, so its next reading starts a new block
    // instead of bridging the silence.
    if (!count) {
        if (it != open_.end())
            open_.erase(it);
        return std::nullopt;
    }
    // A reading at the same second as the last one, or an earlier one, does not join, just as one
    // past the gap does not.
    const bool joins = it != open_.end() && at > it->second.lastAt && at - it->second.lastAt <= gapSeconds;
    if (!joins) {
        Open o;
        o.block = freshBlock(address, at, *count);
        o.lastAt = o.lastStoredAt = at;
        o.lastCount = *count;
        open_[address] = o;
        return o.block;
    }
    Open &o = it->second;
    // The new block's start is the last reading, so the current reading becomes the new block's
    // first entry.
    if (at - o.block.start > kBlockSeconds) {
        // The next block starts where this one ended, so the two chain.
        Open next;
        next.block = freshBlock(address, o.lastAt, o.lastCount);
        next.lastAt = next.lastStoredAt = o.lastAt;
        next.lastCount = o.lastCount;
        o = next;
    }
    if (*count != o.lastCount) {
        // The unchanged reading before the change, so the change is placed
        // between two readings and not across the stop before it.
        if (o.lastAt != o.lastStoredAt)
            putEntry(o.block, o.lastAt - o.lastStoredAt, o.lastCount, o.lastCount);
        putEntry(o.block, at - o.lastAt, *count, o.lastCount);
        o.lastStoredAt = at;
    }
    o.lastAt = at;
    o.lastCount = *count;
    // The end moves on even when the count did not change, so the covered time includes the
    // stretch that was steady.
    o.block.end = at;
    return o.block;
}

PieceSum piecesIn(const std::vector<PieceBlock> &blocks, qint64 from, qint64 to)
{
    PieceSum sum;
    if (to <= from)
        return sum;
    std::vector<std::pair<qint64, qint64>> spans;
    for (const PieceBlock &b : blocks) {
        if (b.end <= from || b.start >= to)
            continue;
        spans.push_back({std::max(b.start, from), std::min(b.end, to)});
        const auto pts = decodeBlock(b);
        for (size_t i = 1; i < pts.size(); ++i) {
            const PiecePoint &p = pts[i - 1], &q = pts[i];
            // A lower count without the reset flag is also taken as a restart from zero.
            const qint64 inc = q.reset || q.count < p.count ? q.count : q.count - p.count;
            if (inc <= 0 || q.at <= p.at)
                continue;
            // The increase is shared in proportion to the overlap; for example, 3 pieces over 30 s
            // with 10 s inside the span add 1.
            const qint64 a = std::max(p.at, from), z = std::min(q.at, to);
            if (z > a)
                sum.pieces += double(inc) * double(z - a) / double(q.at - p.at);
        }
    }
    // The covered seconds are the union of the clipped spans, so blocks that overlap or touch are
    // not counted twice.
    std::sort(spans.begin(), spans.end());
    qint64 reach = from;
    for (const auto &[a, z] : spans) {
        const qint64 s = std::max(a, reach);
        if (z > s) {
            sum.covered += z - s;
            reach = z;
        }
    }
    return sum;
}

} // namespace qm::oee
