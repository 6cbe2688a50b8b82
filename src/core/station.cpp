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

void Station::machineListRebuilt()
{
    machines.clearSelection();
    selection.clear();
    view.setText(QStringLiteral("Edit3"), QString());
}

} // namespace qm
