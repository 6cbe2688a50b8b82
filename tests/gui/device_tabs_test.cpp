// The tabs' device controls driven through their widgets: the hour meter on
// "Parcial", the watchdog times and the reset on "Admin", the line settings on
// "Configurar", the totals on "Manut".

#include "gui_harness.h"

#include "core/device/line_ops.h"
#include "core/device/watchdog_ops.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

namespace qm::test {
namespace {

using D = DialogScript;

QString question(const QString &text) { return gui::kDialogTitle + "|" + text + "|Cancelar,&Sim,&Não"; }

// The hour meter is stopped so the times set below stay fixed against the simulated clock and each
// field reads exactly.
TEST_F(Gui, ParcialHourMeterInBothFormats)
{
    sim::SimUnit *u = network.unit(2);
    u->hourMeterRunning = false;
    // The first three values are seconds: 5*3600+3*60+7 = 18187 shows as "5:03:07", 1800 as
    // "0:30:00" and 19987 as "5:33:07"; 12 and 3 land in Edit9 and Edit10.
    u->setHourMeter({5 * 3600 + 3 * 60 + 7, 30 * 60, 5 * 3600 + 33 * 60 + 7, 12, 3, 0}, clock.wallTime());
    start();
    clickMachine(2);
    press("btLeHorim");
    EXPECT_EQ(w<QLineEdit>("Edit6")->text(), "5:03:07");
    EXPECT_EQ(w<QLineEdit>("Edit7")->text(), "0:30:00");
    EXPECT_EQ(w<QLineEdit>("Edit8")->text(), "5:33:07");
    EXPECT_EQ(w<QLabel>("Label10")->text(), "H:M:S Trabalho");
    EXPECT_EQ(w<QLineEdit>("Edit9")->text(), "12");
    EXPECT_EQ(w<QLineEdit>("Edit10")->text(), "3");

    // The frame count is taken before the checkbox, so switching the display format is shown to
    // cost exactly one more frame to the unit.
    const size_t before = network.sentFrames.size();
    QTest::mouseClick(w<QCheckBox>("CheckBox2"), Qt::LeftButton);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(network.sentFrames.size(), before + 1);
    // The same 18187 seconds in hundredths of an hour: 18187 / 3600 is about 5.052, shown to two
    // places with a comma.
    EXPECT_EQ(w<QLineEdit>("Edit6")->text(), "5,05");
    EXPECT_EQ(w<QLabel>("Label12")->text(), "1/100 Energizado");
    // Neither the read nor the switch of format shows a dialog.
    EXPECT_EQ(script->shown, QStringList());
}

TEST_F(Gui, AdminWatchdogWriteReadAndRefusal)
{
    start();
    clickMachine(1);
    w<QLineEdit>("teWdtHorim")->setText("60");
    w<QLineEdit>("teWdtCount")->setText("300");
    press("btWdt");
    // The two times typed are written to registers 16 and 17 of unit 1.
    EXPECT_EQ(network.unit(1)->reg(16), 60);
    EXPECT_EQ(network.unit(1)->reg(17), 300);
    EXPECT_EQ(statusLines()[0], "Info1|Resposta do servo ok");

    // Both fields are zeroed first, so only the read below can put 60 and 300 back.
    w<QLineEdit>("teWdtHorim")->setText("0");
    w<QLineEdit>("teWdtCount")->setText("0");
    press("btWdtLer");
    EXPECT_EQ(w<QLineEdit>("teWdtHorim")->text(), "60");
    EXPECT_EQ(w<QLineEdit>("teWdtCount")->text(), "300");

    // A negative time is refused with the W21 box, which the script answers with OK.
    w<QLineEdit>("teWdtHorim")->setText("-1");
    press("btWdt", {D::ok()});
    EXPECT_EQ(script->shown.last(), okBox(kW21));
}

TEST_F(Gui, AdminResetAndManutTotals)
{
    sim::SimUnit *u = network.unit(3);
    u->hourMeterRunning = false;
    // The unit is enrolled in the maintenance tables before start, so the Manut totals have a row
    // for address 3.
    u->setHourMeter({2 * 3600, 1800, 2 * 3600 + 1800, 1, 1, 0}, clock.wallTime());
    {
        Database db;
        ASSERT_TRUE(db.open(dir.databasePath()));
        ASSERT_TRUE(MaintenanceTables(db).enroll(3, "Torno 3"));
    }
    start();
    clickMachine(3);
    // The reset asks a Cancelar/Sim/Não question naming the unit's address, and the script answers
    // Sim.
    press("btRstHorim", {D::click(QMessageBox::Yes)});
    EXPECT_EQ(script->shown.last(), question("Deletar Horimetro, do servo com endereco 3 ?"));
    EXPECT_EQ(w<QLineEdit>("edTotOn")->text(), "2");
    EXPECT_EQ(statusLines()[0], "Reset Horimetro =|Tx Rx OK");
    EXPECT_FALSE(w<QLineEdit>("teData")->text().isEmpty());
    // A default-built HourMeterState, so the reset cleared every field of the unit's meter.
    EXPECT_EQ(network.unit(3)->hourMeterAt(clock.wallTime()), sim::HourMeterState{});
}

TEST_F(Gui, ConfigurarLineSettingsShowWhatTheUnitsWereTold)
{
    start();
    auto *r4 = w<QRadioButton>("RadioButton4");
    // The first change of format is refused with Não, so nothing may be sent or stored.
    script->answers = {D::click(QMessageBox::No)};
    QTest::mouseClick(r4, Qt::LeftButton);
    ASSERT_TRUE(waitIdle());
    // Abandoned: the button of the format in use is checked again.
    EXPECT_TRUE(waitUntil([&] { return w<QRadioButton>("RadioButton1")->isChecked(); }));
    EXPECT_FALSE(r4->isChecked());

    script->answers = {D::click(QMessageBox::Yes)};
    r4->click(); // a second mouse click here would be a double click
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(script->answers.empty());
    EXPECT_TRUE(waitUntil([&] { return r4->isChecked(); }));
    // After Sim the port reports one stop bit and the settings file's Config line is rewritten.
    EXPECT_EQ(port.lineSettings().stopBits, 1);
    EXPECT_EQ(file(dir.settingsPath()).filter("Config=").value(0), "Config=16");

    auto *baud = w<QComboBox>("ComComboBaud");
    script->answers = {D::click(QMessageBox::Yes), D::ok()};
    baud->setCurrentIndex(10);
    // setCurrentIndex alone does not emit activated, which only user choices send, so the signal
    // is emitted by hand.
    emit baud->activated(10); // 38400
    ASSERT_TRUE(waitIdle());
    // Only 9600 and 19200 are accepted: after Sim the W049 box is shown and the combo goes back to
    // 9600.
    EXPECT_EQ(script->shown.last(), okBox("Selecione somente 9600 ou 19200. W049"));
    EXPECT_TRUE(waitUntil([&] { return baud->currentText() == "9600"; }));

    script->answers = {D::click(QMessageBox::Yes)};
    // CheckBox1 is also confirmed with Sim, and its state moves the stored Config value from 16 to
    // 20.
    QTest::mouseClick(w<QCheckBox>("CheckBox1"), Qt::LeftButton);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(w<QCheckBox>("CheckBox1")->isChecked());
    EXPECT_EQ(file(dir.settingsPath()).filter("Config=").value(0), "Config=20");
}

} // namespace
} // namespace qm::test
