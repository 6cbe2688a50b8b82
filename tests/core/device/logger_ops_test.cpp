/*
 * Tests the data-logger operations on a simulated station: reading a unit's logger byte count and
 * free events, the failures of that read, and clearing the logger of one unit or of all units by
 * broadcast. Results are checked through the Label/Edit status pairs, the progress bar, the log
 * lines, the operator dialogs and the frames on the bus. Device state carried between calls,
 * namely LoggerByteCount, loggerSizeValid, LastSizeReadAddress and the decoder's OffEventCount, is
 * checked to be kept or reset as each case requires.
 */
#include "core/common/regional.h"
#include "core/device/logger_ops.h"
#include "core/link/modbus_codec.h"
#include "support/port_reason.h"
#include "support/sim_station.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::hex;
using test::SimStation;
using Action = sim::ExchangeFault::Action;

// The three status lines, "label | value", as one readable text.
std::string statusText(const SimStation &t)
{
    QStringList out;
    for (int i = 1; i <= 3; ++i)
        out << t.station.view.text(QStringLiteral("Label%1").arg(i)) + " | "
                   + t.station.view.text(QStringLiteral("Edit%1").arg(i));
    return out.join(QLatin1Char('\n')).toStdString();
}

// Joins with newlines, so a failed comparison prints one entry per line.
std::string lines(const QStringList &l)
{
    return l.join(QLatin1Char('\n')).toStdString();
}

// The number of bytes in the unit's logger, with the free-events text expected for it.
struct SizeCase {
    int bytes;
    const char *free;
};

class LoggerSize : public testing::TestWithParam<SizeCase> {};

TEST_P(LoggerSize, ShowsCountAndUnclampedFreeEvents)
{
    SimStation t;
    // Fills unit 3's logger with that many bytes.
    t.network.unit(3)->logger = QByteArray(GetParam().bytes, '\x01');
    t.select({3});
    EXPECT_TRUE(Button4Click(t.station));
    const auto frames = t.takeFrames();
    ASSERT_EQ(frames.size(), 1u);
    // One request to unit 3 reading one register at 4.
    EXPECT_EQ(frames[0], readRequest(3, 4, 1));
    EXPECT_EQ(t.station.device.LoggerByteCount, GetParam().bytes);
    // All four cases fit 1365 minus bytes / 6 in integer division, with no clamp at zero. For
    // example, 7 bytes gives 1365 - 1 = 1364, and 8196 bytes gives 1365 - 1366 = -1.
    EXPECT_EQ(statusText(t),
              lines(QStringList{"Info1 | OK", "Qtd bytes Datalogger = | " + QString::number(GetParam().bytes),
                                "Eventos livres Datalogger | on/off = " + QString::fromLatin1(GetParam().free)}));
    EXPECT_EQ(t.station.view.value(kProgressBar), 0);
    EXPECT_TRUE(t.logLines().isEmpty());
    EXPECT_TRUE(t.op.shown.empty());
}

// Each instance is named after its byte count, such as "8190Bytes".
INSTANTIATE_TEST_SUITE_P(Counts, LoggerSize,
                         testing::Values(SizeCase{8190, "0"}, SizeCase{8196, "-1"}, SizeCase{7, "1364"},
                                         SizeCase{0, "1365"}),
                         [](const auto &info) { return std::to_string(info.param.bytes) + "Bytes"; });

TEST(LoggerSizeRead, SilentUnitLogsThreeLinesAndRaisesTheCrcFlag)
{
    SimStation t;
    // The count is preset, so the test can see that a failed read keeps it.
    t.station.device.LoggerByteCount = 300;
    t.network.unit(1)->faults.silent = true;
    t.select({1});
    EXPECT_FALSE(ReadDataLoggerSize(t.station));
    EXPECT_TRUE(t.station.link.ReplyCrcFailed);
    EXPECT_EQ(t.station.device.LoggerByteCount, 300);
    EXPECT_EQ(t.station.view.color(kProgressBar), "red");
    // The bar turns red and is left at 10.
    EXPECT_EQ(t.station.view.value(kProgressBar), 10);
    // The timestamps come from the simulated clock in the regional format.
    const QString when = regionalDateTime(t.clock.wallTime());
    // A silent unit gives three log lines for one read.
    EXPECT_EQ(t.logLines(), (QStringList{"Servo Prensa 1 Nao responde ou esta desligada " + when,
                                         "Servo Prensa 1 Erro quantidade bytes recebido " + when,
                                         "Servo Prensa 1 Erro de CRC " + when}));
}

TEST(LoggerSizeRead, ExceptionReplyChangesOnlyCrcAndCountTexts)
{
    SimStation t;
    t.station.device.LoggerByteCount = 300;
    // The unit answers the size read with an exception reply.
    t.network.unit(1)->exchangeFaults.push_back(sim::ExchangeFault::sizeRead(Action::Exception));
    t.select({1});
    t.station.view.setText(QStringLiteral("Edit2"), QStringLiteral("antes"));
    EXPECT_FALSE(ReadDataLoggerSize(t.station));
    // An exception reply does not count as a CRC failure, but it does mark the size as not valid.
    EXPECT_FALSE(t.station.link.ReplyCrcFailed);
    EXPECT_FALSE(t.station.device.loggerSizeValid);
    EXPECT_EQ(t.station.device.LoggerByteCount, 300);
    // Edit2 keeps "antes" and the count stays 300.
    EXPECT_EQ(statusText(t), lines(QStringList{"Info1 | 0000", "Info2 | antes", "Enderecos Selecionados | 5"}));
}

