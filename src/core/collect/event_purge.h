#pragma once
// Emptying the tables: "Apagar Dados" of the hour-meter table window (the event
// table) and "Deletar Todas Tabelas" of the main window (the event, maintenance
// and fault tables, then the units reset and cleared).

#include <QString>
#include <functional>

namespace qm {

class Station;

inline const QString kPurgeQuestion1 = QStringLiteral("Tem certeza que quer apagar todos os dados da tabela ?");
inline const QString kPurgeQuestion2 =
    QStringLiteral("Ultima chance para cancelar o apagamento de toda a tabela. OK apagara a tabela.");
inline const QString kW060 = QStringLiteral(
    "Sincronize apagando os dados do datalogger com o botao \"Limpa DataLogger\" na Tab Admin. Selecione um servo "
    "ou Todos os Servos. W060");
inline const QString kE053 =
    QStringLiteral("Verifique se o banco de dados esta no diretorio correto ou se esta aberto. E053");

inline const QString kDelAllNotice =
    QStringLiteral("Mantenha todos os servos que serão limpos ligados. Desligue os que nao devem ser limpos");
inline const QString kDelAllQuestion1 = QStringLiteral("Tem certeza que quer apagar todos as tabelas ?");
inline const QString kDelAllQuestion2 =
    QStringLiteral("Ultima chance para cancelar o apagamento de todas as tabelas. OK apagara as tabelas.");
inline const QString kE007 = QStringLiteral("Nao foi possivel apagar tabela Coleta de Dados. E007");
inline const QString kE008 = QStringLiteral("Nao foi possivel apagar tabela Manutencao. E008");
inline const QString kE009 = QStringLiteral("Nao foi possivel apagar tabela Tempo de Manutencao. E009");
inline const QString kE010 = QStringLiteral("Nao foi possivel apagar tabela Sinal. E010");
inline const QString kE011 = QStringLiteral("Nao foi possivel apagar tabela Falhas. E011");
inline const QString kAllTablesDeleted = QStringLiteral("Todas as tabelas foram apagadas.");
inline const QString kW010 =
    QStringLiteral("Limpe e sincronize os servos. Note que todos os servos foram selecionados. W010");
inline const QString kE012 = QStringLiteral("Nao foi possivel abrir tabela Geral. E012");

enum class PurgeResult { Cancelled, Purged, Failed };

// Empties the event table, the one `Caminho` names, and restarts the stop-event
// numbering. Failed: the file refused the deletion (shown as E053, the table
// window's message for its table); W060 follows a purge or an empty table.
PurgeResult purgeEventTable(Station &s);

// "Deletar Todas Tabelas". `resetHourMeters` is the hour-meter reset command of
// the units, run (with its own questions) before the data-logger clear. False
// when the command was abandoned or a step failed.
bool btDelTabelasClick(Station &s, const std::function<bool(Station &)> &resetHourMeters);

} // namespace qm
