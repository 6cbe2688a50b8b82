/*
 * Tests the piece-counter buttons. btAtualizaPecasClick and ReadPieceCounter read an unsigned
 * 32-bit count from register 8 of one unit into device.PieceCount and Edit5. Button16Click reads
 * first, asks the operator for a new value and writes it. ckbAtualizaContadorMouseDown stores the
 * check box in the settings file. The parameterized suite runs answers through the prompt's parser
 * and checks the messages, the written bytes and what Edit5 is left showing.
 */
#include "core/device/counter_ops.h"
#include "core/link/modbus_codec.h"
#include "core/settings/settings_file.h"
#include "support/port_reason.h"
#include "support/sim_station.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::hex;
using test::SimStation;

TEST(PieceCounter, ReadShowsTheUnsignedCount)
{
    SimStation t;
    // With the top bit set the count must be read as unsigned: 0xFFFFFFFF shows as 4294967295, not
    // -1.
    t.network.unit(2)->setPieceCount(0xFFFFFFFFu);
    t.select({2});
    ASSERT_TRUE(btAtualizaPecasClick(t.station));
    const auto frames = t.takeFrames();
    ASSERT_EQ(frames.size(), 1u);
    // A read of 4 registers from register 8. Its reply is 13 bytes, the count Edit1 shows below
    // when only its CRC is bad.
    EXPECT_EQ(frames[0], readRequest(2, 8, 4));
    EXPECT_EQ(t.station.device.PieceCount, 4294967295LL);
    EXPECT_EQ(t.text("Edit5"), "4294967295");
    EXPECT_EQ(t.text("Label1"), "Servo disse");
    EXPECT_EQ(t.text("Edit1"), "Valor Atualizado OK");
    EXPECT_EQ(t.text("Edit2"), "Quantidade de pecas");
    EXPECT_TRUE(t.op.shown.empty());
}

TEST(PieceCounter, FailedReadsKeepTheCountAndSayWhy)
{
    SimStation t;
    t.select({2});
    t.station.device.PieceCount = 42;
    t.station.view.setText(QStringLiteral("Edit5"), QStringLiteral("42"));

    t.network.unit(2)->faults.silent = true;
    EXPECT_FALSE(btAtualizaPecasClick(t.station));
    EXPECT_EQ(t.text("Edit2"), "Contador Nao Responde");
    EXPECT_EQ(t.text("Label2"), "Servo disse");
    EXPECT_EQ(t.text("Label1"), "Qtd Bytes Rx =");
    EXPECT_EQ(t.text("Edit1"), "0");
    // A silent unit clears Edit5 even though PieceCount was 42.
    EXPECT_EQ(t.text("Edit5"), "") << "no count of an earlier read stays on screen";
    t.station.view.setText(QStringLiteral("Edit5"), QStringLiteral("42"));

    // A corrupt reply or an exception reply whose CRC checks changes nothing.
    t.network.unit(2)->faults.silent = false;
    t.network.unit(2)->setPieceCount(7);
    t.network.unit(2)->faults.badCrc = true;
    // Called directly, without the button, a corrupt reply or a valid exception reply leaves both
    // PieceCount and Edit5 at 42.
    EXPECT_FALSE(ReadPieceCounter(t.station));
    t.network.unit(2)->faults.badCrc = false;
    t.network.unit(2)->exchangeFaults.push_back(sim::ExchangeFault::counterRead(sim::ExchangeFault::Action::Exception));
    EXPECT_FALSE(ReadPieceCounter(t.station));
    EXPECT_EQ(t.station.device.PieceCount, 42);
    EXPECT_EQ(t.text("Edit5"), "42");

    // "Atualizar" after a good read: the failure replaces the count and its texts.
    t.network.unit(2)->faults.badCrc = false;
    t.network.unit(2)->exchangeFaults.clear();
    ASSERT_TRUE(btAtualizaPecasClick(t.station));
    ASSERT_EQ(t.text("Edit5"), "7");
    // With a bad CRC the whole 13-byte reply arrives. An exception reply is address, function,
    // code and CRC, 5 bytes. Edit1 tells the two apart by count and Edit2 names the cause.
    for (bool crc : {true, false}) {
        if (crc)
            t.network.unit(2)->faults.badCrc = true;
        else
            t.network.unit(2)->exchangeFaults.push_back(
                sim::ExchangeFault::counterRead(sim::ExchangeFault::Action::Exception));
        EXPECT_FALSE(btAtualizaPecasClick(t.station));
        // badCrc is cleared after each round, so the exception round sees a reply with a good CRC.
        t.network.unit(2)->faults.badCrc = false;
        EXPECT_EQ(t.text("Edit5"), "");
        EXPECT_EQ(t.text("Label1"), "Qtd Bytes Rx =");
        EXPECT_EQ(t.text("Edit1"), crc ? "13" : "5");
        EXPECT_EQ(t.text("Label2"), "Servo disse");
        EXPECT_EQ(t.text("Edit2"), crc ? "Erro de CRC" : "Resposta invalida");
    }

    t.bus.close();
    t.bus.failOpen = true;
    EXPECT_FALSE(btAtualizaPecasClick(t.station));
    EXPECT_EQ(t.op.messages(), QStringList{test::withReason(kE027)});
    // PieceCount still holds 7 from the last good read, because the port never opened.
    EXPECT_EQ(t.station.device.PieceCount, 7);
}

