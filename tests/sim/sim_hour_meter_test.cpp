// The simulated units' hour meter, address and line broadcasts.

#include "core/device/hour_meter_ops.h"
#include "core/device/line_ops.h"
#include "core/link/modbus_codec.h"
#include "support/qt_print.h"
#include "support/sim_station.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(SimHourMeter, AdvancesWithTheActivityAndStartsAgainAfterAReset)
{
    // A unit at address 1, read over one whole day from midnight to the next midnight.
    sim::SimUnit u(1);
    const QDateTime monday(QDate(2017, 3, 6), QTime(0, 0));
    const sim::HourMeterState start = u.hourMeterAt(monday);
    const sim::HourMeterState day = u.hourMeterAt(monday.addDays(1));
    // A working day: the unit was powered, the machine worked and stood, starts were counted.
    const int64_t worked = day.workedS - start.workedS, stopped = day.stoppedS - start.stoppedS;
    const int64_t energized = day.energizedS - start.energizedS;
    EXPECT_GT(worked, 3600);
    EXPECT_GT(stopped, 0);
    // Every powered second is either worked or stopped, and one day holds fewer than 86400 powered
    // seconds.
    EXPECT_EQ(worked + stopped, energized);
    EXPECT_LT(energized, 24 * 3600);
    EXPECT_GT(day.onCount, start.onCount);
    EXPECT_GT(day.energizedCount, start.energizedCount);

    // The block read at that instant carries that state, and reading it again moves nothing.
    const QByteArray block = u.hourMeterBlock(monday.addDays(1));
    // Three groups of ten bytes, each a 4-byte big-endian count followed by a time made of 4-byte
    // hours, a 1-byte minute and a 1-byte second.
    ASSERT_EQ(block.size(), 30);
    auto u32 = [&](int at) { return qFromBigEndian<quint32>(block.constData() + at); };
    auto seconds = [&](int at) {
        // For example, 300 hours, 59 minutes and 58 seconds give 1080000 + 3540 + 58 = 1083598
        // seconds.
        return int64_t(u32(at)) * 3600 + uint8_t(block[at + 4]) * 60 + uint8_t(block[at + 5]);
    };
    EXPECT_EQ(u32(0), day.energizedCount);
    EXPECT_EQ(seconds(4), day.energizedS);
    EXPECT_EQ(u32(10), day.offCount);
    EXPECT_EQ(seconds(14), day.stoppedS);
    EXPECT_EQ(u32(20), day.onCount);
    EXPECT_EQ(seconds(24), day.workedS);
    // Reading the block again at the same instant gives the same bytes and leaves the state as it
    // was.
    EXPECT_EQ(u.hourMeterBlock(monday.addDays(1)), block);
    EXPECT_EQ(u.hourMeterAt(monday.addDays(1)), day);

    // The reset command zeroes it.
    const QByteArray reset = commandFrame(1, 14);
    // The reset is handled at the same instant, so the zeroed state is what hourMeterAt reports
    // right after it.
    ASSERT_TRUE(u.handle(reset, monday.addDays(1)));
    EXPECT_EQ(u.hourMeterAt(monday.addDays(1)), sim::HourMeterState{});
}

TEST(SimHourMeter, ReadAnswersTheWholeBlockWhateverCountIsAsked)
{
    sim::SimUnit u(7);
    // With the meter stopped, the values set below are the ones the reply must carry.
    u.hourMeterRunning = false;
    const QDateTime now(QDate(2017, 3, 7), QTime(10, 0));
    u.setHourMeter({3600 * 300 + 59 * 60 + 58, 7 * 3600 + 3 * 60 + 4, 3600 * 308 + 3 * 60 + 2, 0x112233, 0x10203, 9},
                   now);
    // Counts 1, 2 and 15 all get the same 30-byte block.
    for (uint8_t count : {1, 2, 15}) {
        const auto reply = u.handle(readRequest(7, 14, count), now);
        ASSERT_TRUE(reply);
        // The 35 bytes are a 3-byte header, the 30-byte block and a 2-byte CRC; the Modbus CRC
        // over a frame that ends in its own CRC comes to zero.
        ASSERT_EQ(reply->size(), 35);
        EXPECT_EQ(ModbusCrc16(*reply), 0);
        EXPECT_EQ(reply->mid(0, 3), test::hex("07 03 1E"));
        EXPECT_EQ(reply->mid(3, 30), test::hex("00 01 02 03  00 00 01 34 03 02  00 00 00 09  00 00 00 07 03 04"
                                               "00 11 22 33  00 00 01 2C 3B 3A"));
    }
}

TEST(SimLine, TwoUnitsGivenOneAddressCollide)
{
    test::SimStation t(2);
    t.op.inputs = {QStringLiteral("2")};
    t.op.answers = {Answer::Yes};
    // Only unit 1 is selected; the scripted operator enters 2 and confirms, and afterwards both
    // units report address 2.
    t.select({1});
    ASSERT_TRUE(Button12Click(t.station));
    t.takeFrames();
    EXPECT_EQ(t.network.units()[0]->address(), 2);
    EXPECT_EQ(t.network.units()[1]->address(), 2);
    t.select({2});
    // A read at the shared address fails, and the link records a CRC failure on the reply.
    EXPECT_FALSE(ReadHourMeter(t.station));
    EXPECT_TRUE(t.station.link.ReplyCrcFailed);
}

} // namespace
} // namespace qm
