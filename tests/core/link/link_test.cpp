/*
 * Drives Link, the station's Modbus master, against a SimStation of simulated units on a simulated
 * bus, with no real port. Each test calls Link's request routines, then reads what they leave
 * behind: the frames on the line, the reply in FrameBuffer, RxCount, CommErrorFlags and
 * ReplyCrcFailed, the view's status lines, the log file and the operator's messages. Faults set on
 * a unit, the network or the bus make replies silent, short, corrupt, late or refused, and make
 * the port fail to open, purge or write. Timing and drain tests read the simulated clock to
 * measure how long an exchange or a drain waited.
 */
#include "core/common/regional.h"
#include "core/link/modbus_codec.h"
#include "support/port_reason.h"
#include "support/sim_station.h"

#include <QFile>
#include <gtest/gtest.h>
#include <optional>

namespace qm {
namespace {

using test::hex;
using test::SimStation;

// Three simulated units with unit 2 selected, so requests built from the selection go to unit 2.
// link must follow t, since members are initialised in declaration order and it refers into t's
// station.
struct LinkTest : ::testing::Test {
    SimStation t{3};
    Link &link = t.station.link;
    void SetUp() override { t.select({2}); }
};

TEST_F(LinkTest, RequestRoutinesSendTheirBytes)
{
    // The built frame is the same 8 bytes readRequest makes for unit 2: address, function 3, start
    // 4050, count 95 and CRC.
    link.BuildReadRequest(4050, 95);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(link.FrameBuffer.data()), 8), readRequest(2, 4050, 95));
    EXPECT_EQ(link.RequestedRegister, 4050);
    EXPECT_TRUE(t.takeFrames().empty()) << "building touches no port";

    // 0x00010002 is written low word first: 00 02 lands in register 20 and 00 01 in register 21,
    // as the unit's registers show below.
    ASSERT_TRUE(link.WriteRegisterPair(0x00010002, 20));
    EXPECT_EQ(link.RequestedRegister, 20);
    ASSERT_TRUE(link.SendReadRequest(16, 2));
    EXPECT_EQ(link.RequestedRegister, 16);
    // The broadcast writes its value to register 10 at address 0 whatever unit is selected;
    // RequestedRegister follows the start register of whichever routine ran last.
    ASSERT_TRUE(link.BroadcastConfigWrite(0));
    EXPECT_EQ(link.RequestedRegister, 10);

    const auto frames = t.takeFrames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], writeRequest(2, 20, hex("00 02 00 01")));
    EXPECT_EQ(frames[1], hex("02 03 00 10 00 02 C5 FD"));
    EXPECT_EQ(frames[2], hex("00 10 00 0A 00 01 02 00 00 AB 6A"));
    EXPECT_EQ(t.network.unit(2)->reg(20), 2);
    EXPECT_EQ(t.network.unit(2)->reg(21), 1);
    EXPECT_EQ(t.text("Edit3"), QStringLiteral("Endereço transmitido em broadcarting (endereco zero)."));
    EXPECT_FALSE(t.bus.isOpen()) << "the broadcast closes the port";
    EXPECT_TRUE(t.op.shown.empty());
}

TEST_F(LinkTest, GoodReplyPassesAndLeavesItsDataAtOffset3)
{
    t.network.unit(2)->setReg(16, 60);
    t.network.unit(2)->setReg(17, 300);
    ASSERT_TRUE(link.SendReadRequest(16, 2));
    EXPECT_TRUE(link.ReceiveReadReply());
    // Nine bytes: address, function, byte count 4, two registers of data and the CRC. The values
    // 60 and 300 read back as 00 3C and 01 2C from offset 3.
    EXPECT_EQ(link.RxCount, 9);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(link.FrameBuffer.data()) + 3, 4), hex("00 3C 01 2C"));
    EXPECT_EQ(link.CommErrorFlags, 0);
    EXPECT_FALSE(link.ReplyCrcFailed);
    EXPECT_TRUE(t.logLines().isEmpty());
}

