/*
 * Tests the handlers that change unit addresses and the serial line format on a simulated station:
 * the address button, the baud list, the four format radio buttons and the daylight-saving box.
 * After the operator's Yes, where a question is asked, a handler broadcasts one frame to address
 * zero. It then switches the PC bus, the station's ConfigByte, the settings file and the controls
 * together, and the tests check that all of these stay in step after success, refusal and a failed
 * port. The cases show the packing of the config byte: 0x01 for 19200, 0x04 for daylight saving
 * and bits 4–5 for the format. The last test checks that the program and the units still talk
 * after a change.
 */
#include "core/device/clock_ops.h"
#include "core/device/hour_meter_ops.h"
#include "core/device/line_ops.h"
#include "core/link/link.h"
#include "core/settings/settings_file.h"
#include "core/settings/startup.h"
#include "support/qt_print.h"
#include "support/port_reason.h"
#include "support/sim_station.h"

#include <gtest/gtest.h>
#include <optional>

namespace qm {
namespace {

using test::hex;
using test::ScriptedOperator;
using test::SimStation;

// Reads the Config key from the settings file as text; a missing file is read as an empty list of
// lines.
QString configSetting(const SimStation &t)
{
    return settings::value(readTextLines(t.station.dir.settingsPath()).value_or(QStringList{}), QStringLiteral("Config"));
}

// The controls that show the configuration: baud entry, DST box, the checked radio button.
QString controls(const SimStation &t)
{
    // Every checked radio button's name is appended, so two checked buttons would both show.
    QString radio;
    for (const char *r : {"RadioButton1", "RadioButton2", "RadioButton3", "RadioButton4"})
        if (t.station.view.checked(QString::fromLatin1(r)))
            radio += QString::fromLatin1(r);
    // The baud text is the baudList entry at the combo's current index.
    return baudList().value(t.station.view.value(QStringLiteral("ComComboBaud"))) + " "
           + (t.station.view.checked(QStringLiteral("CheckBox1")) ? "DST " : "") + radio;
}

// Puts the program and every simulated unit on the same setting: the settings file, ConfigByte,
// the bus through applyConfigByte, and then each unit copies the bus line. A failing ASSERT here
// returns only from this helper, not from the test.
void startWith(SimStation &t, uint8_t config)
{
    ASSERT_TRUE(settings::writeKey(t.station.dir.settingsPath(), QStringLiteral("Config"), QString::number(config)));
    t.station.config.ConfigByte = config;
    applyConfigByte(t.station, config);
    for (auto &u : t.network.units())
        u->line = t.bus.lineSettings();
}

TEST(AddressChange, SendsTheAddressFrameToAllUnits)
{
    SimStation t(1);
    t.select({1});
    t.op.inputs = {QStringLiteral("247")};
    t.op.answers = {Answer::Yes};
    // Edit1 starts red, so the test can see that success clears its colour.
    t.station.view.setColor(kEdit1, QStringLiteral("red"));
    EXPECT_TRUE(Button12Click(t.station));
    const auto frames = t.takeFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], hex("00 10 00 06 00 01 00 00 F7 4B E0"));
    // The single simulated unit now answers at 247.
    EXPECT_EQ(t.network.units()[0]->address(), 247);
    // Three things are shown in order: the number prompt, the kW034 notice and the confirmation
    // question.
    EXPECT_EQ(t.op.shown.size(), 3u);
    EXPECT_EQ(t.op.shown[0].text, "Endereco do Servo|Entre com um numero entre 1 a 247|");
    EXPECT_EQ(t.op.shown[1].text, kW034);
    // It changes every unit on the line: "Nao" is the default.
    EXPECT_EQ(t.op.shown[2], (ScriptedOperator::Shown{"question", kAddressQuestion, true}));
    EXPECT_EQ(t.text("Label1") + "|" + t.text("Edit1") + "|" + t.text("Edit2") + "|" + t.text("Edit3"),
              "Endereco Atribuido = |247|00F7|Endereço transmitido em broadcarting (endereco zero).");
    EXPECT_EQ(t.station.view.color(kEdit1), "");
    // The bus stays open after the change.
    EXPECT_TRUE(t.bus.isOpen());
}

