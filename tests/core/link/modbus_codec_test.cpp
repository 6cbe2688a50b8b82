/*
 * Tests the pure Modbus RTU helpers on byte buffers, with no port: the CRC, two-digit BCD packing,
 * request frames and the reply length each implies, and finding, checking and parsing a reply.
 * expectedReply turns a request into a ReplyShape of address, function and length; findReply,
 * checkReply and parseReply then judge received bytes against that shape, so a frame is accepted
 * only when it answers that request.
 */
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
    // An empty buffer returns the CRC's starting value 0xFFFF unchanged.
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
        // appendCrc adds the CRC low byte first: for 01 03 00 00 00 04 the CRC is 0x0944, sent as
        // 44 09.
        appendCrc(frame);
        EXPECT_EQ(frame.right(2), hex(c.crc)) << c.body;
        EXPECT_EQ(ModbusCrc16(frame), 0) << "a whole frame checks to 0: " << c.body;
    }
}

TEST(ToBcd, PacksTwoDigits)
{
    const std::pair<int, int> cases[] = {{0, 0x00}, {9, 0x09}, {10, 0x10}, {23, 0x23}, {59, 0x59}, {60, 0x60}, {99, 0x99},
                                          // Above 99 the value is taken modulo 100.
                                          {100, 0x00}, {123, 0x23}, {199, 0x99}, {255, 0x55}};
    // Tens go to the high nibble and units to the low: 59 becomes 0x59, and 255 is first cut to
    // 55, giving 0x55.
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
    // A read reply is 5 bytes of address, function, byte count and CRC plus 2 per register: 125
    // registers give 255, one gives 7. A write is answered by an 8-byte echo.
    EXPECT_EQ(expected(readRequest(1, 50, 125)), 255);
    EXPECT_EQ(expected(readRequest(1, 4, 1)), 7);
    EXPECT_EQ(expected(writeRequest(1, 8, hex("00 00 00 01"))), 8);
    EXPECT_EQ(expected(writeRequest(0, 10, hex("00 00"))), 0) << "nobody answers a broadcast";

}

// Hex body with its CRC appended, so the frame passes the CRC check.
QByteArray withCrc(const char *body)
{
    QByteArray f = hex(body);
    appendCrc(f);
    return f;
}

// Points into b's data, so it stays valid only while b lives unchanged.
const uint8_t *bytes(const QByteArray &b) { return reinterpret_cast<const uint8_t *>(b.constData()); }

