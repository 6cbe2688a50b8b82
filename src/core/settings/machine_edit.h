#pragma once
// Editing the machine list (group "Edicao" of the tab "Admin"): add, rename and
// remove a machine. Each change goes to the machine list file and to `Geral`.

#include <QString>

namespace qm {

class Station;

inline const QString kAddCaption = QStringLiteral("entre com o NOME");
inline const QString kRenameCaption = QStringLiteral("Entre com o novo nome");
inline const QString kRenamePrompt = QStringLiteral("Nome a alterar marcado");
inline const QString kRemoveQuestion = QStringLiteral("Deletar nome da lista?");

inline const QString kE018 =
    QStringLiteral("Verifique se o banco de dados QM7305.sqlite esta no local recomendado. E018");
inline const QString kW008Rename = QStringLiteral("Endereco BroadCast. Nao modificar. Selecione outro servo. W008");
inline const QString kW009Rename = QStringLiteral("Nada foi selecionado. W009");
inline const QString kE006 = QStringLiteral("Verifique o caminho do banco de dados. Alteracao nao concludia. E006");
inline const QString kW047 =
    QStringLiteral("Este item nao pode ser retirado (Broadcasting - Todos Servos). W047");

// The file-save failures name the directory that holds `dados`.
QString machineFileMessageE019(const Station &s);
QString machineFileMessageE005(const Station &s);
QString machineFileMessageE020(const Station &s);

// "Nova Maquina": asks for a name and appends it as the next address.
// Appends `name` at the next address: the list, its file and `Geral`.
bool appendMachine(Station &s, const QString &name);
bool btAddMaqClick(Station &s);
// "Alterar": renames the focused entry; the table row is found by the old name
// (the row of the entry's address when it carries that name, else the first
// such row of the whole table).
bool btAlterarClick(Station &s);
// "Apagar Maq": removes the focused entry and the table row of its address.
bool btApagaMaqClick(Station &s);

} // namespace qm
