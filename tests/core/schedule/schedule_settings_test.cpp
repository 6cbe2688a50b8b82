// The schedule's keys in the settings file: saving a slot, loading the window,
// deactivation and the reset option, with their messages.

#include "core/common/text_file.h"
#include "core/schedule/schedule_settings.h"
#include "core/settings/machine_list.h"
#include "core/settings/settings_file.h"
#include "support/scripted_operator.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace qm {
namespace {

using test::ScriptedOperator;

class ScheduleFile : public ::testing::Test {
public:
    void SetUp() override
    {
        // The template comes from the Qt resource, and a copy of a resource file is read-only, so
        // owner read and write are set to let writeKey change it. QFile::copy does not overwrite,
        // so the copy must go to a path that does not exist yet.
        ASSERT_TRUE(QFile::copy(QStringLiteral(":/dados.template/QM7305Konfg.txt"), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        // Entry 0 is "Tx_Todas" and entries 1 to 12 are "Maquina 1" to "Maquina 12", so an entry
        // number equals the unit address it stands for.
        QStringList names{QStringLiteral("Tx_Todas")};
        for (int i = 1; i <= 12; ++i)
            names << QStringLiteral("Maquina %1").arg(i);
        machines.setNames(names);
    }
    // A failed ASSERT here returns only from this helper, not from the test, so the test goes on
    // after the failure is recorded.
    void setKey(const QString &key, const QString &value) { ASSERT_TRUE(settings::writeKey(path, key, value)); }
    // Reads the file again on every call. A missing or unreadable file gives an empty line list,
    // so the lookup searches nothing.
    QString key(const QString &key) const { return settings::value(readTextLines(path).value_or(QStringList{}), key); }
    void select(std::initializer_list<int> entries)
    {
        // Clearing first makes the selection exactly the listed entries, and select({}) leaves
        // nothing selected.
        machines.clearSelection();
        for (int e : entries)
            machines.setSelected(e, true);
    }

    // tmp is declared before path because members are built in declaration order and path's
    // initializer needs the directory.
    QTemporaryDir tmp;
    QString path = tmp.filePath(QStringLiteral("QM7305Konfg.txt"));
    MachineList machines;
    ScriptedOperator op;
    Schedule schedule;
};

TEST_F(ScheduleFile, SavedSlotLoadsBackTheSameUnits)
{
    select({1, 2, 12});
    schedule.slot(2).time = QStringLiteral("14:00:00");
    schedule.slot(2).enabled = true;
    schedule.resetCounters = true;
    schedule.BitsReset = 7;
    ASSERT_TRUE(SaveSlot(schedule, 2, machines, path, op));
    ASSERT_TRUE(FillSlotList(schedule, 2, machines, op));
    // Each address is written with its own trailing comma, and CompSelec2 holds their count, 3.
    EXPECT_EQ(key("Selecao2"), "1,2,12,");
    EXPECT_EQ(key("CompSelec2"), "3");
    EXPECT_EQ(key("Horario2"), "14:00:00");
    EXPECT_EQ(key("Turno2on"), "1");
    // resetCounters true is written as ResetHor "1".
    EXPECT_EQ(key("ResetHor"), "1");
    EXPECT_EQ(key("BitsReset"), "7");
    EXPECT_EQ(schedule.slot(2).units, (QStringList{"Maquina 1", "Maquina 2", "Maquina 12"}));

    // A fresh Schedule shows that the addresses and the names come back from the file alone,
    // through the machine list.
    Schedule loaded;
    EXPECT_EQ(LoadScheduleWindow(loaded, path, machines, op), CreateResult::Loaded);
    EXPECT_EQ(loaded.slot(2).SlotAddresses, (std::vector<uint8_t>{1, 2, 12}));
    EXPECT_EQ(loaded.slot(2).units, (QStringList{"Maquina 1", "Maquina 2", "Maquina 12"}));
    EXPECT_TRUE(loaded.slot(2).enabled);
    EXPECT_EQ(loaded.BitsReset, 7);
    EXPECT_TRUE(op.shown.empty());
}

TEST_F(ScheduleFile, SavingWithoutASelectionOrWithTxTodasKeepsTheUnits)
{
    select({3, 4});
    ASSERT_TRUE(SaveSlot(schedule, 1, machines, path, op));
    FillSlotList(schedule, 1, machines, op);

    // Nothing selected: the units and their line stay; the other keys are written.
    select({});
    // The time and enabled flag change while the selection is empty, so the checks below tell the
    // kept keys from the rewritten ones.
    schedule.slot(1).time = QStringLiteral("06:30:00");
    schedule.slot(1).enabled = true;
    ASSERT_TRUE(SaveSlot(schedule, 1, machines, path, op));
    FillSlotList(schedule, 1, machines, op);
    // Selecao1 and CompSelec1 still hold the first save's "3,4," and its count of 2, while
    // Horario1 and Turno1on take the new values.
    EXPECT_EQ(key("Selecao1"), "3,4,");
    EXPECT_EQ(key("CompSelec1"), "2");
    EXPECT_EQ(key("Horario1"), "06:30:00");
    EXPECT_EQ(key("Turno1on"), "1");
    EXPECT_EQ(schedule.slot(1).units, (QStringList{"Maquina 3", "Maquina 4"}));
    EXPECT_TRUE(op.shown.empty());

    // "Tx_Todas": W056, the slot keeps its units, the other keys are still written.
    select({0});
    // Disabling the slot makes Turno1on change to "0", which shows the other keys are still
    // written after W056.
    schedule.slot(1).enabled = false;
    ASSERT_TRUE(SaveSlot(schedule, 1, machines, path, op));
    FillSlotList(schedule, 1, machines, op);
    EXPECT_EQ(op.messages(), QStringList{"Endereco zero nao pode ser selecionado. Pode selecionar todas ou um grupo. W056"});
    EXPECT_EQ(key("Selecao1"), "3,4,");
    EXPECT_EQ(key("Turno1on"), "0");
    EXPECT_EQ(schedule.slot(1).units, (QStringList{"Maquina 3", "Maquina 4"}));
}

TEST_F(ScheduleFile, AWholeLineOfUnitsIsKeptWhole)
{
    QStringList names{QStringLiteral("Tx_Todas")};
    for (int i = 1; i <= 247; ++i)
        names << QStringLiteral("M%1").arg(i);
    machines.setNames(names);
    machines.clearSelection();
    for (int i = 1; i <= 247; ++i)
        machines.setSelected(i, true);
    ASSERT_TRUE(SaveSlot(schedule, 5, machines, path, op));
    const QString saved = key("Selecao5");
    // Writing "1," to "247," takes 9×2 + 90×3 + 148×4 = 880 characters, so this shows the line is
    // written whole and not stopped at 255.
    EXPECT_GT(saved.size(), 255);
    EXPECT_TRUE(saved.endsWith(QStringLiteral("245,246,247,")));
    EXPECT_EQ(key("CompSelec5"), "247");

    Schedule loaded;
    ASSERT_EQ(LoadScheduleWindow(loaded, path, machines, op), CreateResult::Loaded);
    // On loading, all 247 addresses come back, the last one being 247.
    ASSERT_EQ(loaded.slot(5).SlotCount(), 247);
    EXPECT_EQ(loaded.slot(5).SlotAddresses.back(), 247);
    EXPECT_EQ(loaded.slot(5).units.size(), 247);
    EXPECT_TRUE(op.shown.empty());
}

// A load case names a change made to the fresh template copy (nullptr leaves it as it is), the
// expected result, the exact messages shown to the operator, and an optional check on what was
// loaded.
struct LoadCase {
    const char *name;
    std::function<void(ScheduleFile &)> change; // on the template file
    CreateResult result;
    QStringList messages;
    std::function<void(const Schedule &)> check;
};

class ScheduleLoad : public ScheduleFile {
public:
    void run(const LoadCase &c)
    {
        // Tags each failure with its case name, since every case runs inside one test.
        SCOPED_TRACE(c.name);
        // Clears earlier messages, so each case is compared only with what it caused.
        op.clear();
        Schedule s;
        if (c.change)
            c.change(*this);
        EXPECT_EQ(LoadScheduleWindow(s, path, machines, op), c.result);
        EXPECT_EQ(op.messages(), c.messages);
        if (c.check)
            c.check(s);
        // Puts the template back for the next case. The file is removed first because the case may
        // have changed it, and copy does not replace an existing file.
        QFile::remove(path);
        QFile::copy(QStringLiteral(":/dados.template/QM7305Konfg.txt"), path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }
    void set(const char *k, const char *v) { setKey(QString::fromLatin1(k), QString::fromLatin1(v)); }
    void removeKey(const char *k)
    {
        QStringList lines = *readTextLines(path);
        // The key is matched with its "=", so a key that merely begins with the same letters is
        // kept.
        lines.removeIf([&](const QString &l) { return l.startsWith(QLatin1String(k) + QLatin1Char('=')); });
        ASSERT_TRUE(writeTextLines(path, lines));
    }
};

TEST_F(ScheduleLoad, KeysAndMessagesAtCreation)
{
    const std::vector<LoadCase> cases = {
        {"the installation's file",
         nullptr,
         CreateResult::Loaded,
         {},
         [](const Schedule &s) {
             // These are the values the template file holds before any change.
             EXPECT_EQ(s.slot(1).time, "06:00:00");
             EXPECT_EQ(s.period, "01:00:00");
             EXPECT_EQ(s.end, "18:00:00");
             EXPECT_FALSE(s.anyEnabled());
             EXPECT_FALSE(s.resetCounters);
         }},
        {"ContadorReset 1 checks the reset option",
         [](ScheduleFile &f) { f.setKey("ContadorReset", "1"); },
         CreateResult::Loaded,
         {},
         [](const Schedule &s) { EXPECT_TRUE(s.resetCounters); }},
        {"settings file missing",
         [](ScheduleFile &f) { QFile::remove(f.path); },
         CreateResult::Unreadable,
         {QStringLiteral(" Verifique se o arquivo \\dados\\QM7305Konfg.txt esta no diretorio \\dados. E042")},
         [](const Schedule &s) { EXPECT_EQ(s.slot(1).time, ""); }},
        {"ContadorReset missing",
         [](ScheduleFile &f) { static_cast<ScheduleLoad &>(f).removeKey("ContadorReset"); },
         CreateResult::Unreadable,
         {QStringLiteral(" Verifique se o arquivo \\dados\\QM7305Konfg.txt esta no diretorio \\dados. E042")},
         [](const Schedule &s) { EXPECT_EQ(s.slot(1).time, ""); }},
        {"ContadorReset not a number",
         [](ScheduleFile &f) { f.setKey("ContadorReset", "sim"); },
         CreateResult::Unreadable,
         {QStringLiteral(" Verifique se o arquivo \\dados\\QM7305Konfg.txt esta no diretorio \\dados. E042")},
         nullptr},
        {"BitsReset missing: every slot loaded before it",
         [](ScheduleFile &f) {
             // Slot 5 is enabled before BitsReset is removed, and the check finds slot 5 still
             // enabled after NotLoaded, so every slot is read before the missing key stops the
             // load.
             f.setKey("Turno5on", "1");
             static_cast<ScheduleLoad &>(f).removeKey("BitsReset");
         },
         CreateResult::NotLoaded,
         {kE046},
         [](const Schedule &s) { EXPECT_TRUE(s.slot(5).enabled); }},
        {"CompSelec3 not a number: slots 1 and 2 stay loaded",
         [](ScheduleFile &f) {
             // Slots 2 and 4 are enabled and slot 3's count is broken. Slot 2 keeps its unit, slot
             // 3 gets no time and slot 4 stays disabled, so the load stops at slot 3.
             f.setKey("Selecao2", "4,");
             f.setKey("Turno2on", "1");
             f.setKey("Turno4on", "1");
             f.setKey("CompSelec3", "x");
         },
         CreateResult::NotLoaded,
         {kE046},
         [](const Schedule &s) {
             EXPECT_TRUE(s.slot(2).enabled);
             EXPECT_EQ(s.slot(2).units, QStringList{"Maquina 4"});
             EXPECT_EQ(s.slot(3).time, "");
             EXPECT_FALSE(s.slot(4).enabled);
         }},
        {"a selection with a piece that is not a number",
         [](ScheduleFile &f) { f.setKey("Selecao1", "1,a,"); },
         CreateResult::NotLoaded,
         {kE046},
         nullptr},
        {"a selection naming an address that does not fit a unit",
         [](ScheduleFile &f) { f.setKey("Selecao1", "1,300,"); },
         CreateResult::NotLoaded,
         {kE046},
         nullptr},
        {"a selection naming an address beyond the list: E043, the list partly filled, the load goes on",
         [](ScheduleFile &f) {
             // Address 13 is past the twelve machines, so the names stop at "Maquina 2", yet all
             // three addresses are kept. Slot 3 being enabled shows the load went on after E043.
             f.setKey("Selecao1", "2,13,5,");
             f.setKey("Turno3on", "1");
         },
         CreateResult::Loaded,
         {kE043},
         [](const Schedule &s) {
             EXPECT_EQ(s.slot(1).units, QStringList{"Maquina 2"});
             EXPECT_EQ(s.slot(1).SlotAddresses, (std::vector<uint8_t>{2, 13, 5}));
             EXPECT_TRUE(s.slot(3).enabled);
         }},
    };
    for (const LoadCase &c : cases)
        run(c);
}

TEST_F(ScheduleLoad, OnlyExactlyOneEnablesASlot)
{
    // The file is not restored between these values, and each one overwrites Turno4on. Only the
    // exact text "1" enables the slot, so " 1" and "01" leave it disabled.
    for (const char *v : {"0", "", "sim", " 1", "01", "1"}) {
        set("Turno4on", v);
        Schedule s;
        ASSERT_EQ(LoadScheduleWindow(s, path, machines, op), CreateResult::Loaded);
        EXPECT_EQ(s.slot(4).enabled, QLatin1String(v) == QLatin1String("1")) << v;
    }
}

TEST_F(ScheduleFile, DeactivationAndResetOptionWriteTheirKeys)
{
    schedule.slot(1).enabled = true;
    schedule.slot(3).enabled = true;
    // Slots 1 and 3 were set, so Turno1on and Turno3on are "1". The untouched schedule writes "0"
    // to every reset key.
    ASSERT_TRUE(SaveScheduleState(schedule, path, op));
    EXPECT_EQ(QStringList({key("Turno1on"), key("Turno2on"), key("Turno3on"), key("Turno4on"), key("Turno5on")}),
              QStringList({"1", "0", "1", "0", "0"}));
    EXPECT_EQ(QStringList({key("ResetHor"), key("ResetTot"), key("ResetHCnt"), key("ResetKont"), key("BitsReset")}),
              QStringList({"0", "0", "0", "0", "0"}));

    // The mouse goes down on the unchecked box: it is about to be checked.
    ASSERT_TRUE(ckbHabilitaResetMouseDown(schedule, path, op));
    EXPECT_EQ(key("ContadorReset"), "1");
    // With the option marked as checked, the same mouse-down writes "0", so the key always gets
    // the opposite of resetCounters.
    schedule.resetCounters = true;
    ASSERT_TRUE(ckbHabilitaResetMouseDown(schedule, path, op));
    EXPECT_EQ(key("ContadorReset"), "0");
    EXPECT_TRUE(op.shown.empty());

    // Each writer with its own message when the file is gone; nothing is made.
    QFile::remove(path);
    select({1});
    EXPECT_FALSE(SaveSlot(schedule, 1, machines, path, op));
    EXPECT_FALSE(SaveScheduleState(schedule, path, op));
    EXPECT_FALSE(ckbHabilitaResetMouseDown(schedule, path, op));
    // The messages arrive in call order, one from each writer: E044 from SaveSlot, E045 from
    // SaveScheduleState and E033 from the reset box.
    EXPECT_EQ(op.messages(), (QStringList{kE044, kE045, kE033}));
    // None of the writers creates the missing file.
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
} // namespace qm
