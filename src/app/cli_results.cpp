// Date-range results of qm7305-cli: the figures of "Resultado" for the selected
// units, and the spans behind the timeline, as text or CSV.

#include "cli_commands.h"
#include "core/analytics/result_csv.h"
#include "core/analytics/result_json.h"
#include "core/analytics/results.h"
#include "core/analytics/timeline.h"
#include "core/station.h"

namespace qm::cli {
namespace {

// Two date-range commands, results and timeline, share their options and parsing. parseRange fills
// RangeArgs and selects the units on the station, then each command computes its data per selected
// unit. The data goes to standard output as CSV text or JSON, and to a CSV file as well when --csv
// is given. With --all-lines, runOnAllLines runs the same function for each line instead. results
// can extend its time figures to the present and fails when any unit lacks a figure. timeline
// fails at the first unit whose spans cannot be computed.
struct RangeArgs {
    QString units;
    QString from;
    QString to;
    QString csv;
};

bool parseRange(Context &c, RangeArgs &a)
{
    a.units = c.value(QStringLiteral("units"));
    a.from = c.value(QStringLiteral("from"));
    a.to = c.value(QStringLiteral("to"));
    a.csv = c.value(QStringLiteral("csv"));
    // --units is required and positional words are refused.
    if (!c.args.isEmpty() || a.units.isEmpty())
        return c.badUsage();
    // Short-circuit: the unit selection is made only once the line option is accepted.
    return useLineOption(c) && selectAddresses(c, a.units);
}

// Both commands take these options; results adds --until-now at its registration.
const QList<QCommandLineOption> kRangeOptions{valueOption(QStringLiteral("units"), QStringLiteral("ENDERECOS")),
                                              valueOption(QStringLiteral("from"), QStringLiteral("DATA")),
                                              valueOption(QStringLiteral("to"), QStringLiteral("DATA")),
                                              valueOption(QStringLiteral("csv"), QStringLiteral("ARQUIVO")),
                                              lineOption(),
                                              allLinesOption()};

const char *const kResultsUsage =
    "results [--units 1,2] --from DD/MM/AAAA --to DD/MM/AAAA [--until-now] [--line LINHA | --all-lines] "
    "[--csv ARQUIVO] [--format json]";
const char *const kTimelineUsage =
    "timeline [--units 1,2] --from DD/MM/AAAA --to DD/MM/AAAA [--line LINHA | --all-lines] [--csv ARQUIVO] "
    "[--format json]";

bool results(Context &c)
{
    // When runOnAllLines yields a value, the command was run across lines through this same
    // function and that value is the outcome; otherwise it continues for one line.
    if (const auto all = runOnAllLines(c, results, UnitsPerLine::MachinesOfLine, CsvFile::Beside))
        return *all;
    RangeArgs a;
    if (!parseRange(c, a))
        return false;
    const bool untilNow = c.isSet(QStringLiteral("until-now"));
    Station &s = c.station;
    const std::vector<UnitFigures> table = btResultFaixaClick(s, a.from, a.to);
    // An empty table is treated as a failed run.
    if (table.empty())
        return false;

    // A copy is taken so that only its worked and stopped figures are replaced; the pieces keep
    // the table's values.
    std::vector<UnitFigures> shown = table;
    if (untilNow) {
        // As ticking "Ate agora" after "Resultado": every time figure to the present.
        s.view.setChecked(kCheckBox3, true);
        CheckBox3Change(s, a.from, a.to);
        // Both notice callbacks discard their text, so the recomputation prints nothing.
        const Notices silent{[](const QString &) {}, [](const QString &) {}};
        for (UnitFigures &u : shown) {
            const UnitFigures now =
                computeUnitFigures(stationQuery(s, u.unit, a.from, a.to), silent, kWorkedPart | kStoppedPart);
            u.worked = now.worked;
            u.stopped = now.stopped;
        }
        // The window's label text is printed on the error stream, leaving standard output for
        // data.
        c.err << s.view.text(kLabel20) << Qt::endl;
    }
    if (c.json()) {
        printJson(c, comparisonJsonArray(shown));
    } else {
        // Standard output gets CSV without a BOM; the --csv file below uses comparisonCsv's
        // default.
        c.out << QString::fromUtf8(comparisonCsv(shown, CsvBom::Without));
    }

    // Every walk of the press must have given its figures.
    bool ok = true;
    // Any unit with a missing worked, stopped or pieces figure fails the command, after the
    // figures are printed.
    for (const UnitFigures &u : shown)
        ok = ok && u.worked && u.stopped && u.pieces;
    if (!a.csv.isEmpty())
        ok = writeCsvTo(c, a.csv, comparisonCsv(shown)) && ok;
    return ok;
}

bool timeline(Context &c)
{
    if (const auto all = runOnAllLines(c, timeline, UnitsPerLine::MachinesOfLine, CsvFile::Beside))
        return *all;
    RangeArgs a;
    if (!parseRange(c, a))
        return false;
    Station &s = c.station;
    std::vector<UnitTimeline> lanes;
    // The units selected by parseRange.
    const QStringList units = selectedUnits(s);
    for (const QString &unit : units) {
        QString error;
        auto tl = computeTimeline(stationQuery(s, unit, a.from, a.to), &error);
        if (!tl) {
            c.err << "Unidade " << unit << ": " << error << Qt::endl;
            return false;
        }
        // The lane's name comes from the machine list by the unit's number.
        tl->name = s.machines.name(unit.toInt());
        lanes.push_back(std::move(*tl));
    }
    if (c.json()) {
        printJson(c, timelineJson(lanes));
    } else {
        // The CSV alone goes to standard output; the legends follow on the error stream.
        c.out << QString::fromUtf8(timelineCsv(lanes, CsvBom::Without));
        for (const UnitTimeline &l : lanes) {
            // The legend of the window's timeline.
            c.err << "Unidade " << l.unit << " (" << l.name << "):";
            for (const LegendItem &item : timelineLegend(l))
                c.err << ' ' << item.text;
            c.err << Qt::endl;
        }
    }
    // With --csv, the outcome is that of the file write.
    if (!a.csv.isEmpty())
        return writeCsvTo(c, a.csv, timelineCsv(lanes));
    return true;
}

const CommandRegistration resultsCommand(
    QStringLiteral("results"),
    QString::fromLatin1(kResultsUsage) + QStringLiteral("  pecas e tempos por faixa de datas (tabela comparativa)"),
    results, kRangeOptions + QList<QCommandLineOption>{QCommandLineOption(QStringLiteral("until-now"))}, Prints::Data);
const CommandRegistration timelineCommand(QStringLiteral("timeline"),
                                          QString::fromLatin1(kTimelineUsage)
                                              + QStringLiteral("  intervalos de cada estado das maquinas"),
                                          timeline, kRangeOptions, Prints::Data);

} // namespace
} // namespace qm::cli
