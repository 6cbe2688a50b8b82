/*
 * Checks the simulated unit's event logger: filling it from seeded activity by the unit's own
 * clock, stopping at the logger's capacity, and emptying it on an acknowledgement frame when
 * exchange faults are injected. The logger bytes are read back with DecodeLoggerImage wherever
 * dates must be checked.
 */
#include "core/collect/logger_decoder.h"
#include "core/device/registers.h"
#include "core/link/modbus_codec.h"
#include "sim/sim_network.h"

#include <gtest/gtest.h>

namespace qm::sim {
namespace {

TEST(SimLogger, FillsDaysOfEventsByTheUnitsOwnClock)
{
    SimUnit u(1);
    const QDateTime wall(QDate(2017, 3, 7), QTime(14, 30));
    u.setClock(wall.addDays(-3), wall); // the unit runs three days behind
    // Ten days of events up to the wall time.
    u.fillLogger(wall, 10, 1);
    ASSERT_FALSE(u.logger.isEmpty());
    EXPECT_TRUE(uint8_t(u.logger.back()) & 0x80) << "whole records only";

    DecoderState s;
    const auto events =
        DecodeLoggerImage(s, reinterpret_cast<const uint8_t *>(u.logger.constData()), int(u.logger.size()));
    ASSERT_GT(events.size(), 50u);
    const QDateTime unitNow = u.clockAt(wall);
    for (const auto &e : events) {
        // Decoded dates and times are strings; a pair that cannot be parsed gives an invalid
        // QDateTime, which the next assertion catches.
        const QDateTime at = QDateTime::fromString(e.date + " " + e.time, "dd/MM/yyyy hh:mm:ss");
        ASSERT_TRUE(at.isValid()) << e.date.toStdString() << " " << e.time.toStdString();
        // Every event lies in the ten days before the unit's own now, three days behind the wall
        // time.
        EXPECT_LE(at, unitNow);
        EXPECT_GE(at, unitNow.addDays(-10));
    }
}

TEST(SimLogger, AFullLoggerTakesNoMoreRecords)
{
    SimUnit u(1);
    const QDateTime wall(QDate(2017, 3, 7), QTime(14, 30));
    u.fillLogger(wall, 400, 2);
    // Four hundred days would overflow the logger; filling stops with fewer than 7 bytes left
    // free.
    EXPECT_LE(u.logger.size(), reg::LoggerCapacity);
    EXPECT_GT(u.logger.size(), reg::LoggerCapacity - 7);
    EXPECT_TRUE(uint8_t(u.logger.back()) & 0x80);
}

TEST(SimLogger, AcknowledgementFaults)
{
    const QDateTime wall(QDate(2017, 3, 7), QTime(14, 30));
    using Action = ExchangeFault::Action;
    const QByteArray ack = commandFrame(1, reg::LoggerSize);
    struct Case {
        Action action;
        bool answered;
        bool emptied;
    };
    // NotHeard: no reply, logger kept. ReplyLost: no reply, yet the logger was emptied.
    // CorruptReply: a reply that fails its CRC, logger emptied.
    for (const Case c : {Case{Action::NotHeard, false, false}, Case{Action::ReplyLost, false, true},
                         Case{Action::CorruptReply, true, true}}) {
        SimUnit u(1);
        u.logger = QByteArray::fromHex("0000C8");
        u.exchangeFaults = {ExchangeFault::acknowledgement(c.action)};
        const auto reply = u.handle(ack, wall);
        EXPECT_EQ(reply.has_value(), c.answered);
        if (reply) {
            // A nonzero CRC over the whole frame marks the reply as corrupt.
            EXPECT_NE(ModbusCrc16(*reply), 0);
        }
        EXPECT_EQ(u.logger.isEmpty(), c.emptied);
        // The fault was for one frame: the next acknowledgement is answered.
        u.logger = QByteArray::fromHex("0000C8");
        const auto next = u.handle(ack, wall);
        ASSERT_TRUE(next.has_value());
        // Only the first six bytes are pinned; the last two are taken from the reply itself.
        EXPECT_EQ(*next, QByteArray::fromHex("011000040001") + next->right(2));
        EXPECT_TRUE(u.logger.isEmpty());
    }
}

} // namespace
} // namespace qm::sim