TEST(AddressChange, Refusals)
{
    struct Case {
        std::optional<int> select; // the one list entry selected, if any
        std::optional<QString> answer;
        bool askedToConfirm;
        QString message;
    };
    // Expected refusals: no selection gives kW029, address zero kW030, a cancelled or empty input
    // kW032, non-numeric text kW033, and numbers outside 1..247 kW036.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, false, kW029},
        {0, std::nullopt, false, kW030},
        {2, std::nullopt, false, kW032},
        {2, QString(), false, kW032},
        {2, QStringLiteral("a1"), false, kW033},
        {2, QStringLiteral("248"), true, kW036},
        {2, QStringLiteral("0"), true, kW036},
        {2, QStringLiteral("300"), true, kW036},
        {2, QStringLiteral("-1"), true, kW036},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer.value_or("<cancel>").toStdString());
        SimStation t;
        if (c.select)
            t.select({*c.select});
        else
            t.select({});
        // No input is queued when nothing is selected or address zero is selected.
        if (c.select.value_or(0) != 0)
            t.op.inputs = {c.answer};
        // A Yes is queued for the out-of-range numbers; they still end in kW036.
        if (c.askedToConfirm)
            t.op.answers = {Answer::Yes};
        EXPECT_FALSE(Button12Click(t.station));
        EXPECT_EQ(t.op.messages().last(), c.message);
        EXPECT_TRUE(t.takeFrames().empty());
        // In every case unit 2 keeps its address.
        EXPECT_EQ(t.network.unit(2)->address(), 2);
    }
    // Answering No leaves the yellow box with the number typed.
    SimStation t;
    t.select({2});
    t.op.inputs = {QStringLiteral("9")};
    t.op.answers = {Answer::No};
    EXPECT_FALSE(Button12Click(t.station));
    EXPECT_EQ(t.text("Edit1"), "9");
    // The label goes back to its prompt while the typed number stays in Edit1.
    EXPECT_EQ(t.text("Label1"), "Endereco a modificar");
    EXPECT_EQ(t.station.view.color(kEdit1), kAddressYellow);
    EXPECT_TRUE(t.takeFrames().empty());
}

TEST(LineSettings, BaudChangeTellsTheUnitsAtTheOldRateThenFollows)
{
    SimStation t;
    startWith(t, 0x10); // 8N1, 9600
    t.op.answers = {Answer::Yes};
    // kBaudEntry19200 is the list index of 19200, passed as the choice.
    EXPECT_TRUE(ComComboBaudChange(t.station, kBaudEntry19200));
    const auto frames = t.takeFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], hex("00 10 00 0A 00 01 02 00 11 6B 66"));
    // It changes every unit on the line: "Nao" is the default.
    EXPECT_EQ(t.op.shown[0], (ScriptedOperator::Shown{"question", kBaudQuestion, true}));
    // Every unit heard it (at 9600) and speaks 19200 8N1 now, as the PC does.
    for (auto &u : t.network.units())
        EXPECT_EQ(u->line, (LineSettings{19200, Parity::None, 1, 8}));
    EXPECT_EQ(t.bus.lineSettings(), (LineSettings{19200, Parity::None, 1, 8}));
    // 0x10 gains 0x01 for 19200, giving 0x11, which the settings file stores in decimal as "17".
    EXPECT_EQ(t.station.config.ConfigByte, 0x11);
    EXPECT_EQ(t.station.config.CurrentBaudRate, 19200);
    EXPECT_EQ(configSetting(t), "17");
    EXPECT_EQ(t.text("Label1") + "|" + t.text("Edit1") + "|" + t.text("Label2") + "|" + t.text("Edit2"),
              "BaudRate = |Velocidade TX/RX alterada|Velocidade Atual = |19200");
    EXPECT_EQ(t.text("Edit3"), "Endereço transmitido em broadcarting (endereco zero).");
    // RadioButton4 stands for 8N1, the format bits of 0x10, which are kept.
    EXPECT_EQ(controls(t), "19200 RadioButton4");
}

