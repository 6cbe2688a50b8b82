#pragma once
// "Caminho BD": the file of the event table, kept in the settings key `Caminho`;
// and "Deletar Log": the communication log emptied.

#include <QString>

namespace qm {

class Station;

inline const QString kPathLabel1 = QStringLiteral("B.D. Endereco ");
inline const QString kPathQuestion = QStringLiteral("Voce quer informar alteracao do caminho do banco de dados?");
inline const QString kPathLabelOld = QStringLiteral("Caminho do BD atual");
inline const QString kPathCaption = QStringLiteral("Caminho do Banco de Dados");
inline const QString kPathPrompt = QStringLiteral("Ex: C:\\Vanteko\\dados\\QM7305.sqlite ou \\\\Servidor\\QM7305.sqlite");
inline const QString kW037 = QStringLiteral("Nada a fazer: Caminho anterior mantido. W037");
inline const QString kPathLabelNew = QStringLiteral("Caminho Atual BD");
inline const QString kE014 = QStringLiteral("Diretorio \\dados ou arquivo \\dados\\Konfg.txt nao encontrado. E014");
inline const QString kE015 =
    QStringLiteral("Diretorio banco de dados nao encontrado. Entrar com o caminho correto. E015");

inline const QString kLogClearQuestion = QStringLiteral(
    "Clicando em OK apagara todos as informacoes do arquivo Log.  Clique em CANCEL se nao quiser apagar o arquivo de "
    "Log");

enum class PathChange { Kept, Changed, ChangedNotOpened };

// Changed: `Caminho` holds the new path and the event table is open on it.
// ChangedNotOpened: the path is saved but its file could not be opened (E015).
PathChange Button13Click(Station &s);
// Saves `path` as `Caminho` and opens the event table on it, without questions
// (the command line). Same results and messages as Button13Click.
PathChange setDatabasePath(Station &s, const QString &path);

// "Deletar Log": empties the log file, creating it when missing. False when
// abandoned or the file could not be written (shown as the general error report).
bool Button15Click(Station &s);

} // namespace qm
