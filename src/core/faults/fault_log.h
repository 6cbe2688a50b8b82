#pragma once
// The fault log: a note on a fault row, the search for the next fault row,
// deleting one row and emptying the table. The current row is the one the
// operator selected (the first row when none is), as the grid shows it.

#include <QString>
#include <optional>

namespace qm {

class Station;

// The fault table lives in the main database, which start-up opens; an
// operation reached before it (or after a failure) opens it itself.
bool openFaultTable(Station &s);

inline const QString kW056Falhas = QStringLiteral("Fim da tabela. W056");
inline const QString kE042Falhas = QStringLiteral("Valor informado na coluna Estado do Servo nao valido (null). E042");
inline const QString kNoteCaption = QStringLiteral("Entre com a falha ocorrida");
inline const QString kFoundTitle = QStringLiteral("Encontrou Falha ->");
inline const QString kSearchAgain = QStringLiteral("Buscar outra falha?.");
inline const QString kDeleteFaultRowQuestion = QStringLiteral("Quer apagar o registro selecionado definitivamente ?");
inline const QString kClearTableQuestion = QStringLiteral("Apagar toda a Tabela de Falhas ?");
inline constexpr int kNoteMaxLength = 255;
// The grid's current column after a note (the state) and on a fault found (the name).
inline constexpr int kNoteColumn = 5;
inline constexpr int kFoundColumn = 2;

struct FaultLog {
    std::optional<qint64> currentId; // the selected row; none: the first row
    bool FaultSearchStarted = false;
    int currentColumn = 0;
};

// "Anotar Motivo Falha".
bool btAnotarFalhaClick(Station &s, FaultLog &log);
// "Busca Falha".
bool SearchFault(Station &s, FaultLog &log);
inline bool btBuscaManClick(Station &s, FaultLog &log)
{
    return SearchFault(s, log);
}
// "Deletar Registro".
bool btDeletarRegClick(Station &s, FaultLog &log);
// "Apagar Tabela".
bool btApagarTabClick(Station &s, FaultLog &log);
// The table emptied without asking (after the question, or the CLI's --yes).
bool clearFaultTable(Station &s);

} // namespace qm
