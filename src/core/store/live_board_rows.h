#pragma once
// What the plant board reads besides the figures: the live readings table
// `tbAoVivo` (every unit's state now, written by whoever polls the line) and a
// stamp of the whole database, one cheap statement that changes whenever a
// collection, a fault poll, a live reading or a maintenance total is stored.

#include "core/store/tables.h"

#include <QDateTime>
#include <optional>
#include <vector>

namespace qm {

struct LiveReading {
    QString line;
    int address = 0;
    QString name;
    QString state;        // `Estado` as stored
    QDateTime since;      // wall time of the unit's clock
    QDateTime reading;    // same clock
    QDateTime readingUtc; // the PC's clock, UTC
    std::optional<qint64> pieces;
};

class LiveBoardRows : public TableAccess {
public:
    using TableAccess::TableAccess;

    // Every line's live rows. A database without the table (before live
    // readings) has none: an empty list, not a failure.
    bool readAll(std::vector<LiveReading> *rows);
    // The stamp: newest ids and readings of the event, fault and maintenance
    // tables, of the production figures' tables and of the live table, in one statement (`events` holds the event
    // table, which may be another file). Nothing when it cannot be read.
    std::optional<QString> stamp(Database &events);

private:
    void probeLiveTable();
    std::optional<bool> liveTable_; // whether tbAoVivo is there, once known
    int probeSkips_ = 0;
};

} // namespace qm
