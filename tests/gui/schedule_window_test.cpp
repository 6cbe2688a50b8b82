// The scheduled-collection window: opened from the Admin tab, a slot saved from
// the main list's selection, the status while the schedule is on, and a slot
// collected on the station thread when its second comes.

#include "gui_harness.h"

#include "core/common/regional.h"
#include "core/schedule/scheduler.h"
#include "core/settings/machine_list.h"
#include "core/settings/settings_file.h"
#include "gui/other_windows.h"
#include "gui/schedule_window.h"
#include "support/scripted_operator.h"

#include <QCheckBox>

namespace qm {
namespace {

using D = test::DialogScript;

// Fixture for the scheduled-collection window. open() builds the main window plus the hidden
// windows and keeps the one named FColAut. c() searches inside that window, and key() reads what
// was actually saved to the settings file.
class ScheduleGui : public test::Gui {
protected:
    void open()
    {
        start();
        // The hidden windows take the host and the main window; waiting for idle lets the startup
        // work finish before the test looks.
        windows = gui::createOtherWindows(*host, window.get());
        ASSERT_TRUE(waitIdle());
        for (gui::HiddenWindow *w : windows)
            if (w->objectName() == QLatin1String("FColAut"))
                colAut = static_cast<gui::ScheduleWindow *>(w);
        ASSERT_TRUE(colAut);
    }
    // The fixture owns the hidden windows it created and deletes each of them.
    ~ScheduleGui() override
    {
        for (gui::HiddenWindow *w : windows)
            delete w;
    }
    template <typename W = QWidget> W *c(const char *name) { return colAut->findChild<W *>(QString::fromLatin1(name)); }
    QString key(const char *k) { return settings::value(file(dir.settingsPath()), QString::fromLatin1(k)); }

