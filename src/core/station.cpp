#include "core/station.h"

namespace qm {

Station::Station(Port &p, Clock &c, Operator &o, WorkDir d, Timing timing)
    : port(p), clock(c), op(o), dir(std::move(d)), link(*this, timing)
{
}

bool Station::BuildSelection() { return qm::BuildSelection(selection, machines, view, op); }

} // namespace qm
