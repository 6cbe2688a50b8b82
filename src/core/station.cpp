/*
 * Builds the station and its selection guards; BuildSelection passes the station's own selection,
 * machine list, view and operator to the free function.
 */
#include "core/station.h"

namespace qm {

Station::Station(Port &p, Clock &c, Operator &o, WorkDir d, Timing timing)
    : port(p), clock(c), op(o), dir(std::move(d)), link(*this, timing)
{
    // The controls' design values, before start-up applies the settings.
    view.setValue(QStringLiteral("ComComboBaud"), 7);
    view.setChecked(QStringLiteral("RadioButton1"), true);
}

bool Station::BuildSelection() { return qm::BuildSelection(selection, machines, view, op); }

bool Station::checkSelection(const QString &noneMessage, const QString &broadcastMessage)
{
    if (selection.SelectedText.isEmpty()) {
        op.message(noneMessage);
        return false;
    }
    // Emptiness is checked first, so with nothing selected the operator sees noneMessage even when
    // the broadcast entry is focused.
    if (!broadcastMessage.isEmpty() && focusedOnBroadcast()) {
        op.message(broadcastMessage);
        return false;
    }
    return true;
}

void Station::machineListRebuilt()
{
    machines.clearSelection();
    selection.clear();
    view.setText(kEdit3, QString());
}

} // namespace qm