    std::vector<gui::HiddenWindow *> windows;
    gui::ScheduleWindow *colAut = nullptr;
};

// Settings are written before open() so the window loads them. Selecao1 "1,3," with count 2 gives
// Prensa 1 and Torno 3. Fields whose keys were not written show 06:00:00, 07:00:00 and 01:00:00.
TEST_F(ScheduleGui, ALoadedScheduleIsShownWholeAndSwitchesTheTimerOn)
{
    for (const auto &[k, v] : {std::pair{"Selecao1", "1,3,"},
                               {"CompSelec1", "2"},
                               {"Turno1on", "1"},
                               {"Horario4", "02:30:00"},
                               {"Turno5on", "1"},
                               {"ContadorReset", "1"}})
        ASSERT_TRUE(settings::writeKey(dir.settingsPath(), k, v));
    // The clock is set before open() so the first tick sees 09:10.
    clock.v.setWallTime(QDateTime(QDate(2026, 12, 14), QTime(9, 10)));
    open();
    EXPECT_EQ(c<QLineEdit>("Edit1")->text(), "06:00:00");
    EXPECT_EQ(c<QLineEdit>("Edit4")->text(), "02:30:00");
    EXPECT_EQ(c<QLineEdit>("Edit5")->text(), "07:00:00");
    EXPECT_EQ(c<QLineEdit>("Edit6")->text(), "01:00:00");
    // "Proxima Coleta" starts empty; the schedule's first tick fills it.
    EXPECT_EQ(c<QLineEdit>("Edit7")->text(), "");
    // Calls the tick directly instead of waiting a second. With a 01:00 period from 07:00 (07:00,
    // 08:00, 09:00, 10:00), the next slot after 09:10 is 10:00.
    colAut->Timer1Timer();
    EXPECT_EQ(c<QLineEdit>("Edit7")->text(), "10:00:00");
    EXPECT_EQ(c<QLineEdit>("Edit8")->text(), "18:00:00");
    EXPECT_TRUE(c<QCheckBox>("CheckBox1")->isChecked());
    EXPECT_FALSE(c<QCheckBox>("CheckBox2")->isChecked());
    EXPECT_TRUE(c<QCheckBox>("CheckBox5")->isChecked());
    EXPECT_TRUE(c<QCheckBox>("ckbHabilitaReset")->isChecked());
    auto *list1 = c<QListWidget>("ListBox1");
    ASSERT_EQ(list1->count(), 2);
    EXPECT_EQ(list1->item(0)->text() + "|" + list1->item(1)->text(), "Prensa 1|Torno 3");
    // Turno1on and Turno5on are on, so the timer runs although the window stays hidden.
    EXPECT_TRUE(colAut->findChild<QTimer *>("Timer1")->isActive());
    EXPECT_FALSE(colAut->isVisible());
    EXPECT_TRUE(script->shown.isEmpty());
}

// Checking a slot's box saves both its time and its "on" key. A time that cannot fire brings W059,
// puts the field back to its last good text and keeps the saved key unchanged.
TEST_F(ScheduleGui, ATimeIsSavedWhenItsFieldIsLeftOrItsSlotEnabledAndATimeThatCannotFireIsRefused)
{
    // A period that does not read and the period slot off: nothing to say at start.
    ASSERT_TRUE(settings::writeKey(dir.settingsPath(), "Periodo5", ""));
    ASSERT_TRUE(settings::writeKey(dir.settingsPath(), "HoraFim5", "xx"));
    open();
    EXPECT_TRUE(script->shown.isEmpty());
    EXPECT_EQ(c<QLineEdit>("Edit7")->text(), "");

    auto *t1 = c<QLineEdit>("Edit1");
    t1->setText("07:00:00");
    c<QCheckBox>("CheckBox1")->setChecked(true);
    EXPECT_EQ(key("Horario1"), "07:00:00");
    EXPECT_EQ(key("Turno1on"), "1");
    t1->setText("07:30:00");
    emit t1->editingFinished();
    EXPECT_EQ(key("Horario1"), "07:30:00");

    const QString w059 = test::okBox("Horario fora da faixa de 0 a 23 h. W059");
    script->answers = {D::ok()};
    t1->setText("7:00");
    emit t1->editingFinished();
    EXPECT_EQ(script->shown, QStringList{w059});
    EXPECT_EQ(t1->text(), "07:30:00");
    EXPECT_EQ(key("Horario1"), "07:30:00");

    auto *t2 = c<QLineEdit>("Edit2");
    t2->setText("25:00:00");
    script->answers = {D::ok()};
    // Enabling T2 with 25:00:00 brings W059 again. The box is unchecked and Turno2on is saved as
    // 0. The empty answers show that the one OK was used.
    c<QCheckBox>("CheckBox2")->setChecked(true);
    EXPECT_EQ(script->shown, (QStringList{w059, w059}));
    EXPECT_FALSE(c<QCheckBox>("CheckBox2")->isChecked());
    EXPECT_EQ(key("Turno2on"), "0");
    EXPECT_TRUE(script->answers.empty());
}

// "Proxima Coleta" says what `schedule show` says of the period slot: its next
// time while it is on, none while it is off, also while the shifts run.
TEST_F(ScheduleGui, TheNextPeriodTimeIsShownOnlyWhileThePeriodSlotIsOn)
{
    // T1 is on and the period slot is off, with a 02:00 period from 07:00 to 18:00.
    for (const auto &[k, v] : {std::pair{"Turno1on", "1"},
                               {"Horario5", "07:00:00"},
                               {"Periodo5", "02:00:00"},
                               {"HoraFim5", "18:00:00"},
                               {"Turno5on", "0"}})
        ASSERT_TRUE(settings::writeKey(dir.settingsPath(), k, v));
    clock.v.setWallTime(QDateTime(QDate(2026, 12, 14), QTime(13, 10)));
    open();
    auto *next = c<QLineEdit>("Edit7");
    // What `schedule show` prints of P1: the saved schedule on a scheduler of its own.
    auto shown = [&] {
        Schedule saved;
        MachineList machines;
        machines.setNames({"Tx_Todas"});
        test::ScriptedOperator quiet;
        EXPECT_EQ(LoadScheduleWindow(saved, dir.settingsPath(), machines, quiet), CreateResult::Loaded);
        Scheduler scheduler;
        scheduler.start(saved, clock.v.wallTime());
        const auto at = scheduler.nextFiring(saved, 5, clock.v.wallTime());
        return at ? regionalTime(at->time()) : QStringLiteral("nenhuma");
    };

    colAut->Timer1Timer(); // the schedule runs for T1
    EXPECT_EQ(next->text(), "");
    EXPECT_EQ(shown(), "nenhuma");
    auto *period = c<QLineEdit>("Edit6");
    // Changing the period while the slot is off still shows no next time.
    period->setText("01:30:00");
    emit period->editingFinished();
    EXPECT_EQ(next->text(), "");

    c<QCheckBox>("CheckBox5")->setChecked(true);
    // With a 01:30 period from 07:00 (07:00, 08:30, 10:00, 11:30, 13:00, 14:30), the next slot
    // after 13:10 is 14:30.
    EXPECT_EQ(next->text(), regionalTime(QTime(14, 30)));
    QTest::mouseClick(c<QPushButton>("Button9"), Qt::LeftButton); // the period saved with its slot
    EXPECT_EQ(shown(), next->text());
    // One second later the tick still names 14:30.
    clock.v.advanceUs(1000000);
    colAut->Timer1Timer();
    EXPECT_EQ(next->text(), regionalTime(QTime(14, 30)));

    c<QCheckBox>("CheckBox5")->setChecked(false);
    EXPECT_EQ(next->text(), "");
    EXPECT_EQ(shown(), "nenhuma");
    colAut->Timer1Timer();
    EXPECT_EQ(next->text(), "");
    EXPECT_TRUE(script->shown.isEmpty());
}

TEST_F(ScheduleGui, OpenSaveEnableAndCollectOnTheSecond)
{
    open();
    auto *b17 = w<QPushButton>("Button17");
    ASSERT_TRUE(b17->isEnabled());
    // Button17 opens the hidden window and changes its own caption to "Fechar".
    QTest::mouseClick(b17, Qt::LeftButton);
    EXPECT_TRUE(colAut->isVisible());
    EXPECT_EQ(b17->text(), "Fechar Coleta Turno");
    EXPECT_EQ(colAut->windowTitle(), "Vanteko QM-7305 - Coleta Automatica");

    // T2 takes the machines selected in the main list.
    clickMachine(1);
    clickMachine(2, Qt::ControlModifier);
    c<QLineEdit>("Edit2")->setText("14:00:00");
    // Button3 saves T2 from the main list's selection: units "1,2," and a count of 2.
    QTest::mouseClick(c<QPushButton>("Button3"), Qt::LeftButton);
    EXPECT_EQ(key("Selecao2"), "1,2,");
    EXPECT_EQ(key("CompSelec2"), "2");
    EXPECT_EQ(key("Horario2"), "14:00:00");
    auto *list2 = c<QListWidget>("ListBox2");
    ASSERT_EQ(list2->count(), 2);
    EXPECT_EQ(list2->item(0)->text() + "|" + list2->item(1)->text(), "Prensa 1|Prensa 2");

    // Enabled a second before its time: on, "Ativada" and the blink from the first tick.
    clock.v.setWallTime(QDateTime(QDate(2026, 12, 14), QTime(13, 59, 59)));
    auto *timer = colAut->findChild<QTimer *>("Timer1");
    // Enabling T2 starts the one-second timer, but the label and shape change only on a tick.
    c<QCheckBox>("CheckBox2")->setChecked(true);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1000);
    EXPECT_EQ(c<QLabel>("Label12")->text(), "Desativada");
    EXPECT_EQ(colAut->shapeColor(), gui::kShapeDarkGreen);
    // One second later it is 14:00:00. The tick fires T2, and the label and the bright shape show
    // it.
    clock.v.advanceUs(1000000);
    colAut->Timer1Timer();
    EXPECT_EQ(c<QLabel>("Label12")->text(), "Ativada");
    EXPECT_EQ(colAut->shapeColor(), gui::kShapeBrightGreen);
    ASSERT_TRUE(waitIdle());
    // The last two log lines are T2's start and end. Two units are collected, and no rows are
    // stored because the units had no events.
    const QStringList log = file(dir.logPath());
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log[log.size() - 2], "Coleta automatica T2 iniciada, unidades 1,2 "
                                       + regionalDateTime(QDateTime(QDate(2026, 12, 14), QTime(14, 0))));
    EXPECT_TRUE(log.last().startsWith("Coleta automatica T2 terminada: 2 unidades, 2 coletadas, 0 linhas gravadas, "
                                      "falhas: nenhuma "))
        << log.last().toStdString();
    // The operator's selection is the same afterwards.
    EXPECT_EQ(listEntries(), (QStringList{"Tx_Todas", "Prensa 1*", "Prensa 2*", "Torno 3", "Solda 4", "Fresa 5"}));
    // A second tick in the same second neither fires T2 again nor leaves the host busy; the shape
    // goes back to dark green.
    colAut->Timer1Timer();
    EXPECT_EQ(colAut->shapeColor(), gui::kShapeDarkGreen);
    EXPECT_FALSE(host->busy()) << "the same second does not fire twice";

