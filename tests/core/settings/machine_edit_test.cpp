// Adding, renaming and removing machines: the list, its file and `Geral`.

#include "core/settings/machine_edit.h"
#include "core/store/tables.h"
#include "support/sim_station.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>

namespace qm::test {
namespace {

// Each test starts from four list entries, "Tx_Todas" then three names, written to the list file
// and loaded; Geral is emptied, and rows for addresses 1 to 3 are then put with the names of
// entries 1 to 3. Entry 0 gets no row, so the table starts one row short of the list: 3 rows
// against 4 entries.
class MachineEdit : public ::testing::Test {
protected:
    // The order matters: each put takes its name from the loaded list, so the list must be loaded
    // first. Emptying Geral before the puts makes rows() return exactly the three rows put here.
    void SetUp() override
    {
        Station &s = st.station;
        ASSERT_TRUE(writeTextLines(s.dir.machineListPath(), {"Tx_Todas", "Prensa", "Torno", "Solda"}));
        ASSERT_TRUE(s.machines.load(s.dir.machineListPath()));
        ASSERT_TRUE(s.db.open(s.dir.databasePath()));
        QSqlQuery(s.db.connection()).exec(QStringLiteral("DELETE FROM Geral"));
        MachineTable t(s.db);
        // Address a is paired with entry a. Entry 0 is skipped, so "Tx_Todas" never has a row.
        for (int a : {1, 2, 3})
            ASSERT_TRUE(t.put(a, s.machines.name(a)));
        // The machine table is opened only after its rows exist;
        // RemoveAMiddleEntryDeletesOnlyItsRow later checks that it is still open after a removal.
        ASSERT_TRUE(s.db.openMachineTable());
    }

    // If the file cannot be read this yields the single line "?", which equals no expected list,
    // so a comparison fails instead of passing on an empty list.
    QStringList file() const { return readTextLines(st.station.dir.machineListPath()).value_or(QStringList{"?"}); }
    // Pairs come in the order forEach visits them; the expected lists below are written in
    // ascending address order.
    QList<QPair<int, QString>> rows()
    {
        QList<QPair<int, QString>> r;
        MachineTable(st.station.db).forEach([&](const MachineRow &m) { r.append({m.Endereco, m.NomeServo}); });
        return r;
    }
    // The machine list file cannot be written: a directory stands in its place.
    void blockListFile()
    {
        // The file is removed first so that mkpath can put a directory at the same path; writing
        // to that path as a file then fails.
        QFile::remove(st.station.dir.machineListPath());
        QDir().mkpath(st.station.dir.machineListPath());
    }
    // The working directory the fixture made, as the platform writes it.
    QString workDir() const { return QDir::toNativeSeparators(st.tmp.path() + QStringLiteral("/dados")); }