TEST_F(LinkTest, FailedRepliesRaiseFlagsStatusAndLogLines)
{
    const QString name = QStringLiteral("Prensa 2");
    const QString noResponse = QStringLiteral("Servo ") + name + QStringLiteral(" Nao responde ou esta desligada ");
    const QString crc = QStringLiteral("Servo ") + name + QStringLiteral(" Erro de CRC ");
    // The flag values split by cause: 2 goes with the no-response log line and 1 with the CRC
    // line. A 4-byte reply raises both (3) and counts as a CRC failure; 3 bytes or fewer count
    // only as no response.
    struct Case {
        const char *what;
        sim::Faults faults;
        int rxCount;
        uint8_t flags;
        bool crcFailed;
        QStringList logPrefixes;
        std::optional<uint8_t> turnaroundByte = {}; // the converter's, before the reply
    } cases[] = {
        {"silent", {.silent = true}, 0, 2, false, {noResponse}},
        {"four bytes", {.shortReply = 4}, 4, 3, true, {noResponse, crc}},
        {"short", {.shortReply = 3}, 3, 2, false, {noResponse}},
        {"corrupt", {.badCrc = true}, 9, 1, true, {crc}},
        // The byte before it is skipped; the reply itself is judged as ever.
        {"corrupt behind a turnaround byte", {.badCrc = true}, 9, 1, true, {crc}, 0xFF},
        {"four bytes behind a turnaround byte", {.shortReply = 4}, 4, 3, true, {noResponse, crc}, 0x00},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh SimStation per case, so one case's faults, log lines and view text cannot reach
        // the next.
        SimStation s{3};
        s.select({2});
        s.network.unit(2)->faults = c.faults;
        s.network.turnaroundByte = c.turnaroundByte;
        Link &l = s.station.link;
        ASSERT_TRUE(l.SendReadRequest(16, 2));
        EXPECT_FALSE(l.ReceiveReadReply());
        EXPECT_EQ(l.RxCount, c.rxCount);
        EXPECT_EQ(l.CommErrorFlags, c.flags);
        EXPECT_EQ(l.ReplyCrcFailed, c.crcFailed);
        QStringList expectedLog;
        // Each log line is its prefix followed by the clock's wall time in regional format.
        for (const QString &p : c.logPrefixes)
            expectedLog << p + regionalDateTime(s.clock.wallTime());
        EXPECT_EQ(s.logLines(), expectedLog);
        // Under four bytes the status lines give the byte count and say the meter does not
        // respond; from four bytes on they point the operator to the log.
        if (c.rxCount < 4) {
            EXPECT_EQ(s.text("Label1"), QStringLiteral("Qtd Bytes Rx ="));
            EXPECT_EQ(s.text("Edit1"), QString::number(c.rxCount));
            EXPECT_EQ(s.text("Label2"), QStringLiteral("Servo disse"));
            EXPECT_EQ(s.text("Edit2"), QStringLiteral("Horimetro Nao Responde"));
        } else {
            EXPECT_EQ(s.text("Label1"), QStringLiteral("Info"));
            EXPECT_EQ(s.text("Edit1"), QStringLiteral("Algum servo selecionado gerou erro"));
            EXPECT_EQ(s.text("Label2"), QStringLiteral("Info"));
            EXPECT_EQ(s.text("Edit2"), QStringLiteral("Verifique o erro ocorrido no arquivo de log"));
        }
        EXPECT_TRUE(s.op.shown.empty());
    }
}

TEST_F(LinkTest, MissingLogFileShowsE031AndKeepsTheStatusLines)
{
    // Without the log file the append fails and the operator sees E031; the status lines keep
    // their starting text, Label1 Info1 and an empty Edit1, instead of the lines a logged failure
    // writes.
    QFile::remove(t.station.dir.logPath());
    t.network.unit(2)->faults.badCrc = true;
    ASSERT_TRUE(link.SendReadRequest(16, 2));
    EXPECT_FALSE(link.ReceiveReadReply());
    EXPECT_EQ(t.op.messages(), QStringList{"Verifique se o diretorio /dados ou o arquivo QM_7305Log.txt esta no local correto ou arquivo aberto. E031"});
    EXPECT_EQ(link.CommErrorFlags, 1) << "the flag is set all the same";
    EXPECT_EQ(t.text("Label1"), QStringLiteral("Info1"));
    EXPECT_EQ(t.text("Edit1"), QString());
    EXPECT_FALSE(QFile::exists(t.station.dir.logPath())) << "the log is never created by an append";
}

TEST_F(LinkTest, PortGoneGivesE036ThenE037AndNoUsableReply)
{
    // A good reply first, so that FrameBuffer holds data a careless caller could reuse.
    ASSERT_TRUE(link.SendReadRequest(16, 2));
    ASSERT_TRUE(link.ReceiveReadReply());
    // Unplugging after a good exchange: the failed send and receive must clear RxCount and the
    // flags, so the old reply left in FrameBuffer cannot pass for a new one.
    t.bus.unplug();
    EXPECT_FALSE(link.SendReadRequest(16, 2));
    EXPECT_FALSE(link.ReceiveReadReply());
    EXPECT_EQ(t.op.messages(), (QStringList{test::withReason(kE036), kE037}));
    EXPECT_EQ(link.CommErrorFlags, 0);
    EXPECT_FALSE(link.ReplyCrcFailed);
    EXPECT_EQ(link.RxCount, 0);

    t.op.clear();
    // With opening refused, each write routine reports its own code plus the port's reason: E035
    // for the register pair, E034 for the broadcast.
    t.bus.failOpen = true;
    EXPECT_FALSE(link.WriteRegisterPair(1, 16));
    EXPECT_FALSE(link.BroadcastConfigWrite(0));
    EXPECT_EQ(t.op.messages(), (QStringList{test::withReason(kE035), test::withReason(kE034)}));
    EXPECT_TRUE(t.takeFrames().size() == 1) << "only the good read reached the line";
}

