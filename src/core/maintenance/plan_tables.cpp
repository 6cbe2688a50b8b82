#include "core/maintenance/plan_tables.h"

#include "core/store/database.h"

#include <QSqlQuery>

namespace qm {

bool PlanTables::command(const std::function<bool(QString &table)> &body)
{
    error_.clear();
    table_ = QStringLiteral("ManTempo");
    return inTransaction([&] { return body(table_); });
}

bool PlanTables::removeItemsOf(int address)
{
    QSqlQuery q(db_.connection());
    return exec(q, QStringLiteral("DELETE FROM ManTempo WHERE Linha = ? AND Endereco = ?"), {db_.line(), address});
}

bool PlanTables::removeUnitRow(int address)
{
    QSqlQuery q(db_.connection());
    return exec(q, QStringLiteral("DELETE FROM Manutencao WHERE Linha = ? AND Endereco = ?"), {db_.line(), address});
}

} // namespace qm
