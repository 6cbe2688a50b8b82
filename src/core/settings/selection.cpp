/*
 * Rebuilds the selection from the list's ticked entries in address order and mirrors them in the
 * view's Edit3 field.
 */
#include "core/settings/selection.h"

#include "core/common/operator.h"
#include "core/common/view_state.h"
#include "core/settings/machine_list.h"

namespace qm {

bool BuildSelection(Selection &sel, MachineList &list, ViewState &view, Operator &op)
{
    sel.SelectedCount = 0;
    sel.SelectedText.clear();
    sel.CurrentIndex = 1;
    QString edit3;
    view.setText(kEdit3, edit3);
    view.setText(kLabel3, QStringLiteral("Enderecos Selecionados"));

    // At most 256 entries are scanned, one per 8-bit address.
    const int last = std::min(list.count(), 256);
    for (int i = 0; i < last; ++i) {
        if (list.isSelected(i)) {
            // The pre-increment leaves index 0 unused, so the first address goes to
            // SelectedAddresses[1].
            sel.SelectedAddresses[++sel.SelectedCount] = uint8_t(i);
            edit3 += QStringLiteral(" * ") + QString::number(i);
            sel.SelectedText += QString::number(i);
            view.setText(kEdit3, edit3);
        }
        // Broadcast with another unit is refused: with entries 0 and 3 ticked, the count reaches 2
        // at i = 3, W053 is shown and all selection is cleared.
        if (sel.SelectedCount > 1 && list.isSelected(0)) {
            op.message(kW053);
            list.clearSelection();
            sel.clear();
            view.setText(kEdit3, QString());
            return false;
        }
    }
    return true;
}

} // namespace qm
