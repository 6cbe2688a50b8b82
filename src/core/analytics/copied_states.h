#pragma once
// A single PC's history copied into a plant's database (store/db_copy.h) has
// its machine states there at once, for the reporting view, rather than after
// each unit's next collection. The copy commits the rows first; the states of
// each unit then follow from where its kept states end, so a copy run again
// after a failure here completes them, and a unit's states are never written
// twice.

#include <QString>
#include <vector>

namespace qm {

class Station;

// Computes, in the database `target`, the machine states of `units` of `line`
// (names from the station's machine list, the present from its clock); false,
// with `error` naming the unit, at the first unit whose states cannot be
// computed or written.
bool refreshCopiedStates(Station &s, const QString &target, const QString &line, const std::vector<int> &units,
                         QString *error);

} // namespace qm
