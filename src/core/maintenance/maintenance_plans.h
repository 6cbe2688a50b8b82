#pragma once
// Preventive maintenance by worked hours: the units enrolled in `Manutencao`,
// their items in `ManTempo` and the hours left before each item is due. Each
// command that writes runs in one transaction: a database failure shows the
// table and the database's own text, and leaves the tables as they were.

#include "core/common/operator.h"
#include "core/store/tables.h"

#include <QString>
#include <QVector>
#include <cstdint>
#include <functional>
#include <optional>

namespace qm {

class Station;

inline const QString kW015 = QStringLiteral("Selecione uma maquina. W015");
inline const QString kW016 = QStringLiteral("Endereco zero nao e valido para esta operacao. W016");
inline const QString kW17 = QStringLiteral("Este servo ja esta selecionado, selecione outro. W17");
inline const QString kW018 = QStringLiteral("Para ver manutencao, selecione um e somente um Servo. W018");
inline const QString kW019 = QStringLiteral("Endereco ZERO, nao e valido.Selecione um Servo. W019");
inline const QString kE052Maintenance =
    QStringLiteral("Verifique se o banco de dados esta no diretorio correto ou se esta aberto. E052");
inline const QString kEnrolledSuffix = QStringLiteral(" foi selecionada com sucesso.");
inline const QString kTotalsNotRead = QStringLiteral("00:00:00");

inline const QString kAtencao = QStringLiteral("ATENCAO");
inline const QString kAskEdit = QStringLiteral("Acrescentar ou modificar dados manutencao, na tabela ao lado?");
inline const QString kAskSave =
    QStringLiteral("Verifique se o cursor (seta a esquerda) esta sobre o registro a salvar");
inline const QString kAskRestart =
    QStringLiteral("Verifique se o cursor (seta a esquerda) esta sobre o registro a salvar e reinicializar");
inline const QString kAskDelete =
    QStringLiteral("Verifique se o cursor (seta a esquerda) esta sobre o registro a deletar, na tabela ao lado");
inline const QString kAskDeleteUnit =
    QStringLiteral("Verifique se o cursor (seta a esquerda) esta sobre o registro deletar (nome a esquerda)");

// The totals fields of the tab "Manut".
inline const QString kEdTotOn = QStringLiteral("edTotOn");
inline const QString kEdTotOff = QStringLiteral("edTotOff");
inline const QString kEdTotLin = QStringLiteral("edTotLin");

// Reads the hour meter of the unit at `address` and adds the reading to its
// totals in `Manutencao`; false when the unit did not answer (its totals stay).
using RefreshTotals = std::function<bool(Station &, uint8_t address)>;

// Stands in for the hour-meter read and totals update until they land: the unit
// answers a read of its piece counter, and its totals stay as stored.
// Reads the unit's hour meter (it must be the current unit) and adds the
// reading to its totals; false when the unit did not answer.
bool refreshHourTotals(Station &s, uint8_t address);

// Runs `refresh` with the unit at `address` as the current unit (the unit the
// device operations address); the operator's selection is given back after.
bool refreshUnit(Station &s, const RefreshTotals &refresh, int address);

// Hours left of an item: Periodo - (TotOn - TempoIni), truncated toward zero to
// hundredths (a null figure counts as 0). Noise of the binary fractions (100.71
// held as 100.70999...) is not allowed to lose a hundredth.
double remainingHours(std::optional<double> periodo, std::optional<double> tempoIni, double totOn);

// How the items grid paints an item's task name.
enum class ItemState { Normal, DueSoon, Due };
// Due at 0 hours left or less; due soon within 10 % of its period; a null
// TempoRes (not yet recomputed) is normal.
ItemState itemState(const MaintenanceItem &item);

// The message of a database failure inside a command.
QString databaseFailure(const QString &table, const QString &error);

// A maintenance command's question: titled "ATENCAO", Yes and No, No the default.
bool confirm(Operator &op, const QString &text);

// "Adicionar Servo": enrols the focused machine of the list.
bool btAddManuClick(Station &s);

struct OpenResult {
    bool open = false;       // false: the window stays hidden
    std::optional<int> unit; // the enrolled unit it shows (none when nothing is enrolled)
};
// "Adm.Manutencao" opening the window: the guards, the unit's totals refreshed
// (it opens only for a unit that answers) and its items' hours left recomputed.
// A focused machine that is not enrolled opens on the last enrolled unit.
OpenResult BtManutClick(Station &s, const RefreshTotals &refresh);

// Recomputes TempoRes of every item of the unit from its TotOn, in one transaction.
bool RecomputeRemaining(Station &s, int address);

// The rows the maintenance window shows; false when a table cannot be read.
bool loadUnits(Station &s, QVector<MaintenanceUnit> &units);
bool loadItems(Station &s, int address, QVector<MaintenanceItem> &items);

// "Add": a new empty item of the unit, written at once so that nothing typed
// into it can be lost. Returns its id.
std::optional<qint64> btAddManutClick(Station &s, int address);
// An item planned from the command line: its period starts at the unit's
// present TotOn, so it has `hours` left. Returns its id.
std::optional<qint64> addPlannedItem(Station &s, int address, const QString &task, double hours);
// An item edited in the grid, written when its row is left, by "Salvar" or when
// the window closes.
bool saveItem(Station &s, const MaintenanceItem &item);
// Several edited items, all in one transaction: all of them are written or none.
bool saveItems(Station &s, const QVector<MaintenanceItem> &items);
// "Reiniciar" after its question: the item (as edited) restarts from the unit's
// present TotOn, and the unit's hours left are recomputed.
bool restartItem(Station &s, int address, MaintenanceItem item);
// "Deletar" after its question.
bool deleteItem(Station &s, qint64 id);
// "Deletar Servo" after its question: the unit and every item of it.
bool deleteUnit(Station &s, int address);

} // namespace qm