// The port opens but refuses to empty its queues or to write: each routine says
// so with its port message and reports failure; the broadcast shows no success.
TEST_F(LinkTest, APurgeOrWriteThePortRefusesIsAFailure)
{
    for (bool purge : {true, false}) {
        SCOPED_TRACE(purge ? "purge refused" : "write refused");
        t.op.clear();
        t.station.view.setText(QStringLiteral("Edit3"), QStringLiteral("antes"));
        // Exactly one of purge and write is refused per pass; the messages then carry only the
        // codes, E034, E035 and E036 in call order.
        t.bus.failPurge = purge;
        t.bus.failWrite = !purge;
        EXPECT_FALSE(link.BroadcastConfigWrite(0x11));
        EXPECT_FALSE(link.WriteRegisterPair(1, 16));
        // SendReadRequest opens the port once and closes it after the refusal, so opens rises by
        // one and the next routine opens it again.
        const int opens = t.bus.opens();
        EXPECT_FALSE(link.SendReadRequest(16, 2));
        EXPECT_FALSE(t.bus.isOpen()) << "closed: the next operation opens it again";
        EXPECT_EQ(t.bus.opens(), opens + 1);
        EXPECT_EQ(t.op.messages(), (QStringList{kE034, kE035, kE036}));
        EXPECT_EQ(t.text("Edit3"), "antes") << "the units were never told";
        EXPECT_FALSE(link.ReceiveReadReply()) << "no reply to a request never sent";
    }
    EXPECT_TRUE(t.takeFrames().empty());
}

// A reply that does not answer its request is never used: another unit's
// frame, an exception, a read reply of another length.
TEST_F(LinkTest, AReplyIsUsedOnlyWhenItAnswersItsRequest)
{
    ASSERT_TRUE(link.SendReadRequest(16, 2));
    EXPECT_TRUE(link.ReceiveReadReply());
    EXPECT_EQ(link.replyCheck(), ReplyCheck::Good);
    // reply().data holds only the data bytes: two registers make 4.
    EXPECT_EQ(link.reply().data.size(), 4);

    // The unit answers this read with an exception frame; ReceiveReadReply fails and replyCheck
    // and reply() show why.
    t.network.unit(2)->exchangeFaults = {{3, 16, 16, sim::ExchangeFault::Action::Exception, 1}};
    ASSERT_TRUE(link.SendReadRequest(16, 2));
    EXPECT_FALSE(link.ReceiveReadReply()) << "an exception reply is a refusal";
    EXPECT_EQ(link.replyCheck(), ReplyCheck::Exception);
    EXPECT_EQ(link.reply().exceptionCode, 4);
}

// The reply wait ends when the reply is in; the fixed waits are the ceiling.
TEST(LinkTiming, AdaptiveEndsAtTheReplyFixedKeepsTheWaits)
{
    // Both timings run the same exchange from a freshly drained port, so any difference lies in
    // how each ends its wait.
    for (Timing timing : {Timing::Adaptive, Timing::Fixed}) {
        SimStation t{1, timing};
        t.select({1});
        // A port just opened is drained once before its first request; the
        // times below are the exchange's own.
        ASSERT_TRUE(t.station.link.openPort());
        ASSERT_EQ(t.station.link.drainLine(), 0);
        const int64_t start = t.clock.nowUs();
        ASSERT_TRUE(t.station.link.SendReadRequest(16, 2));
        ASSERT_TRUE(t.station.link.ReceiveReadReply());
        const int64_t took = t.clock.nowUs() - start;
        // One character at 9600 8N2 is 11 bits, about 1146 µs; 17 characters give the adaptive
        // floor of 19482 µs, while 30 ms stays far below the fixed 120 ms.
        if (timing == Timing::Fixed) {
            EXPECT_EQ(took, 120000) << "10 + 10 + 50 + 50 ms";
        } else {
            // 8 request and 9 reply characters at 9600 8N2, turnaround and frame gaps.
            EXPECT_GT(took, 17 * 1146);
            EXPECT_LT(took, 30000);
        }
    }
}

