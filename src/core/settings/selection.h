#pragma once
// The target list every device operation walks, rebuilt from the machine list.

#include <QString>
#include <array>
#include <cstdint>

namespace qm {

class MachineList;
class Operator;
class ViewState;

struct Selection {
    std::array<uint8_t, 257> SelectedAddresses{}; // indexed from 1
    int SelectedCount = 0;
    int CurrentIndex = 1;
    QString SelectedText;

    uint8_t currentAddress() const
    {
        return CurrentIndex >= 1 && CurrentIndex <= 256 ? SelectedAddresses[CurrentIndex] : 0;
    }
    void clear()
    {
        SelectedAddresses.fill(0);
        SelectedCount = 0;
        CurrentIndex = 1;
        SelectedText.clear();
    }
};

inline const QString kW053 = QStringLiteral(
    "Endereco zero nao pode ser selecionado com outros enderecos. Selecione novamente sem o endereco zero. W053");

// Rebuilds `sel` from the entries selected in `list`. On "Tx_Todas" together with
// other entries shows W053, deselects the list and clears the selection, so that
// nothing can address what the list no longer shows. Returns false then.
bool BuildSelection(Selection &sel, MachineList &list, ViewState &view, Operator &op);

} // namespace qm
