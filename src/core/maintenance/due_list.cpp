/*
 * Builds the list of items with no hours left from the maintenance tables, optionally after
 * polling each enrolled unit, stores it in ManSinal, and renders it as a status line, JSON, CSV or
 * an HTML report. readUnits and makeDueList are the shared readers: btAtualizaManClick first
 * refreshes totals through refreshUnit and then rebuilds the stored list, while dueListFromTotals
 * only reads. Reports and exports take a DueItem vector, either the one just made or the one
 * readDueList reads back from ManSinal. Failures while making the list show a message naming the
 * table and leave made false.
 */
#include "core/maintenance/due_list.h"

#include "core/analytics/result_json.h"
#include "core/common/regional.h"
#include "core/common/view_state.h"
#include "core/station.h"

#include <QFile>
#include <QJsonObject>
#include <QLocale>
#include <algorithm>

namespace qm {

QVector<DueItem> BuildDueList(const MaintenanceUnit &unit, const QVector<MaintenanceItem> &items)
{
    QVector<DueItem> due;
    for (const MaintenanceItem &i : items) {
        // Worked example: period 500, start 1000, TotOn 1500.004 gives -0.004, which truncates to
        // 0 hours left, so the item is listed.
        const double r = remainingHours(i.Periodo, i.TempoIni, unit.TotOn);
        // Only items with hours left above zero are skipped; exactly 0 counts as due.
        if (r > 0)
            continue;
        // The item's own address wins over the unit's; the item's start (0 when null) and r fill
        // the last two fields.
        due.push_back({0, QString::number(i.Endereco.value_or(unit.Endereco)), unit.NomeServo, i.Manutencao,
                       i.TempoIni.value_or(0), r});
    }
    return due;
}

namespace {

bool readUnits(Station &s, MaintenanceTables &t, QVector<MaintenanceUnit> &units)
{
    // Cleared first so a failed read never leaves rows from an earlier call.
    units.clear();
    if (t.forEachUnit([&](const MaintenanceUnit &u) { units << u; }))
        return true;
    s.op.message(databaseFailure(QStringLiteral("Manutencao"), t.lastError()));
    return false;
}

// The due items of every enrolled unit from its totals as stored; false (its
// message shown) when the tables cannot be read.
bool makeDueList(Station &s, MaintenanceTables &t, QVector<DueItem> &due)
{
    due.clear();
    QVector<MaintenanceUnit> units;
    if (!readUnits(s, t, units))
        return false;
    for (const MaintenanceUnit &u : std::as_const(units)) {
        QVector<MaintenanceItem> items;
        if (!t.forEachItem(u.Endereco, [&](const MaintenanceItem &i) { items << i; })) {
            s.op.message(databaseFailure(QStringLiteral("ManTempo"), t.lastError()));
            // Cleared so a failure part-way never hands back the items of the units already read.
            due.clear();
            return false;
        }
        due += BuildDueList(u, items);
    }
    return true;
}

} // namespace

DueListRun btAtualizaManClick(Station &s, const RefreshTotals &refresh)
{
    DueListRun run;
    MaintenanceTables t(s.db);
    QVector<MaintenanceUnit> units;
    if (!readUnits(s, t, units))
        return run;
    for (const MaintenanceUnit &listed : std::as_const(units)) {
        // A unit that does not answer keeps its stored totals and is still listed from them; it is
        // named in silent for the status line.
        if (!refreshUnit(s, refresh, listed.Endereco))
            run.silent << QStringLiteral("%1 - %2").arg(listed.Endereco).arg(listed.NomeServo);
        // On a stop request the remaining units are not polled and are not named in silent; their
        // stored totals are used.
        if (s.stopRequested)
            break;
    }

    // Totals as they stand after the reads, the silent units' as stored before.
    if (!makeDueList(s, t, run.items))
        return run;
    if (!t.rebuildDueList(run.items)) {
        s.op.message(databaseFailure(QStringLiteral("ManSinal"), t.lastError()));
        // Cleared, and made stays false, so nothing unstored is shown as the refreshed list.
        run.items.clear();
        return run;
    }
    run.made = run.stored = true;
    s.view.setText(kEdTotOn, QStringLiteral("Total On"));
    s.view.setText(kEdTotOff, QStringLiteral("Total Off"));
    s.view.setText(kEdTotLin, QStringLiteral("Total Linha"));
    return run;
}

DueListRun dueListFromTotals(Station &s)
{
    DueListRun run;
    MaintenanceTables t(s.db);
    // stored stays false: nothing is written to ManSinal here.
    run.made = makeDueList(s, t, run.items);
    return run;
}

QString dueListStatus(const DueListRun &run)
{
    if (!run.made)
        return QStringLiteral("Lista nao atualizada.");
    // Example: three items and silent "5 - A", "9 - B" give "3 manutencao(oes) vencida(s). Sem
    // resposta (totais anteriores): 5 - A; 9 - B".
    QString text = QStringLiteral("%1 manutencao(oes) vencida(s).").arg(run.items.size());
    if (!run.silent.isEmpty())
        text += QStringLiteral(" Sem resposta (totais anteriores): ") + run.silent.join(QStringLiteral("; "));
    return text;
}

QJsonArray dueListJson(const QVector<DueItem> &items)
{
    QJsonArray list;
    for (const DueItem &d : items)
        list.append(QJsonObject{{QStringLiteral("Endereco"), jsonNumber(d.Endereco)},
                                {QStringLiteral("NomeServo"), d.NomeServo},
                                {QStringLiteral("Manutencao"), d.Manutencao},
                                {QStringLiteral("Periodo"), d.Periodo},
                                {QStringLiteral("TempoRes"), d.TempoRes}});
    return list;
}

QVector<DueItem> worstFirst(QVector<DueItem> items)
{
    // Ascending hours left puts the most overdue first; stable_sort keeps table order among equal
    // values.
    std::stable_sort(items.begin(), items.end(),
                     [](const DueItem &a, const DueItem &b) { return a.TempoRes < b.TempoRes; });
    return items;
}

bool readDueList(Station &s, QVector<DueItem> &items)
{
    items.clear();
    MaintenanceTables t(s.db);
    // No message is shown on failure; the caller reports it.
    return t.forEachDue([&](const DueItem &d) { items << d; });
}

namespace {
// Figures in the regional form, without thousands separators (1060,5).
QLocale figures()
{
    QLocale l;
    // Uses the default locale's decimal mark but drops grouping, so 1060.5 prints as 1060,5 where
    // the comma is the decimal mark.
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l;
}
} // namespace

QString fillReport(const QString &templ, const QDateTime &when, const QVector<DueItem> &items)
{
    const QLocale l = figures();
    QString rows;
    for (const DueItem &d : items) {
        // Strictly below zero: an item at exactly 0 hours is due but not painted red.
        const bool overdue = d.TempoRes < 0;
        const QString left = l.toString(d.TempoRes, 'f', 2);
        rows +=
            QStringLiteral("<tr><td>%1</td><td>%2</td><td align=\"right\">%3</td><td align=\"right\">%4</td></tr>\n")
                .arg((d.Endereco + QStringLiteral(" - ") + d.NomeServo).toHtmlEscaped(), d.Manutencao.toHtmlEscaped(),
                     l.toString(d.Periodo, 'f', 3),
                     overdue ? QStringLiteral("<font color=\"#ff0000\">%1</font>").arg(left) : left);
    }
    QString html = templ;
    // {{DATA}} is replaced before the rows go in, so text in a row is never taken for a
    // placeholder.
    html.replace(QStringLiteral("{{DATA}}"), regionalDateTime(when).toHtmlEscaped());
    html.replace(QStringLiteral("{{LINHAS}}"), rows);
    return html;
}

namespace {
std::optional<QString> reportTemplate(Station &s)
{
    QFile f(s.dir.file(kReportTemplate));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray templ = f.readAll();
    // A template without {{LINHAS}} is refused, since the list would silently not appear.
    if (f.error() != QFileDevice::NoError || !templ.contains("{{LINHAS}}"))
        return std::nullopt;
    return QString::fromUtf8(templ);
}
} // namespace

std::optional<QString> reportHtml(Station &s, const QDateTime &when)
{
    QVector<DueItem> items;
    // A failed read of ManSinal gives nullopt, the same as a missing template.
    if (!readDueList(s, items))
        return std::nullopt;
    return reportHtml(s, when, items);
}

std::optional<QString> reportHtml(Station &s, const QDateTime &when, const QVector<DueItem> &items)
{
    const auto templ = reportTemplate(s);
    if (!templ)
        return std::nullopt;
    return fillReport(*templ, when, items);
}

QByteArray dueListCsv(const QVector<DueItem> &items, CsvBom bom)
{
    std::vector<QStringList> rows;
    for (const DueItem &d : items)
        rows.push_back({d.Endereco, d.NomeServo, d.Manutencao, csvNumber(d.Periodo, 3), csvNumber(d.TempoRes, 2)});
    return csvDocument({QStringLiteral("Endereco"), QStringLiteral("NomeServo"), QStringLiteral("Manutencao"),
                        QStringLiteral("Periodo"), QStringLiteral("TempoRes")},
                       rows, bom);
}

} // namespace qm
