#pragma once
// The due-maintenance list: every enrolled unit's totals brought up to date,
// then every item at 0 hours left or less listed in `ManSinal`; and its report,
// our own HTML template filled with the list as the file holds it.

#include "core/common/csv.h"
#include "core/maintenance/maintenance_plans.h"
#include "core/store/tables.h"

#include <QDateTime>
#include <QJsonArray>
#include <QStringList>
#include <QVector>

namespace qm {

class Station;

inline const QString kE054 = QStringLiteral("Arquivo de relatorio inexistente ou falha no banco de dados. E054");
inline const QString kE055 = QStringLiteral("Verifique o caminho informado para o banco de dados. E055");
inline const QString kReportTemplate = QStringLiteral("Manu_Rel.html");
inline const QString kDueListCaption = QStringLiteral("Lista de Manutencao vencida");

// The due items of one unit, its items in table order.
QVector<DueItem> BuildDueList(const MaintenanceUnit &unit, const QVector<MaintenanceItem> &items);

struct DueListRun {
    bool made = false;      // the list was made (else its message was shown)
    bool stored = false;    // and it reached `ManSinal`: a refresh
    QStringList silent;     // "address - name" of each unit that did not answer
    QVector<DueItem> items; // the list, in table order
};

// "Relatorio Todos": each enrolled unit in table order has its totals refreshed
// (a unit that does not answer keeps its totals), then `ManSinal` is rebuilt in
// one transaction. The operator's selection is given back afterwards.
DueListRun btAtualizaManClick(Station &s, const RefreshTotals &refresh);

// The list made from the totals as stored, for showing it: nothing is read from
// the units and nothing is written, so a database role that may only read shows it.
DueListRun dueListFromTotals(Station &s);

// The status line of the due-list window after a run.
QString dueListStatus(const DueListRun &run);

// The list as the window shows it: the worst first (most overdue), then table order.
QVector<DueItem> worstFirst(QVector<DueItem> items);

// Reads `ManSinal` as the file holds it now.
bool readDueList(Station &s, QVector<DueItem> &items);

// The report: the template's {{DATA}} and {{LINHAS}} replaced by the date and
// one table row per item (machine, task, period start, hours left, overdue in red).
QString fillReport(const QString &templ, const QDateTime &when, const QVector<DueItem> &items);
// Reads the template of the working directory and the list as the file holds it;
// nullopt when either fails (the caller shows E054).
std::optional<QString> reportHtml(Station &s, const QDateTime &when);
// The report of `items` with the template of the working directory; nullopt
// when the template cannot be read (the caller shows E054).
std::optional<QString> reportHtml(Station &s, const QDateTime &when, const QVector<DueItem> &items);

// The list as JSON: one object an item, the CSV's figures as numbers.
QJsonArray dueListJson(const QVector<DueItem> &items);
// The list in the CSV format of every listing.
QByteArray dueListCsv(const QVector<DueItem> &items, CsvBom bom = CsvBom::With);

} // namespace qm