TEST(LineSettings, BaudChoicesThatSendNothing)
{
    struct Case {
        int entry;
        Answer answer;
        QStringList messages;
    } cases[] = {
        {10, Answer::Yes, {"Selecione somente 9600 ou 19200. W049"}},           // 38400
        {kBaudEntry19200, Answer::No, {}},
        {kBaudEntry19200, Answer::Cancel, {}},
    };
    for (const Case &c : cases) {
        SimStation t;
        startWith(t, 0);
        t.station.view.setValue(QStringLiteral("ComComboBaud"), c.entry); // what the list shows after the choice
        t.op.answers = {c.answer};
        // Entry 10 is refused with W049, while No and Cancel return false with no message.
        EXPECT_FALSE(ComComboBaudChange(t.station, c.entry));
        EXPECT_EQ(t.op.messages(), c.messages);
        EXPECT_TRUE(t.takeFrames().empty());
        // In every case the controls return to the stored 9600 setting with RadioButton1, though
        // the list had been set to the chosen entry.
        EXPECT_EQ(controls(t), "9600 RadioButton1");
        EXPECT_EQ(t.bus.lineSettings().baudRate, 9600);
        EXPECT_EQ(configSetting(t), "0");
    }
}

TEST(LineSettings, FormatButtons)
{
    struct Case {
        bool (*handler)(Station &);
        // RadioButton1 is the only button that changes the format without asking.
        bool asks;
        uint8_t config;
        LineSettings line;
        const char *text;
        const char *shown;
    } cases[] = {
        {RadioButton1MouseDown, false, 0x04, {9600, Parity::None, 2, 8}, "Configurado sem paridade, 2 stop bits ",
         "9600 DST RadioButton1"},
        {RadioButton4MouseDown, true, 0x14, {9600, Parity::None, 1, 8}, "Configurado sem paridade, 1 stop bits ",
         "9600 DST RadioButton4"},
        {RadioButton3MouseDown, true, 0x24, {9600, Parity::Even, 1, 8}, "Configurado paridade par, um stop bit",
         "9600 DST RadioButton3"},
        {RadioButton2MouseDown, true, 0x34, {9600, Parity::Odd, 1, 8}, "Configurado paridade impar, um stop bit",
         "9600 DST RadioButton2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        SimStation t;
        startWith(t, 0x2C); // 8E1 with daylight saving and the unused bit 3, which stays
        if (c.asks)
            t.op.answers = {Answer::Yes};
        EXPECT_TRUE(c.handler(t.station));
        // Only the format bits change, and daylight saving (0x04) and bit 3 survive. For example,
        // RadioButton3 gives 0x24 | 0x08 = 0x2C, the starting byte.
        EXPECT_EQ(t.station.config.ConfigByte, c.config | 0x08);
        EXPECT_EQ(t.bus.lineSettings().parity, c.line.parity);
        EXPECT_EQ(t.bus.lineSettings().stopBits, c.line.stopBits);
        EXPECT_EQ(t.text("Edit1"), QString::fromLatin1(c.text));
        // Each click sends one frame, even RadioButton3, whose result equals the starting byte.
        EXPECT_EQ(t.takeFrames().size(), 1u);
        // The simulated unit follows the new parity, so it heard the frame at the old setting.
        EXPECT_EQ(t.network.unit(1)->line.parity, c.line.parity);
        EXPECT_EQ(t.op.shown.size(), c.asks ? 1u : 0u);
        EXPECT_EQ(configSetting(t), QString::number(c.config | 0x08));
        EXPECT_EQ(controls(t), QString::fromLatin1(c.shown));
    }
}

TEST(LineSettings, NoToTheParityQuestionKeepsTheFormat)
{
    SimStation t;
    startWith(t, 0x10);
    t.station.view.setChecked(QStringLiteral("RadioButton3"), true); // what the toolkit did on the click
    t.op.answers = {Answer::No};
    // After No the handler unchecks RadioButton3, and the radio for the stored 8N1 format shows
    // again.
    EXPECT_FALSE(RadioButton3MouseDown(t.station));
    EXPECT_EQ(t.station.config.ConfigByte, 0x10);
    EXPECT_EQ(controls(t), "9600 RadioButton4");
    EXPECT_TRUE(t.takeFrames().empty());
    // It changes every unit on the line: "Nao" is the default.
    EXPECT_EQ(t.op.shown[0], (ScriptedOperator::Shown{"question", kParityQuestion, true}));
}

TEST(LineSettings, DaylightSaving)
{
    SimStation t;
    startWith(t, 0);
    t.op.answers = {Answer::Yes};
    EXPECT_TRUE(CheckBox1MouseDown(t.station));
    // The first click sets 0x04, so the setting goes from "0" to "4".
    EXPECT_EQ(configSetting(t), "4");
    const auto frames = t.takeFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], hex("00 10 00 0A 00 01 02 00 04 AA A9"));
    EXPECT_EQ(t.text("Edit1"), "Horario de Verao Ativado. Sera modificado automaticamente.");
    EXPECT_EQ(controls(t), "9600 DST RadioButton1");
    EXPECT_EQ(t.op.shown[0].text, kDstQuestion);

    t.op.answers = {Answer::Yes};
    EXPECT_TRUE(CheckBox1MouseDown(t.station));
    // A second click clears the bit again.
    EXPECT_EQ(configSetting(t), "0");
    EXPECT_EQ(t.text("Edit1"), "Horario de Verao Desativado. Nao entrara no horario de verao automaticamente");
    EXPECT_EQ(controls(t), "9600 RadioButton1");

    t.op.answers = {Answer::Cancel};
    t.station.view.setChecked(QStringLiteral("CheckBox1"), true);
    // Cancel returns false, and the handler clears the box that the toolkit had checked.
    EXPECT_FALSE(CheckBox1MouseDown(t.station));
    EXPECT_EQ(controls(t), "9600 RadioButton1");
    // The one frame left is the second click's, not taken above; Cancel adds none.
    EXPECT_EQ(t.takeFrames().size(), 1u);
}

