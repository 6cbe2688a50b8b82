#pragma once
// The maintenance tables as the maintenance commands use them: several steps of
// one command in one transaction, and which table a failure happened in.

#include "core/store/tables.h"

#include <functional>

namespace qm {

class PlanTables : public MaintenanceTables {
public:
    using MaintenanceTables::MaintenanceTables;

    // Runs `body` in one transaction: all of it reaches the file, or none. The
    // body names in `table` the table of the step under way.
    bool command(const std::function<bool(QString &table)> &body);
    QString failedTable() const { return table_; }
    void setError(const QString &e) { error_ = e; }

private:
    QString table_;
};

} // namespace qm
