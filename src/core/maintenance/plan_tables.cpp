/*
 * Clears the last error, starts the reported table at a fixed first name, then runs the body
 * inside one transaction.
 */
#include "core/maintenance/plan_tables.h"


namespace qm {

bool PlanTables::command(const std::function<bool(QString &table)> &body)
{
    error_.clear();
    table_ = QStringLiteral("ManTempo");
    return inTransaction([&] { return body(table_); });
}

} // namespace qm