TEST(LineSettings, AFailedBroadcastKeepsTheOldSettingEverywhere)
{
    SimStation t;
    startWith(t, 0x10);
    // Opening the port fails, so no frame can go out.
    t.bus.failOpen = true;
    t.op.answers = {Answer::Yes};
    EXPECT_FALSE(ComComboBaudChange(t.station, kBaudEntry19200));
    // The only message is kE034 with the port's reason.
    EXPECT_EQ(t.op.messages(), QStringList{test::withReason(kE034)});
    EXPECT_EQ(t.station.config.ConfigByte, 0x10);
    EXPECT_EQ(t.station.config.CurrentBaudRate, 9600);
    EXPECT_EQ(t.bus.lineSettings(), (LineSettings{9600, Parity::None, 1, 8}));
    // "16" is 0x10 in decimal, the untouched starting setting.
    EXPECT_EQ(configSetting(t), "16");
    EXPECT_EQ(controls(t), "9600 RadioButton4");

    t.op.answers = {Answer::Yes};
    // The format change fails the same way and leaves parity, the settings file and the controls
    // as they were.
    EXPECT_FALSE(RadioButton2MouseDown(t.station));
    EXPECT_EQ(t.bus.lineSettings().parity, Parity::None);
    EXPECT_EQ(configSetting(t), "16");
    EXPECT_EQ(controls(t), "9600 RadioButton4");
}

TEST(LineSettings, AfterTheChangeTheProgramAndTheUnitsStillTalk)
{
    SimStation t;
    startWith(t, 0);
    // Unit 3 is off the line during the change: it stays at 9600 8N2.
    t.network.unit(3)->line.baudRate = 4800;
    // One Yes for each of the two questions.
    t.op.answers = {Answer::Yes, Answer::Yes};
    ASSERT_TRUE(ComComboBaudChange(t.station, kBaudEntry19200));
    // RadioButton4 on top of 19200 gives 0x11.
    ASSERT_TRUE(RadioButton4MouseDown(t.station));
    // Unit 3 goes back to 9600 with its old format, which no longer matches the bus.
    t.network.unit(3)->line.baudRate = 9600;
    EXPECT_EQ(t.station.config.ConfigByte, 0x11);
    EXPECT_EQ(t.bus.lineSettings(), (LineSettings{19200, Parity::None, 1, 8}));
    t.takeFrames();

    // Units 1 and 2 each answer both reads at the new setting.
    for (int a : {1, 2}) {
        t.select({a});
        EXPECT_TRUE(Button10Click(t.station)) << a;
        EXPECT_TRUE(btLeHorimClick(t.station)) << a;
    }
    t.select({3});
    EXPECT_FALSE(Button10Click(t.station));
    // Unit 3 handled no frame at all, not even the broadcasts.
    EXPECT_EQ(t.network.unit(3)->framesHandled(), 0);
}

} // namespace
} // namespace qm
