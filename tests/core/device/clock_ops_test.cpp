/*
 * Drives the clock buttons against a simulated station: Button1Click sets a unit's clock from the
 * station's wall time, and Button10Click reads that clock back. Each test arranges SimStation
 * (wall clock, selection, unit faults), clicks, then checks the frames taken off the bus, the
 * Label/Edit status texts, the operator messages and the simulated unit's own clock. Address 0 is
 * broadcast, which the set accepts without awaiting a reply and the read refuses.
 */
#include "core/device/clock_ops.h"
#include "core/link/modbus_codec.h"
#include "support/sim_station.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::hex;
using test::SimStation;

// Tuesday, 7 March 2017, 14:30:09; the set frame carries these fields as BCD bytes, seconds first.
const QDateTime kTuesday(QDate(2017, 3, 7), QTime(14, 30, 9));

TEST(ClockSet, SendsBcdFrameShowsItAndChecksTheReply)
{
    SimStation t;
    t.clock.setWallTime(kTuesday);
    t.select({1});
    EXPECT_TRUE(Button1Click(t.station));
    const auto frames = t.takeFrames();
    ASSERT_EQ(frames.size(), 1u);
    // A Modbus write of 4 registers at 0 with 8 data bytes: 09 s, 30 min, 14 h, day 07, month 03,
    // weekday 03 for Tuesday, year 17 and 00. The CRC follows, low byte first.
    EXPECT_EQ(frames[0], hex("01 10 00 00 00 04 08 09 30 14 07 03 03 17 00 0F 73"));
    // Edit1 shows the same CRC as one value, high byte first, so 0F 73 on the line reads 730F
    // here.
    EXPECT_EQ(t.text("Edit1"), QStringLiteral("730F"));
    EXPECT_EQ(t.text("Edit2"), QStringLiteral("09 30 14 07 03 03 17 00 0F73"));
    EXPECT_EQ(t.text("Label2"), QStringLiteral("Dados Enviados"));
    EXPECT_EQ(t.op.messages(), QStringList{kClockOk});
    // After the write the simulated unit's clock matches the wall time to the second.
    EXPECT_EQ(t.network.unit(1)->clockAt(t.clock.wallTime()).toString(Qt::ISODate),
              t.clock.wallTime().toString(Qt::ISODate));
    EXPECT_EQ(t.station.link.RequestedRegister, 0);
    EXPECT_TRUE(t.station.port.isOpen()) << "the port stays open";
}

TEST(ClockSet, FrameCarriesTheWeekdayOfTheDate)
{
    // Bytes 7 to 14 are the eight data bytes after the 7-byte header. With Sunday as 1, Tuesday is
    // 03 and Saturday is 07, and hours stay in 24-hour form.
    EXPECT_EQ(clockSetFrame(1, QDateTime(QDate(2017, 3, 7), QTime(14, 5, 9))).mid(7, 8), hex("09 05 14 07 03 03 17 00"));
    EXPECT_EQ(clockSetFrame(1, QDateTime(QDate(2026, 12, 13), QTime(0, 0, 0))).at(12), char(1)) << "Sunday";
    EXPECT_EQ(clockSetFrame(1, QDateTime(QDate(2026, 12, 19), QTime(23, 59, 59))).mid(7, 8),
              hex("59 59 23 19 12 07 26 00"))
        << "Saturday";
}

TEST(ClockSet, BroadcastSetsEveryUnitWithoutReadingAReply)
{
    SimStation t{3};
    t.clock.setWallTime(kTuesday);
    for (const auto &u : t.network.units())
        u->setClock(kTuesday.addDays(-40), kTuesday);
    t.select({0});
    EXPECT_TRUE(Button1Click(t.station));
    // A broadcast ends with the W002 notice instead of a reply check.
    EXPECT_EQ(t.op.messages(), QStringList{kW002});
    const auto frames = t.takeFrames();
    ASSERT_EQ(frames.size(), 1u);
    // Byte 0 of the frame is the address, here 0 for broadcast.
    EXPECT_EQ(frames[0].at(0), char(0));
    for (const auto &u : t.network.units())
        EXPECT_EQ(u->clockAt(t.clock.wallTime()).date(), kTuesday.date()) << int(u->address());
}

