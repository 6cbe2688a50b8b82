/*
 * Gathers plant-wide results by switching the station to each line its database lists and running
 * one reader per line. Every collected row is tagged with its line's name. lineTotal sums one
 * line's figures from those rows, and the comparison helpers put a line column before the usual
 * comparison cells. The station's shown line is restored after each walk, whether it finished or
 * failed.
 */
#include "core/analytics/plant_results.h"

#include "core/analytics/result_csv.h"
#include "core/settings/line_choice.h"
#include "core/settings/machine_list.h"
#include "core/station.h"
#include "core/store/unit_rows.h"

namespace qm {

namespace {

// Runs `read` with the station's tables set to each line of the database in
// turn, then back to the line shown; false with `error` (what `read` put
// there, after the line's name) at the first failure.
bool forEachLine(Station &s, QString *error, const std::function<bool(const QString &line)> &read)
{
    // An unopened database is treated the same as an unreadable line list.
    const auto lines = s.db.isOpen() ? plantLines(s) : std::nullopt;
    if (!lines) {
        *error = QStringLiteral("Falha ao ler as linhas do banco: ") + s.db.lastError();
        return false;
    }
    const QString shown = s.line();
    bool ok = true;
    for (const QString &line : *lines) {
        s.setLine(line);
        if (!read(line)) {
            *error = QStringLiteral("Falha ao ler a linha %1: %2").arg(line.isEmpty() ? kUnnamedLine : line, *error);
            ok = false;
            break;
        }
    }
    // This runs after a break too, so a failure still leaves the station on the line it showed.
    s.setLine(shown);
    return ok;
}

} // namespace

std::optional<std::vector<LineUnitFigures>> plantComparison(Station &s, const QString &from, const QString &to,
                                                            const QString &ownLine, QString *error)
{
    const auto start = parseDayFirstDate(from);
    const auto end = parseDayFirstDate(to);
    // The range is checked once here in day-first form; an end equal to the start is a single day.
    if (!start || !end || *end < *start) {
        *error = kPlantRangeInvalid;
        return std::nullopt;
    }
    std::vector<LineUnitFigures> rows;
    // Every per-machine message and error is discarded during the plant walk.
    const Notices silent{[](const QString &) {}, [](const QString &) {}};
    // Each line's machines are read without touching the machine list the
    // window shows, or its selection.
    const bool ok = forEachLine(s, error, [&](const QString &line) {
        std::optional<QStringList> names;
        MachineList own;
        // The own line takes its names from the list file when that loads; if loading fails, it
        // falls back to the database's machine table.
        if (line == ownLine && own.load(s.dir.machineListPath()))
            names = own.names();
        else
            names = machineNamesOfLine(s.db);
        if (!names) {
            *error = QStringLiteral("maquinas ilegiveis");
            return false;
        }
        // Names are indexed by address from 1, so index 0 is skipped; an empty name means no
        // machine at that address.
        for (int a = 1; a < names->size(); ++a) {
            if (names->at(a).isEmpty())
                continue;
            RangeQuery q = stationQuery(s, QString::number(a), from, to);
            q.name = names->at(a);
            // This overrides the window's until-now switch, so figures end at each unit's last
            // collection rather than at the present.
            q.untilNow = false;
            rows.push_back({line, computeUnitFigures(std::move(q), silent, kAllParts)});
        }
        return true;
    });
    if (!ok)
        return std::nullopt;
    return rows;
}

UnitFigures lineTotal(const std::vector<LineUnitFigures> &rows, const QString &line)
{
    // Rows of other lines are skipped, so a line with no rows gives zero times, not missing ones.
    UnitFigures total;
    total.name = kLineTotal;
    std::optional<qint64> worked = 0;
    std::optional<StoppedFigures> stopped = StoppedFigures{};
    for (const LineUnitFigures &r : rows) {
        if (r.line != line)
            continue;
        const UnitFigures &u = r.figures;
        // One missing figure empties the sum for good, even if later rows have it. For example,
        // 3600 and 1800 give 5400, while 3600, none, 1800 give none.
        worked = worked && u.worked ? std::optional<qint64>(*worked + *u.worked) : std::nullopt;
        if (stopped && u.stopped) {
            stopped->stopped += u.stopped->stopped;
            stopped->energized += u.stopped->energized;
            stopped->switchedOff += u.stopped->switchedOff;
            stopped->noData += u.stopped->noData;
        } else {
            // A single unit without stopped figures drops all four stopped sums together.
            stopped.reset();
        }
    }
    total.worked = worked;
    total.stopped = stopped;
    return total;
}

QStringList plantComparisonHeader()
{
    return QStringList{QStringLiteral("Linha")} + comparisonHeader();
}

QStringList plantComparisonRow(const LineUnitFigures &row, QChar decimalPoint)
{
    return QStringList{row.line} + comparisonRow(row.figures, decimalPoint);
}

QByteArray plantComparisonCsv(const std::vector<LineUnitFigures> &rows, CsvBom bom)
{
    std::vector<QStringList> cells;
    cells.reserve(rows.size());
    for (const LineUnitFigures &r : rows)
        cells.push_back(plantComparisonRow(r, QLatin1Char(',')));
    return csvDocument(plantComparisonHeader(), cells, bom);
}

std::optional<std::vector<LineFault>> plantFaults(Station &s, QString *error)
{
    std::vector<LineFault> rows;
    const bool ok = forEachLine(s, error, [&](const QString &line) {
        FaultRows t(s.db);
        // The invalid QDate() is the start handed to forEachSince, so no lower day is given.
        if (t.forEachSince(QDate(), [&](const FaultRowText &r) { rows.push_back({line, r}); }))
            return true;
        *error = t.lastError();
        return false;
    });
    if (!ok)
        return std::nullopt;
    return rows;
}

std::optional<std::vector<LineDueItem>> plantDueItems(Station &s, QString *error)
{
    std::vector<LineDueItem> rows;
    const bool ok = forEachLine(s, error, [&](const QString &line) {
        MaintenanceTables t(s.db);
        // Each line's due items are tagged with that line in the order forEachDue yields them.
        if (t.forEachDue([&](const DueItem &d) { rows.push_back({line, d}); }))
            return true;
        *error = t.lastError();
        return false;
    });
    if (!ok)
        return std::nullopt;
    return rows;
}

} // namespace qm
