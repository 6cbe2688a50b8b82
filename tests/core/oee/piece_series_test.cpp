// The piece counter's compact series: readings in, blocks out, and the
// counter's increase over any span read back from the blocks, across resets,
// gaps and blocks that chain.

#include "core/oee/piece_series.h"

#include <gtest/gtest.h>

namespace qm::oee {
namespace {

struct Reading {
    qint64 at;
    std::optional<qint64> count;
};

// The blocks as stored: each write replaces the block of its start.
std::vector<PieceBlock> run(const std::vector<Reading> &readings, qint64 gap = 90)
{
    PieceSeriesWriter w;
    std::map<qint64, PieceBlock> stored;
    for (const Reading &r : readings)
        if (auto b = w.reading(1, r.at, r.count, gap))
            stored[b->start] = *b;
    std::vector<PieceBlock> out;
    for (auto &[k, b] : stored)
        out.push_back(b);
    return out;
}

TEST(PieceSeries, TheIncreaseOverASpanAcrossStopsResetsAndGaps)
{
    // 30 s readings: stands at 10 until 120, makes 3 a reading to 240, is
    // reset by a collection (silent at 270), counts from 0 again, then a long
    // gap (no reading from 420 to 900).
    const std::vector<Reading> readings{{0, 10},   {30, 10},  {60, 10},  {90, 10},  {120, 10}, {150, 13},
                                        {180, 16}, {210, 19}, {240, 22}, {270, {}}, {300, 2},  {330, 5},
                                        {360, 8},  {390, 8},  {420, 8},  {900, 8},  {930, 20}};
    const auto blocks = run(readings);
    ASSERT_EQ(blocks.size(), 3u); // broken by the silent reading and by the gap

    struct Case {
        qint64 from, to;
        double pieces;
        qint64 covered;
    } cases[] = {
        {0, 120, 0, 120},       // standing: nothing, and not smeared from the change after
        {120, 150, 3, 30},      // the change between two readings
        {135, 150, 1.5, 15},    // shared out evenly inside them
        {0, 240, 12, 240},      {240, 300, 0, 0}, // the reset's gap is unknown, not zero
        {300, 420, 6, 120},     {420, 900, 0, 0},  {900, 930, 12, 30},
        {0, 1000, 30, 240 + 120 + 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
        const PieceSum s = piecesIn(blocks, c.from, c.to);
        EXPECT_DOUBLE_EQ(s.pieces, c.pieces);
        EXPECT_EQ(s.covered, c.covered);
    }
}

TEST(PieceSeries, AResetBetweenTwoJoinedReadingsCountsFromZero)
{
    const auto blocks = run({{0, 500}, {30, 510}, {60, 4}, {90, 9}});
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_DOUBLE_EQ(piecesIn(blocks, 0, 90).pieces, 10 + 4 + 5);
    const auto points = decodeBlock(blocks[0]);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_TRUE(points[2].reset);
    EXPECT_EQ(points[2].count, 4);
}

TEST(PieceSeries, LongRunsChainHourBlocksAndStaySmall)
{
    // A day of 30 s readings, 2 pieces each while working half of each hour.
    std::vector<Reading> readings;
    qint64 count = 0;
    for (qint64 t = 0; t <= 86400; t += 30) {
        if ((t / 1800) % 2 == 0 && t > 0)
            count += 2;
        readings.push_back({t, count});
    }
    const auto blocks = run(readings);
    EXPECT_EQ(blocks.size(), 24u);
    for (size_t i = 1; i < blocks.size(); ++i)
        EXPECT_EQ(blocks[i].start, blocks[i - 1].end); // chained on a shared reading
    qsizetype bytes = 0;
    for (const PieceBlock &b : blocks)
        bytes += b.entries.size();
    EXPECT_LT(bytes, 2 * 86400 / 30); // under two bytes a reading
    const PieceSum all = piecesIn(blocks, 0, 86400);
    EXPECT_DOUBLE_EQ(all.pieces, double(count));
    EXPECT_EQ(all.covered, 86400);
    // An hour's edges fall on readings: the counter's change between them.
    EXPECT_DOUBLE_EQ(piecesIn(blocks, 7200, 10800).pieces, double(*readings[10800 / 30].count - *readings[7200 / 30].count));
}

} // namespace
} // namespace qm::oee