TEST(LinkTiming, ReplyJustInsideTheCeilingCountsJustOutsideIsLost)
{
    // At 9600 8N2 the 9-byte reply ends about 10.3 ms after the request left the
    // wire plus the turnaround; delay it to land just before and just after 100 ms.
    for (auto [delayUs, arrives] : {std::pair<int64_t, bool>{70000, true}, {95000, false}}) {
        // Both timings share the same ceiling, so the 70 ms delay arrives and the 95 ms one is
        // lost in either mode.
        for (Timing timing : {Timing::Adaptive, Timing::Fixed}) {
            SimStation t{1, timing};
            t.select({1});
            t.network.unit(1)->faults.extraDelayUs = delayUs;
            ASSERT_TRUE(t.station.link.SendReadRequest(16, 2));
            EXPECT_EQ(t.station.link.ReceiveReadReply(), arrives) << delayUs;
        }
    }
}

// A reply that comes after the master gave up waiting is read and dropped before
// the next request to its unit, never taken for that request's reply.
TEST(LinkDrain, ALateReplyIsDroppedBeforeTheNextRequestToItsUnit)
{
    for (Timing timing : {Timing::Adaptive, Timing::Fixed}) {
        SCOPED_TRACE(timing == Timing::Fixed ? "fixed" : "adaptive");
        SimStation t{3, timing};
        Link &l = t.station.link;
        // Unit 2 answers this request 300 ms late, after either timing has stopped waiting.
        sim::ExchangeFault late{3, 16, 16, sim::ExchangeFault::Action::Late, 1};
        late.delayUs = 300000;
        t.network.unit(2)->exchangeFaults = {late};
        t.select({2});
        ASSERT_TRUE(l.SendReadRequest(16, 2));
        EXPECT_FALSE(l.ReceiveReadReply());
        EXPECT_EQ(l.strayBytes(), 0);

        // The next request to unit 2 first reads and drops the 9 late bytes and waits for the line
        // to stay quiet for drainQuietUs.
        int64_t start = t.clock.nowUs();
        ASSERT_TRUE(l.SendReadRequest(16, 2));
        EXPECT_TRUE(l.ReceiveReadReply());
        EXPECT_EQ(l.strayBytes(), 9) << "the late reply was read and dropped";
        EXPECT_GE(t.clock.nowUs() - start, l.drainQuietUs()) << "the line was quiet before the request";

        // Answered, and quiet after it: the unit's next request goes out at once.
        ASSERT_TRUE(l.SendReadRequest(16, 2));
        EXPECT_TRUE(l.ReceiveReadReply());
        // After a clean exchange nothing is pending, so the following request starts without the
        // quiet wait.
        start = t.clock.nowUs();
        ASSERT_TRUE(l.SendReadRequest(16, 2));
        EXPECT_TRUE(l.ReceiveReadReply());
        EXPECT_LT(t.clock.nowUs() - start, l.drainQuietUs());
    }
}

TEST(LinkDrain, ABabblingLineCannotHoldTheDrainLongerThanItsLimit)
{
    SimStation t{1};
    Link &l = t.station.link;
    // Twenty chunk replies back to back: almost six seconds of bytes.
    t.network.busyTurnaroundUs = 0;
    // A read of 125 registers gets a 255-byte reply, about 292 ms on the wire; twenty started 20
    // ms apart keep bytes coming for about 5.8 s.
    const QByteArray ask = readRequest(1, 50, 125);
    for (int i = 0; i < 20; ++i)
        t.network.transmit(ask, t.clock.nowUs() + i * 20000, t.bus.lineSettings());
    ASSERT_TRUE(t.bus.open());
    const int64_t start = t.clock.nowUs();
    EXPECT_GT(l.drainLine(), 0);
    // The drain gives up at drainLimitUs exactly, 8 × 255 × 1146 = 2 337 840 µs, though bytes are
    // still arriving.
    EXPECT_EQ(t.clock.nowUs() - start, l.drainLimitUs());
    EXPECT_EQ(l.drainLimitUs(), 8 * 255 * 1146) << "eight full chunk replies at 9600 8N2";
}

TEST(SimulatedBus, BroadcastGetsNoReplyAndOtherAddressesAreIgnored)
{
    SimStation t{3};
    t.select({0});
    Link &l = t.station.link;
    // Address 0 is a broadcast: every unit takes it and none replies, so RxCount stays 0.
    ASSERT_TRUE(l.SendReadRequest(0, 4));
    EXPECT_FALSE(l.ReceiveReadReply());
    EXPECT_EQ(l.RxCount, 0);
    for (const auto &u : t.network.units())
        EXPECT_EQ(u->framesHandled(), 1) << "every unit takes a broadcast";

    t.select({3});
    ASSERT_TRUE(l.SendReadRequest(0, 4));
    // Unit 3 alone answers; unit 1's count stays at 1 because a frame for another address is
    // ignored.
    EXPECT_TRUE(l.ReceiveReadReply());
    EXPECT_EQ(l.FrameBuffer[0], 3);
    EXPECT_EQ(t.network.unit(1)->framesHandled(), 1);
    EXPECT_EQ(t.network.unit(3)->framesHandled(), 2);
}

} // namespace
} // namespace qm
