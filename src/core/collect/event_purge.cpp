#include "core/collect/event_purge.h"

#include "core/device/logger_ops.h"
#include "core/station.h"
#include "core/store/tables.h"

namespace qm {

namespace {

// Deletes every row of the event table; true also when it was empty.
bool deleteEvents(Station &s, bool *hadRows)
{
    *hadRows = false;
    if (!s.events.open(eventDatabasePath(s.config.databasePath, s.dir)))
        return false;
    const int n = s.events.rowCount();
    if (n < 0)
        return false;
    // The counter's series goes with the events it stands beside, also when
    // the live readings ran before any collection.
    if (!removeLineRows(s.events.database(), QStringLiteral("tbPecas")))
        return false;
    if (n == 0)
        return true;
    *hadRows = true;
    // A plant's database holds other lines' rows: only this line's go.
    if (!removeLineRows(s.events.database(), QStringLiteral("tbHorimetro")))
        return false;
    // The stop events of the next collection are numbered from 1 again.
    s.device.decoder.OffEventCount = 0;
    return true;
}

} // namespace

PurgeResult purgeEventTable(Station &s)
{
    if (s.op.question(kPurgeQuestion1, Buttons::OkCancel, DefaultButton::Abandon) != Answer::Ok)
        return PurgeResult::Cancelled;
    if (s.op.question(kPurgeQuestion2, Buttons::OkCancel, DefaultButton::Abandon) != Answer::Ok)
        return PurgeResult::Cancelled;
    bool hadRows = false;
    if (!deleteEvents(s, &hadRows)) {
        s.op.message(kE053);
        return PurgeResult::Failed;
    }
    s.op.message(kW060);
    return PurgeResult::Purged;
}

bool btDelTabelasClick(Station &s, const std::function<bool(Station &)> &resetHourMeters)
{
    s.op.message(kDelAllNotice);
    if (s.op.question(kDelAllQuestion1, Buttons::OkCancel, DefaultButton::Abandon) != Answer::Ok)
        return false;
    if (s.op.question(kDelAllQuestion2, Buttons::OkCancel, DefaultButton::Abandon) != Answer::Ok)
        return false;

    bool hadRows = false;
    if (!deleteEvents(s, &hadRows)) {
        s.op.message(kE007);
        return false;
    }
    if (!s.db.isOpen())
        s.db.open(tablesDatabasePath(s.config.databasePath, s.dir));
    // In this order; the first table that refuses ends the command, and the
    // tables emptied before it stay empty.
    const struct {
        const char *table;
        const QString &failure;
    } steps[] = {{"Manutencao", kE008}, {"ManTempo", kE009}, {"ManSinal", kE010}, {"tbFalhas", kE011}};
    for (const auto &step : steps) {
        if (!removeLineRows(s.db, QLatin1String(step.table))) {
            s.op.message(step.failure);
            return false;
        }
    }
    s.op.message(kAllTablesDeleted);

    // Every unit: the broadcast entry alone, focused.
    s.machines.clearSelection();
    s.machines.setSelected(0, true);
    s.machines.setCurrentItem(0);
    s.BuildSelection();
    s.op.message(kW010);

    if (!s.db.openMachineTable()) {
        s.op.message(kE012);
        return false;
    }
    const bool reset = resetHourMeters(s);
    const bool cleared = btRstDataLoggerClick(s);
    return reset && cleared;
}

} // namespace qm