TEST(ClockSet, OnlyTheFirstSelectedUnitIsSet)
{
    SimStation t{3};
    t.select({2, 3});
    EXPECT_TRUE(Button1Click(t.station));
    const auto frames = t.takeFrames();
    ASSERT_EQ(frames.size(), 1u);
    // Unit 2, the first of {2, 3}, gets the one frame, and nothing goes to unit 3.
    EXPECT_EQ(frames[0].at(0), char(2));
}

TEST(ClockSet, NoReplyOrBadReplyGivesE001WithTheByteCount)
{
    struct Case {
        sim::Faults faults;
        QString count;
    } cases[] = {{{.silent = true}, QStringLiteral("0")}, {{.badCrc = true}, QStringLiteral("8")}};
    for (const Case &c : cases) {
        SimStation t;
        t.select({1});
        t.network.unit(1)->faults = c.faults;
        EXPECT_FALSE(Button1Click(t.station));
        EXPECT_EQ(t.op.messages(), QStringList{kE001});
        EXPECT_EQ(t.text("Label1"), QStringLiteral("Bytes Recebidos"));
        EXPECT_EQ(t.text("Edit1"), c.count);
        EXPECT_TRUE(t.logLines().isEmpty()) << "the clock never writes the log";
        // A failed set leaves the link's error flags at 0.
        EXPECT_EQ(t.station.link.CommErrorFlags, 0);
    }
}

TEST(ClockOps, RefuseWithoutASelection)
{
    SimStation t;
    EXPECT_FALSE(Button1Click(t.station));
    EXPECT_FALSE(Button10Click(t.station));
    // Each button names its own warning: W001 for the set, W008 for the read.
    EXPECT_EQ(t.op.messages(), (QStringList{kW001, "Selecione uma maquina. W008"}));

    t.op.clear();
    t.select({0});
    EXPECT_FALSE(Button10Click(t.station));
    // The read refuses address 0 with W009 before sending anything.
    EXPECT_EQ(t.op.messages(), QStringList{"Endereco zero nao se aplica neste caso. Selecione uma maquina. W009"});
    EXPECT_TRUE(t.takeFrames().empty());
}

TEST(ClockRead, ShowsTheUnitClock)
{
    struct Case {
        QDateTime unitTime;
        QString edit2;
    } cases[] = {
        {QDateTime(QDate(2017, 3, 7), QTime(14, 5, 9)), QStringLiteral("14:05:09   07/03/2017 terca")},
        {QDateTime(QDate(2005, 1, 2), QTime(0, 0, 0)), QStringLiteral("00:00:00   02/01/2005 domingo")},
        {QDateTime(QDate(2031, 12, 31), QTime(23, 59, 58)), QStringLiteral("23:59:58   31/12/2031 quarta")},
    };
    for (const Case &c : cases) {
        SimStation t;
        t.network.unit(2)->setClock(c.unitTime, t.clock.wallTime());
        t.select({2});
        EXPECT_TRUE(Button10Click(t.station));
        // Only a read of 4 registers from register 0 is sent. Its 13-byte reply is address,
        // function and byte count, 8 data bytes and a 2-byte CRC.
        EXPECT_EQ(t.takeFrames(), std::vector<QByteArray>{readRequest(2, 0, 4)});
        EXPECT_EQ(t.text("Label1"), QStringLiteral("Servo Respondeu:"));
        EXPECT_EQ(t.text("Edit1"), QStringLiteral("Teste Relogio OK"));
        EXPECT_EQ(t.text("Label2"), QStringLiteral("Relogio do Servo"));
        // Edit2 joins the time, three blanks, the date as day/month/year and the Portuguese
        // weekday name; 2 January 2005 was a Sunday, "domingo".
        EXPECT_EQ(t.text("Edit2"), c.edit2);
        EXPECT_EQ(t.text("Label3"), QStringLiteral("Quantidade de Bytes"));
        EXPECT_EQ(t.text("Edit3"), QStringLiteral("13  bytes"));
        EXPECT_TRUE(t.op.shown.empty());
    }
    // weekdayName maps 1 (Sunday) to 7 (Saturday); 0 and 8 lie outside that range and give an
    // empty string.
    EXPECT_EQ(weekdayName(0), QString());
    EXPECT_EQ(weekdayName(8), QString());
    EXPECT_EQ(weekdayName(7), QStringLiteral("sabado"));
}