    SimStation st;
};

using Rows = QList<QPair<int, QString>>;

// Trace: the list holds entries 0 to 3 before the add, so "Fresa" becomes entry 4, the fifth line
// of the file, and its row takes address 4.
TEST_F(MachineEdit, AddGivesTheNextAddressInFileAndTable)
{
    st.op.inputs = {QStringLiteral("Fresa")};
    EXPECT_TRUE(btAddMaqClick(st.station));
    EXPECT_EQ(st.op.shown, (std::vector<ScriptedOperator::Shown>{{"input", "entre com o NOME||"}}));
    EXPECT_EQ(file(), QStringList({"Tx_Todas", "Prensa", "Torno", "Solda", "Fresa"}));
    EXPECT_EQ(rows(), (Rows{{1, "Prensa"}, {2, "Torno"}, {3, "Solda"}, {4, "Fresa"}}));
}

// The first input cancels and the second is empty. Both adds return false and show nothing,
// leaving 4 entries, 4 file lines and 3 rows.
TEST_F(MachineEdit, AddCancelledOrEmptyChangesNothing)
{
    st.op.inputs = {std::nullopt, QString()};
    EXPECT_FALSE(btAddMaqClick(st.station));
    EXPECT_FALSE(btAddMaqClick(st.station));
    EXPECT_EQ(st.op.messages(), QStringList());
    EXPECT_EQ(st.station.machines.count(), 4);
    EXPECT_EQ(file().size(), 4);
    EXPECT_EQ(rows().size(), 3);
}

// The two failures run in sequence and the second depends on the first. With the database closed,
// "Fresa" is already in the list as entry 4, but the file still has 4 lines, so the file is
// written only after the row is stored.
TEST_F(MachineEdit, AddFailures)
{
    // The table cannot take the row: the entry stays in the list only.
    st.station.db.close();
    st.op.inputs = {QStringLiteral("Fresa")};
    EXPECT_FALSE(btAddMaqClick(st.station));
    EXPECT_EQ(st.op.messages(),
              QStringList{"Verifique se o banco de dados QM7305.sqlite esta no local recomendado. E018"});
    EXPECT_EQ(st.station.machines.name(4), "Fresa");
    EXPECT_EQ(file().size(), 4);

    // The file cannot be saved: the row is there, the file lacks the entry.
    ASSERT_TRUE(st.station.db.open(st.station.dir.databasePath()) && st.station.db.openMachineTable());
    // Clearing keeps the next messages() check to the second failure alone.
    st.op.clear();
    blockListFile();
    st.op.inputs = {QStringLiteral("Plaina")};
    EXPECT_FALSE(btAddMaqClick(st.station));
    EXPECT_EQ(st.op.messages(), QStringList{"Novo servo nao foi salvo. Verifique se o arquivo makina.txt esta em "
                                            + workDir() + ". E019"});
    // Address 5, not 4: the failed add left "Fresa" as entry 4 of the list, so "Plaina" became
    // entry 5. Its row was stored even though the file write failed.
    EXPECT_EQ(rows().last(), (QPair<int, QString>{5, "Plaina"}));
}

// Trace: removing "Torno" leaves "Tx_Todas", "Prensa", "Solda", so "Fresa" is entry 3. The put at
// address 3 replaces Solda's row instead of adding one, leaving two rows.
TEST_F(MachineEdit, AddAfterRemovingAMiddleEntryNamesTheRowOfItsAddress)
{
    // Removing entry 2 leaves rows 1 and 3; the next entry is address 3 again.
    st.station.machines.setCurrentItem(2);
    st.op.answers = {Answer::Yes};
    ASSERT_TRUE(btApagaMaqClick(st.station));
    st.op.inputs = {QStringLiteral("Fresa")};
    EXPECT_TRUE(btAddMaqClick(st.station));
    EXPECT_EQ(st.op.messages(), QStringList());
    EXPECT_EQ(file(), QStringList({"Tx_Todas", "Prensa", "Solda", "Fresa"}));
    EXPECT_EQ(rows(), (Rows{{1, "Prensa"}, {3, "Fresa"}}));
}

// The broadcast entry 0 and "nothing selected" (-1) are refused, each with its own warning, and
// the file is untouched in both cases. Clearing at the top of the loop keeps each check to one
// case.
TEST_F(MachineEdit, RenameRefusals)
{
    struct Case {
        int current;
        const char *message;
    } cases[] = {{0, "Endereco BroadCast. Nao modificar. Selecione outro servo. W008"},
                 {-1, "Nada foi selecionado. W009"}};
    for (const Case &c : cases) {
        st.op.clear();
        st.station.machines.setCurrentItem(c.current);
        EXPECT_FALSE(btAlterarClick(st.station));
        EXPECT_EQ(st.op.messages(), QStringList{c.message});
        EXPECT_EQ(file(), QStringList({"Tx_Todas", "Prensa", "Torno", "Solda"}));
    }
}

// Entry 2 is "Torno" and its row is address 2. The prompt text carries the current name, and the
// rename reaches both the file and the row.
TEST_F(MachineEdit, RenameWritesFileAndRow)
{
    st.station.machines.setCurrentItem(2);
    st.op.inputs = {QStringLiteral("Torno CNC")};
    EXPECT_TRUE(btAlterarClick(st.station));
    EXPECT_EQ(st.op.shown,
              (std::vector<ScriptedOperator::Shown>{{"input", "Entre com o novo nome|Nome a alterar marcado|Torno"}}));
    EXPECT_EQ(file(), QStringList({"Tx_Todas", "Prensa", "Torno CNC", "Solda"}));
    EXPECT_EQ(rows(), (Rows{{1, "Prensa"}, {2, "Torno CNC"}, {3, "Solda"}}));

    // Cancel keeps the old name; an empty answer is taken as typed.
    st.op.inputs = {std::nullopt, QString()};
    EXPECT_TRUE(btAlterarClick(st.station));
    EXPECT_EQ(file()[2], "Torno CNC");
    EXPECT_TRUE(btAlterarClick(st.station));
    EXPECT_EQ(file()[2], "");
    EXPECT_EQ(rows()[1], (QPair<int, QString>{2, ""}));
}

// Worked case: after the removal the entries are "Tx_Todas", "Torno", "Solda". Entry 1 is "Torno"
// but its row is address 2, and that row is the one renamed. Row 1 is gone because the removal
// deleted it.
TEST_F(MachineEdit, RenameFindsTheRowByTheOldName)
{
    // After removing entry 1 the list pairs "Torno" with address 1, its row is 2.
    st.station.machines.setCurrentItem(1);
    st.op.answers = {Answer::Yes};
    ASSERT_TRUE(btApagaMaqClick(st.station));
    st.station.machines.setCurrentItem(1);
    st.op.inputs = {QStringLiteral("Torno CNC")};
    EXPECT_TRUE(btAlterarClick(st.station));
    EXPECT_EQ(rows(), (Rows{{2, "Torno CNC"}, {3, "Solda"}}));

    // No row with the old name: the list and file change, the table does not.
    st.station.machines.rename(2, QStringLiteral("Sem linha"));
    st.station.machines.setCurrentItem(2);
    st.op.inputs = {QStringLiteral("Outro")};
    EXPECT_TRUE(btAlterarClick(st.station));
    EXPECT_EQ(st.op.messages(), QStringList());
    EXPECT_EQ(file()[2], "Outro");
    EXPECT_EQ(rows(), (Rows{{2, "Torno CNC"}, {3, "Solda"}}));
}

// Rows 1 and 3 are both named "Prensa". Renaming entry 3 changes row 3, and row 1 keeps "Prensa",
// so the first row with the old name is not simply taken.
TEST_F(MachineEdit, RenameOfOneOfTwoEqualNamesChangesItsOwnRow)
{
    MachineTable(st.station.db).put(3, QStringLiteral("Prensa"));
    st.station.machines.rename(3, QStringLiteral("Prensa"));
    st.station.machines.setCurrentItem(3);
    st.op.inputs = {QStringLiteral("Prensa 2")};
    EXPECT_TRUE(btAlterarClick(st.station));
    EXPECT_EQ(rows(), (Rows{{1, "Prensa"}, {2, "Torno"}, {3, "Prensa 2"}}));
}

// With the file blocked, the list already holds "Nova" but row 1 still reads "Prensa" and E005 is
// shown, so the table is not updated when the file write fails.
TEST_F(MachineEdit, RenameFailures)
{
    st.station.machines.setCurrentItem(1);
    blockListFile();
    st.op.inputs = {QStringLiteral("Nova")};
    EXPECT_FALSE(btAlterarClick(st.station));
    EXPECT_EQ(st.op.messages(), QStringList{"Novo nome do servo nao foi salvo. Verifique se o arquivo makina.txt esta em "
                                            + workDir() + ". E005"});
    EXPECT_EQ(st.station.machines.name(1), "Nova");
    EXPECT_EQ(rows()[0].second, "Prensa");

    // Removing the directory lets the file be written again. With the database closed, the file
    // gets "Nova 2" and E006 follows, so the file is written before the table.
    QDir().rmdir(st.station.dir.machineListPath());
    st.op.clear();
    st.station.db.close();
    st.op.inputs = {QStringLiteral("Nova 2")};
    EXPECT_FALSE(btAlterarClick(st.station));
    EXPECT_EQ(st.op.messages(), QStringList{"Verifique o caminho do banco de dados. Alteracao nao concludia. E006"});
    EXPECT_EQ(file()[1], "Nova 2");
}

// "No" and "Cancel" each refuse the removal after the same question. For entry 0 the answer "Yes"
// still ends in W047. For -1 the question is shown first and the error second, so the selection is
// checked only after the question.
TEST_F(MachineEdit, RemoveAnswersAndRefusals)
{
    st.station.machines.setCurrentItem(2);
    st.op.answers = {Answer::No, Answer::Cancel};
    EXPECT_FALSE(btApagaMaqClick(st.station));
    EXPECT_FALSE(btApagaMaqClick(st.station));
    EXPECT_EQ(st.op.shown, (std::vector<ScriptedOperator::Shown>{{"question", "Deletar nome da lista?", true},
                                                                 {"question", "Deletar nome da lista?", true}}));

    st.op.clear();
    st.station.machines.setCurrentItem(0);
    st.op.answers = {Answer::Yes};
    EXPECT_FALSE(btApagaMaqClick(st.station));
    EXPECT_EQ(st.op.messages(), QStringList{"Este item nao pode ser retirado (Broadcasting - Todos Servos). W047"});

    st.op.clear();
    st.station.machines.setCurrentItem(-1);
    st.op.answers = {Answer::Yes};
    EXPECT_FALSE(btApagaMaqClick(st.station));
    ASSERT_EQ(st.op.shown.size(), 2u);
    EXPECT_EQ(st.op.shown[1].kind, "error");
    EXPECT_EQ(st.op.shown[1].text, "Nenhuma maquina marcada na lista: nada foi retirado.");
    EXPECT_EQ(file().size(), 4);
    EXPECT_EQ(rows().size(), 3);
}

// Trace: after the add there are five entries, and entry 2 ("Torno") is selected, giving the text
// "2". After the removal the whole selection is empty. Entry 2 is now "Solda" and is not selected,
// so the selection did not slide onto the next name. Only row 2 is deleted: rows 3 and 4 keep
// their addresses while the list entries shift down.
TEST_F(MachineEdit, RemoveAMiddleEntryDeletesOnlyItsRow)
{
    st.op.inputs = {QStringLiteral("Fresa")};
    ASSERT_TRUE(btAddMaqClick(st.station)); // five entries
    // The machine is selected, as the operator clicked it before removing it.
    st.station.machines.setSelected(2, true);
    st.station.machines.setCurrentItem(2);
    st.station.BuildSelection();
    ASSERT_EQ(st.station.selection.SelectedText, "2");
    st.op.answers = {Answer::Yes};
    EXPECT_TRUE(btApagaMaqClick(st.station));
    EXPECT_EQ(st.station.selection.SelectedCount, 0) << "nothing may address the removed unit";
    EXPECT_EQ(st.station.selection.SelectedText, "");
    EXPECT_EQ(st.station.selection.currentAddress(), 0);
    EXPECT_FALSE(st.station.machines.isSelected(2));
    EXPECT_EQ(st.station.view.text(QStringLiteral("Edit3")), "");
    EXPECT_EQ(file(), QStringList({"Tx_Todas", "Prensa", "Solda", "Fresa"}));
    EXPECT_EQ(rows(), (Rows{{1, "Prensa"}, {3, "Solda"}, {4, "Fresa"}}));
    EXPECT_TRUE(st.station.db.machineTableOpen());
}

// Entry 3 ("Solda") is gone from the loaded list, which now holds 3 entries, but the file is
// blocked, so E020 is shown and all 3 rows stay: the row is deleted only after the file is saved.
TEST_F(MachineEdit, RemoveWhenTheFileCannotBeSaved)
{
    st.station.machines.setCurrentItem(3);
    blockListFile();
    st.op.answers = {Answer::Yes};
    EXPECT_FALSE(btApagaMaqClick(st.station));
    EXPECT_EQ(st.op.messages(), QStringList{"Novo servo nao foi salvo. Verifique se o arquivo makina.txt esta em "
                                            + workDir() + ". E020"});
    EXPECT_EQ(st.station.machines.count(), 3);
    EXPECT_EQ(rows().size(), 3);
}

} // namespace
} // namespace qm::test