TEST(PieceCounter, NothingSelected)
{
    SimStation t;
    EXPECT_FALSE(btAtualizaPecasClick(t.station));
    EXPECT_FALSE(Button16Click(t.station));
    EXPECT_EQ(t.op.messages(), (QStringList{kW003, kW040}));
    EXPECT_TRUE(t.takeFrames().empty());
}

// One answer typed into the prompt and the outcome it should produce.
struct SetCase {
    const char *answer; // nullptr: the box is cancelled
    QStringList messages;
    const char *data; // data bytes of the write; nullptr: nothing written
    // What Edit5 holds afterwards: the read count when nothing was decided, the answer itself when
    // it is too large, and empty when it is not a number.
    const char *edit5;
};

// Names each parameterized case by its answer in the test output.
void PrintTo(const SetCase &c, std::ostream *os)
{
    *os << (c.answer ? c.answer : "(cancelled)");
}

class PieceCounterSet : public testing::TestWithParam<SetCase> {};

TEST_P(PieceCounterSet, ChecksTheAnswerAndWritesTheCount)
{
    const SetCase &c = GetParam();
    SimStation t;
    t.network.unit(2)->setPieceCount(1000);
    t.select({2});
    t.op.inputs.push_back(c.answer ? std::optional<QString>(QString::fromLatin1(c.answer)) : std::nullopt);
    // The click succeeds exactly when a write is expected.
    EXPECT_EQ(Button16Click(t.station), c.data != nullptr);

    ASSERT_FALSE(t.op.shown.empty());
    // The prompt is recorded as its caption and prompt text, each followed by a bar.
    EXPECT_EQ(t.op.shown.front().text, kPieceCountCaption + "|" + kPieceCountPrompt + "|");
    EXPECT_EQ(t.op.messages(), c.messages);
    EXPECT_EQ(t.text("Edit5"), QString::fromLatin1(c.edit5));
    const auto frames = t.takeFrames();
    if (!c.data) {
        // Button16Click reads before it asks, so a refused or cancelled answer leaves only that
        // read frame and the unit still at 1000.
        ASSERT_EQ(frames.size(), 1u) << "only the read";
        EXPECT_EQ(t.network.unit(2)->pieceCount(), 1000u);
        if (c.messages == QStringList{kW042}) {
            EXPECT_EQ(t.text("Edit1"), "Sem Alteracao");
            EXPECT_EQ(t.text("Edit2"), "");
        }
        return;
    }
    ASSERT_EQ(frames.size(), 2u);
    // A write of 2 registers at 8 with 4 data bytes, the count high byte first. The CRC is taken
    // from the frame itself and checked separately just below.
    EXPECT_EQ(frames[1], hex("02 10 00 08 00 02 04") + hex(c.data) + frames[1].right(2));
    // Running the Modbus CRC over a frame that includes its own correct CRC yields 0.
    EXPECT_EQ(ModbusCrc16(frames[1]), 0);
    // The expected bytes read back as one number, so "12 34 56 78" must leave the unit at
    // 305419896.
    EXPECT_EQ(t.network.unit(2)->pieceCount(), hex(c.data).toHex().toULongLong(nullptr, 16));
    EXPECT_EQ(t.text("Label1"), "Valor alterado para :");
    EXPECT_EQ(t.text("Edit1"), QString::fromLatin1(c.answer));
    EXPECT_EQ(t.text("Label2"), "Tx->Rx");
    EXPECT_EQ(t.text("Edit2"), "Alteracao pecas OK");
}

