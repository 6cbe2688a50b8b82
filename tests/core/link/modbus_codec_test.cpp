#include "core/link/modbus_codec.h"
#include "support/sim_station.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::hex;

TEST(ModbusCrc16, MatchesIndependentVectors)
{
    // Check value of CRC-16/MODBUS and frames whose CRC bytes are known.
    EXPECT_EQ(ModbusCrc16(QByteArray("123456789")), 0x4B37);
    EXPECT_EQ(ModbusCrc16(nullptr, 0), 0xFFFF);
    struct Case {
        const char *body;
        const char *crc;
    } cases[] = {
        {"01 03 00 00 00 04", "44 09"},
        {"01 03 00 10 00 02", "C5 CE"},
        {"00 10 00 0A 00 01 02 00 00", "AB 6A"},
        {"01 10 00 00 00 04 08 09 30 14 07 03 03 17 00", "0F 73"},
        {"11 03 00 6B 00 03", "76 87"},
    };
    for (const Case &c : cases) {
        QByteArray frame = hex(c.body);
        appendCrc(frame);
        EXPECT_EQ(frame.right(2), hex(c.crc)) << c.body;
        EXPECT_EQ(ModbusCrc16(frame), 0) << "a whole frame checks to 0: " << c.body;
    }
}

TEST(ToBcd, PacksTwoDigits)
{
    const std::pair<int, int> cases[] = {{0, 0x00}, {9, 0x09}, {10, 0x10}, {23, 0x23}, {59, 0x59}, {60, 0x60}, {99, 0x99}};
    for (auto [v, bcd] : cases)
        EXPECT_EQ(ToBcd(uint8_t(v)), bcd) << v;
}

TEST(Frames, RequestBytesAndReplyLengths)
{
    EXPECT_EQ(readRequest(1, 0, 4), hex("01 03 00 00 00 04 44 09"));
    EXPECT_EQ(readRequest(1, 16, 2), hex("01 03 00 10 00 02 C5 CE"));
    EXPECT_EQ(writeRequest(0, 10, hex("00 00")), hex("00 10 00 0A 00 01 02 00 00 AB 6A"));
    EXPECT_EQ(commandFrame(1, 12).size(), 9);
    EXPECT_EQ(commandFrame(1, 12).left(7), hex("01 10 00 0C 00 01 02"));

    auto expected = [](const QByteArray &f) {
        return expectedReplyLength(reinterpret_cast<const uint8_t *>(f.constData()), int(f.size()));
    };
    EXPECT_EQ(expected(readRequest(1, 50, 125)), 255);
    EXPECT_EQ(expected(readRequest(1, 4, 1)), 7);
    EXPECT_EQ(expected(writeRequest(1, 8, hex("00 00 00 01"))), 8);
    EXPECT_EQ(expected(writeRequest(0, 10, hex("00 00"))), 0) << "nobody answers a broadcast";

    const QByteArray exceptionReply = hex("01 83 02 C0 F1");
    EXPECT_TRUE(replyComplete(reinterpret_cast<const uint8_t *>(exceptionReply.constData()), 5, 13));
    const QByteArray partial = hex("01 03 08 00 00");
    EXPECT_FALSE(replyComplete(reinterpret_cast<const uint8_t *>(partial.constData()), 5, 13));
}

} // namespace
} // namespace qm
