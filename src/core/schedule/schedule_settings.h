#pragma once
// The schedule of the collections that run by themselves: four daily shifts and
// one period slot, each with its own units, time and enable box, kept in the
// settings file. What the scheduled-collection window shows is this model.

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace qm {

class MachineList;
class Operator;

inline const QString kE042 =
    QStringLiteral(" Verifique se o arquivo \\dados\\QM7305Konfg.txt esta no diretorio \\dados. E042");
inline const QString kE043 = QStringLiteral("Problema desconhecido carregando ListBoxT. E043");
inline const QString kE044 = QStringLiteral("Arquivo nao existe ou esta em uso por outro aplicativo. E044");
inline const QString kE045 = QStringLiteral("Arquivo nao existe ou esta em uso por outro aplicativo. E045");
inline const QString kE046 = QStringLiteral("Arquivo nao existe ou esta em uso por outro aplicativo. E046");
inline const QString kW056 =
    QStringLiteral("Endereco zero nao pode ser selecionado. Pode selecionar todas ou um grupo. W056");

// Slots 1 to 4 are the shifts T1 to T4, slot 5 the period slot P1.
constexpr int kSlotCount = 5;
constexpr int kPeriodSlot = 5;

struct ScheduleSlot {
    // The units as "1,2,12," (each address and a comma, in machine-list order).
    // Kept whole: a line of many units needs far more than 255 characters.
    QString SlotSelection;
    std::vector<uint8_t> SlotAddresses;
    QString time; // shifts: time of day; slot 5: the period start "Inicio"
    bool enabled = false;
    QStringList units; // the slot's units list (ListBox1 to ListBox5)

    int SlotCount() const { return int(SlotAddresses.size()); }
};

struct Schedule {
    std::array<ScheduleSlot, kSlotCount> slotList;
    QString period = QStringLiteral("00:00:00"); // Edit6 "Periodo"
    QString next;                                // Edit7 "Proxima Coleta", never stored
    QString end;                                 // Edit8 "Fim"
    QString date;                                // DtDataColeta "Data da Coleta"
    bool resetCounters = false;                  // ckbHabilitaReset
    uint8_t BitsReset = 0;

    ScheduleSlot &slot(int n) { return slotList[size_t(n - 1)]; }
    const ScheduleSlot &slot(int n) const { return slotList[size_t(n - 1)]; }
    bool anyEnabled() const;
};

// The addresses of a selection text; nullopt when a piece is not an 8-bit whole number.
std::optional<std::vector<uint8_t>> parseSelectionText(const QString &text);
// The selection text of `addresses`: "1,2,12,".
QString selectionText(const std::vector<uint8_t> &addresses);

// Splits the slot's SlotSelection into SlotAddresses. False when a piece is not an address.
bool ParseSlotSelection(Schedule &s, int n);
// Appends the machine-list entry of each of the slot's units to its list; E043
// for an address the machine list does not have (the entries before it stay).
bool FillSlotList(Schedule &s, int n, const MachineList &machines, Operator &op);
// Takes the main list's selection as the slot's units; W056 when "Tx_Todas" is
// selected (the slot keeps its units).
bool CaptureSlotSelection(Schedule &s, int n, const MachineList &machines, Operator &op);
// "Salvar Selecao": captures the selection (when there is one) and writes the
// slot's keys and the reset keys. E044 when the file cannot be loaded or saved.
bool SaveSlot(Schedule &s, int n, const MachineList &machines, const QString &settingsPath, Operator &op);
// Reads every slot from the settings file; E046 at the first failure (the slots
// before it stay loaded).
bool LoadSchedule(Schedule &s, const QString &settingsPath, const MachineList &machines, Operator &op);

enum class CreateResult { Loaded, NotLoaded /* E046 */, Unreadable /* E042 */ };
// The window's creation: ContadorReset, then the schedule.
CreateResult LoadScheduleWindow(Schedule &s, const QString &settingsPath, const MachineList &machines, Operator &op);
// The window loses the focus: the enable states and the reset keys. E045 on failure.
bool SaveScheduleState(const Schedule &s, const QString &settingsPath, Operator &op);
// A slot's time field left, or the slot enabled: its time and enable state, so
// that what the operator sees is what fires after a restart. E045 on failure.
bool SaveSlotTime(const Schedule &s, int n, const QString &settingsPath, Operator &op);
// The mouse goes down on "Habilita Reset": stores the state the box is about to take.
bool ckbHabilitaResetMouseDown(const Schedule &s, const QString &settingsPath, Operator &op);

} // namespace qm