// Answers above 4294967295 give W045, non-digits, signs and decimals give W044, and an empty or
// cancelled box gives W042. Dot groups must have exactly three digits, so "1.500" is 1500, written
// as 00 00 05 DC, while "1.50" and "1.5000" give W044.
INSTANTIATE_TEST_SUITE_P(
    Answers, PieceCounterSet,
    testing::Values(SetCase{"4294967295", {}, "FF FF FF FF", "4294967295"},
                    SetCase{"305419896", {}, "12 34 56 78", "305419896"}, SetCase{"0", {}, "00 00 00 00", "0"},
                    SetCase{"2147483648", {}, "80 00 00 00", "2147483648"},
                    SetCase{"4294967296", {kW045}, nullptr, "4294967296"},
                    SetCase{"99999999999999999999999", {kW045}, nullptr, "99999999999999999999999"},
                    SetCase{"abc", {kW044}, nullptr, ""}, SetCase{"-1", {kW044}, nullptr, ""},
                    SetCase{"12.5", {kW044}, nullptr, ""}, SetCase{"", {kW042}, nullptr, "1000"},
                    // The groups the prompt itself writes.
                    SetCase{"1.500", {}, "00 00 05 DC", "1.500"},
                    SetCase{"4.294.967.295", {}, "FF FF FF FF", "4.294.967.295"},
                    SetCase{"4.294.967.296", {kW045}, nullptr, "4.294.967.296"},
                    SetCase{"1.50", {kW044}, nullptr, ""}, SetCase{"1.5000", {kW044}, nullptr, ""},
                    SetCase{nullptr, {kW042}, nullptr, "1000"}));

TEST(PieceCounter, BroadcastSetReachesEveryUnit)
{
    SimStation t;
    t.select({0});
    t.op.inputs.push_back(QStringLiteral("5"));
    EXPECT_TRUE(Button16Click(t.station));
    EXPECT_EQ(t.op.messages(), QStringList{kW041});
    const auto frames = t.takeFrames();
    ASSERT_EQ(frames.size(), 2u);
    // After the read, the second frame is the same write addressed to 0.
    EXPECT_EQ(frames[1], pieceCounterSetFrame(0, 5));
    // With no reply to check, Edit1 tells the operator to verify each unit.
    EXPECT_EQ(t.text("Edit1"), "Tx em Broadcasting. Verifique a alteracao em cada servo");
    for (const auto &u : t.network.units())
        EXPECT_EQ(u->pieceCount(), 5u);
}

TEST(PieceCounter, CheckBoxStoresTheStateItIsAboutToTake)
{
    SimStation t;
    const QString key = QStringLiteral("ContadorColeta");
    auto stored = [&] { return settings::value(readTextLines(t.station.dir.settingsPath()).value(), key); };
    t.station.view.setChecked(QStringLiteral("ckbAtualizaContador"), true);
    // The handler stores the opposite of the box's current state, the state the click is about to
    // give it: checked stores "0" and unchecked stores "1".
    ASSERT_TRUE(ckbAtualizaContadorMouseDown(t.station));
    EXPECT_EQ(stored(), "0");
    t.station.view.setChecked(QStringLiteral("ckbAtualizaContador"), false);
    ASSERT_TRUE(ckbAtualizaContadorMouseDown(t.station));
    EXPECT_EQ(stored(), "1");
}

} // namespace
} // namespace qm