TEST(LoggerSizeRead, AnotherUnitRestartsTheStopNumbering)
{
    SimStation t;
    auto &d = t.station.device;
    d.decoder.OffEventCount = 9;
    t.select({3});
    ReadDataLoggerSize(t.station);
    // The read records the address it asked.
    EXPECT_EQ(d.LastSizeReadAddress, 3);
    EXPECT_EQ(d.decoder.OffEventCount, 0);
    d.decoder.OffEventCount = 4;
    ReadDataLoggerSize(t.station);
    EXPECT_EQ(d.decoder.OffEventCount, 4) << "same unit: the numbering goes on";
    t.select({5});
    // Unit 5 is added after it is selected; it exists before the read runs.
    t.network.addUnit(5);
    ReadDataLoggerSize(t.station);
    EXPECT_EQ(d.LastSizeReadAddress, 5);
    EXPECT_EQ(d.decoder.OffEventCount, 0);
}

TEST(LoggerSizeRead, RefusalsSendNothing)
{
    SimStation t;
    EXPECT_FALSE(ReadDataLoggerSize(t.station));
    t.select({0});
    EXPECT_FALSE(ReadDataLoggerSize(t.station));
    t.select({1});
    t.bus.failOpen = true;
    EXPECT_FALSE(ReadDataLoggerSize(t.station));
    // The messages add up across the three calls: no selection gives kW051, address zero E052, and
    // a failed port E031 with its reason.
    EXPECT_EQ(t.op.messages(), (QStringList{kW051, "Endereco zero nao se aplica neste caso. Selecione uma maquina. E052", test::withReason("Porta nao reconhecida ou nao existe . Se o conversor USB estiver ligado desligue o USB e religue. E031")}));
    EXPECT_TRUE(t.takeFrames().empty());
}

TEST(LoggerClear, BroadcastAsksTwiceAndEmptiesEveryLogger)
{
    SimStation t;
    for (const auto &u : t.network.units())
        u->logger = hex("00 00 C8");
    t.select({0});
    // Both questions are answered Yes.
    t.op.answers = {Answer::Yes, Answer::Yes};
    EXPECT_TRUE(btRstDataLoggerClick(t.station));
    // Both questions default to No, and the second names address 0.
    EXPECT_EQ(t.op.shown,
              (std::vector<test::ScriptedOperator::Shown>{
                  {"question", kClearAllQuestion, true}, {"question", "Deletar Datalogger, do servo com endereco 0 ?", true}}));
    const auto frames = t.takeFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size(), 9);
    // The frame is the fixed seven bytes plus two CRC bytes; a Modbus CRC over a frame with its
    // CRC appended is zero.
    EXPECT_EQ(frames[0], hex("00 10 00 0C 00 01 02") + frames[0].right(2));
    EXPECT_EQ(ModbusCrc16(frames[0]), 0);
    // A broadcast gets no reply, so the status shows the no-answer texts.
    EXPECT_EQ(statusText(t),
              lines(QStringList{"Qtd Bytes Rx = | 0", "Servo disse | Nao Responde", "Enderecos Selecionados | "}));
    for (const auto &u : t.network.units())
        EXPECT_TRUE(u->logger.isEmpty());
}

TEST(LoggerClear, OneUnitShowsTheOutcome)
{
    SimStation t;
    t.network.unit(2)->logger = hex("00 00 C8");
    t.network.unit(3)->logger = hex("00 00 C8");
    t.select({2});
    t.op.answers = {Answer::No};
    // No returns false and nothing is sent.
    EXPECT_FALSE(btRstDataLoggerClick(t.station));
    EXPECT_TRUE(t.takeFrames().empty());

    t.op.answers = {Answer::Yes};
    EXPECT_TRUE(btRstDataLoggerClick(t.station));
    // Exactly one command frame with code 12 goes to unit 2.
    EXPECT_EQ(t.takeFrames(), std::vector<QByteArray>{commandFrame(2, 12)});
    EXPECT_EQ(statusText(t),
              lines(QStringList{"Memo Reinicializada = | Tx Rx OK", "Datalogger = | Nao ha mais dados no datalogger",
                                "Enderecos Selecionados |  "}));
    EXPECT_TRUE(t.network.unit(2)->logger.isEmpty());
    // Unit 3 was not addressed, so its logger keeps its data.
    EXPECT_FALSE(t.network.unit(3)->logger.isEmpty());

    // A corrupt answer leaves the request's CRC on show: high byte first, then as sent.
    t.network.unit(2)->faults.badCrc = true;
    t.op.answers = {Answer::Yes};
    EXPECT_FALSE(btRstDataLoggerClick(t.station));
    const QByteArray f = commandFrame(2, 12);
    // Edit1 combines f[8] as the high byte with f[7], the two CRC bytes swapped from the order
    // sent.
    EXPECT_EQ(t.text("Edit1"), hex4(uint16_t(uint8_t(f[8]) << 8 | uint8_t(f[7]))));
    EXPECT_EQ(t.text("Edit2"), QString::fromLatin1(f.right(2).toHex().toUpper()));

    t.select({});
    EXPECT_FALSE(btRstDataLoggerClick(t.station));
    // Only kW004 is in the messages, so none of the earlier steps showed a message.
    EXPECT_EQ(t.op.messages(), QStringList{kW004});
}

} // namespace
} // namespace qm