// A converter that puts one byte on the line as it turns to listening.
TEST(ClockRead, ATurnaroundByteBeforeTheReplyIsSkipped)
{
    for (uint8_t lead : {uint8_t(0x00), uint8_t(0xFF)}) {
        SimStation t;
        // The simulated network puts this byte on the line ahead of the unit's reply.
        t.network.turnaroundByte = lead;
        t.network.unit(1)->setClock(QDateTime(QDate(2017, 3, 7), QTime(14, 5, 9)), t.clock.wallTime());
        t.select({1});
        EXPECT_TRUE(Button10Click(t.station)) << int(lead);
        EXPECT_EQ(t.text("Label1"), QStringLiteral("Servo Respondeu:"));
        EXPECT_EQ(t.text("Edit1"), QStringLiteral("Teste Relogio OK"));
        EXPECT_EQ(t.text("Label2"), QStringLiteral("Relogio do Servo"));
        EXPECT_EQ(t.text("Edit2"), QStringLiteral("14:05:09   07/03/2017 terca"));
        EXPECT_EQ(t.text("Label3"), QStringLiteral("Quantidade de Bytes"));
        // The lead byte is not counted, so Edit3 still says 13 bytes.
        EXPECT_EQ(t.text("Edit3"), QStringLiteral("13  bytes"));
        EXPECT_TRUE(t.op.shown.empty());
        EXPECT_TRUE(t.logLines().isEmpty());
    }
}

TEST(ClockRead, ShortOrCorruptRepliesAndPortFailures)
{
    SimStation t;
    t.select({1});
    // A 3-byte reply is too short to check, so the status gives the count and says the unit does
    // not answer.
    t.network.unit(1)->faults.shortReply = 3;
    EXPECT_FALSE(Button10Click(t.station));
    EXPECT_EQ(t.text("Label1"), QStringLiteral("Qtd Bytes Rx ="));
    EXPECT_EQ(t.text("Edit1"), QStringLiteral("3"));
    EXPECT_EQ(t.text("Label2"), QStringLiteral("Servo disse"));
    EXPECT_EQ(t.text("Edit2"), QStringLiteral("Nao Responde"));

    // A corrupt reply of 4 bytes or more leaves the status lines as they were.
    t.network.unit(1)->faults = {.badCrc = true};
    EXPECT_FALSE(Button10Click(t.station));
    EXPECT_EQ(t.text("Edit1"), QStringLiteral("3"));
    EXPECT_EQ(t.text("Edit2"), QStringLiteral("Nao Responde"));
    EXPECT_TRUE(t.op.shown.empty());
    EXPECT_TRUE(t.logLines().isEmpty());
    // The corrupt reply sets neither the error flags nor ReplyCrcFailed.
    EXPECT_EQ(t.station.link.CommErrorFlags, 0);
    EXPECT_FALSE(t.station.link.ReplyCrcFailed);

    t.bus.failOpen = true;
    EXPECT_FALSE(Button10Click(t.station));
    // A port that fails to open gives E004 with the reason on a second line.
    EXPECT_EQ(t.op.messages(), QStringList{kE004 + "\nMotivo: dispositivo nao encontrado"});
}

} // namespace
} // namespace qm
