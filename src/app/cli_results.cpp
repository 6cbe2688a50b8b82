// Date-range results of qm7305-cli: the figures of "Resultado" for the selected
// units, and the spans behind the timeline, as text or CSV.

#include "cli_commands.h"
#include "core/analytics/result_csv.h"
#include "core/analytics/results.h"
#include "core/analytics/timeline.h"
#include "core/station.h"

#include <QLocale>

namespace qm::cli {
namespace {

struct RangeArgs {
    QString units;
    QString from;
    QString to;
    bool untilNow = false;
    QString csv;
};

bool parseRange(Context &c, RangeArgs &a, bool allowUntilNow, const char *usage)
{
    for (int i = 0; i < c.args.size(); ++i) {
        const QString &w = c.args[i];
        auto value = [&](QString &into) {
            if (i + 1 >= c.args.size())
                return false;
            into = c.args[++i];
            return true;
        };
        bool ok = true;
        if (w == QLatin1String("--units"))
            ok = value(a.units);
        else if (w == QLatin1String("--from"))
            ok = value(a.from);
        else if (w == QLatin1String("--to"))
            ok = value(a.to);
        else if (w == QLatin1String("--csv"))
            ok = value(a.csv);
        else if (allowUntilNow && w == QLatin1String("--until-now"))
            a.untilNow = true;
        else
            ok = false;
        if (!ok) {
            c.out << "Uso: " << usage << Qt::endl;
            return false;
        }
    }
    if (a.units.isEmpty()) {
        c.out << "Uso: " << usage << Qt::endl;
        return false;
    }
    return selectAddresses(c, a.units);
}

bool writeCsv(Context &c, const QString &path, const QByteArray &data)
{
    QString error;
    if (!writeCsvFile(path, data, &error)) {
        c.out << "Falha ao gravar " << path << ": " << error << Qt::endl;
        return false;
    }
    c.out << "CSV gravado: " << path << Qt::endl;
    return true;
}

const char *const kResultsUsage = "results --units 1,2 --from DD/MM/AAAA --to DD/MM/AAAA [--until-now] [--csv ARQUIVO]";
const char *const kTimelineUsage = "timeline --units 1,2 --from DD/MM/AAAA --to DD/MM/AAAA [--csv ARQUIVO]";

bool results(Context &c)
{
    RangeArgs a;
    if (!parseRange(c, a, true, kResultsUsage))
        return false;
    Station &s = c.station;
    const std::vector<UnitFigures> table = btResultFaixaClick(s, a.from, a.to);
    if (table.empty())
        return false;

    std::vector<UnitFigures> shown = table;
    if (a.untilNow) {
        // As ticking "Ate agora" after "Resultado": every time figure to the present.
        s.view.setChecked(kCheckBox3, true);
        CheckBox3Change(s, a.from, a.to);
        const Notices silent{[](const QString &) {}, [](const QString &) {}};
        for (UnitFigures &u : shown) {
            const UnitFigures now =
                computeUnitFigures(stationQuery(s, u.unit, a.from, a.to), silent, kWorkedPart | kStoppedPart);
            u.worked = now.worked;
            u.stopped = now.stopped;
        }
        c.out << s.view.text(kLabel20) << Qt::endl;
    }
    const QStringList header = comparisonHeader();
    std::vector<QStringList> rows;
    const QChar point = QLocale().decimalPoint().at(0);
    for (const UnitFigures &u : shown)
        rows.push_back(comparisonRow(u, point));
    c.out << header.join(QLatin1Char(';')) << Qt::endl;
    for (const QStringList &r : rows)
        c.out << r.join(QLatin1Char(';')) << Qt::endl;

    // Every walk of the press must have given its figures.
    bool ok = true;
    for (const UnitFigures &u : shown)
        ok = ok && u.worked && u.stopped && u.pieces;
    if (!a.csv.isEmpty())
        ok = writeCsv(c, a.csv, comparisonCsv(shown)) && ok;
    return ok;
}

bool timeline(Context &c)
{
    RangeArgs a;
    if (!parseRange(c, a, false, kTimelineUsage))
        return false;
    Station &s = c.station;
    std::vector<UnitTimeline> lanes;
    const QStringList units = selectedUnits(s);
    for (const QString &unit : units) {
        QString error;
        auto tl = computeTimeline(stationQuery(s, unit, a.from, a.to), &error);
        if (!tl) {
            c.out << "Unidade " << unit << ": " << error << Qt::endl;
            return false;
        }
        tl->name = s.machines.name(unit.toInt());
        lanes.push_back(std::move(*tl));
    }
    for (const UnitTimeline &l : lanes) {
        // The legend of the window's timeline.
        c.out << "Unidade " << l.unit << " (" << l.name << "):";
        for (const LegendItem &item : timelineLegend(l))
            c.out << ' ' << item.text;
        c.out << Qt::endl;
        for (const StateSpan &sp : l.spans)
            c.out << "  " << sp.start.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) << " - "
                  << sp.end.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) << "  " << stateWord(sp.state) << ' '
                  << FormatHoursMinutes(sp.seconds()) << Qt::endl;
    }
    if (!a.csv.isEmpty())
        return writeCsv(c, a.csv, timelineCsv(lanes));
    return true;
}

const CommandRegistration resultsCommand(
    QStringLiteral("results"),
    QString::fromLatin1(kResultsUsage) + QStringLiteral("  pecas e tempos por faixa de datas (tabela comparativa)"),
    results);
const CommandRegistration timelineCommand(QStringLiteral("timeline"),
                                          QString::fromLatin1(kTimelineUsage)
                                              + QStringLiteral("  intervalos de cada estado das maquinas"),
                                          timeline);

} // namespace
} // namespace qm::cli
