/*
 * Tests a unit's watchdog times. btWdtClick writes the hour-meter and counter times from two
 * fields into registers 16 and 17, and btWdtLerClick reads both back into the fields. The write
 * checks that each field is a whole number from 0 to 65535 before anything is sent. The tests
 * cover that range, broadcasts to address zero, silent and refusing units, and the selection
 * refusals of the read.
 */
#include "core/device/watchdog_ops.h"
#include "core/link/modbus_codec.h"
#include "support/qt_print.h"
#include "support/sim_station.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::hex;
using test::SimStation;

// The first two Label/Edit status pairs, one entry each.
QStringList watchdogStatus(const SimStation &t)
{
    QStringList out;
    for (int i = 1; i <= 2; ++i)
        out << t.station.view.text(QStringLiteral("Label%1").arg(i)) + " | "
                   + t.station.view.text(QStringLiteral("Edit%1").arg(i));
    return out;
}

void setFields(SimStation &t, const char *hourMeter, const char *counter)
{
    t.station.view.setText(kTeWdtHorim, QString::fromLatin1(hourMeter));
    t.station.view.setText(kTeWdtCount, QString::fromLatin1(counter));
}

TEST(WatchdogWrite, FramesAndRefusals)
{
    struct Case {
        const char *hourMeter, *counter;
        const char *frame;   // sent to unit 1, or nullptr
        QString message;     // shown instead
    } cases[] = {
        {"60", "300", "01 10 00 10 00 02 04 00 3C 01 2C 32 E2", {}},
        {"65535", "65535", "01 10 00 10 00 02 04 FF FF FF FF F3 37", {}},
        {"65536", "0", nullptr, kW020},
        {"0", "65536", nullptr, kW020},
        {"", "0", nullptr, kW21},
        {"0", "a1", nullptr, kW21},
        {"-1", "0", nullptr, kW21},
        {"0", "-5", nullptr, kW21},
        {"1.5", "0", nullptr, kW21},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.hourMeter) + "/" + c.counter);
        SimStation t;
        t.select({1});
        setFields(t, c.hourMeter, c.counter);
        // The handler returns true exactly when a frame is expected.
        EXPECT_EQ(btWdtClick(t.station), c.frame != nullptr);
        const auto frames = t.takeFrames();
        if (!c.frame) {
            EXPECT_TRUE(frames.empty());
            EXPECT_EQ(t.op.messages(), QStringList{c.message});
            continue;
        }
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0], hex(c.frame));
        // The unit's registers hold the typed values.
        EXPECT_EQ(t.network.unit(1)->reg(16), QString::fromLatin1(c.hourMeter).toUInt());
        EXPECT_EQ(t.network.unit(1)->reg(17), QString::fromLatin1(c.counter).toUInt());
        EXPECT_EQ(watchdogStatus(t), (QStringList{"Info1 | Resposta do servo ok", "Qtd de bytes rx | 8"}));
        // The port is closed again after the write.
        EXPECT_FALSE(t.bus.isOpen());
        EXPECT_TRUE(t.op.shown.empty());
    }
}

TEST(WatchdogWrite, ToAllUnitsWaitsForNoAnswer)
{
    SimStation t;
    t.select({0});
    setFields(t, "10", "20");
    EXPECT_TRUE(btWdtClick(t.station));
    const auto frames = t.takeFrames();
    ASSERT_EQ(frames.size(), 1u);
    // Compares only the first 11 bytes and leaves out the CRC.
    EXPECT_EQ(frames[0].left(11), hex("00 10 00 10 00 02 04 00 0A 00 14"));
    // Every unit stores the broadcast value.
    for (int a = 1; a <= 3; ++a)
        EXPECT_EQ(t.network.unit(uint8_t(a))->reg(17), 20);
    // A broadcast waits for no reply, so Edit1 stays empty.
    EXPECT_EQ(t.text("Edit1"), "");
    EXPECT_EQ(t.text("Edit2"), "Endereço transmitido em broadcarting (endereco zero).");
}

TEST(WatchdogWrite, NoOrBadAnswer)
{
    SimStation t;
    t.select({2});
    setFields(t, "10", "20");
    t.network.unit(2)->faults.silent = true;
    EXPECT_FALSE(btWdtClick(t.station));
    // A silent unit gives zero bytes received and the no-answer text.
    EXPECT_EQ(watchdogStatus(t), (QStringList{"Qtd Bytes Rx = | 0", "Servo disse | Servo Nao Responde"}));
    t.network.unit(2)->faults.silent = false;
    // The unit refuses the write with an exception reply.
    t.network.unit(2)->exchangeFaults.push_back({0x10, 16, 16, sim::ExchangeFault::Action::Exception, 1});
    EXPECT_FALSE(btWdtClick(t.station));
    // The 5-byte exception reply is shown as invalid.
    EXPECT_EQ(watchdogStatus(t), (QStringList{"Qtd Bytes Rx = | 5", "Servo disse | Resposta invalida"}));
    EXPECT_EQ(t.network.unit(2)->reg(16), 10); // the first write got through, the refused one changed nothing

    SimStation none;
    setFields(none, "1", "1");
    // With nothing selected the write is refused with kW22.
    EXPECT_FALSE(btWdtClick(none.station));
    EXPECT_EQ(none.op.messages(), QStringList{kW22});
}

TEST(WatchdogRead, ShowsBothTimes)
{
    SimStation t;
    t.network.unit(3)->setReg(16, 60);
    t.network.unit(3)->setReg(17, 300);
    t.select({3});
    EXPECT_TRUE(btWdtLerClick(t.station));
    const auto frames = t.takeFrames();
    ASSERT_EQ(frames.size(), 1u);
    // One request reads both registers.
    EXPECT_EQ(frames[0], readRequest(3, 16, 2));
    EXPECT_EQ(t.text("teWdtHorim"), "60");
    EXPECT_EQ(t.text("teWdtCount"), "300");
    // A good reply is 9 bytes.
    EXPECT_EQ(watchdogStatus(t), (QStringList{"Info1 | Leitura ok", "Qtd bytes rx | 9"}));
}

TEST(WatchdogRead, RefusalsSendNothingAndFailuresLeaveTheFields)
{
    struct Case {
        std::initializer_list<int> select;
        QString message;
    } cases[] = {{{}, kW022}, {{0}, kW23}, {{1, 2}, kW24}};
    for (const Case &c : cases) {
        SimStation t;
        t.select(c.select);
        EXPECT_FALSE(btWdtLerClick(t.station));
        EXPECT_EQ(t.op.messages(), QStringList{c.message});
        EXPECT_TRUE(t.takeFrames().empty());
    }
    SimStation t;
    setFields(t, "7", "8");
    t.network.unit(1)->faults.silent = true;
    t.select({1});
    EXPECT_FALSE(btWdtLerClick(t.station));
    // A failed read leaves the fields at "7" and "8".
    EXPECT_EQ(t.text("teWdtHorim") + t.text("teWdtCount"), "78");
    // The silent unit adds one log line.
    EXPECT_EQ(t.logLines().size(), 1);
}

} // namespace
} // namespace qm
