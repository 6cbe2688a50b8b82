/*
 * Keeps the hour-based maintenance tables: units enrolled in Manutencao, their items in ManTempo,
 * and each item's hours left recomputed from the unit's TotOn. refreshUnit temporarily makes a
 * unit current so a RefreshTotals callback such as refreshHourTotals can poll it, then restores
 * the operator's selection. Commands that write several rows go through PlanTables::command, whose
 * lambda sets the table name before each step so failedTable names where it stopped.
 * remainingHours is the single formula behind recomputeItems, addPlannedItem and restartItem.
 */
#include "core/maintenance/maintenance_plans.h"

#include "core/device/hour_meter_ops.h"
#include "core/device/hour_totals.h"
#include "core/maintenance/plan_tables.h"
#include "core/station.h"

#include <cmath>

namespace qm {

bool refreshHourTotals(Station &s, uint8_t address)
{
    // Polls only when the unit is already current, as refreshUnit arranges; otherwise nothing is
    // read.
    if (s.selection.currentAddress() != address)
        return false;
    const bool answered = ReadHourMeter(s);
    // A failed read leaves the totals as they are ("falha rx" in the fields).
    UpdateHourTotals(s, address);
    return answered;
}

bool refreshUnit(Station &s, const RefreshTotals &refresh, int address)
{
    // Outside 1..247 the callback never runs and false is returned.
    if (address < 1 || address > 247)
        return false;
    const Selection saved = s.selection;
    s.selection.SelectedAddresses[address] = uint8_t(address);
    s.selection.CurrentIndex = address;
    const bool ok = refresh(s, uint8_t(address));
    // Restored whatever the callback returned, so the operator's selection is unchanged
    // afterwards.
    s.selection = saved;
    return ok;
}

double remainingHours(std::optional<double> periodo, std::optional<double> tempoIni, double totOn)
{
    // Example: period 500, start 1000, TotOn 1250 gives 250 hours left.
    const double r = periodo.value_or(0) - (totOn - tempoIni.value_or(0));
    const double hundredths = r * 100;
    const double nearest = std::round(hundredths);
    // Figures are typed and kept in thousandths: within a millionth of a whole
    // hundredth is that hundredth.
    const double whole = std::fabs(hundredths - nearest) < 1e-6 ? nearest : std::trunc(hundredths);
    return whole / 100 + 0.0; // + 0.0: never a negative zero
}

ItemState itemState(const MaintenanceItem &item)
{
    // A null TempoRes is painted normal even if the item would be due.
    if (!item.TempoRes)
        return ItemState::Normal;
    if (*item.TempoRes <= 0)
        return ItemState::Due;
    // A null or non-positive period never gives DueSoon. Period 500: 50 hours left is due soon,
    // 50.01 is normal.
    if (item.Periodo && *item.Periodo > 0 && *item.TempoRes <= *item.Periodo * 0.1)
        return ItemState::DueSoon;
    return ItemState::Normal;
}

QString databaseFailure(const QString &table, const QString &error)
{
    // The database's text is trimmed so trailing newlines do not break the sentence.
    return QStringLiteral("Falha no banco de dados, tabela %1: %2. Nada foi alterado.").arg(table, error.trimmed());
}

// The hours left of every item of the unit, from its worked total.
bool recomputeItems(PlanTables &t, int address, double totOn)
{
    QVector<MaintenanceItem> items;
    // All rows are read before any is written, so saving does not disturb the read.
    if (!t.forEachItem(address, [&](const MaintenanceItem &i) { items << i; }))
        return false;
    for (MaintenanceItem &i : items) {
        i.TempoRes = remainingHours(i.Periodo, i.TempoIni, totOn);
        // Stops at the first failed save; callers run this inside command so the earlier saves are
        // not kept.
        if (!t.saveItem(i))
            return false;
    }
    return true;
}

bool confirm(Operator &op, const QString &text)
{
    // True only for Yes; any other answer counts as No.
    return op.titledQuestion(kAtencao, text, Buttons::YesNo, DefaultButton::Abandon) == Answer::Yes;
}

bool btAddManuClick(Station &s)
{
    const Selection &sel = s.selection;
    if (sel.SelectedText.isEmpty()) {
        s.op.message(kW015);
        return false;
    }
    if (sel.SelectedText == QLatin1String("0")) {
        s.op.message(kW016);
        return false;
    }
    const int a = s.machines.currentItem();
    // A multiple selection may leave the focus off the list (or on Tx_Todas):
    // only a real unit is enrolled.
    if (a <= 0) {
        // Zero is the broadcast address (W016); a negative index means no focused row (W015).
        s.op.message(a == 0 ? kW016 : kW015);
        return false;
    }
    PlanTables t(s.db);
    bool enrolled = false;
    // A full scan: a read failure is reported before any enrolment is tried.
    if (!t.forEachUnit([&](const MaintenanceUnit &u) { enrolled = enrolled || u.Endereco == a; })) {
        s.op.message(databaseFailure(QStringLiteral("Manutencao"), t.lastError()));
        return false;
    }
    if (enrolled) {
        s.op.message(kW17);
        return false;
    }
    QStringList names;
    for (int i = 0; i < s.machines.count(); ++i)
        if (s.machines.isSelected(i))
            names << s.machines.name(i);
    // The stored name is every selected machine's name, one per line, not only the focused one.
    const QString name = names.join(QStringLiteral("\r\n"));
    if (!t.enroll(a, name)) {
        s.op.message(databaseFailure(QStringLiteral("Manutencao"), t.lastError()));
        return false;
    }
    s.view.setText(kEdit1, name + kEnrolledSuffix);
    return true;
}

OpenResult BtManutClick(Station &s, const RefreshTotals &refresh)
{
    const int focused = s.machines.currentItem();
    if (focused < 0) {
        s.op.message(kW018);
        return {};
    }
    if (focused == 0) {
        s.op.message(kW019);
        return {};
    }
    // The window opens only after the unit answered; otherwise the totals fields show 00:00:00.
    if (!refreshUnit(s, refresh, focused)) {
        for (const QString &f : {kEdTotOn, kEdTotOff, kEdTotLin})
            s.view.setText(f, kTotalsNotRead);
        return {};
    }
    PlanTables t(s.db);
    std::optional<int> shown, last;
    if (!t.forEachUnit([&](const MaintenanceUnit &u) {
            // last ends as the final unit in iteration order, the fallback for a focused machine
            // that is not enrolled.
            last = u.Endereco;
            if (u.Endereco == focused)
                shown = u.Endereco;
        })) {
        s.op.message(databaseFailure(QStringLiteral("Manutencao"), t.lastError()));
        return {};
    }
    if (!shown)
        shown = last;
    // A failed recomputation has shown its message; the window still opens on
    // the figures stored before.
    if (shown)
        RecomputeRemaining(s, *shown);
    return {true, shown};
}

bool RecomputeRemaining(Station &s, int address)
{
    PlanTables t(s.db);
    const bool ok = t.command([&](QString &table) {
        table = QStringLiteral("Manutencao");
        const auto u = t.unit(address);
        if (!u)
            return t.lastError().isEmpty(); // no such unit: nothing to do
        table = QStringLiteral("ManTempo");
        return recomputeItems(t, address, u->TotOn);
    });
    if (!ok)
        s.op.message(databaseFailure(t.failedTable(), t.lastError()));
    return ok;
}

bool loadUnits(Station &s, QVector<MaintenanceUnit> &units)
{
    units.clear();
    MaintenanceTables t(s.db);
    return t.forEachUnit([&](const MaintenanceUnit &u) { units << u; });
}

bool loadItems(Station &s, int address, QVector<MaintenanceItem> &items)
{
    items.clear();
    MaintenanceTables t(s.db);
    return t.forEachItem(address, [&](const MaintenanceItem &i) { items << i; });
}

std::optional<qint64> btAddManutClick(Station &s, int address)
{
    PlanTables t(s.db);
    MaintenanceItem item;
    item.Endereco = address;
    const auto id = t.addItem(item);
    if (!id)
        s.op.message(databaseFailure(QStringLiteral("ManTempo"), t.lastError()));
    return id;
}

std::optional<qint64> addPlannedItem(Station &s, int address, const QString &task, double hours)
{
    PlanTables t(s.db);
    std::optional<qint64> id;
    const bool ok = t.command([&](QString &table) {
        table = QStringLiteral("Manutencao");
        const auto u = t.unit(address);
        if (!u) {
            // Gives the message a reason when the lookup failed without a database error.
            if (t.lastError().isEmpty())
                t.setError(QStringLiteral("servo %1 nao cadastrado").arg(address));
            return false;
        }
        table = QStringLiteral("ManTempo");
        // Start and TotOn are equal, so hours left is `hours` truncated to hundredths: 250.005
        // gives 250.
        id = t.addItem({0, address, task, hours, u->TotOn, remainingHours(hours, u->TotOn, u->TotOn)});
        return id.has_value();
    });
    if (!ok) {
        s.op.message(databaseFailure(t.failedTable(), t.lastError()));
        return std::nullopt;
    }
    return id;
}

bool saveItem(Station &s, const MaintenanceItem &item)
{
    PlanTables t(s.db);
    if (t.saveItem(item))
        return true;
    s.op.message(databaseFailure(QStringLiteral("ManTempo"), t.lastError()));
    return false;
}

bool saveItems(Station &s, const QVector<MaintenanceItem> &items)
{
    // Nothing to write: returns before opening tables or a transaction.
    if (items.isEmpty())
        return true;
    PlanTables t(s.db);
    const bool ok = t.command([&](QString &table) {
        table = QStringLiteral("ManTempo");
        for (const MaintenanceItem &i : items)
            if (!t.saveItem(i))
                return false;
        return true;
    });
    if (!ok)
        s.op.message(databaseFailure(t.failedTable(), t.lastError()));
    return ok;
}

bool restartItem(Station &s, int address, MaintenanceItem item)
{
    PlanTables t(s.db);
    const bool ok = t.command([&](QString &table) {
        table = QStringLiteral("Manutencao");
        const auto u = t.unit(address);
        if (!u) {
            if (t.lastError().isEmpty())
                t.setError(QStringLiteral("servo %1 nao encontrado").arg(address));
            return false;
        }
        table = QStringLiteral("ManTempo");
        // The edited item restarts from the present TotOn; recomputeItems then gives it its full
        // period as hours left.
        item.TempoIni = u->TotOn;
        if (!t.saveItem(item))
            return false;
        return recomputeItems(t, address, u->TotOn);
    });
    if (!ok)
        s.op.message(databaseFailure(t.failedTable(), t.lastError()));
    return ok;
}

bool deleteItem(Station &s, qint64 id)
{
    PlanTables t(s.db);
    // A single row removed, outside any command.
    if (t.removeItem(id))
        return true;
    s.op.message(databaseFailure(QStringLiteral("ManTempo"), t.lastError()));
    return false;
}

bool deleteUnit(Station &s, int address)
{
    PlanTables t(s.db);
    const bool ok = t.command([&](QString &table) {
        table = QStringLiteral("ManTempo");
        // Items go before the unit row, both in one command, so a failure on either keeps both
        // tables unchanged.
        if (!t.removeItemsOf(address))
            return false;
        table = QStringLiteral("Manutencao");
        return t.removeUnitRow(address);
    });
    if (!ok)
        s.op.message(databaseFailure(t.failedTable(), t.lastError()));
    return ok;
}

} // namespace qm