    // T3's second passes while the operator's clock read holds the line: the
    // tick waits, and T3 is collected right after it, once.
    c<QLineEdit>("Edit3")->setText("14:00:30");
    c<QCheckBox>("CheckBox3")->setChecked(true);
    // The 60 ms extra delay and the clock hold at 50 ms freeze the operator's clock read in the
    // middle of its exchange.
    network.unit(1)->faults.extraDelayUs = 60000;
    clock.holdAtUs = 50000;
    QTest::mouseClick(w<QPushButton>("Button10"), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return clock.held.tryAcquire(); }));
    // The wall time jumps past T3's 14:00:30 while the line is held.
    clock.v.setWallTime(QDateTime(QDate(2026, 12, 14), QTime(14, 0, 45)));
    // The tick during the held read starts nothing, so T3 is not logged yet.
    colAut->Timer1Timer();
    EXPECT_EQ(file(dir.logPath()).filter("Coleta automatica T3").size(), 0);
    // Once the read ends, the following ticks collect T3 once. That gives exactly one start line
    // and one end line, with no units because T3 has no saved selection.
    clock.proceed.release();
    ASSERT_TRUE(waitIdle());
    colAut->Timer1Timer();
    ASSERT_TRUE(waitIdle());
    colAut->Timer1Timer();
    ASSERT_TRUE(waitIdle());
    const QStringList t3 = file(dir.logPath()).filter("Coleta automatica T3");
    ASSERT_EQ(t3.size(), 2);
    EXPECT_TRUE(t3[0].startsWith("Coleta automatica T3 iniciada, unidades (nenhuma) "));
    EXPECT_EQ(statusLines()[0], "Servo Respondeu:|Teste Relogio OK");
    c<QCheckBox>("CheckBox3")->setChecked(false);

    // Unchecking the last box turns the schedule off.
    c<QCheckBox>("CheckBox2")->setChecked(false);
    // T2 was the last enabled slot, so unchecking it stops the timer and turns the label and shape
    // back.
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(c<QLabel>("Label12")->text(), "Desativada");
    EXPECT_EQ(colAut->shapeColor(), gui::kShapeDarkGreen);

    // Closing only hides it.
    colAut->close();
    // The window is hidden, not destroyed, and Button17's caption goes back to "Abrir".
    EXPECT_FALSE(colAut->isVisible());
    EXPECT_EQ(b17->text(), "Abrir Coleta Turno");
    EXPECT_TRUE(script->shown.isEmpty());
}

} // namespace
} // namespace qm