TEST(Replies, OnlyTheReplyToTheRequestIsFoundBehindStrayFrames)
{
    // Reading one register from unit 3 sets the shape every case is matched against: address 3,
    // function 3, 7 bytes.
    const QByteArray sizeRead = readRequest(3, 4, 1);
    const ReplyShape want = expectedReply(bytes(sizeRead), int(sizeRead.size()));
    ASSERT_EQ(want.address, 3);
    ASSERT_EQ(want.function, 3);
    ASSERT_EQ(want.length, 7);

    const QByteArray mine = withCrc("03 03 02 03 CA");
    const QByteArray otherUnit = withCrc("02 03 02 00 66");      // unit 2's late size reply
    const QByteArray otherCount = withCrc("03 03 04 00 00 00 01"); // unit 3, an earlier read of 2 registers
    const QByteArray refused = withCrc("03 83 02");
    // Flips the lowest bit of the last CRC byte, so the frame looks like mine but fails its check.
    const QByteArray corrupt = mine.left(6) + char(mine.at(6) ^ 0x01);
    struct Case {
        const char *name;
        QByteArray in;
        int at;      // where the reply stands, -1: not there
        int skipped; // stray bytes before it (or before what is left)
    } cases[] = {
        {"reply alone", mine, 0, 0},
        {"late reply of another unit first", otherUnit + mine, 7, 7},
        {"late reply of the same unit to another count first", otherCount + mine, 9, 9},
        {"two strays", otherUnit + otherCount + mine, 16, 16},
        {"stray only", otherUnit, -1, 7},
        {"stray and the reply's first bytes", otherUnit + mine.left(4), -1, 7},
        {"exception reply", refused, 0, 0},
        {"corrupt reply", corrupt, -1, 0},
        {"turnaround byte 00 before the reply", hex("00") + mine, 1, 1},
        {"turnaround byte FF before the reply", hex("FF") + mine, 1, 1},
        {"turnaround byte before an exception reply", hex("00") + refused, 1, 1},
        {"noise burst, then the reply", hex("5A 13 03 C7 77") + mine, 5, 5},
        {"stray, noise, then the reply", otherUnit + hex("FF 00") + mine, 9, 9},
        {"turnaround byte before a stray and the reply", hex("00") + otherUnit + mine, 8, 8},
        // The reply's own bytes are not searched for a frame: it stays a CRC error.
        {"turnaround byte before a corrupt reply", hex("00") + corrupt, -1, 1},
        {"turnaround byte and the reply's first bytes", hex("FF") + mine.left(4), -1, 1},
        {"only a turnaround byte", hex("00"), -1, 0},
        {"noise alone", hex("5A 13 C7 77 00 FF"), -1, 0},
        // Its CRC checks, but it answers no request of this shape.
        {"a frame of the right unit with another byte count", hex("00") + withCrc("03 03 04 00 01 00 02"), -1, 10},
        {"nothing", QByteArray(), -1, 0},
    };
    for (const Case &c : cases) {
        // Starts at -1 so each case also proves findReply wrote skipped, even where the expected
        // count is 0.
        int skipped = -1;
        EXPECT_EQ(findReply(bytes(c.in), int(c.in.size()), want, &skipped), c.at) << c.name;
        EXPECT_EQ(skipped, c.skipped) << c.name;
    }

    EXPECT_EQ(checkReply(bytes(mine), 7, want), ReplyCheck::Good);
    EXPECT_EQ(checkReply(bytes(refused), 5, want), ReplyCheck::Exception);
    // Unit 2's frame has a valid CRC but not the shape's address, so it is Corrupt.
    EXPECT_EQ(checkReply(bytes(otherUnit), 7, want), ReplyCheck::Corrupt) << "another unit's reply is no reply";
    EXPECT_EQ(checkReply(bytes(corrupt), 7, want), ReplyCheck::Corrupt);
    EXPECT_EQ(checkReply(nullptr, 0, want), ReplyCheck::Missing);

    // parseReply splits out byte count 2 and data 03 CA; for 03 83 02 the exception code is the
    // third byte, 2.
    const ParsedReply p = parseReply(bytes(mine), 7, want);
    EXPECT_EQ(p.check, ReplyCheck::Good);
    EXPECT_EQ(p.byteCount, 2);
    EXPECT_EQ(p.data, hex("03 CA"));
    EXPECT_EQ(parseReply(bytes(refused), 5, want).exceptionCode, 2);
}

TEST(Replies, AWriteIsConfirmedOnlyByItsEcho)
{
    const QByteArray ack = commandFrame(2, 4);
    // A write is confirmed only by an echo of its address, function 0x10, start and count; 0x90 is
    // that function with the exception bit set.
    const ReplyShape want = expectedReply(bytes(ack), int(ack.size()));
    EXPECT_EQ(checkReply(bytes(withCrc("02 10 00 04 00 01")), 8, want), ReplyCheck::Good);
    EXPECT_EQ(checkReply(bytes(withCrc("02 90 04")), 5, want), ReplyCheck::Exception);
    EXPECT_EQ(checkReply(bytes(withCrc("01 10 00 04 00 01")), 8, want), ReplyCheck::Corrupt) << "another unit";
    EXPECT_EQ(checkReply(bytes(withCrc("02 03 02 00 00")), 7, want), ReplyCheck::Corrupt) << "a read reply";
}

} // namespace
} // namespace qm
