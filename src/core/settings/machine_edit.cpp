/*
 * Edits the machine list from the admin buttons and keeps three copies in step: the MachineList in
 * memory (rebuilt in the view after each change), the list file and the machine table. Adding
 * writes the table first and then the file, while renaming and removing write the file first and
 * then the table. After each table change the machine table is opened again, so the window shows
 * the new rows. Each failure stops at its step, shows its own message and returns false.
 */
#include "core/settings/machine_edit.h"

#include "core/station.h"
#include "core/store/tables.h"

#include <QDir>
#include <QFileInfo>

namespace qm {

namespace {

// Names the working directory as it really is, with the platform's separators:
// wherever it was given, the operator can go and look.
QString fileMessage(const Station &s, const char *head, const char *code)
{
    // The message is the head, a hint naming the absolute path of s.dir.dir with native
    // separators, then the code.
    return QString::fromLatin1(head) + QStringLiteral(" Verifique se o arquivo makina.txt esta em ")
           + QDir::toNativeSeparators(QDir(s.dir.dir).absolutePath()) + QStringLiteral(". ")
           + QString::fromLatin1(code);
}

// The machine table is read again after every change, as the window shows it.
bool reopenMachineTable(Station &s) { return s.db.openMachineTable(); }

} // namespace

QString machineFileMessageE019(const Station &s) { return fileMessage(s, "Novo servo nao foi salvo.", "E019"); }
QString machineFileMessageE005(const Station &s)
{
    return fileMessage(s, "Novo nome do servo nao foi salvo.", "E005");
}
QString machineFileMessageE020(const Station &s) { return fileMessage(s, "Novo servo nao foi salvo.", "E020"); }

bool btAddMaqClick(Station &s)
{
    // A cancelled or empty answer appends nothing.
    const auto answer = s.op.input(kAddCaption, QString(), QString());
    if (!answer || answer->isEmpty())
        return false;
    return appendMachine(s, *answer);
}

bool appendMachine(Station &s, const QString &name)
{
    s.machines.append(name);
    s.machineListRebuilt();
    // The new entry's index is its slave address: with entries 0 to 3 present, the name lands at
    // index 4 and is written as address 4.
    const int address = s.machines.count() - 1;

    MachineTable table(s.db);
    if (!s.db.machineTableOpen() || !table.put(address, name) || !reopenMachineTable(s)) {
        s.op.message(kE018);
        return false;
    }
    if (!s.machines.save(s.dir.machineListPath())) {
        s.op.message(machineFileMessageE019(s));
        return false;
    }
    return true;
}

bool btAlterarClick(Station &s)
{
    const int current = s.machines.currentItem();
    // Entry 0 is the broadcast entry and cannot be renamed; -1 means no entry has focus.
    if (current == 0) {
        s.op.message(kW008Rename);
        return false;
    }
    if (current < 0) {
        s.op.message(kW009Rename);
        return false;
    }
    const QString oldName = s.machines.name(current);
    // A cancelled input gives back the old name, so the same name is written back.
    const QString newName = s.op.input(kRenameCaption, kRenamePrompt, oldName).value_or(oldName);
    s.machines.rename(current, newName);
    s.machineListRebuilt();
    if (!s.machines.save(s.dir.machineListPath())) {
        s.op.message(machineFileMessageE005(s));
        return false;
    }

    MachineTable table(s.db);
    if (!s.db.machineTableOpen()) {
        s.op.message(kE006);
        return false;
    }
    // The row is found by the old name. The entry's own address comes first, so
    // that of two machines with the same name the one renamed is the one changed.
    std::optional<int> address;
    // Example: with rows named "Prensa" at addresses 2 and 5, renaming entry 5 changes row 5; if
    // row 5 holds another name, the first row named oldName anywhere in the table is changed.
    if (const auto own = table.find(current); own && own->NomeServo == oldName)
        address = current;
    else
        address = table.findByName(oldName);
    // The table's last error tells a failed lookup from a name that no row carries; when no row
    // carries it, the table is left alone and the rename still succeeds.
    if (!table.lastError().isEmpty()) {
        s.op.message(kE006);
        return false;
    }
    if (!address)
        return true;
    if (!table.rename(*address, newName) || !reopenMachineTable(s)) {
        s.op.message(kE006);
        return false;
    }
    return true;
}

bool btApagaMaqClick(Station &s)
{
    // Only Yes goes on; No and Cancel abandon the removal.
    if (s.op.question(kRemoveQuestion, Buttons::YesNoCancel, DefaultButton::Abandon) != Answer::Yes)
        return false;
    const int current = s.machines.currentItem();
    if (current == 0) {
        s.op.message(kW047);
        return false;
    }
    if (current < 0) {
        s.op.error(QStringLiteral("Nenhuma maquina marcada na lista: nada foi retirado."));
        return false;
    }
    // Later entries shift down one index in memory and in the file, while the table is asked to
    // remove only the row at address `current`.
    s.machines.remove(current);
    s.machineListRebuilt();
    if (!s.machines.save(s.dir.machineListPath())) {
        s.op.message(machineFileMessageE020(s));
        return false;
    }
    MachineTable table(s.db);
    if (!s.db.machineTableOpen() || !table.remove(current) || !reopenMachineTable(s)) {
        // The message names the server's short name for a server path, and the local file name
        // otherwise.
        const QString name =
            Database::isServerPath(s.db.path()) ? Database::shortName(s.db.path()) : QStringLiteral("QM7305.sqlite");
        s.op.error(QStringLiteral("Erro no banco de dados %1: a maquina %2 continua na tabela Geral. %3")
                       .arg(name)
                       .arg(current)
                       .arg(table.lastError()));
        return false;
    }
    return true;
}

} // namespace qm
